// A full disk on Windows: the capture thread's write fails with the disk-full code (not a plain
// write error), and the file keeps its header and every whole block written before. The disk is
// drive S: of the tests' Wine, a small file system of its own (scripts/windows-wine), filled up here
// to what the test leaves free.
#include "capture_fixture.h"
#include "platform/files.h"
#include "platform/utf16_win.h"

#include <windows.h>

#include <filesystem>
#include <optional>
#include <random>

namespace {

// A fresh folder on S: with only `bytes` left free on the drive while the object lives.
class SmallDisk {
public:
    explicit SmallDisk(uint64_t bytes)
    {
        ULARGE_INTEGER free{};
        if (!::GetDiskFreeSpaceExW(L"S:\\", &free, nullptr, nullptr))
            return;
        dir_ = "S:\\test-" + std::to_string(std::random_device()()) + "\\";
        filler_ = dir_ + "filler";
        if (!platform::CreateDir(dir_) || free.QuadPart < bytes)
            return;
        const HANDLE h = ::CreateFileW(platform::Utf16(filler_).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return;
        // Written, not just sized: a sparse file would take no space.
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
        ready_ = written;
    }
    ~SmallDisk()
    {
        if (dir_.empty())
            return;
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::path(platform::Utf16(dir_)), ignored);
    }
    bool Ready() const { return ready_; }
    const std::string& dir() const { return dir_; }

private:
    std::string dir_;
    std::string filler_;
    bool ready_ = false;
};

TEST_F(CaptureTest, AFullDiskStopsTheFileAtItsLastWholeBlock)
{
    constexpr uint32_t kHeader = testsupport::kCaptureHeader;
    SmallDisk disk(64 * 1024); // room for the header and seven blocks
    ASSERT_TRUE(disk.Ready()) << "no small drive S: (scripts/windows-wine mounts it as the superuser)";
    const std::string path = disk.dir() + "запись.wav";
    TDSRecorder& r = StartRunning();
    r.SetFileName(path);
    std::optional<testsupport::PostedMessage> error;
    for (int delivered = 0; !error && delivered < 40; ++delivered) {
        Block();
        error = window.waitFor(WM_CAPTURE_ERROR, std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(error);
    EXPECT_EQ(error->wParam, reinterpret_cast<uintptr_t>(&r));
    EXPECT_EQ(error->lParam, CaptureErrorDiskFull);
    EXPECT_EQ(r.OpenFileName(), "");
    Finish();

    const auto wav = testsupport::ParseWav(path);
    const uint32_t whole = wav.dataSize / 8192;
    EXPECT_GE(whole, 6u);
    EXPECT_EQ(wav.dataSize, whole * 8192);
    EXPECT_EQ(wav.riffSize, kHeader - 8 + whole * 8192);
    EXPECT_EQ(testsupport::ReadBytes(path).size(), kHeader + whole * 8192) << "nothing of the failed block stays";
    std::vector<int16_t> expected;
    for (uint32_t n = 1; n <= whole; ++n)
        expected.insert(expected.end(), 4096, int16_t(n));
    EXPECT_TRUE(wav.samples == expected);
}

} // namespace
