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

// A two-state Kalman filter (phase and period, the period drifting as a random walk) over the stamps:
// wide open at first so that it settles within a few stamps, then averaging over about a minute, so
// that stamps jittering by milliseconds give an estimate steady to a few microseconds. A stamp far off
// the prediction counts only up to a few standard deviations.
class TSampleClock {
public:
    explicit TSampleClock(double nominalPeriod);

    // The sample at `index` was captured at `time`.
    void Update(int64_t index, double time);
    bool HasStamp() const { return stamps_ > 0; }
    uint64_t Stamps() const { return stamps_; }
    TClockLine Line() const { return {double(refIndex_), refTime_, period_}; }

private:
    const double nominalPeriod_;
    uint64_t stamps_ = 0;
    int64_t refIndex_ = 0;
    double refTime_ = 0;
    double period_;
    double p00_ = 0, p01_ = 0, p11_ = 0; // the estimate's covariance (time, period)
};
