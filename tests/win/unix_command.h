#pragma once
// Commands of the machine that runs Wine (pactl, sox, pacat), started from a test that runs under
// Wine: Wine starts a Unix program that CreateProcess names, but gives no handle to wait for it and no
// pipe from it, so a command that must be waited for writes its output to a file that is polled.

#include <windows.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace testsupport {

// Starts `sh -c command` and returns at once; false when it could not be started.
inline bool StartUnixCommand(const std::string& command)
{
    std::wstring line = L"sh -c \"";
    for (char c : command) {
        if (c == '"' || c == '\\')
            line += L'\\';
        line += wchar_t(static_cast<unsigned char>(c)); // the commands are ASCII
    }
    line += L'"';
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(L"/bin/sh", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

// Runs `sh -c command` and returns what it printed (with its last line break removed), or "" when it
// printed nothing or did not finish within the timeout.
inline std::string RunUnixCommand(const std::string& command,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    static int count = 0;
    const std::string name = "/tmp/norvane-wine-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++count);
    if (!StartUnixCommand("{ " + command + "; } > " + name + ".part; mv " + name + ".part " + name))
        return {};
    const std::string windowsName = "Z:" + name; // Wine's drive Z: is the root folder
    for (auto deadline = std::chrono::steady_clock::now() + timeout; std::chrono::steady_clock::now() < deadline;
         std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
        std::ifstream file(windowsName);
        if (!file)
            continue;
        std::ostringstream text;
        text << file.rdbuf();
        file.close();
        DeleteFileA(windowsName.c_str());
        std::string out = text.str();
        if (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out;
    }
    return {};
}

// A Unix command line running in a process group of its own for the object's life; the group is
// ended at the end.
class UnixChild {
public:
    explicit UnixChild(const std::string& command)
        : group_(RunUnixCommand("setsid sh -c '" + command + "' >/dev/null 2>&1 & echo $!"))
    {
    }
    ~UnixChild()
    {
        if (!group_.empty())
            RunUnixCommand("kill -- -" + group_ + " 2>/dev/null; true");
    }
    UnixChild(const UnixChild&) = delete;
    UnixChild& operator=(const UnixChild&) = delete;

    bool Started() const { return !group_.empty(); }

private:
    std::string group_; // the process group's id
};

} // namespace testsupport
