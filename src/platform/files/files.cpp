/*
 * Answers questions about names and does file I/O by handing the work to POSIX calls, keeping no
 * state between calls. Names go to the system byte for byte. OpenNativeFile wraps a descriptor as
 * a NativeFile, which the reading, writing, sizing and flushing functions take until CloseFile
 * ends it. ReadAt and WriteAt pass their own offset, so neither uses or moves the descriptor's
 * file position.
 */
#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace platform {

bool FileExists(const std::string& name)
{
    struct stat st {};
    // lstat looks at the link itself, so a link whose target is gone still counts as existing;
    // IsFile and IsDirectory follow it.
    return !name.empty() && ::lstat(name.c_str(), &st) == 0;
}

bool IsFile(const std::string& name)
{
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsDirectory(const std::string& name)
{
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int64_t FileSize(const std::string& name)
{
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 ? int64_t(st.st_size) : -1;
}

int64_t FreeSpace(const std::string& folder)
{
    struct statvfs st {};
    // f_bavail leaves out the blocks reserved for root and counts in units of f_frsize: 1000
    // blocks of 4096 bytes give 4096000.
    return ::statvfs(folder.c_str(), &st) == 0 ? int64_t(st.f_bavail) * int64_t(st.f_frsize) : -1;
}

bool CreateNewFile(const std::string& name)
{
    // O_EXCL makes the check and the creation one step, so two callers cannot both create the
    // name.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    return fd >= 0 && ::close(fd) == 0;
}

bool RemoveFile(const std::string& name)
{
    return std::remove(name.c_str()) == 0;
}

bool RenameFile(const std::string& from, const std::string& to)
{
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool CreateDir(const std::string& name)
{
    // EEXIST also comes when a plain file has the name, hence the second look.
    return ::mkdir(name.c_str(), 0755) == 0 || (errno == EEXIST && IsDirectory(name));
}

bool IsProgramFile(const std::string& name)
{
    return IsFile(name) && ::access(name.c_str(), X_OK) == 0;
}

char PathDelimiter()
{
    return '/';
}

size_t LastDelimiter(const std::string& name)
{
    return name.rfind('/');
}

bool IsRootFolder(const std::string& folder)
{
    return folder == "/";
}

bool StaysWhereTyped(const std::string& name)
{
    return name.starts_with('/');
}

bool KeepsNameAsWritten(const std::string&)
{
    return true;
}

bool SameFileName(const std::string& a, const std::string& b)
{
    return a == b;
}

NativeFile OpenNativeFile(const std::string& name, FileAccess access, bool create)
{
    int mode = access == FileAccess::ReadWrite ? O_RDWR : access == FileAccess::Write ? O_WRONLY : O_RDONLY;
    if (create)
        mode |= O_CREAT | O_TRUNC;
    const int fd = ::open(name.c_str(), mode | O_CLOEXEC, 0666);
    return fd < 0 ? NoFile : fd;
}

int64_t ReadAt(NativeFile file, void* buffer, int64_t count, int64_t offset)
{
    int64_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(int(file), static_cast<char*>(buffer) + done, size_t(count - done), offset + done);
        if (n < 0 && errno == EINTR)
            continue;
        // Bytes already read are returned first; a call at the offset after them meets the error
        // itself.
        if (n < 0)
            return done ? done : -1;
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
        const ssize_t n = ::pwrite(int(file), static_cast<const char*>(buffer) + done, size_t(count - done), offset + done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes sets no errno, so one is supplied before failing.
        if (n == 0)
            errno = EIO;
        if (n <= 0)
            return -1;
        done += n;
    }
    return done;
}

int64_t SizeOf(NativeFile file)
{
    struct stat st {};
    return ::fstat(int(file), &st) == 0 ? int64_t(st.st_size) : -1;
}

bool TruncateAt(NativeFile file, int64_t size)
{
    return ::ftruncate(int(file), size) == 0;
}

bool FlushFile(NativeFile file)
{
    return ::fsync(int(file)) == 0;
}

bool CloseFile(NativeFile file)
{
    return ::close(int(file)) == 0;
}

} // namespace platform
