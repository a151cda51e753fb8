#include "capture_wasapi_clock.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform {

namespace {
constexpr double EnvelopeTicks = 8e7;        // the envelope's span: 8 s
constexpr double UncountedGapTicks = 10'000; // 1 ms: a discontinuity's smallest gap told from time
constexpr uint64_t SettleTicks = 3 * 10'000'000ull; // the packet instants' span before they are told: 3 s
constexpr double SlopeTicks = 4e7;           // the packets' span before the envelope slopes: 4 s
constexpr double MostSlope = 1000e-6;        // the steepest slope: a device 1000 ppm off

// Whether b lies on or above the line from a to c (a, b and c from left to right).
bool Above(const std::pair<double, double>& a, const std::pair<double, double>& b, const std::pair<double, double>& c)
{
    return (b.second - a.second) * (c.first - a.first) >= (c.second - a.second) * (b.first - a.first);
}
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

    const double at = TicksOf(double(start));
    lows_.emplace_back(at, double(qpc) - at);
    while (lows_.front().first + EnvelopeTicks < at)
        lows_.pop_front();
    FitEnvelope();
    return gap;
}

void WasapiCaptureClock::FitEnvelope()
{
    slope_ = 0;
    const double first = lows_.front().first, last = lows_.back().first;
    if (last - first >= SlopeTicks) {
        // The lower hull, left to right; the slope of its edge over the window's middle.
        std::vector<std::pair<double, double>> hull;
        for (const auto& point : lows_) {
            while (hull.size() >= 2 && Above(hull[hull.size() - 2], hull.back(), point))
                hull.pop_back();
            hull.push_back(point);
        }
        const double middle = (first + last) / 2;
        size_t edge = 1;
        while (edge + 1 < hull.size() && hull[edge].first < middle)
            ++edge;
        const double slope = (hull[edge].second - hull[edge - 1].second) / (hull[edge].first - hull[edge - 1].first);
        slope_ = std::clamp(slope, -MostSlope, MostSlope);
    }
    // The point that the line of that slope touches: the lowest once the slope is taken out.
    anchorAt_ = last;
    anchor_ = lows_.back().second;
    for (const auto& [at, low] : lows_)
        anchor_ = std::min(anchor_, low + slope_ * (last - at));
}

bool WasapiCaptureClock::Settled() const
{
    return firstQpc_ != 0 && lastQpc_ >= firstQpc_ + SettleTicks;
}

uint64_t WasapiCaptureClock::InstantOf(uint64_t frame) const
{
    if (lows_.empty())
        return 0;
    const double at = TicksOf(double(frame));
    return uint64_t(std::llround(anchor_ + slope_ * (at - anchorAt_) + at));
}

} // namespace platform
