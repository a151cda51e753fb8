/*
 * Shares a take's instants and the master's clock and count between threads, one mutex guarding
 * the fields that change. The optional getters return copies, empty until the value has been set,
 * so a reader holds no lock while it works with one. Each timeline shares ownership of the take,
 * which therefore outlives them.
 */
#include "TakeTimeline.h"

#include <samplerate.h>

TTake::TTake(uint64_t startQpc) : startQpc_(startQpc) {}

void TTake::End(uint64_t endQpc)
{
    std::lock_guard lock(lock_);
    // Tests presence, not value: even an end instant of 0 stays fixed.
    if (!endQpc_)
        endQpc_ = endQpc;
}

std::optional<uint64_t> TTake::EndQpc() const
{
    std::lock_guard lock(lock_);
    return endQpc_;
}

void TTake::PublishClock(const TClockLine& line)
{
    std::lock_guard lock(lock_);
    masterClock_ = line;
}

void TTake::PublishCount(uint64_t samples)
{
    std::lock_guard lock(lock_);
    masterCount_ = samples;
}

void TTake::MasterGone()
{
    std::lock_guard lock(lock_);
    masterGone_ = true;
}

std::optional<TClockLine> TTake::MasterClock() const
{
    std::lock_guard lock(lock_);
    return masterClock_;
}

std::optional<uint64_t> TTake::MasterCount() const
{
    std::lock_guard lock(lock_);
    return masterCount_;
}

bool TTake::IsMasterGone() const
{
    std::lock_guard lock(lock_);
    return masterGone_;
}

// The nominal period is in 100-ns ticks: 1e7 / 44100 is about 226.76 ticks a sample.
TTakeTimeline::TTakeTimeline(std::shared_ptr<TTake> take, TimelineRole role, uint32_t samplesPerSec)
    : take_(std::move(take)), role_(role), rate_(samplesPerSec), clock_(1e7 / samplesPerSec)
{
}

TTakeTimeline::~TTakeTimeline()
{
    if (resampler_)
        src_delete(resampler_);
}

void TTakeTimeline::Feed(uint64_t, std::span<const int16_t> samples, uint64_t, uint64_t, std::vector<int16_t>& out)
{
    out.insert(out.end(), samples.begin(), samples.end());
}

bool TTakeTimeline::Done() const
{
    return done_;
}

void TTakeTimeline::Finish(std::vector<int16_t>&)
{
    done_ = true;
}

uint32_t TTakeTimeline::TakeLostMs()
{
    return 0;
}
