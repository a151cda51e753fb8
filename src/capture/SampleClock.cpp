/*
 * Keeps the newest stamp as the line's reference point, with the period at its nominal value.
 */
#include "SampleClock.h"

uint64_t TClockLine::CountBefore(double) const
{
    return 0;
}

TSampleClock::TSampleClock(double nominalPeriod) : nominalPeriod_(nominalPeriod), period_(nominalPeriod) {}

void TSampleClock::Update(int64_t index, double time)
{
    ++stamps_;
    refIndex_ = index;
    refTime_ = time;
}
