#pragma once
// Disks that fill up, for what the program does when a write fails: a file system of its own that
// holds only so many bytes (a tmpfs mounted on a fresh folder; mounting needs the superuser, as in
// the test containers), and the process's limit on the size of a file it writes.

#include "wavfiles.h"

#include <sys/resource.h>

#include <cstddef>
#include <string>

namespace testsupport {

class SmallDisk {
public:
    explicit SmallDisk(size_t bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    // Whether the file system could be mounted; when not, its folder is an ordinary one.
    bool Mounted() const { return mounted_; }
    const std::string& dir() const { return dir_.dir(); } // with a trailing "/"
    std::string path(const std::string& name) const { return dir_.path(name); }

private:
    TempDir dir_;
    bool mounted_ = false;
};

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

} // namespace testsupport
