/*
 * Starts child processes with posix_spawn, optionally feeding their standard input through a pipe,
 * and follows them by polling. Start() hands the pid and the pipe's write end to the Process,
 * which owns both; WriteInput() and CloseInput() work on the pipe, ExitCode() reaps the child.
 * PathFolders() splits PATH for callers that look programs up themselves.
 */
#include "process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <utility>

extern char** environ;

namespace platform {

std::unique_ptr<Process> Process::Start(const std::vector<std::string>& args, bool fed)
{
    if (args.empty())
        return nullptr;
    // Borrows the strings of args, which outlive the spawn; the list must end in a null pointer.
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int pipe[2] = {-1, -1}; // the child's end, ours
    if (fed) {
        if (::pipe2(pipe, O_CLOEXEC) != 0)
            return nullptr;
        // A child that ends before it read everything makes a write fail, not end this process.
        std::signal(SIGPIPE, SIG_IGN);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (fed)
        posix_spawn_file_actions_adddup2(&actions, pipe[0], 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // Comes after the dup2 calls, since the pipe's end must still be open when it is copied to
    // descriptor 0.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With our copy of the read end closed, a write fails once the child's end is gone.
    if (fed)
        ::close(pipe[0]);
    if (rc != 0) {
        if (fed)
            ::close(pipe[1]);
        return nullptr;
    }
    return std::unique_ptr<Process>(new Process(intptr_t(pid), fed ? pipe[1] : -1));
}

Process::~Process()
{
    CloseInput();
    // Reaps a process that has ended; one still running is left to end on its own.
    ExitCode();
}

bool Process::WriteInput(const void* data, size_t bytes)
{
    const auto* at = static_cast<const char*>(data);
    // A pipe may take only part of the data, so the rest is offered again; this blocks while the
    // pipe is full.
    while (input_ >= 0 && bytes > 0) {
        const ssize_t n = ::write(int(input_), at, bytes);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
        bytes -= size_t(n);
    }
    return input_ >= 0;
}

void Process::CloseInput()
{
    // The child sees the end of its input here. Leaving -1 behind makes a second call harmless.
    if (input_ >= 0)
        ::close(int(std::exchange(input_, -1)));
}

void Process::Kill()
{
    // Asking first avoids signalling a pid that was already reaped and may belong to another
    // process.
    if (ExitCode() == STILL_ACTIVE)
        ::kill(pid_t(handle_), SIGKILL);
}

int Process::ExitCode()
{
    // A child can be reaped only once, so its result is kept.
    if (exitCode_ != STILL_ACTIVE)
        return exitCode_;
    int status = 0;
    const pid_t r = ::waitpid(pid_t(handle_), &status, WNOHANG);
    // Exit statuses end at 255, so none can be mistaken for STILL_ACTIVE (259); a child ended by
    // SIGKILL (9) gives 137.
    if (r == pid_t(handle_))
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    else if (r < 0 && errno != EINTR)
        exitCode_ = -1; // not our child any more: nothing left to wait for
    return exitCode_;
}

std::string ProgramFileName(const std::string& name)
{
    return name;
}

std::vector<std::string> PathFolders()
{
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "";
    std::vector<std::string> folders;
    // An empty entry means the current folder: "/usr/bin::/bin" gives "/usr/bin", "." and "/bin".
    // The <= lets a trailing colon, or an empty PATH, yield its "." too.
    for (size_t start = 0; start <= dirs.size();) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string dir = dirs.substr(start, end - start);
        folders.push_back(dir.empty() ? "." : dir);
        start = end + 1;
    }
    return folders;
}

} // namespace platform
