#pragma once
// The time keeping of a take: which captured samples go into each device's file.
//
// A take is one timeline. Its start instant and end instant are read on the monotonic clock (in
// 100-ns units, the unit of the capture layer's stamps); each device's capture layer reports, now and
// then, which byte position it captured at which instant. From these stamps every device keeps an
// estimate of its own sample clock. The first ticked device is the clock master: its samples are
// written exactly as captured, from the first one captured at or after the start instant to the last
// one captured before the end instant. A device on the master's clock is cut the same way and written
// exactly as captured too (one on the system's clock where the master's settled timeline puts the
// master's first sample); a device on a clock of its own is resampled so that it follows the master's
// clock. Sound a device lost (its position jumped) becomes silence of the same length, so the
// track stays aligned. Every file of a take ends with the master's number of samples.
//
// The cut at the start waits until the estimates behind it have settled (a second or more of stamps;
// for a device that follows the master or is placed by its timeline, until the master's timeline is
// settled too); meanwhile what
// was captured from the start instant on is handed out as the estimates stand, so that it is on disk
// at once, and written anew from the file's first sample once the cut is settled.
//
// The samples are PCM frames of one or more channels of 16 or 24 bits (IsTakeFormat), in the file's
// format; the capture layer's positions count bytes of it, the timeline counts frames.
//
// Plain computation: no threads of its own, no platform calls. TTake is shared by the devices'
// threads; each TTakeTimeline belongs to one device's capture thread.

#include "SampleClock.h"
#include "TakeTap.h"

#include "platform/capture/capture.h"
#include "platform/files/wavmeta.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct soxr;

// The frames of a take's file: `channels` samples of `bits` bits each, little-endian PCM.
struct TFrameFormat {
    uint16_t channels = 1;
    uint16_t bits = 16;
    uint32_t Bytes() const { return uint32_t(channels) * bits / 8; }
};
// Whether a capture format is one a take's timeline maps: PCM of 16 or 24 bits, one channel or more.
bool IsTakeFormat(const platform::WAVEFORMATEX& format);
TFrameFormat FrameFormatOf(const platform::WAVEFORMATEX& format);

// One take: its start instant, its end instant once "Стоп" fixes it, and what the clock master
// publishes for the other devices (its timeline against the monotonic clock and whether that is
// settled, its final sample count, or that it stopped delivering before it knew that count).
// Thread-safe.
class TTake {
public:
    // A take whose start instant is fixed later (Begin): its files can be handed over first, so that
    // no device takes a block captured after the start instant for a level reading. Until then the
    // devices hold what they capture.
    TTake() = default;
    // A start instant of 0 is none: each device's file then begins with the first sample it is fed.
    explicit TTake(uint64_t startQpc);

    void Begin(uint64_t startQpc); // the first call counts
    std::optional<uint64_t> StartQpc() const; // none until begun
    void End(uint64_t endQpc); // the window thread, on "Стоп"; the first call counts
    std::optional<uint64_t> EndQpc() const;

    // The master's side. Its timeline is settled once it no longer moves by more than its stamps'
    // noise: at once for a line fitted to the stamps, which follows them smoothly; for a master on the
    // system's clock once its line is held.
    void PublishClock(const TClockLine& line, bool settled);
    // The master stopped delivering, or its file failed, before its count was known: the others end
    // the take without it.
    void MasterGone();

    // The other devices' side.
    std::optional<TClockLine> MasterClock() const;
    bool IsMasterClockSettled() const;
    std::optional<uint64_t> MasterCount() const;
    bool IsMasterGone() const;

    // The take's length in samples: the first device to know it makes it the take's count (the
    // master, by its samples; another device, by its estimate, when the master is gone or overdue);
    // returns the count in force, so that the files still end together.
    uint64_t SettleCount(uint64_t samples);

    // What the take's files receive is also handed to the tap, when one is set (before the files are
    // handed over).
    void SetTap(std::shared_ptr<TTakeTap> tap);
    std::shared_ptr<TTakeTap> Tap() const;

    // The take's start on the local clock (its date and time, and the seconds since midnight with
    // their fraction), set before its files are handed over: what every file's time stamp tells.
    void SetLocalStart(const std::tm& local, double secondsIntoDay);
    // The broadcast extension of a file of the take at this rate, with its description.
    platform::wav::Broadcast Stamp(uint32_t rate, const std::string& description) const;

    // A marker at this instant of the take (the window's, while it records): how many it has now.
    size_t Mark(uint64_t qpc);
    // The markers as frames of a file of the take at this rate, from its first frame (every file of
    // the take starts on the same sample): by the master's clock once it is known, else by the
    // rate; labelled "Метка 1", "Метка 2", ... in the order they were placed.
    std::vector<platform::wav::Marker> Markers(uint32_t rate) const;

private:
    mutable std::mutex lock_;
    std::optional<std::tm> localStart_;
    double secondsIntoDay_ = 0;
    std::vector<uint64_t> marks_;
    std::shared_ptr<TTakeTap> tap_;
    std::optional<uint64_t> startQpc_;
    std::optional<uint64_t> endQpc_;
    std::optional<TClockLine> masterClock_;
    bool masterClockSettled_ = false;
    std::optional<uint64_t> masterCount_;
    bool masterGone_ = false;
};

enum class TimelineRole {
    Master,            // the take's clock: written exactly as captured
    SharesMasterClock, // on the master's clock (the same card): written exactly as captured, only cut
    OwnClock,          // on a clock of its own: resampled to follow the master
};

// What a device's file is to receive: `bytes` (whole frames) go into the file's data from its byte
// `at` on, replacing whatever it holds from there. `at` is where the file ends, except once, when the
// start is settled and the take's first frames are written anew.
//
// A call that hands out more than PieceBytes (silence for a long loss, or for the rest of a take the
// device did not deliver) hands them to `full` piece by piece, as they are made, when it is set: it
// writes them and calls Written(), so that memory stays flat however long the silence.
struct TTakeOutput {
    static constexpr size_t PieceBytes = 131072;

    uint64_t at = 0;
    std::vector<uint8_t> bytes;
    std::function<void(TTakeOutput&)> full;

    uint64_t End() const { return at + bytes.size(); }
    // The bytes are in the file: what comes next follows them.
    void Written()
    {
        at = End();
        bytes.clear();
    }
};

// One device's samples mapped onto the take's timeline; used by that device's capture thread only.
class TTakeTimeline {
public:
    // A device on the system's clock (systemClock) delivers at exactly its nominal rate: its line keeps
    // that rate and lies where most of its stamps of the take's first seconds put it, and is held from
    // then on, because such a device's stamps (a null sink's monitor's) can wander by milliseconds for
    // seconds while its sound does not.
    TTakeTimeline(std::shared_ptr<TTake> take, TimelineRole role, uint32_t samplesPerSec = 44100,
                  bool systemClock = false, TFrameFormat frame = {});
    ~TTakeTimeline();
    TTakeTimeline(const TTakeTimeline&) = delete;
    TTakeTimeline& operator=(const TTakeTimeline&) = delete;

    // A block of frames read from the capture ring, whose first byte lies at device byte position
    // `position`; the stamp is the latest capture-position report (position in bytes and its
    // monotonic instant; a stamp seen before, or one with instant 0, adds nothing). A jump of
    // `position` past the end of the previous block is sound the device lost (an overrun): it becomes
    // silence of the same length. Adds what the file must receive to `out` (cut at the start instant,
    // resampled to the master's clock for OwnClock, silence for losses, cut at the end).
    void Feed(uint64_t position, std::span<const uint8_t> frames, uint64_t stampPosition, uint64_t stampQpc,
              TTakeOutput& out);

    // True once everything up to the end instant has been handed out (for a device other than the
    // master: padded or trimmed to the master's final count, so that every file of the take holds the
    // same number of samples).
    bool Done() const;
    // True once the take has an end instant and the device has been fed everything it captured
    // before it, by its own estimate, and the take's count is known (or the master is gone), so that
    // finishing now loses nothing.
    bool OwesNothing() const;

    // Appends what is still owed when the device stops delivering for good (unplugged, or the take is
    // being finished); the thread calls it before finishing the file. Afterwards Done() is true.
    void Finish(TTakeOutput& out);

    // Milliseconds of sound lost (filled with silence) so far; the thread reports them, the window
    // shows them as they grow.
    uint32_t LostMs() const;

    // The take's start is fixed: what has been handed out stays, and everything after it follows.
    bool Settled() const { return startIndex_.has_value(); }

private:
    double SinceStart(uint64_t qpc) const;
    void LearnStart();
    void Stamp(uint64_t stampPosition, uint64_t stampQpc);
    size_t Frames(const std::vector<uint8_t>& bytes) const { return bytes.size() / frameBytes_; }
    void Input(std::span<const uint8_t> frames, bool lost);
    bool ReadyToStart() const;
    bool PlacedByMaster() const;
    void Start();
    void HandOutProvisional(TTakeOutput& out);
    void CountLoss(int64_t from, int64_t to);
    void Produce(std::span<const uint8_t> frames);
    void Resample(std::span<const uint8_t> frames);
    void Convert(std::span<const float> input, double step, bool endOfInput);
    TClockLine Timeline() const;
    std::optional<uint64_t> FinalCount(bool finishing);
    void HandOut(TTakeOutput& out, bool finishing);
    void Emit(TTakeOutput& out, std::span<const uint8_t> frames);
    void EmitSilence(TTakeOutput& out, uint64_t frames);

    const std::shared_ptr<TTake> take_;
    TimelineRole role_;
    const uint32_t rate_;
    const bool systemClock_;
    const TFrameFormat frame_;
    const uint32_t frameBytes_;
    TSampleClock clock_;
    std::optional<uint64_t> startQpc_; // the take's, once begun
    uint64_t lastStampPosition_ = 0;
    uint64_t lastStampQpc_ = 0;
    bool lineHeld_ = false; // on the system's clock: the line is placed and held
    std::vector<std::pair<uint64_t, uint64_t>> earlyStamps_; // seen before the take began

    // Indices and counts are in frames; the frames themselves are kept as the file's bytes.
    std::optional<int64_t> nextIndex_; // device frame index expected next
    // Before the start is fixed: what was captured from heldIndex_ on, and which parts of it were lost.
    std::vector<uint8_t> held_;
    int64_t heldIndex_ = 0;
    std::vector<std::pair<int64_t, int64_t>> heldGaps_;
    std::optional<int64_t> provisionalIndex_; // the start as estimated when the first samples went out

    std::optional<int64_t> startIndex_;   // device frame index of the take's first frame
    // OwnClock: the master's timeline it follows; until the master's is known, the take's nominal one
    // (its samples at the nominal rate from the start instant on).
    std::optional<TClockLine> following_;
    std::vector<uint8_t> ready_;          // the take's frames from handedOut_ on, not handed out yet
    uint64_t handedOut_ = 0;              // the file's length in frames as handed out
    std::optional<uint64_t> finalCount_;  // the take's length in frames, once known
    bool finished_ = false;
    bool done_ = false;
    uint64_t lostSamples_ = 0;

    // OwnClock: the resampler and the device position its next output comes from.
    soxr* resampler_ = nullptr;
    double resamplePosition_ = 0;
    double step_ = 0; // device frames per output frame, in use
    std::vector<float> floatIn_;
    std::vector<float> floatOut_;
};
