#pragma once
// A device's sample clock against the monotonic clock, estimated from capture-position stamps.
//
// Times are in 100-ns ticks of the monotonic clock, counted from a take's start instant (so they are
// small enough for a double to keep them to far below a nanosecond over days).

#include <cstdint>

// A straight line from sample index to time: the sample at refIndex was captured at refTime, and each
// sample takes `period` ticks.
struct TClockLine {
    double refIndex = 0;
    double refTime = 0;
    double period = 0;

    double TimeAt(double index) const { return refTime + (index - refIndex) * period; }
    double IndexAt(double time) const { return refIndex + (time - refTime) / period; }
    // The number of samples from index 0 on captured before `time` (0 when sample 0 is not).
    uint64_t CountBefore(double time) const;
};

// A least-squares line through the stamps, the older ones weighing less (they fade over about a
// minute): exact at once for exact stamps, and for stamps that jitter by a millisecond steady to
// microseconds once it has a minute of them. A stamp far off the line counts only up to a few times
// the line's residual.
class TSampleClock {
public:
    // With exactRate the period is held at its nominal value: only where the line lies is fitted.
    explicit TSampleClock(double nominalPeriod, bool exactRate = false);

    // The sample at `index` was captured at `time`.
    void Update(int64_t index, double time);
    bool HasStamp() const { return stamps_ > 0; }
    uint64_t Stamps() const { return stamps_; }
    TClockLine Line() const { return {double(refIndex_), refTime_, period_}; }

private:
    const double nominalPeriod_;
    const double mostSkew_;
    uint64_t stamps_ = 0;
    int64_t refIndex_ = 0;
    double refTime_ = 0;
    double period_;
    // The weighted sums of the stamps' distances (x in samples, y in ticks) from the line at refIndex_.
    double s0_ = 0, sx_ = 0, sy_ = 0, sxx_ = 0, sxy_ = 0, syy_ = 0;
};
