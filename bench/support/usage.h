#pragma once
// What a benchmark's process costs, from /proc: the CPU time it and its encoders have used.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace bench {

using Clock = std::chrono::steady_clock;

// CPU seconds a process has used (user and system), and its parent, from /proc/PID/stat.
struct ProcessStat {
    std::string name;
    int parent = 0;
    double cpu = 0;
};

inline ProcessStat ReadStat(const std::string& pid)
{
    std::ifstream stat("/proc/" + pid + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t open = text.find('('), close = text.rfind(')'); // the name may hold spaces
    ProcessStat s;
    if (open == std::string::npos || close == std::string::npos)
        return s;
    s.name = text.substr(open + 1, close - open - 1);
    unsigned long long user = 0, system = 0;
    if (std::sscanf(text.c_str() + close + 2, "%*c %d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &s.parent,
                    &user, &system) == 3)
        s.cpu = double(user + system) / double(sysconf(_SC_CLK_TCK));
    return s;
}

struct Usage {
    double cpu = 0; // this process and its encoders, seconds
    int encoders = 0;
    Clock::time_point at;
};

// This process and its children named `child` (its encoders), from /proc.
inline Usage Measure(const std::string& child = "lame")
{
    Usage u{ReadStat(std::to_string(getpid())).cpu, 0, Clock::now()};
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const ProcessStat s = ReadStat(pid);
        if (s.parent == getpid() && s.name == child) {
            u.cpu += s.cpu;
            ++u.encoders;
        }
    }
    return u;
}

// Share of one core between two measures, in percent.
inline double Share(const Usage& from, const Usage& to)
{
    return 100 * (to.cpu - from.cpu) / std::chrono::duration<double>(to.at - from.at).count();
}

} // namespace bench
