#include "small_disk.h"

#include "platform/files/files.h"
#include "platform/system/utf16_win.h"

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <vector>

namespace testsupport {

// A fresh folder on S:, and a file beside it that takes all but `bytes` of the drive's free space
// (written, not just sized: a sparse file would take no space).
SmallDisk::SmallDisk(size_t bytes)
{
    ULARGE_INTEGER free{};
    if (!::GetDiskFreeSpaceExW(L"S:\\", &free, nullptr, nullptr) || free.QuadPart < bytes)
        return;
    const std::string dir = "S:\\test-" + std::to_string(std::random_device()()) + "\\";
    if (!platform::CreateDir(dir))
        return;
    const HANDLE h = ::CreateFileW(platform::Utf16(dir + "filler").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return;
    const std::vector<char> zeros(1 << 20);
    uint64_t left = (free.QuadPart - bytes) / 4096 * 4096;
    bool written = true;
    while (written && left > 0) {
        const DWORD n = DWORD(std::min<uint64_t>(left, zeros.size()));
        DWORD done = 0;
        written = ::WriteFile(h, zeros.data(), n, &done, nullptr) && done == n;
        left -= n;
    }
    ::CloseHandle(h);
    dir_ = dir;
    mounted_ = written;
}

SmallDisk::~SmallDisk()
{
    if (dir_.rfind("S:\\", 0) != 0)
        return;
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(platform::Utf16(dir_)), ignored);
}

} // namespace testsupport
