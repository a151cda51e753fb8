#include "live_take.h"

#include "UWAV.h"
#include "platform/files/files.h"
#include "platform/system/exception.h"
#include "platform/system/language.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>

namespace {

constexpr uint16_t WAVE_FORMAT_EXTENSIBLE = 0xFFFE;

// Files of one format the merge keeps in its sum (mono or stereo, 16 or 24 bits): their sum is theirs
// sample by sample, clipped. Others are left to the merge after the take.
bool Summable(const platform::WAVEFORMATEX& f)
{
    return (f.wFormatTag == platform::WAVE_FORMAT_PCM || f.wFormatTag == WAVE_FORMAT_EXTENSIBLE) &&
           (f.wBitsPerSample == 16 || f.wBitsPerSample == 24) && (f.nChannels == 1 || f.nChannels == 2) &&
           f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8 && f.nAvgBytesPerSec > 0;
}

bool SameFormat(const platform::WAVEFORMATEX& a, const platform::WAVEFORMATEX& b)
{
    return a.nChannels == b.nChannels && a.nSamplesPerSec == b.nSamplesPerSec && a.wBitsPerSample == b.wBitsPerSample;
}

int64_t ReadSample(const uint8_t* p, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= uint32_t(p[i]) << (8 * i);
    const int shift = 32 - 8 * bytes; // sign-extends
    return int64_t(int32_t(v << shift) >> shift);
}

void WriteSample(uint8_t* p, int bytes, int64_t value)
{
    const int64_t most = (int64_t(1) << (8 * bytes - 1)) - 1;
    const auto v = uint32_t(int32_t(std::clamp(value, -most - 1, most)));
    for (int i = 0; i < bytes; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

std::string Mp3Line(const TLiveMp3& mp3)
{
    return platform::tr("Кодирование в mp3 во время записи прервано (%1): %2; mp3 сделан после записи",
                        {mp3.Failure(), mp3.Wav()});
}

double Seconds(size_t bytes, const std::optional<platform::WAVEFORMATEX>& format)
{
    return format && format->nAvgBytesPerSec ? double(bytes) / format->nAvgBytesPerSec : 0;
}

} // namespace

TLiveTake::TLiveTake(TLivePlan Plan) : FPlan(std::move(Plan)), FInputs(FPlan.Files.size())
{
    FWorker = std::jthread([this](std::stop_token stop) { Work(stop); });
}

TLiveTake::~TLiveTake()
{
    FWorker = {}; // stops and joins the worker
    if (FSumFile) { // not finished: nothing of it is kept
        FSumFile.reset();
        platform::RemoveFile(FPlan.Sum);
    }
}

int TLiveTake::IndexOf(const std::string& path) const
{
    for (size_t i = 0; i < FPlan.Files.size(); ++i)
        if (platform::SameFileName(FPlan.Files[i], path))
            return int(i);
    return -1;
}

void TLiveTake::Written(const std::string& path, const platform::WAVEFORMATEX& format, uint64_t at,
                        std::span<const uint8_t> bytes, bool settled)
{
    const int i = IndexOf(path);
    if (i < 0)
        return;
    std::lock_guard lock(FLock);
    TInput& input = FInputs[size_t(i)];
    input.format = format;
    input.settled = settled;
    if (input.overflow)
        return;
    // What was used already is never written anew (only what came before the take's start settled
    // is), so a write before `base` cannot be followed: the results that need it are given up.
    const size_t bound = size_t(HoldSeconds * format.nAvgBytesPerSec);
    if (at < input.base || at - input.base > input.pending.size() || input.pending.size() > bound) {
        input.overflow = true;
        FSumOverflow = !FPlan.Sum.empty();
        input.pending = {};
        FNew = true;
        FWake.notify_all();
        return;
    }
    input.pending.resize(size_t(at - input.base));
    input.pending.insert(input.pending.end(), bytes.begin(), bytes.end());
    FNew = true;
    FWake.notify_all();
}

void TLiveTake::Finished(const std::string& path)
{
    const int i = IndexOf(path);
    if (i < 0)
        return;
    std::lock_guard lock(FLock);
    FInputs[size_t(i)].finished = true;
    FNew = true;
    FWake.notify_all();
}

// Takes from the inputs what can be used now: without a sum, what each file holds for good; with a
// sum, the stretch every file holds for good (at the end, everything, the shorter files with
// silence after their end).
TLiveTake::TTaken TLiveTake::Take(bool final)
{
    std::lock_guard lock(FLock);
    FNew = false;
    TTaken taken;
    taken.bytes.resize(FInputs.size());
    for (TInput& input : FInputs) {
        taken.formats.push_back(input.format);
        taken.overflow.push_back(input.overflow);
    }
    const auto take = [&](size_t i, size_t n) {
        TInput& input = FInputs[i];
        n = std::min(n, input.pending.size());
        taken.bytes[i].assign(input.pending.begin(), input.pending.begin() + ptrdiff_t(n));
        input.pending.erase(input.pending.begin(), input.pending.begin() + ptrdiff_t(n));
        input.base += n;
    };
    if (FPlan.Sum.empty()) {
        for (size_t i = 0; i < FInputs.size(); ++i)
            if (FInputs[i].settled || final)
                take(i, FInputs[i].pending.size());
        return taken;
    }
    taken.sumOverflow = FSumOverflow;
    if (FSumOverflow)
        return taken;
    size_t n = std::numeric_limits<size_t>::max();
    size_t longest = 0;
    uint16_t align = 1;
    for (const TInput& input : FInputs) {
        longest = std::max(longest, input.pending.size());
        if (!input.finished && !final)
            n = std::min(n, input.settled ? input.pending.size() : 0);
        if (input.format)
            align = std::max<uint16_t>(align, input.format->nBlockAlign);
    }
    if (n == std::numeric_limits<size_t>::max()) // every file is finished
        n = longest;
    n = n / align * align;
    for (size_t i = 0; i < FInputs.size(); ++i)
        take(i, n);
    taken.n = n;
    return taken;
}

void TLiveTake::Use(TTaken& taken, bool final)
{
    if (FPlan.Sum.empty()) {
        for (size_t i = 0; i < FInputs.size(); ++i) {
            TInput& input = FInputs[i];
            if (FPlan.BitRate <= 0)
                continue;
            if (!input.mp3 && taken.formats[i] && !taken.bytes[i].empty() && !taken.overflow[i])
                input.mp3 = std::make_unique<TLiveMp3>(FPlan.Files[i], *taken.formats[i], FPlan.BitRate);
            if (input.mp3 && taken.overflow[i])
                input.mp3->GiveUp(platform::tr("кодировщик не успевал"));
            if (input.mp3)
                input.mp3->Feed(taken.bytes[i]);
        }
        return;
    }
    if (FSumFailed)
        return;
    if (taken.sumOverflow) {
        SumFailed();
        return;
    }
    if (taken.n > 0 || final)
        Sum(taken);
}

void TLiveTake::Sum(const TTaken& taken)
{
    if (!FSumFormat) {
        for (const auto& format : taken.formats)
            if (format && !FSumFormat)
                FSumFormat = *format;
        if (!FSumFormat)
            return; // nothing written yet
        for (const auto& format : taken.formats)
            if (format && !SameFormat(*format, *FSumFormat)) {
                SumFailed();
                return;
            }
        if (!Summable(*FSumFormat)) {
            SumFailed();
            return;
        }
        try {
            FSumFile = std::make_unique<TWAVFile>(FPlan.Sum, FSumFormat->nChannels, FSumFormat->nSamplesPerSec,
                                                  FSumFormat->wBitsPerSample, FPlan.Stamp);
        } catch (const Exception&) {
        }
        if (!FSumFile || !FSumFile->Handle) {
            SumFailed();
            return;
        }
        if (FPlan.BitRate > 0)
            FSumMp3 = std::make_unique<TLiveMp3>(FPlan.Sum, *FSumFormat, FPlan.BitRate);
    }
    const int sampleBytes = FSumFormat->wBitsPerSample / 8;
    const size_t samples = taken.n / size_t(sampleBytes);
    FAccumulator.assign(samples, 0);
    for (const std::vector<uint8_t>& bytes : taken.bytes)
        for (size_t j = 0; j < bytes.size() / size_t(sampleBytes); ++j)
            FAccumulator[j] += ReadSample(bytes.data() + j * size_t(sampleBytes), sampleBytes);
    FOutput.resize(taken.n);
    for (size_t j = 0; j < samples; ++j)
        WriteSample(FOutput.data() + j * size_t(sampleBytes), sampleBytes, FAccumulator[j]);
    Append(FOutput);
}

void TLiveTake::Append(std::span<const uint8_t> bytes)
{
    if (bytes.empty())
        return;
    if (!FSumFile->WriteData(bytes.data(), int32_t(bytes.size()))) {
        SumFailed();
        return;
    }
    // The sizes follow every second summed, so that a program killed during the take leaves a sum
    // that plays up to where it got.
    const uint64_t second = FSumFormat->nAvgBytesPerSec;
    const bool newSecond = (FSumBytes + bytes.size()) / second != FSumBytes / second;
    FSumBytes += bytes.size();
    if (newSecond && !FSumFile->Finish()) {
        SumFailed();
        return;
    }
    if (FSumMp3)
        FSumMp3->Feed(bytes);
}

// As the merge does: the sum ends with the second its longest file ends in, silence after it.
void TLiveTake::FinishSum(const std::vector<platform::wav::Marker>& markers)
{
    if (!FSumFile) { // no file holds any sound: the merge makes what that gives
        SumFailed();
        return;
    }
    const uint64_t second = FSumFormat->nAvgBytesPerSec;
    Append(std::vector<uint8_t>(size_t((second - FSumBytes % second) % second), 0));
    if (!FSumFailed && !FSumFile->Finish(markers))
        SumFailed();
    if (!FSumFailed)
        FSumFile.reset(); // whole
}

void TLiveTake::SumFailed()
{
    FSumFailed = true;
    if (FSumFile) {
        FSumFile.reset();
        platform::RemoveFile(FPlan.Sum);
    }
    FSumMp3.reset(); // given up with its file
}

double TLiveTake::LagSeconds() const
{
    double lag = FEncoderLagSeconds;
    std::lock_guard lock(FLock);
    for (const TInput& input : FInputs)
        lag = std::max(lag, Seconds(input.pending.size(), input.format));
    return lag;
}

// What waits for the encoders (they are the worker's).
double TLiveTake::EncoderLag()
{
    double lag = 0;
    if (FSumMp3)
        lag = std::max(lag, Seconds(FSumMp3->Queued(), FSumFormat));
    std::vector<std::optional<platform::WAVEFORMATEX>> formats;
    {
        std::lock_guard lock(FLock);
        for (const TInput& input : FInputs)
            formats.push_back(input.format);
    }
    for (size_t i = 0; i < FInputs.size(); ++i)
        if (FInputs[i].mp3)
            lag = std::max(lag, Seconds(FInputs[i].mp3->Queued(), formats[i]));
    return lag;
}

void TLiveTake::Work(std::stop_token stop)
{
    while (!stop.stop_requested()) {
        {
            std::unique_lock lock(FLock);
            FWake.wait_for(lock, stop, std::chrono::milliseconds(200), [this] { return FNew; });
        }
        if (stop.stop_requested())
            break;
        TTaken taken = Take(false);
        Use(taken, false);
        FEncoderLagSeconds = EncoderLag();
    }
}

TLiveResults TLiveTake::Finish(bool WantSum, bool WantMp3s, const std::vector<platform::wav::Marker>& Markers)
{
    FWorker = {}; // stops and joins the worker: the rest is done here
    {
        std::lock_guard lock(FLock);
        for (TInput& input : FInputs)
            input.finished = true;
    }
    TTaken taken = Take(true);
    Use(taken, true);

    TLiveResults results;
    std::vector<TLiveMp3*> mp3s;
    if (!FPlan.Sum.empty()) {
        if (WantSum && !FSumFailed)
            FinishSum(Markers);
        if (!WantSum) {
            FSumFile.reset();
            platform::RemoveFile(FPlan.Sum);
            FSumMp3.reset();
        } else if (!FSumFailed) {
            results.Sum = FPlan.Sum;
            if (WantMp3s && FSumMp3)
                mp3s.push_back(FSumMp3.get());
        }
    } else if (WantMp3s) {
        for (TInput& input : FInputs)
            if (input.mp3)
                mp3s.push_back(input.mp3.get());
    }
    for (TLiveMp3* mp3 : mp3s) // every encoder sees the end of its input before the first is waited for
        mp3->EndInput();
    for (TLiveMp3* mp3 : mp3s) {
        const bool started = mp3->Started();
        if (mp3->Finish())
            results.Mp3s.emplace_back(mp3->Wav(), mp3->Mp3());
        else if (started)
            results.Failures.push_back(Mp3Line(*mp3));
    }
    // What is not wanted, or was not finished, goes with its files.
    FSumMp3.reset();
    for (TInput& input : FInputs)
        input.mp3.reset();
    return results;
}
