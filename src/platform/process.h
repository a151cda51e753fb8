#pragma once
// Child processes: a program started from an argument vector (never through a shell), without a
// window or a terminal (its standard streams go to /dev/null) and without our open files, and its
// exit code read without waiting.

#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

// The exit code of a process that is still running.
constexpr int STILL_ACTIVE = 259;

class Process {
public:
    // Starts args[0] (a path; not looked up on PATH) with the arguments args; null when it cannot start.
    static std::unique_ptr<Process> Start(const std::vector<std::string>& args);
    // Releases the handle; the process itself runs on.
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // STILL_ACTIVE while it runs, then its exit status (128 + the signal number when a signal ended it).
    int ExitCode();

private:
    explicit Process(pid_t pid) : pid_(pid) {}
    pid_t pid_;
    int exitCode_ = STILL_ACTIVE;
};

} // namespace platform
