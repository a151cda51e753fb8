/*
 * Mounts a size-limited tmpfs over a fresh temporary folder and lowers the process's file size
 * limit, each undone when its object is destroyed.
 */
#include "small_disk.h"

#include <sys/mount.h>

#include <gtest/gtest.h>

#include <csignal>

namespace testsupport {

SmallDisk::SmallDisk(size_t bytes)
{
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
    mounted_ = ::mount("tmpfs", dir_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

SmallDisk::~SmallDisk()
{
    // Detaching lazily succeeds even while files there are still open.
    if (mounted_)
        ::umount2(dir_.c_str(), MNT_DETACH);
}

FileSizeLimit::FileSizeLimit(rlim_t bytes) : handler_(std::signal(SIGXFSZ, SIG_IGN))
{
    getrlimit(RLIMIT_FSIZE, &before_);
    // Keeping the hard limit lets the destructor raise the soft one again.
    const rlimit limit{bytes, before_.rlim_max};
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
}

FileSizeLimit::~FileSizeLimit()
{
    setrlimit(RLIMIT_FSIZE, &before_);
    std::signal(SIGXFSZ, handler_);
}

} // namespace testsupport
