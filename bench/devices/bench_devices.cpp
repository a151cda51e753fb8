// bench_devices N: the cost of the device manager's Refresh on the sound server of PULSE_SERVER with N
// sources (null sources are loaded to make up the number and unloaded at the end): a refresh without
// change, and a refresh that rebuilds every device.

#include "AMixer.h"
#include "DirectSound.h"
#include "UDeviceManager.h"
#include "UDirectSoundRecord.h"
#include "platform/mixer_pulse.h"
#include "platform/pulse.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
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
    // A source comes and goes; the refresh after it went rebuilds the devices of the N sources.
    for (int i = 0; i < 5; ++i) {
        const NullSource extra = LoadSource(sources + i);
        Check(manager.Refresh(), "a source loaded was not seen");
        UnloadSource(extra);
        start = Clock::now();
        Check(manager.Refresh() && manager.Count() == sources, "a source unloaded was not seen");
        rebuild.Add(start);
    }
    std::printf("%2d sources: refresh without change: %s\n", sources, unchanged.Text().c_str());
    std::printf("%2d sources: first refresh (builds the devices): %s\n", sources, first.Text().c_str());
    std::printf("%2d sources: refresh with rebuild (ends and builds the devices): %s\n", sources, rebuild.Text().c_str());
}

} // namespace

int main(int argc, char** argv)
{
    const int sources = argc > 1 ? std::atoi(argv[1]) : 16;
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
