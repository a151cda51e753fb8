#pragma once
// Child processes: a program started from an argument vector (never through a shell), without a
// window or a terminal (its standard streams go to the null device) and without our open files, and
// its exit code read without waiting. process.cpp: POSIX; process_win.cpp: CreateProcessW with a
// command line that Windows programs split back into the same arguments.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// The exit code of a process that is still running.
constexpr int STILL_ACTIVE = 259;

class Process {
public:
    // Starts args[0] (a path; not looked up on PATH) with the arguments args; null when it cannot start.
    // With `fed`, its standard input is a pipe that WriteInput fills, instead of the null device.
    static std::unique_ptr<Process> Start(const std::vector<std::string>& args, bool fed = false);
    // Releases the handle (closing a pipe to its input); the process itself runs on.
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // STILL_ACTIVE while it runs, then its exit status (128 + the signal number when a signal ended it).
    int ExitCode();

    // A process started fed: writes all of data to its standard input, waiting while the pipe is
    // full; false when it no longer takes any (it ended, or closed its input).
    bool WriteInput(const void* data, size_t bytes);
    // Closes its standard input: it reads to the end of what was written.
    void CloseInput();
    // Ends the process at once.
    void Kill();

private:
    Process(intptr_t handle, intptr_t input) : handle_(handle), input_(input) {}
    intptr_t handle_; // the process id (POSIX), the process handle (Windows)
    intptr_t input_;  // the pipe to its standard input: a descriptor (POSIX), a handle (Windows); -1 for none
    int exitCode_ = STILL_ACTIVE;
};

// The file name of a program: the name itself, "name.exe" on Windows.
std::string ProgramFileName(const std::string& name);
// The folders of PATH in order (an empty entry is the current folder, ".").
std::vector<std::string> PathFolders();

} // namespace platform
