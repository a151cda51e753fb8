// bench_devices N: the cost of the device manager's Refresh on the sound server of PULSE_SERVER with N
// sources (null sources are loaded to make up the number and unloaded at the end): a refresh without
// change, and a refresh that rebuilds every device.
// bench_devices idle N [SERVER_PID]: what N devices cost while nothing is recorded (every capture
// thread showing levels): the process's share of one core, its threads and its wake-ups (the times a
// thread blocked, all threads together) per second; with the sound server's pid, the server's share too.

#include "AMixer.h"
#include "DirectSound.h"
#include "UDeviceManager.h"
#include "UDirectSoundRecord.h"
#include "platform/mixer/mixer_pulse.h"
#include "platform/pulse/pulse.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct NullSource {
    uint32_t module;
    std::string name;
};

NullSource LoadSource(int number)
{
    NullSource source{PA_INVALID_INDEX, "bench" + std::to_string(number)};
    const std::string arguments = "source_name=" + source.name + " description=Bench_" + std::to_string(number);
    platform::pulse::Run([&](pa_context* c) {
        return pa_context_load_module(c, "module-null-source", arguments.c_str(),
            [](pa_context*, uint32_t i, void* u) { *static_cast<uint32_t*>(u) = i; }, &source.module);
    });
    if (source.module == PA_INVALID_INDEX)
        throw Exception("module-null-source did not load");
    return source;
}

// The server removes the source a moment after it answered: wait until it is gone.
void UnloadSource(const NullSource& source)
{
    platform::pulse::Run([&](pa_context* c) { return pa_context_unload_module(c, source.module, nullptr, nullptr); });
    for (bool present = true; present;) {
        present = false;
        platform::pulse::Run([&](pa_context* c) {
            return pa_context_get_source_info_by_name(c, source.name.c_str(),
                [](pa_context*, const pa_source_info* i, int, void* u) { *static_cast<bool*>(u) |= i != nullptr; },
                &present);
        });
    }
}

class Times {
public:
    void Add(Clock::time_point start) { ms_.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count()); }
    std::string Text()
    {
        std::sort(ms_.begin(), ms_.end());
        char text[128];
        std::snprintf(text, sizeof text, "median %.2f ms, 95%% %.2f ms, max %.2f ms (%zu runs)", ms_[ms_.size() / 2],
                      ms_[ms_.size() * 95 / 100], ms_.back(), ms_.size());
        return text;
    }

private:
    std::vector<double> ms_;
};

// Fails unless the refresh gave what was expected.
void Check(bool ok, const char* what)
{
    if (!ok)
        throw Exception(what);
}

void Bench(int sources)
{
    TDeviceManager manager(nullptr);
    Times first, unchanged, rebuild;
    auto start = Clock::now();
    manager.Refresh();
    first.Add(start);
    Check(manager.Count() == sources, "the first refresh did not make a device of every source");
    for (int i = 0; i < 200; ++i) {
        start = Clock::now();
        Check(!manager.Refresh(), "a refresh without change rebuilt the devices");
        unchanged.Add(start);
    }
    // A source comes and goes; the refresh after it went rebuilds the devices of the N sources. As in
    // the window, whose refreshes are 2 s apart, the devices of one rebuild have started before the next.
    for (int i = 0; i < 5; ++i) {
        const NullSource extra = LoadSource(sources + i);
        Check(manager.Refresh(), "a source loaded was not seen");
        std::this_thread::sleep_for(std::chrono::seconds(2));
        UnloadSource(extra);
        start = Clock::now();
        Check(manager.Refresh() && manager.Count() == sources, "a source unloaded was not seen");
        rebuild.Add(start);
    }
    std::printf("%2d sources: refresh without change: %s\n", sources, unchanged.Text().c_str());
    std::printf("%2d sources: first refresh (builds the devices): %s\n", sources, first.Text().c_str());
    std::printf("%2d sources: refresh with rebuild (ends and builds the devices): %s\n", sources, rebuild.Text().c_str());
}

// CPU seconds a process has used (user and system), from /proc/PID/stat.
double ProcessCpuSeconds(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t end = text.rfind(')'); // the name may hold spaces
    if (end == std::string::npos)
        return 0;
    std::vector<std::string> fields; // from the third field (state) on
    for (size_t at = end + 2; at < text.size();) {
        const size_t next = text.find(' ', at);
        fields.push_back(text.substr(at, next - at));
        at = next == std::string::npos ? text.size() : next + 1;
    }
    if (fields.size() < 13)
        return 0;
    return double(std::stoull(fields[11]) + std::stoull(fields[12])) / double(sysconf(_SC_CLK_TCK));
}

struct Usage {
    double cpu;     // seconds, all threads
    long wakeUps;   // voluntary context switches (a thread blocked and was woken later), all threads
    double server;  // the server's CPU seconds
    Clock::time_point at;
};

Usage Measure(int serverPid)
{
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return {seconds(r.ru_utime) + seconds(r.ru_stime), r.ru_nvcsw,
            serverPid > 0 ? ProcessCpuSeconds(serverPid) : 0, Clock::now()};
}

void Idle(int sources, int serverPid)
{
    TDeviceManager manager(nullptr);
    manager.Refresh();
    Check(manager.Count() == sources, "the refresh did not make a device of every source");
    std::this_thread::sleep_for(std::chrono::seconds(2)); // every stream started and settled
    const Usage before = Measure(serverPid);
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const Usage after = Measure(serverPid);
    const double seconds = std::chrono::duration<double>(after.at - before.at).count();
    const auto threads = std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                       std::filesystem::directory_iterator());
    std::printf("%2d sources idle: %.1f %% of one core, %ld threads, %.0f wake-ups per second", sources,
                100 * (after.cpu - before.cpu) / seconds, long(threads), double(after.wakeUps - before.wakeUps) / seconds);
    if (serverPid > 0)
        std::printf("; the sound server: %.1f %% of one core", 100 * (after.server - before.server) / seconds);
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv)
{
    const bool idle = argc > 1 && std::strcmp(argv[1], "idle") == 0;
    const int sources = argc > 1 + idle ? std::atoi(argv[1 + idle]) : 16;
    const int serverPid = idle && argc > 3 ? std::atoi(argv[3]) : 0;
    platform::SetCaptureBackend(&platform::PulseCaptureBackend());
    platform::SetMixerBackend(platform::PulseMixerBackend());
    LoadDirectSound();
    std::vector<NullSource> loaded;
    int result = 0;
    try {
        RefreshCaptureDeviceList();
        for (int n = int(CaptureDeviceList.size()); n < sources; ++n)
            loaded.push_back(LoadSource(n));
        ClearCaptureDeviceList();
        if (idle)
            Idle(sources, serverPid);
        else
            Bench(sources);
    } catch (const Exception& e) {
        std::fprintf(stderr, "bench_devices: %s\n", e.message().c_str());
        result = 1;
    }
    for (const NullSource& source : loaded)
        UnloadSource(source);
    ClearCaptureDeviceList();
    ClearMixerList();
    UnloadDirectSound();
    return result;
}
