#include "process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace platform {

std::unique_ptr<Process> Process::Start(const std::vector<std::string>& args)
{
    if (args.empty())
        return nullptr;
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return nullptr;
    return std::unique_ptr<Process>(new Process(intptr_t(pid)));
}

Process::~Process()
{
    // Reaps a process that has ended; one still running is left to end on its own.
    ExitCode();
}

int Process::ExitCode()
{
    if (exitCode_ != STILL_ACTIVE)
        return exitCode_;
    int status = 0;
    const pid_t r = ::waitpid(pid_t(handle_), &status, WNOHANG);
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
