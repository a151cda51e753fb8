#pragma once
// A device's sample clock against the monotonic clock, estimated from capture-position stamps.
//
// Times are in 100-ns ticks of the monotonic clock, counted from a take's start instant (so they are
// small enough for a double to keep them to far below a nanosecond over days).

#include <cstdint>
#include <functional>
#include <queue>
#include <vector>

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
//
// A clock of exact rate (a device on the system's clock) keeps its nominal period, and its line lies
// at the median of where its stamps put it: such stamps can be tens of milliseconds off for seconds at
// a time while the sound is not, so the line settles where most of them agree.
class TSampleClock {
public:
    explicit TSampleClock(double nominalPeriod, bool exactRate = false);

    // The sample at `index` was captured at `time`.
    void Update(int64_t index, double time);
    bool HasStamp() const { return stamps_ > 0; }
    uint64_t Stamps() const { return stamps_; }
    TClockLine Line() const;

private:
    void UpdateExact(int64_t index, double time);

    const double nominalPeriod_;
    const bool exactRate_;
    const double mostSkew_;
    uint64_t stamps_ = 0;
    int64_t refIndex_ = 0;
    double refTime_ = 0;
    double period_;
    // The weighted sums of the stamps' distances (x in samples, y in ticks) from the line at refIndex_.
    double s0_ = 0, sx_ = 0, sy_ = 0, sxx_ = 0, sxy_ = 0, syy_ = 0;
    // Exact rate: the stamps' times off the nominal line through sample 0 at time 0, the lower half
    // and the upper half.
    std::priority_queue<double> lower_;
    std::priority_queue<double, std::vector<double>, std::greater<double>> upper_;
};
