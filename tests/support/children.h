/*
 * Scans the numeric directories of /proc and keeps those whose stat line names this process as the
 * parent and the given program as the command.
 */
#pragma once
// The child processes of this test that run a given program, read from /proc.

#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace testsupport {

inline std::vector<pid_t> Children(const std::string& program)
{
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // A process may end between the listing and this read; the text is then empty and the
        // entry is skipped below.
        std::ifstream stat(entry.path() / "stat");
        const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // The name may itself hold parentheses, so the last ')' ends it: "7 (a) b) S 5" gives "a)
        // b".
        const size_t open = text.find('('), close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        int parent = 0;
        char state = 0;
        if (std::sscanf(text.c_str() + close + 2, "%c %d", &state, &parent) == 2 && parent == getpid() &&
            text.substr(open + 1, close - open - 1) == program)
            found.push_back(pid_t(std::stoi(pid)));
    }
    return found;
}

} // namespace testsupport
