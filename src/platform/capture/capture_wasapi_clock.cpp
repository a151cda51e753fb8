#include "capture_wasapi_clock.h"

#include <cmath>

namespace platform {

namespace {
constexpr uint64_t EnvelopeTicks = 8 * 10'000'000ull; // the envelope's span: 8 s
constexpr double UncountedGapTicks = 10'000;           // 1 ms: a discontinuity's smallest gap told from time
constexpr uint64_t SettleTicks = 3 * 10'000'000ull;     // the packet instants' span before they are told: 3 s
} // namespace

WasapiCaptureClock::WasapiCaptureClock(uint32_t samplesPerSec) : rate_(samplesPerSec) {}

uint64_t WasapiCaptureClock::Packet(uint64_t devicePosition, uint32_t frames, bool discontinuity, uint64_t qpc)
{
    if (!started_) {
        started_ = true;
        shift_ = -int64_t(devicePosition);
    }
    int64_t start = int64_t(devicePosition) + shift_;
    uint64_t gap = 0;
    if (start > int64_t(frames_)) {
        gap = uint64_t(start) - frames_;
    } else {
        // A position that went back, or a gap the position does not show: the ring goes on where it is.
        shift_ += int64_t(frames_) - start;
        start = int64_t(frames_);
        if (discontinuity && qpc != 0 && !lows_.empty()) {
            const double late = double(qpc) - double(InstantOf(frames_));
            if (late >= UncountedGapTicks) {
                gap = uint64_t(std::llround(late * rate_ / 1e7));
                shift_ += int64_t(gap);
                start += int64_t(gap);
            }
        }
    }
    frames_ = uint64_t(start) + frames;
    if (qpc == 0)
        return gap;
    if (firstQpc_ == 0)
        firstQpc_ = qpc;
    lastQpc_ = qpc;

    const double low = double(qpc) - TicksOf(double(start));
    while (!lows_.empty() && lows_.back().second >= low)
        lows_.pop_back();
    lows_.emplace_back(qpc, low);
    while (lows_.front().first + EnvelopeTicks < qpc)
        lows_.pop_front();
    return gap;
}

bool WasapiCaptureClock::Settled() const
{
    return firstQpc_ != 0 && lastQpc_ >= firstQpc_ + SettleTicks;
}

uint64_t WasapiCaptureClock::InstantOf(uint64_t frame) const
{
    if (lows_.empty())
        return 0;
    return uint64_t(std::llround(lows_.front().second + TicksOf(double(frame))));
}

} // namespace platform
