#pragma once
// The folder of the running program.

#include <string>

namespace platform {

// The folder of the executable with a trailing "/" (empty when it cannot be determined).
std::string AppDir();

} // namespace platform
