/*
 * Answers questions about names and does file I/O through the wide-character Windows calls,
 * keeping no state between calls. A name passes through WinName on its way to the file system,
 * while the name rules (separators, roots, reserved names) work on the UTF-8 text directly.
 * OpenNativeFile stores a HANDLE in a NativeFile, and Handle turns it back for the functions that
 * take an open file, until CloseFile ends it. ReadAt and WriteAt build an OVERLAPPED from the
 * offset for each piece, so they do not depend on the file pointer that TruncateAt moves.
 */
#include "files.h"
#include "platform/system/utf16_win.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

namespace platform {

namespace {

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// The name as the file calls take it: UTF-16, and a name too long for MAX_PATH (a folder's limit is
// 12 characters less) as an extended-length path of the full name ("\\?\C:\...",
// "\\?\UNC\server\share\..."), which Windows takes up to 32767 characters long.
std::wstring WinName(const std::string& name)
{
    const std::wstring wide = Utf16(name);
    // MAX_PATH is 260, so names of up to 247 UTF-16 units pass unchanged. A name that already has
    // the extended prefix must not get a second one.
    if (wide.size() < MAX_PATH - 12 || wide.starts_with(L"\\\\?\\"))
        return wide;
    // Asked with no buffer, the call returns the size needed including the closing NUL; on success
    // the second call returns the length without it. So n >= size means the buffer was too small
    // after all, and the name is used as given.
    const DWORD size = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    std::wstring full(size, L'\0');
    const DWORD n = size ? ::GetFullPathNameW(wide.c_str(), size, full.data(), nullptr) : 0;
    if (n == 0 || n >= size)
        return wide;
    full.resize(n);
    // The prefix switches off Windows' own tidying of the path, so it may only precede a full
    // name. For a network name the two leading backslashes are replaced: "\\server\share\a"
    // becomes "\\?\UNC\server\share\a".
    return full.starts_with(L"\\\\") ? L"\\\\?\\UNC\\" + full.substr(2) : L"\\\\?\\" + full;
}

DWORD Attributes(const std::string& name)
{
    return name.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(WinName(name).c_str());
}

// CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9 (and the superscript digits ¹²³), CONIN$, CONOUT$: devices
// in every folder, also with an extension and trailing blanks before it.
bool IsReservedName(const std::string& element)
{
    // Cut at the first dot, not the last: "nul.tar.gz" gives "nul". Without a dot the whole
    // element is kept.
    std::string base = element.substr(0, element.find('.'));
    while (!base.empty() && base.back() == ' ')
        base.pop_back();
    std::transform(base.begin(), base.end(), base.begin(), [](unsigned char c) { return std::toupper(c); });
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (base == device)
            return true;
    if (base.starts_with("COM") || base.starts_with("LPT")) {
        // "COM" alone leaves an empty digit and "COM10" leaves two characters, so neither is
        // reserved. The superscripts are compared as strings because each takes two bytes in
        // UTF-8.
        const std::string digit = base.substr(3);
        return (digit.size() == 1 && digit[0] >= '1' && digit[0] <= '9') || digit == "\u00B9" ||
               digit == "\u00B2" || digit == "\u00B3";
    }
    return false;
}

bool EndsWithNoCase(const std::string& name, const std::string& tail)
{
    // The size is checked first, since the subtraction would wrap around for a name shorter than
    // the tail.
    return name.size() >= tail.size() && SameFileName(name.substr(name.size() - tail.size()), tail);
}

} // namespace

bool FileExists(const std::string& name)
{
    return Attributes(name) != INVALID_FILE_ATTRIBUTES;
}

bool IsFile(const std::string& name)
{
    const DWORD a = Attributes(name);
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so it must be ruled
    // out before a bit is tested.
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsDirectory(const std::string& name)
{
    const DWORD a = Attributes(name);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

int64_t FileSize(const std::string& name)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (name.empty() || !::GetFileAttributesExW(WinName(name).c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return -1;
    return int64_t(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}

int64_t FreeSpace(const std::string& folder)
{
    ULARGE_INTEGER available{};
    // The first of the three amounts is the one that respects the user's quota.
    return !folder.empty() && ::GetDiskFreeSpaceExW(WinName(folder).c_str(), &available, nullptr, nullptr)
               ? int64_t(available.QuadPart)
               : -1;
}

bool CreateNewFile(const std::string& name)
{
    // CREATE_NEW fails when the name exists, so check and creation are one step.
    const HANDLE h = ::CreateFileW(WinName(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    return h != INVALID_HANDLE_VALUE && ::CloseHandle(h);
}

bool RemoveFile(const std::string& name)
{
    return ::DeleteFileW(WinName(name).c_str()) != 0;
}

bool RenameFile(const std::string& from, const std::string& to)
{
    // A move to another volume is carried out as a copy followed by a delete, so it can take as
    // long as copying the file.
    return ::MoveFileExW(WinName(from).c_str(), WinName(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED) != 0;
}

bool CreateDir(const std::string& name)
{
    return ::CreateDirectoryW(WinName(name).c_str(), nullptr) || IsDirectory(name);
}

bool IsProgramFile(const std::string& name)
{
    return IsFile(name) && EndsWithNoCase(name, ".exe");
}

char PathDelimiter()
{
    return '\\';
}

size_t LastDelimiter(const std::string& name)
{
    // The colon counts so that "C:take.wav" splits after the drive: the result is 1.
    return name.find_last_of("\\/:");
}

bool IsRootFolder(const std::string& folder)
{
    // "\", "C:\" and the "\\" of a network name keep their separator.
    const size_t n = folder.size();
    // For "C:\" the character before the last is ":", so it is a root; for "C:\Takes\" it is "s",
    // so it is not.
    return n > 0 && IsSeparator(folder[n - 1]) && (n == 1 || folder[n - 2] == ':' || IsSeparator(folder[n - 2]));
}

bool StaysWhereTyped(const std::string& name)
{
    return (name.size() >= 3 && name[1] == ':') || (name.size() >= 2 && IsSeparator(name[0]) && IsSeparator(name[1]));
}

bool KeepsNameAsWritten(const std::string& name)
{
    // The drive's letter and colon are no element; "." and ".." name folders as they are.
    size_t start = 0;
    // Only a letter makes a drive: in "1:a" the search below starts at 0, finds the colon and
    // rejects the name.
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])))
        start = 2;
    if (name.find(':', start) != std::string::npos)
        return false;
    // Each round takes the element between two separators. The last one ends at name.size(), which
    // puts start one past it and ends the loop; a trailing separator gives one empty element,
    // which is skipped.
    for (size_t end = start; start <= name.size(); start = end + 1) {
        end = std::min(name.find_first_of("\\/", start), name.size());
        const std::string element = name.substr(start, end - start);
        if (element == "." || element == ".." || element.empty())
            continue;
        if (element.back() == '.' || element.back() == ' ' || IsReservedName(element))
            return false;
    }
    return true;
}

bool SameFileName(const std::string& a, const std::string& b)
{
    // As the file system compares names: code unit by code unit after the system's upper-casing.
    const std::wstring wa = Utf16(a), wb = Utf16(b);
    // The lengths are passed explicitly, and TRUE asks for the comparison without regard to case.
    return ::CompareStringOrdinal(wa.data(), int(wa.size()), wb.data(), int(wb.size()), TRUE) == CSTR_EQUAL;
}

NativeFile OpenNativeFile(const std::string& name, FileAccess access, bool create)
{
    const DWORD rights = access == FileAccess::Read    ? GENERIC_READ
                         : access == FileAccess::Write ? GENERIC_WRITE
                                                       : GENERIC_READ | GENERIC_WRITE;
    // Shared as POSIX files are: others may read, write, rename or delete the file while it is open.
    const HANDLE h = ::CreateFileW(WinName(name).c_str(), rights, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, create ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return h == INVALID_HANDLE_VALUE ? NoFile : reinterpret_cast<NativeFile>(h);
}

namespace {

HANDLE Handle(NativeFile file)
{
    return reinterpret_cast<HANDLE>(file);
}

// Even on a handle opened for synchronous use, ReadFile and WriteFile start at the offset given
// here. It is split into 32-bit halves: 4294967301 becomes OffsetHigh 1 and Offset 5.
OVERLAPPED At(int64_t offset)
{
    OVERLAPPED o{};
    o.Offset = DWORD(uint64_t(offset));
    o.OffsetHigh = DWORD(uint64_t(offset) >> 32);
    return o;
}

// A piece of at most 1 GB per call: the calls take 32-bit counts.
DWORD Piece(int64_t count)
{
    // The loops in ReadAt and WriteAt call again for the rest, so 2.5 GB goes as 1, 1 and 0.5 GB.
    return DWORD(count < (int64_t(1) << 30) ? count : int64_t(1) << 30);
}

} // namespace

int64_t ReadAt(NativeFile file, void* buffer, int64_t count, int64_t offset)
{
    int64_t done = 0;
    while (done < count) {
        OVERLAPPED o = At(offset + done);
        DWORD n = 0;
        if (!::ReadFile(Handle(file), static_cast<char*>(buffer) + done, Piece(count - done), &n, &o)) {
            // With an OVERLAPPED, a read starting at or past the end fails with this code instead
            // of returning 0 bytes; it counts as the end, not as an error.
            if (::GetLastError() == ERROR_HANDLE_EOF)
                break;
            return done ? done : -1;
        }
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

int64_t WriteAt(NativeFile file, const void* buffer, int64_t count, int64_t offset)
{
    int64_t done = 0;
    while (done < count) {
        OVERLAPPED o = At(offset + done);
        DWORD n = 0;
        // Success with no bytes written also counts as failure, or the loop would never advance.
        if (!::WriteFile(Handle(file), static_cast<const char*>(buffer) + done, Piece(count - done), &n, &o) || n == 0) {
            const DWORD error = ::GetLastError();
            // Callers read errno, which WriteFile does not set, so both disk-full codes become
            // ENOSPC and everything else EIO.
            errno = error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ? ENOSPC : EIO;
            return -1;
        }
        done += n;
    }
    return done;
}

int64_t SizeOf(NativeFile file)
{
    LARGE_INTEGER size{};
    return ::GetFileSizeEx(Handle(file), &size) ? int64_t(size.QuadPart) : -1;
}

bool TruncateAt(NativeFile file, int64_t size)
{
    LARGE_INTEGER at{};
    at.QuadPart = size;
    // SetEndOfFile cuts or extends the file at the file pointer, so the pointer must be moved
    // first.
    return ::SetFilePointerEx(Handle(file), at, nullptr, FILE_BEGIN) && ::SetEndOfFile(Handle(file));
}

bool FlushFile(NativeFile file)
{
    // The call needs write access, so it fails for a file opened with FileAccess::Read.
    return ::FlushFileBuffers(Handle(file)) != 0;
}

bool CloseFile(NativeFile file)
{
    return ::CloseHandle(Handle(file)) != 0;
}

} // namespace platform
