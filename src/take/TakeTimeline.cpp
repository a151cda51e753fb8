#include "TakeTimeline.h"

#include "platform/system/exception.h"
#include "platform/system/language.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr double TicksPerSecond = 1e7;
// The start is fixed once the device's stamps reach this far past the start instant, so that the
// estimate behind the cut is settled; sooner when the take ends first. A resampled device waits
// longer, so that its rate is known well before the resampler starts and it need not move much.
constexpr double SettleSeconds = 1;
constexpr double ResampledSettleSeconds = 3;
// A device on the system's clock places its line by its stamps of the take's first this many seconds
// and holds it from then on: over a second or two its stamps can be tens of milliseconds early, but
// over minutes even the best of them move by a millisecond or more while its sound keeps time.
constexpr double SystemClockSeconds = 10;
// At most this much sound is held while waiting for that; then the start is fixed with what is known.
// A device that follows the master waits for the master's timeline to be settled too, which for a
// master on the system's clock takes SystemClockSeconds: its line moves by milliseconds over them, and
// a resampler that started on an early line would take minutes to work that off inaudibly.
constexpr double HoldSeconds = 5;
constexpr double FollowerHoldSeconds = SystemClockSeconds + 2;
// A device whose first sample came after the start instant begins with silence up to it, but never
// more than this (a stamp that far off is wrong, not a late device).
constexpr double MostLeadSeconds = 60;
// A device other than the master keeps this much back until the master's final count is known, so
// that it never hands out a sample beyond the take's end.
constexpr double GuardSeconds = 0.1;
// The resampler's steering: a position error is worked off over this many seconds, and the rate is
// bent by at most this share, so that the correction stays inaudible.
constexpr double SteerSeconds = 20;
constexpr double SteerLimit = 100e-6;
// The step in use follows the wanted one with this lag, changing every ChunkFrames input frames.
constexpr double SmoothSeconds = 4;
constexpr size_t ChunkFrames = 256;
// The resampler: soxr's high quality (20 bits) in its variable-rate mode, for steps up to 1 % from
// even. Its output lags its input by a fixed 1.6 input samples, which the start allows for.
constexpr double MostStep = 1.01;
constexpr double ResamplerDelay = 1.6;

// Silence for a loss is handed to the take in pieces of at most this many frames.
constexpr size_t SilenceFrames = 4096;

// The resampler works on floats of full scale 1; the file's samples are 16 or 24 bits.
void ToFloats(std::span<const uint8_t> bytes, uint16_t bits, std::vector<float>& out)
{
    const size_t size = bits / 8;
    out.resize(bytes.size() / size);
    for (size_t i = 0; i < out.size(); ++i) {
        const uint8_t* b = bytes.data() + i * size;
        if (bits == 16)
            out[i] = float(int16_t(uint16_t(b[0] | b[1] << 8))) / 32768.0f;
        else
            out[i] = float(int32_t(uint32_t(b[0]) << 8 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 24) >> 8) / 8388608.0f;
    }
}

void AppendSamples(std::span<const float> values, uint16_t bits, std::vector<uint8_t>& out)
{
    const float full = bits == 16 ? 32768.0f : 8388608.0f;
    for (const float value : values) {
        const auto sample = uint32_t(std::lrint(std::clamp(value * full, -full, full - 1)));
        out.push_back(uint8_t(sample));
        out.push_back(uint8_t(sample >> 8));
        if (bits == 24)
            out.push_back(uint8_t(sample >> 16));
    }
}

} // namespace

bool IsTakeFormat(const platform::WAVEFORMATEX& format)
{
    return format.wFormatTag == platform::WAVE_FORMAT_PCM && format.nChannels >= 1 &&
           (format.wBitsPerSample == 16 || format.wBitsPerSample == 24) &&
           format.nBlockAlign == format.nChannels * format.wBitsPerSample / 8;
}

TFrameFormat FrameFormatOf(const platform::WAVEFORMATEX& format)
{
    return {format.nChannels, format.wBitsPerSample};
}

TTake::TTake(uint64_t startQpc) : startQpc_(startQpc) {}

void TTake::Begin(uint64_t startQpc)
{
    std::lock_guard lock(lock_);
    if (!startQpc_)
        startQpc_ = startQpc;
}

std::optional<uint64_t> TTake::StartQpc() const
{
    std::lock_guard lock(lock_);
    return startQpc_;
}

void TTake::End(uint64_t endQpc)
{
    std::lock_guard lock(lock_);
    if (!endQpc_)
        endQpc_ = endQpc;
}

std::optional<uint64_t> TTake::EndQpc() const
{
    std::lock_guard lock(lock_);
    return endQpc_;
}

void TTake::SetLocalStart(const std::tm& local, double secondsIntoDay)
{
    std::lock_guard lock(lock_);
    localStart_ = local;
    secondsIntoDay_ = secondsIntoDay;
}

platform::wav::Broadcast TTake::Stamp(uint32_t rate, const std::string& description) const
{
    std::lock_guard lock(lock_);
    platform::wav::Broadcast b;
    b.description = description;
    if (localStart_) {
        char date[16], time[16];
        std::strftime(date, sizeof date, "%Y-%m-%d", &*localStart_);
        std::strftime(time, sizeof time, "%H:%M:%S", &*localStart_);
        b.date = date;
        b.time = time;
        b.timeReference = uint64_t(std::llround(secondsIntoDay_ * rate));
    }
    return b;
}

size_t TTake::Mark(uint64_t qpc)
{
    std::lock_guard lock(lock_);
    marks_.push_back(qpc);
    return marks_.size();
}

std::vector<platform::wav::Marker> TTake::Markers(uint32_t rate) const
{
    std::lock_guard lock(lock_);
    std::vector<platform::wav::Marker> markers;
    if (!startQpc_ || rate == 0)
        return markers;
    const double period = masterClock_ ? masterClock_->period : 1e7 / rate; // ticks per frame
    for (size_t i = 0; i < marks_.size(); ++i) {
        const double frames = (double(marks_[i]) - double(*startQpc_)) / period;
        markers.push_back({uint32_t(std::clamp(std::llround(frames), 0LL, 0xFFFFFFFFLL)), platform::tr("Метка %1", {std::to_string(i + 1)})});
    }
    return markers;
}

void TTake::PublishClock(const TClockLine& line, bool settled)
{
    std::lock_guard lock(lock_);
    masterClock_ = line;
    masterClockSettled_ = settled;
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

bool TTake::IsMasterClockSettled() const
{
    std::lock_guard lock(lock_);
    return masterClockSettled_;
}

bool TTake::IsMasterGone() const
{
    std::lock_guard lock(lock_);
    return masterGone_;
}

uint64_t TTake::SettleCount(uint64_t samples)
{
    std::lock_guard lock(lock_);
    if (!masterCount_)
        masterCount_ = samples;
    return *masterCount_;
}

void TTake::SetTap(std::shared_ptr<TTakeTap> tap)
{
    std::lock_guard lock(lock_);
    tap_ = std::move(tap);
}

std::shared_ptr<TTakeTap> TTake::Tap() const
{
    std::lock_guard lock(lock_);
    return tap_;
}

TTakeTimeline::TTakeTimeline(std::shared_ptr<TTake> take, TimelineRole role, uint32_t samplesPerSec, bool systemClock,
                             TFrameFormat frame)
    : take_(std::move(take)), role_(role), rate_(samplesPerSec), systemClock_(systemClock), frame_(frame),
      frameBytes_(frame.Bytes()), clock_(TicksPerSecond / samplesPerSec, systemClock)
{
}

TTakeTimeline::~TTakeTimeline()
{
    if (resampler_)
        soxr_delete(resampler_);
}

double TTakeTimeline::SinceStart(uint64_t qpc) const
{
    return double(int64_t(qpc - *startQpc_));
}

// The take's start instant once it has begun; the stamps seen before go into the clock then.
void TTakeTimeline::LearnStart()
{
    if (startQpc_ || !(startQpc_ = take_->StartQpc()))
        return;
    for (const auto& [position, qpc] : earlyStamps_)
        clock_.Update(int64_t(position / frameBytes_), SinceStart(qpc));
    earlyStamps_ = {};
}

void TTakeTimeline::Stamp(uint64_t stampPosition, uint64_t stampQpc)
{
    lineHeld_ = lineHeld_ || (systemClock_ && startQpc_ && stampQpc != 0 &&
                              SinceStart(stampQpc) > SystemClockSeconds * TicksPerSecond);
    if (stampQpc == 0 || lineHeld_ || (stampPosition == lastStampPosition_ && stampQpc == lastStampQpc_))
        return;
    lastStampPosition_ = stampPosition;
    lastStampQpc_ = stampQpc;
    if (startQpc_)
        clock_.Update(int64_t(stampPosition / frameBytes_), SinceStart(stampQpc));
    else
        earlyStamps_.push_back({stampPosition, stampQpc});
}

void TTakeTimeline::Feed(uint64_t position, std::span<const uint8_t> frames, uint64_t stampPosition,
                         uint64_t stampQpc, TTakeOutput& out)
{
    if (done_ || finished_)
        return;
    LearnStart();
    Stamp(stampPosition, stampQpc);

    const int64_t index = int64_t(position / frameBytes_);
    if (!nextIndex_)
        nextIndex_ = heldIndex_ = index;
    if (index > *nextIndex_) { // the device lost sound: silence of the same length keeps the track aligned
        // Handed out as it is made, so that a long loss never piles up in memory.
        const std::vector<uint8_t> silence(SilenceFrames * frameBytes_, 0);
        for (int64_t at = *nextIndex_; at < index && !done_;) {
            const auto n = std::min<int64_t>(index - at, int64_t(SilenceFrames));
            Input(std::span(silence).first(size_t(n) * frameBytes_), true);
            at += n;
            HandOut(out, false);
        }
        if (done_)
            return;
    } else if (index < *nextIndex_) { // overlaps what was already taken: skip that part
        frames = frames.subspan(std::min<size_t>(frames.size(), size_t(*nextIndex_ - index) * frameBytes_));
    }
    Input(frames, false);
    if (role_ == TimelineRole::Master && startIndex_)
        take_->PublishClock(Timeline(), !systemClock_ || lineHeld_);
    HandOut(out, false);
}

void TTakeTimeline::Input(std::span<const uint8_t> frames, bool lost)
{
    const int64_t from = *nextIndex_;
    nextIndex_ = from + int64_t(frames.size() / frameBytes_);
    if (!startIndex_) {
        held_.insert(held_.end(), frames.begin(), frames.end());
        if (lost)
            heldGaps_.push_back({from, *nextIndex_});
        if (ReadyToStart())
            Start();
        return;
    }
    if (lost)
        CountLoss(from, *nextIndex_);
    if (from < *startIndex_) // from before the take's first frame
        frames = frames.subspan(std::min<size_t>(frames.size(), size_t(*startIndex_ - from) * frameBytes_));
    Produce(frames);
}

bool TTakeTimeline::ReadyToStart() const
{
    if (!startQpc_) // the take has not begun: hold everything
        return false;
    const bool follower = role_ == TimelineRole::OwnClock;
    const bool placedByMaster = follower || PlacedByMaster();
    if (*startQpc_ == 0 || take_->EndQpc() ||
        double(Frames(held_)) >= (placedByMaster ? FollowerHoldSeconds : HoldSeconds) * rate_)
        return true;
    const double settle = follower ? ResampledSettleSeconds : SettleSeconds;
    if (!clock_.HasStamp() || clock_.Line().TimeAt(double(*nextIndex_)) < settle * TicksPerSecond)
        return false;
    if (systemClock_ && placedByMaster && !lineHeld_)
        return false;
    return !placedByMaster || take_->IsMasterClockSettled() || take_->IsMasterGone();
}

// A device on the system's clock that shares the master's (two monitors of null sinks) is cut where
// the master's settled timeline puts the master's first sample, once its own line is held too: cut by
// its own stamps of the take's first second, which can be tens of milliseconds early for seconds,
// it would stay that far off the master for the whole take.
bool TTakeTimeline::PlacedByMaster() const
{
    return role_ == TimelineRole::SharesMasterClock && systemClock_;
}

void TTakeTimeline::Start()
{
    // Without any stamp the first sample held counts as captured at the start instant.
    const TClockLine own = clock_.HasStamp() ? clock_.Line()
                                             : TClockLine{double(heldIndex_), 0, TicksPerSecond / rate_};
    if (!clock_.HasStamp())
        clock_.Update(heldIndex_, 0);
    int64_t start = *startQpc_ == 0 ? heldIndex_ : int64_t(std::ceil(own.IndexAt(0)));
    if (const auto master = take_->MasterClock(); PlacedByMaster() && *startQpc_ != 0 && master)
        start = std::llround(own.IndexAt(master->TimeAt(0)));
    if (role_ == TimelineRole::OwnClock) {
        // Without the master's clock yet, the take's nominal one from the start instant (or from this
        // device's first sample) on; the resampler moves over to the master's once it is published.
        following_ = take_->MasterClock();
        if (!following_)
            following_ = TClockLine{0, *startQpc_ == 0 ? own.TimeAt(double(heldIndex_)) : 0, TicksPerSecond / rate_};
        start = std::llround(own.IndexAt(following_->TimeAt(0)) + ResamplerDelay);
    }
    start = std::max(start, heldIndex_ - int64_t(MostLeadSeconds * rate_));
    startIndex_ = start;
    if (following_) {
        soxr_error_t error = nullptr;
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, SOXR_VR);
        resampler_ = soxr_create(MostStep, 1, frame_.channels, &error, nullptr, &quality, nullptr);
        if (error)
            throw Exception(std::string("Resampler: ") + error);
        resamplePosition_ = double(start) - ResamplerDelay;
    }

    // The take's first samples: what was held from the start index on, behind silence for any part
    // of the take from before this device's first sample.
    std::vector<uint8_t> first;
    if (start < heldIndex_)
        first.assign(size_t(heldIndex_ - start) * frameBytes_, 0);
    const auto skip = size_t(std::clamp<int64_t>(start - heldIndex_, 0, int64_t(Frames(held_))));
    first.insert(first.end(), held_.begin() + ptrdiff_t(skip * frameBytes_), held_.end());
    for (const auto& [from, to] : heldGaps_)
        CountLoss(from, to);
    held_ = {};
    heldGaps_ = {};
    // What went out before the start was settled stays when the take begins with just that; else the
    // file is written anew from its first sample.
    if (handedOut_ > 0 && (resampler_ || start != *provisionalIndex_))
        handedOut_ = 0;
    Produce(first);
    ready_.erase(ready_.begin(), ready_.begin() + ptrdiff_t(std::min<uint64_t>(handedOut_, Frames(ready_)) * frameBytes_));
}

// Before the start is settled: what was captured from the start instant on, as the estimate stands.
void TTakeTimeline::HandOutProvisional(TTakeOutput& out)
{
    if (!startQpc_ || !nextIndex_)
        return;
    if (!provisionalIndex_) {
        const int64_t at = clock_.HasStamp() ? int64_t(std::ceil(clock_.Line().IndexAt(0))) : heldIndex_;
        provisionalIndex_ = std::max(at, heldIndex_ - int64_t(MostLeadSeconds * rate_));
    }
    const int64_t from = *provisionalIndex_ + int64_t(handedOut_);
    if (from >= *nextIndex_)
        return;
    std::vector<uint8_t> part;
    if (from < heldIndex_)
        part.assign(size_t(heldIndex_ - from) * frameBytes_, 0); // the take began before this device's first frame
    part.insert(part.end(), held_.begin() + ptrdiff_t((std::max(from, heldIndex_) - heldIndex_) * frameBytes_), held_.end());
    Emit(out, part);
}

void TTakeTimeline::CountLoss(int64_t from, int64_t to)
{
    from = std::max(from, *startIndex_);
    if (const auto end = take_->EndQpc())
        to = std::min(to, int64_t(std::ceil(clock_.Line().IndexAt(SinceStart(*end)))));
    if (to > from)
        lostSamples_ += uint64_t(to - from);
}

void TTakeTimeline::Produce(std::span<const uint8_t> frames)
{
    if (resampler_)
        Resample(frames);
    else
        ready_.insert(ready_.end(), frames.begin(), frames.end());
}

void TTakeTimeline::Resample(std::span<const uint8_t> frames)
{
    // Where the next output sample should come from on this device's clock, and the step (device
    // samples per output sample) that gets there: the master's rate against this device's, bent
    // towards the position wanted. The step in use moves towards it smoothly, in small steps across
    // the block, so that the pitch never jumps.
    if (const auto master = take_->MasterClock())
        following_ = master;
    const TClockLine own = clock_.Line();
    const double produced = double(handedOut_ + Frames(ready_));
    const double wanted = own.IndexAt(following_->TimeAt(produced));
    const double bend = std::clamp((wanted - resamplePosition_) / (SteerSeconds * rate_), -SteerLimit, SteerLimit);
    const double target = following_->period / own.period * (1 + bend);
    if (step_ == 0)
        step_ = target;
    const size_t count = frames.size() / frameBytes_;
    const double blockSeconds = double(count) / rate_;
    const double next = step_ + (target - step_) * (1 - std::exp(-blockSeconds / SmoothSeconds));

    ToFloats(frames, frame_.bits, floatIn_);
    for (size_t at = 0; at < count;) {
        const size_t n = std::min(ChunkFrames, count - at);
        at += n;
        const double step = step_ + (next - step_) * double(at) / double(count);
        Convert(std::span(floatIn_).subspan((at - n) * frame_.channels, n * frame_.channels), step, false);
    }
    step_ = next;
}

// Hands `input` (interleaved frames) to the resampler at a fixed step, and what comes out to the
// take; at the end of the input, the resampler's last frames.
void TTakeTimeline::Convert(std::span<const float> input, double step, bool endOfInput)
{
    step = std::clamp(step, 1 / MostStep, MostStep);
    if (const soxr_error_t error = soxr_set_io_ratio(resampler_, step, 0))
        throw Exception(std::string("Resampler: ") + error);
    const size_t channels = frame_.channels;
    const size_t room = size_t(double(input.size() / channels) / step) + 512; // frames
    floatOut_.resize(room * channels);
    const float* in = input.data();
    size_t left = input.size() / channels;
    for (;;) {
        size_t used = 0, made = 0;
        if (const soxr_error_t error = soxr_process(resampler_, endOfInput ? nullptr : in, left, &used,
                                                    floatOut_.data(), room, &made))
            throw Exception(std::string("Resampler: ") + error);
        AppendSamples(std::span(floatOut_).first(made * channels), frame_.bits, ready_);
        resamplePosition_ += double(made) * step;
        in += used * channels;
        left -= used;
        if (endOfInput ? made == 0 : left == 0)
            break;
    }
}

TClockLine TTakeTimeline::Timeline() const
{
    if (following_)
        return *following_;
    TClockLine line = clock_.Line();
    line.refIndex -= double(*startIndex_);
    return line;
}

std::optional<uint64_t> TTakeTimeline::FinalCount(bool finishing)
{
    if (finalCount_)
        return finalCount_;
    const uint64_t produced = handedOut_ + Frames(ready_);
    const auto end = take_->EndQpc();
    std::optional<uint64_t> count;
    if (role_ == TimelineRole::Master) {
        if (!end) {
            if (finishing)
                take_->MasterGone();
            return std::nullopt;
        }
        // Final once the samples reach past the end instant, or when no more will come.
        const uint64_t before = Timeline().CountBefore(SinceStart(*end));
        if (produced <= before && !finishing)
            return std::nullopt;
        count = take_->SettleCount(std::max(before, handedOut_));
    } else if (const auto master = take_->MasterCount()) {
        count = master;
    } else if (end && (take_->IsMasterGone() || finishing)) {
        // Without word from the master (gone, or not heard from in time): by the estimate of the
        // first device to know one.
        count = take_->SettleCount(Timeline().CountBefore(SinceStart(*end)));
    } else {
        return std::nullopt;
    }
    finalCount_ = std::max(*count, handedOut_); // what was handed out stays
    return finalCount_;
}

void TTakeTimeline::HandOut(TTakeOutput& out, bool finishing)
{
    if (!startIndex_) {
        HandOutProvisional(out);
        return;
    }
    uint64_t limit = handedOut_ + Frames(ready_);
    uint64_t silence = 0;
    if (const auto count = FinalCount(finishing)) {
        if (limit < *count && finishing) { // the device stopped early: the rest of the take is silence
            lostSamples_ += *count - limit;
            silence = *count - limit;
        }
        limit = std::min(limit, *count);
        done_ = limit + silence == *count;
    } else if (!finishing && role_ != TimelineRole::Master) {
        // Until the master's count is known: never past this device's own estimate of the end, and a
        // little short of what it has, in case the master's samples end sooner.
        if (const auto end = take_->EndQpc())
            limit = std::min(limit, Timeline().CountBefore(SinceStart(*end)));
        const auto guard = uint64_t(GuardSeconds * rate_);
        limit = std::max(handedOut_, limit > guard ? limit - guard : 0);
    }
    const auto n = ptrdiff_t((limit - handedOut_) * frameBytes_);
    if (n > 0)
        Emit(out, std::span(ready_).first(size_t(n)));
    ready_.erase(ready_.begin(), ready_.begin() + n);
    EmitSilence(out, silence);
    if (done_)
        ready_ = {};
}

// Appends frames to the file from its frame handedOut_ on (which lies before what `out` already
// holds when the start was settled anew). The take's first frames written anew go out in one piece
// with what follows them, so that the file is never cut back to less than it held.
void TTakeTimeline::Emit(TTakeOutput& out, std::span<const uint8_t> frames)
{
    const uint64_t at = handedOut_ * frameBytes_;
    const bool anew = at < out.at;
    if (anew) {
        out.at = at;
        out.bytes.clear();
    } else {
        out.bytes.resize(size_t(at - out.at));
    }
    out.bytes.insert(out.bytes.end(), frames.begin(), frames.end());
    handedOut_ += frames.size() / frameBytes_;
    if (out.full && !anew && out.bytes.size() >= TTakeOutput::PieceBytes)
        out.full(out);
}

void TTakeTimeline::EmitSilence(TTakeOutput& out, uint64_t frames)
{
    static const std::vector<uint8_t> silence(TTakeOutput::PieceBytes, 0);
    const uint64_t piece = silence.size() / frameBytes_;
    for (uint64_t left = frames; left > 0;) {
        const auto n = std::min<uint64_t>(left, piece);
        Emit(out, std::span(silence).first(size_t(n * frameBytes_)));
        left -= n;
    }
}

bool TTakeTimeline::Done() const
{
    return done_;
}

bool TTakeTimeline::OwesNothing() const
{
    const auto end = take_->EndQpc();
    if (done_ || !end || !startIndex_)
        return done_;
    const bool countKnown = role_ == TimelineRole::Master || take_->MasterCount() || take_->IsMasterGone();
    return countKnown && handedOut_ + Frames(ready_) >= Timeline().CountBefore(SinceStart(*end));
}

void TTakeTimeline::Finish(TTakeOutput& out)
{
    if (done_ || finished_)
        return;
    if (!startIndex_) {
        LearnStart();
        if (!startQpc_) { // the take never began: it has no start instant
            startQpc_ = 0;
            earlyStamps_ = {};
        }
        if (!nextIndex_) { // nothing was ever captured: the take is silence on the master's timeline
            nextIndex_ = heldIndex_ = 0;
        }
        Start();
    }
    if (resampler_)
        Convert({}, step_, true); // the resampler's last frames
    HandOut(out, true);
    finished_ = done_ = true;
}

uint32_t TTakeTimeline::LostMs() const
{
    const uint64_t ms = (lostSamples_ * 1000 + rate_ - 1) / rate_;
    return uint32_t(std::min<uint64_t>(ms, UINT32_MAX));
}
