/*
 * Finds the program's folder through the kernel's link to the running executable.
 */
#include "appdir.h"

#include <unistd.h>

#include <climits>

namespace platform {

std::string AppDir()
{
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path);
    // A completely filled buffer may hold a cut path, so it counts as failure.
    if (n <= 0 || n == ssize_t(sizeof path))
        return {};
    const std::string exe(path, size_t(n));
    return exe.substr(0, exe.rfind('/') + 1);
}

} // namespace platform
