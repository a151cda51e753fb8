#pragma once
// The time keeping of a take: which captured samples go into each device's file.
//
// A take is one timeline. Its start instant and end instant are read on the monotonic clock (in
// 100-ns units, the unit of the capture layer's stamps); each device's capture layer reports, now and
// then, which byte position it captured at which instant. From these stamps every device keeps an
// estimate of its own sample clock. The first ticked device is the clock master: its samples are
// written exactly as captured, from the first one captured at or after the start instant to the last
// one captured before the end instant. A device on the master's clock is cut the same way and written
// exactly as captured too; a device on a clock of its own is resampled so that it follows the
// master's clock. Sound a device lost (its position jumped) becomes silence of the same length, so the
// track stays aligned. Every file of a take ends with the master's number of samples.
//
// Plain computation: no threads of its own, no platform calls. TTake is shared by the devices'
// threads; each TTakeTimeline belongs to one device's capture thread.

#include "SampleClock.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

struct soxr;

// One take: its start instant, its end instant once "Стоп" fixes it, and what the clock master
// publishes for the other devices (its timeline against the monotonic clock, its final sample count,
// or that it stopped delivering before it knew that count). Thread-safe.
class TTake {
public:
    // A start instant of 0 is none: each device's file then begins with the first sample it is fed.
    explicit TTake(uint64_t startQpc);

    uint64_t StartQpc() const { return startQpc_; }
    void End(uint64_t endQpc); // the window thread, on "Стоп"; the first call counts
    std::optional<uint64_t> EndQpc() const;

    // The master's side.
    void PublishClock(const TClockLine& line);
    void PublishCount(uint64_t samples);
    void MasterGone(); // the master stopped delivering before its count was known

    // The other devices' side.
    std::optional<TClockLine> MasterClock() const;
    std::optional<uint64_t> MasterCount() const;
    bool IsMasterGone() const;

private:
    const uint64_t startQpc_;
    mutable std::mutex lock_;
    std::optional<uint64_t> endQpc_;
    std::optional<TClockLine> masterClock_;
    std::optional<uint64_t> masterCount_;
    bool masterGone_ = false;
};

enum class TimelineRole {
    Master,            // the take's clock: written exactly as captured
    SharesMasterClock, // on the master's clock (the same card): written exactly as captured, only cut
    OwnClock,          // on a clock of its own: resampled to follow the master
};

// One device's samples mapped onto the take's timeline; used by that device's capture thread only.
class TTakeTimeline {
public:
    // A device on the system's clock (systemClock) delivers at exactly its nominal rate: its line is
    // fitted from its stamps until the take starts and held from then on, because such a device's
    // stamps (a null sink's monitor's) can wander by milliseconds for seconds while its sound does not.
    TTakeTimeline(std::shared_ptr<TTake> take, TimelineRole role, uint32_t samplesPerSec = 44100,
                  bool systemClock = false);
    ~TTakeTimeline();
    TTakeTimeline(const TTakeTimeline&) = delete;
    TTakeTimeline& operator=(const TTakeTimeline&) = delete;

    // A block of 16-bit mono samples read from the capture ring, whose first byte lies at device byte
    // position `position`; the stamp is the latest capture-position report (position in bytes and its
    // monotonic instant; a stamp seen before, or one with instant 0, adds nothing). A jump of
    // `position` past the end of the previous block is sound the device lost (an overrun): it becomes
    // silence of the same length. Appends the samples the file must receive to `out` (cut at the start
    // instant, resampled to the master's clock for OwnClock, silence for losses, cut at the end).
    void Feed(uint64_t position, std::span<const int16_t> samples, uint64_t stampPosition, uint64_t stampQpc,
              std::vector<int16_t>& out);

    // True once everything up to the end instant has been handed out (for a device other than the
    // master: padded or trimmed to the master's final count, so that every file of the take holds the
    // same number of samples).
    bool Done() const;

    // Appends what is still owed when the device stops delivering for good (unplugged, or the take is
    // being finished); the thread calls it before finishing the file. Afterwards Done() is true.
    void Finish(std::vector<int16_t>& out);

    // Milliseconds of sound lost (filled with silence) since the last call; the thread reports them.
    uint32_t TakeLostMs();

private:
    double SinceStart(uint64_t qpc) const;
    void Input(std::span<const int16_t> samples, bool lost);
    bool ReadyToStart() const;
    void Start();
    void CountLoss(int64_t from, int64_t to);
    void Produce(std::span<const int16_t> samples);
    void Resample(std::span<const int16_t> samples);
    void Convert(std::span<const float> input, double step, bool endOfInput);
    TClockLine Timeline() const;
    std::optional<uint64_t> FinalCount(bool finishing);
    void HandOut(std::vector<int16_t>& out, bool finishing);

    const std::shared_ptr<TTake> take_;
    TimelineRole role_;
    const uint32_t rate_;
    const bool systemClock_;
    TSampleClock clock_;
    uint64_t lastStampPosition_ = 0;
    uint64_t lastStampQpc_ = 0;

    std::optional<int64_t> nextIndex_; // device sample index expected next
    // Before the start is fixed: what was captured from heldIndex_ on, and which parts of it were lost.
    std::vector<int16_t> held_;
    int64_t heldIndex_ = 0;
    std::vector<std::pair<int64_t, int64_t>> heldGaps_;

    std::optional<int64_t> startIndex_;   // device sample index of the take's first sample
    std::optional<TClockLine> following_; // OwnClock: the master's timeline it follows
    std::vector<int16_t> ready_;          // the take's samples from handedOut_ on, not handed out yet
    uint64_t handedOut_ = 0;
    std::optional<uint64_t> finalCount_;  // the take's length in samples, once known
    bool finished_ = false;
    bool done_ = false;
    uint64_t lostSamples_ = 0;

    // OwnClock: the resampler and the device position its next output comes from.
    soxr* resampler_ = nullptr;
    double resamplePosition_ = 0;
    double step_ = 0; // device samples per output sample, in use
    std::vector<float> floatIn_;
    std::vector<float> floatOut_;
};
