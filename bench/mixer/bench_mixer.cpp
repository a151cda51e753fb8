// What the window's mixer calls cost: GetLineState (every 500 ms per slider) answered from the
// backend's copy of the server's state, against a plain round trip to the server; SetLineState (a
// slider moved), which waits for the server; RefreshMixerList (the device list changed). The
// virtual backend gives the cost of the object model alone.
#include "mixer/AMixer.h"
#include "platform/mixer/mixer_pulse.h"
#include "platform/mixer/mixer_virtual.h"
#include "platform/pulse/pulse.h"

#include <chrono>
#include <cstdio>
#include <functional>

using namespace platform;

namespace {

// Mean time of one call, in microseconds.
double Each(int calls, const std::function<void(int)>& call)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i)
        call(i);
    const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    return took.count() / calls;
}

double ReadLine(TAudioMixer& mixer, int calls)
{
    return Each(calls, [&](int) {
        int l, r, s;
        bool st, vd, sd, li;
        mixer.GetLineState(mixer.WaveInDestination(), -1, l, r, s, st, vd, sd, li);
    });
}

} // namespace

int main()
{
    SetMixerBackend(PulseMixerBackend());
    double refresh = Each(20, [](int) { RefreshMixerList(); });
    if (MixerList.empty()) {
        std::fprintf(stderr, "no mixer: is PULSE_SERVER set to a running server?\n");
        return 1;
    }
    TAudioMixer mixer;
    std::printf("sources (mixers): %zu\n", MixerList.size());
    std::printf("RefreshMixerList:                      %8.1f us\n", refresh);
    std::printf("GetLineState, pulse (state kept):      %8.2f us\n", ReadLine(mixer, 20000));
    const double roundTrip = Each(2000, [](int) {
        pulse::Run([](pa_context* c) {
            return pa_context_get_source_info_by_index(c, 0, [](pa_context*, const pa_source_info*, int, void*) {}, nullptr);
        });
    });
    std::printf("one source-info round trip to server:  %8.2f us\n", roundTrip);
    const double write = Each(2000, [&](int i) {
        mixer.SetLineState(mixer.WaveInDestination(), -1, 65535 - i % 2, -1, -1);
    });
    std::printf("SetLineState, pulse (waits for server): %7.2f us\n", write);
    mixer.SetLineState(mixer.WaveInDestination(), -1, 65535, -1, -1);

    auto virtualMixers = std::make_shared<VirtualMixerBackend>();
    virtualMixers->addMixer(MapPulseSource({0, "s", "Source", {PA_VOLUME_NORM}, false, false, {}, -1}));
    SetMixerBackend(virtualMixers);
    TAudioMixer onVirtual;
    std::printf("GetLineState, virtual:                 %8.2f us\n", ReadLine(onVirtual, 20000));
    SetMixerBackend(nullptr);
    ClearMixerList();
    return 0;
}
