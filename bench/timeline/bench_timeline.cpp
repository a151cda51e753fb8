// The CPU time of following the clock master for one device on a clock of its own (300 ppm fast),
// as a share of one core while it records in real time: five minutes of a tone, in the capture
// thread's blocks of 4096 frames, with a capture stamp per block; 16-bit mono at 44.1 kHz and 24-bit
// stereo at 48 kHz.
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

// The CPU share of the correction in one format; -1 when the corrected device wrote too little.
double CorrectionShare(double rate, TFrameFormat frame)
{
    constexpr double Seconds = 300;
    constexpr int Block = 4096;
    constexpr uint64_t Base = 1'000'000'000'000;
    const double rates[2] = {rate, rate * (1 + 300e-6)}; // the master, the corrected device
    const double full = frame.bits == 16 ? 32768 : 8388608;
    const uint32_t frameBytes = frame.Bytes();

    auto take = std::make_shared<TTake>(Base);
    TTakeTimeline master(take, TimelineRole::Master, uint32_t(rate), false, frame);
    TTakeTimeline device(take, TimelineRole::OwnClock, uint32_t(rate), false, frame);
    std::vector<uint8_t> block(size_t(Block) * frameBytes);
    TTakeOutput out[2];
    double cpu = 0;
    uint64_t written = 0;
    for (int64_t n = 0; double(n) < Seconds * rate; n += Block) {
        for (int d = 0; d < 2; ++d) {
            for (int k = 0; k < Block; ++k) {
                const double phase = 2 * std::numbers::pi * 1000 * double(n + k) / rates[d];
                for (int c = 0; c < frame.channels; ++c) { // a tone, a quarter turn later in each channel
                    const auto sample = uint32_t(std::lrint(0.6 * full * std::sin(phase + c * std::numbers::pi / 2)));
                    for (int b = 0; b < frame.bits / 8; ++b)
                        block[size_t(k) * frameBytes + size_t(c * frame.bits / 8 + b)] = uint8_t(sample >> (8 * b));
                }
            }
            const auto end = uint64_t(n + Block);
            const uint64_t stamp = Base + uint64_t(std::llround(double(end) / rates[d] * 1e7));
            const double before = ThreadCpuSeconds();
            (d == 0 ? master : device).Feed(uint64_t(n) * frameBytes, block, end * frameBytes, stamp, out[d]);
            if (d == 1) {
                cpu += ThreadCpuSeconds() - before;
                written = out[d].End() / frameBytes;
            }
            out[d].Written();
        }
    }
    if (written < uint64_t((Seconds - 5) * rate)) {
        std::fprintf(stderr, "the corrected device wrote only %llu frames\n", (unsigned long long)written);
        return -1;
    }
    std::printf("correction cpu: %.2f %% (one device 300 ppm fast, %u-bit %s at %.0f Hz, %.0f s corrected in %.2f s of CPU)\n",
                100 * cpu / Seconds, unsigned(frame.bits), frame.channels == 1 ? "mono" : "stereo", rate, Seconds, cpu);
    return cpu / Seconds;
}

} // namespace

int main()
{
    const bool ok = CorrectionShare(44100, {1, 16}) >= 0 && CorrectionShare(48000, {2, 24}) >= 0;
    return ok ? 0 : 1;
}
