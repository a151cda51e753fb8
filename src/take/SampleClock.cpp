#include "SampleClock.h"

#include <algorithm>
#include <cmath>

namespace {

// How long the fit remembers: a stamp's weight falls by e every minute of samples after it. Long
// enough to average stamps that jitter by a millisecond down to microseconds; short enough to follow
// a clock whose rate wanders with the temperature.
constexpr double MemorySeconds = 60;
// The nominal period counts as much as one stamp 300 samples away, so that the first stamps,
// close together, do not tilt the line wildly; after a second of stamps it weighs nothing.
constexpr double NominalWeight = 300.0 * 300.0;
// Once the fit has this many stamps, a stamp counts at most this many times the fit's residual (plus
// 50 µs) away from the line.
constexpr uint64_t StampsBeforeLimit = 8;
constexpr double ResidualLimit = 4;
constexpr double LeastLimit = 500;
// A sound device's clock is within 0.1 % of its nominal rate: the first stamps of a stream, which can
// be milliseconds off, never tilt the line further.
constexpr double MostSkew = 1e-3;

} // namespace

uint64_t TClockLine::CountBefore(double time) const
{
    const double index = std::ceil(IndexAt(time));
    return index > 0 ? uint64_t(index) : 0;
}

TSampleClock::TSampleClock(double nominalPeriod, bool exactRate)
    : nominalPeriod_(nominalPeriod), exactRate_(exactRate), mostSkew_(exactRate ? 0 : MostSkew), period_(nominalPeriod)
{
}

TClockLine TSampleClock::Line() const
{
    if (exactRate_ && stamps_ > 0)
        return {0, lower_.size() > upper_.size() ? lower_.top() : (lower_.top() + upper_.top()) / 2, nominalPeriod_};
    return {double(refIndex_), refTime_, period_};
}

void TSampleClock::UpdateExact(int64_t index, double time)
{
    const double offset = time - double(index) * nominalPeriod_;
    if (lower_.empty() || offset <= lower_.top())
        lower_.push(offset);
    else
        upper_.push(offset);
    if (lower_.size() > upper_.size() + 1) {
        upper_.push(lower_.top());
        lower_.pop();
    } else if (upper_.size() > lower_.size()) {
        lower_.push(upper_.top());
        upper_.pop();
    }
    ++stamps_;
}

void TSampleClock::Update(int64_t index, double time)
{
    if (exactRate_) {
        UpdateExact(index, time);
        return;
    }
    if (stamps_ == 0) {
        refIndex_ = index;
        refTime_ = time;
        s0_ = 1;
        stamps_ = 1;
        return;
    }
    if (index < refIndex_)
        return; // an older position than one already seen: nothing new

    // Age the stamps so far, and move the origin along the line to this stamp's index (the sums hold
    // the stamps' distances from the line: x in samples along it, y in ticks off it).
    const double dn = double(index - refIndex_);
    const double f = std::exp(-dn * nominalPeriod_ / (MemorySeconds * 1e7));
    const double s0 = s0_ * f, sx = sx_ * f, sy = sy_ * f, sxx = sxx_ * f, sxy = sxy_ * f;
    s0_ = s0;
    sx_ = sx - dn * s0;
    sy_ = sy;
    sxx_ = sxx - 2 * dn * sx + dn * dn * s0;
    sxy_ = sxy - dn * sy;
    syy_ *= f;
    refIndex_ = index;
    refTime_ += period_ * dn;

    // Add the stamp, a stamp far off the line counting only up to the limit.
    double miss = time - refTime_;
    if (stamps_ >= StampsBeforeLimit) {
        const double bound = ResidualLimit * std::sqrt(std::max(syy_, 0.0) / s0_) + LeastLimit;
        miss = std::clamp(miss, -bound, bound);
    }
    s0_ += 1;
    sy_ += miss;
    syy_ += miss * miss;
    ++stamps_;

    // The least-squares line through them (time = a + b·x from here), the period held towards its
    // nominal value by a small weight; then the sums are made distances from the new line.
    const double pull = NominalWeight * (nominalPeriod_ - period_);
    const double det = s0_ * (sxx_ + NominalWeight) - sx_ * sx_;
    const double fitted = (s0_ * (sxy_ + pull) - sx_ * sy_) / det;
    const double b = std::clamp(period_ + fitted, (1 - mostSkew_) * nominalPeriod_, (1 + mostSkew_) * nominalPeriod_) - period_;
    const double a = (sy_ - b * sx_) / s0_;
    syy_ += -2 * a * sy_ - 2 * b * sxy_ + a * a * s0_ + 2 * a * b * sx_ + b * b * sxx_;
    sy_ -= a * s0_ + b * sx_;
    sxy_ -= a * sx_ + b * sxx_;
    refTime_ += a;
    period_ += b;
}
