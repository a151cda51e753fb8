// The CPU time of following the clock master for one device on a clock of its own (300 ppm fast),
// as a share of one core while it records in real time: five minutes of a tone, in the capture
// thread's blocks of 4096 samples, with a capture stamp per block.
#include "TakeTimeline.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <numbers>
#include <vector>

namespace {

double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

} // namespace

int main()
{
    constexpr double Rate = 44100;
    constexpr double Seconds = 300;
    constexpr int Block = 4096;
    constexpr uint64_t Base = 1'000'000'000'000;
    const double rates[2] = {Rate, Rate * (1 + 300e-6)}; // the master, the corrected device

    auto take = std::make_shared<TTake>(Base);
    TTakeTimeline master(take, TimelineRole::Master);
    TTakeTimeline device(take, TimelineRole::OwnClock);
    std::vector<int16_t> block(Block);
    TTakeOutput out[2];
    double cpu = 0;
    uint64_t written = 0;
    for (int64_t n = 0; double(n) < Seconds * Rate; n += Block) {
        for (int d = 0; d < 2; ++d) {
            for (int k = 0; k < Block; ++k)
                block[size_t(k)] = int16_t(std::lrint(20000 * std::sin(2 * std::numbers::pi * 1000 * double(n + k) / rates[d])));
            const auto end = uint64_t(n + Block);
            const uint64_t stamp = Base + uint64_t(std::llround(double(end) / rates[d] * 1e7));
            const double before = ThreadCpuSeconds();
            (d == 0 ? master : device).Feed(uint64_t(n) * 2, block, end * 2, stamp, out[d]);
            if (d == 1) {
                cpu += ThreadCpuSeconds() - before;
                written = out[d].End();
            }
            out[d].Written();
        }
    }
    if (written < uint64_t((Seconds - 5) * Rate)) {
        std::fprintf(stderr, "the corrected device wrote only %llu samples\n", (unsigned long long)written);
        return 1;
    }
    std::printf("correction cpu: %.2f %% (one device 300 ppm fast, %.0f s corrected in %.2f s of CPU)\n",
                100 * cpu / Seconds, Seconds, cpu);
    return 0;
}
