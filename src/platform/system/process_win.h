#pragma once
// The command line that CreateProcessW hands a child for an argument vector (see process_win.cpp).

#include <string>
#include <vector>

namespace platform {

// args[0] is the program; every argument comes back unchanged from the child's CommandLineToArgvW
// or C runtime.
std::wstring CommandLine(const std::vector<std::string>& args);

} // namespace platform
