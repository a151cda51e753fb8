#pragma once
// Disks that fill up, for what the program does when a write fails: a file system of its own that
// holds only so many bytes, and (on Linux) the process's limit on the size of a file it writes.
// On Linux the small disk is a tmpfs mounted on a fresh folder; on Windows it is a fresh folder on
// drive S:, a small file system of the tests' Wine (scripts/windows-wine), filled up to what is
// asked for. Both need the superuser, as in the test containers.

#include "wavfiles.h"

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <cstddef>
#include <string>

namespace testsupport {

class SmallDisk {
public:
    explicit SmallDisk(size_t bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    // Whether the small file system is there; when not, its folder is an ordinary one.
    bool Mounted() const { return mounted_; }
    const std::string& dir() const { return dir_; } // with a trailing separator
    std::string path(const std::string& name) const { return dir_ + name; }

private:
    TempDir temp_;
    std::string dir_ = temp_.dir();
    bool mounted_ = false;
};

#ifndef _WIN32
// The process's limit on the size of a file it writes, for the object's life: a write past it fails
// with EFBIG (the signal it would raise is ignored meanwhile).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit before_{};
    void (*handler_)(int);
};
#endif

} // namespace testsupport
