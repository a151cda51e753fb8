#pragma once
// The results of a take made while it is recorded: the sum of its files ("В один файл") and their
// MP3s, from what the capture threads write (TakeTap.h). A thread of its own sums the stretch that
// every file holds for good (a device on its own clock is held back for a few seconds, so the sum
// trails the take by that much) and feeds the encoders; at the end only the tail is left. The sum is
// the file MergeFiles makes of the finished files, sample for sample; an MP3 is the one a conversion
// makes of its WAV file. Nothing here keeps a capture thread waiting: what it hands over is queued,
// and past a bound the result that lags is given up and made after the take the old way.

#include "live_mp3.h"
#include "platform/files/wavmeta.h"
#include "take/TakeTap.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/wavmeta.h"

class TWAVFile;

struct TLivePlan {
    std::vector<std::string> Files; // the take's files, in order
    std::string Sum;                // where their sum goes (a free name); empty for none
    // The MP3s' bit rate, 0 for none: the sum's MP3 when there is a sum, else one per file.
    int BitRate = 0;
    platform::wav::Broadcast Stamp = {}; // the sum's time stamp, as the take's files have it
};

struct TLiveResults {
    std::string Sum;                                        // whole, or empty
    std::vector<std::pair<std::string, std::string>> Mp3s; // a WAV file and its whole MP3
    std::vector<std::string> Failures;                      // the MP3s that could not be made, and why
};

class TLiveTake : public TTakeTap {
public:
    explicit TLiveTake(TLivePlan Plan);
    // Gives up whatever was not finished: its files are removed.
    ~TLiveTake() override;
    TLiveTake(const TLiveTake&) = delete;
    TLiveTake& operator=(const TLiveTake&) = delete;

    void Written(const std::string& path, const platform::WAVEFORMATEX& format, uint64_t at,
                 std::span<const uint8_t> bytes, bool settled) override;
    void Finished(const std::string& path) override;

    const TLivePlan& Plan() const { return FPlan; }
    // How far the results trail what the files hold, in seconds of sound: what waits to be summed
    // (as of now) or encoded (as of the worker's last pass).
    double LagSeconds() const;
    // Once every file of the take is finished (a file never written counts as empty): sums and
    // encodes the tail and tells what is whole. Of what is not wanted (the sum, the MP3s), nothing is
    // kept. Waits for the encoders, letting the window process its messages. The sum carries the
    // take's markers.
    TLiveResults Finish(bool WantSum, bool WantMp3s, const std::vector<platform::wav::Marker>& Markers = {});

    // Of the pending sound of one file, at most this much is held (the sum waits for the file that
    // lags); past it the results that wait are given up.
    static constexpr double HoldSeconds = 60;

private:
    struct TInput {
        std::optional<platform::WAVEFORMATEX> format;
        std::vector<uint8_t> pending; // the file's bytes from `base` on, not used yet
        uint64_t base = 0;
        bool settled = false;
        bool finished = false;
        bool overflow = false; // what it held could not be followed: its results are given up
        std::unique_ptr<TLiveMp3> mp3; // without a sum; made on the worker's side
    };
    // What the worker takes from the inputs at one pass.
    struct TTaken {
        std::vector<std::vector<uint8_t>> bytes; // per input
        std::vector<std::optional<platform::WAVEFORMATEX>> formats;
        std::vector<bool> overflow;
        bool sumOverflow = false;
        size_t n = 0; // with a sum: the bytes of the stretch taken
    };

    int IndexOf(const std::string& path) const;
    TTaken Take(bool final);
    void Use(TTaken& taken, bool final);
    void Sum(const TTaken& taken);
    void Append(std::span<const uint8_t> bytes);
    void FinishSum(const std::vector<platform::wav::Marker>& markers);
    // The sum cannot be made while recording: its file goes, and the merge makes it after the take.
    void SumFailed();
    double EncoderLag();
    void Work(std::stop_token stop);

    const TLivePlan FPlan;
    mutable std::mutex FLock; // the inputs
    std::condition_variable_any FWake;
    std::vector<TInput> FInputs;
    bool FSumOverflow = false;
    bool FNew = false; // something came since the worker last took
    std::atomic<double> FEncoderLagSeconds{0};

    // The worker's side.
    std::unique_ptr<TWAVFile> FSumFile;
    std::optional<platform::WAVEFORMATEX> FSumFormat;
    uint64_t FSumBytes = 0;
    bool FSumFailed = false;
    std::unique_ptr<TLiveMp3> FSumMp3;
    std::vector<int64_t> FAccumulator;
    std::vector<uint8_t> FOutput;
    std::jthread FWorker;
};
