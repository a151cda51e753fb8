#include "UDirectSoundRecord.h"

#include "BlockMeter.h"
#include "CaptureFile.h"
#include "DirectSound.h"

#include "platform/system/exception.h"
#include "platform/files/files.h"
#include "platform/files/mmio.h"
#include "platform/system/language.h"
#include "platform/system/msgbox.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <span>
#include <utility>

using namespace platform;

std::vector<TDeviceDesc> CaptureDeviceList;

void ClearCaptureDeviceList()
try {
    CaptureDeviceList.clear();
} NV_TRAIL("UDirectSoundRecord.@83-93@: ")

bool CaptureEnumCallback(const GUID* Guid, const char* Description, const char* /*Module*/, void* Context)
try {
    if (Guid)
        static_cast<std::vector<TDeviceDesc>*>(Context)->push_back({Description ? Description : "", *Guid});
    return true;
} NV_TRAIL("UDirectSoundRecord.@84-628@: ")

void RefreshCaptureDeviceList()
try {
    ClearCaptureDeviceList();
    if (!DirectSoundCaptureEnumerate)
        throw Exception("The capture library is not loaded: no sound server answers");
    DirectSoundCaptureEnumerate(CaptureEnumCallback, &CaptureDeviceList);
} NV_TRAIL("UDirectSoundRecord.@85-280@: ")

uint32_t MakeFourCC(char C0, char C1, char C2, char C3)
try {
    return mmio::MakeFourCC(C0, C1, C2, C3);
} NV_TRAIL("UDirectSoundRecord.@86-877@: ")

std::string ChannelModeName(TChannelMode mode)
{
    return mode == TChannelMode::Stereo ? "stereo" : mode == TChannelMode::Split ? "split" : "mono";
}

TChannelMode ChannelModeNamed(const std::string& name)
{
    return name == "stereo" ? TChannelMode::Stereo : name == "split" ? TChannelMode::Split : TChannelMode::Mono;
}

std::vector<std::string> SplitMarks(uint16_t channels)
{
    std::vector<std::string> marks;
    for (uint16_t c = 0; c < channels; ++c) {
        std::string mark = "-";
        mark += c == 0 ? "L" : c == 1 ? "R" : std::to_string(c + 1);
        marks.push_back(mark);
    }
    return marks;
}

std::vector<std::string> SplitFileNames(const std::string& path, uint16_t channels)
{
    const size_t name = path.find_last_of("/\\") + 1; // 0 when there is no folder
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < name)
        dot = path.size();
    std::vector<std::string> names;
    for (const std::string& mark : SplitMarks(channels))
        names.push_back(path.substr(0, dot) + mark + path.substr(dot));
    return names;
}

namespace {

WAVEFORMATEX WithChannels(WAVEFORMATEX format, uint16_t channels)
{
    format.nChannels = channels;
    format.nBlockAlign = uint16_t(channels * format.wBitsPerSample / 8);
    format.nAvgBytesPerSec = format.nBlockAlign * format.nSamplesPerSec;
    return format;
}

} // namespace

TDSRecorder::TDSRecorder()
try {
} NV_TRAIL("UDirectSoundRecord.@87-161@: ")

TDSRecorder::~TDSRecorder()
{
    Terminate();
    WaitFor();
    // The buffer goes first: it signals FEvent for as long as it lives.
    FBuffer.reset();
    FCapture.reset();
}

std::string TDSRecorder::FileName() const
{
    std::lock_guard lock(FLock);
    return FFileName;
}

void TDSRecorder::SetFileName(const std::string& Name, std::shared_ptr<TTake> Take, TimelineRole Role)
{
    std::lock_guard lock(FLock);
    FFileName = Name;
    FTake = std::move(Take);
    FRole = Role;
}

std::string TDSRecorder::OpenFileName() const
{
    std::lock_guard lock(FLock);
    return FOpenFileName;
}

std::string TDSRecorder::ClockDomain() const
{
    std::lock_guard lock(FLock);
    return FClockDomain;
}

WAVEFORMATEX TDSRecorder::CaptureFormat() const
{
    std::lock_guard lock(FLock);
    return FRecordedFormat;
}

void TDSRecorder::SetOpenFileName(const std::string& Name)
{
    std::lock_guard lock(FLock);
    FOpenFileName = Name;
}

void TDSRecorder::WithdrawFileName()
{
    std::lock_guard lock(FLock);
    FFileName.clear();
    FTake.reset();
    FOpenFileName.clear();
}

void TDSRecorder::Post(uint32_t Message, uintptr_t WParam, intptr_t LParam)
{
    PostMessage(NotifyWnd, Message, WParam, LParam);
}

TMeterReading TDSRecorder::TakeMeterReading()
{
    return FMeter.Take();
}

// The block's peaks go to the meter: each recorded channel's (mono: the largest of all channels;
// stereo: the first two), and the whole block's, on the scale of 16 bits, to the window.
void TDSRecorder::MeterBlock(const uint8_t* Block, uint32_t Length, uint32_t LostMs)
{
    const uint16_t bits = FFormat.wBitsPerSample;
    FPeaks.resize(FFormat.nChannels);
    BlockPeaks(Block, Length, bits, FPeaks);
    const int32_t block = FPeaks.empty() ? 0 : std::ranges::max(FPeaks);
    const bool mono = FRecordedFormat.nChannels == 1;
    if (mono && !FPeaks.empty())
        FPeaks[0] = block;
    const size_t recorded = std::min<size_t>(mono ? 1 : FRecordedFormat.nChannels, FPeaks.size());
    FMeter.Add(std::span(FPeaks).first(recorded), bits, Length / FFormat.nBlockAlign, FFormat.nSamplesPerSec);
    FMeter.SetLostMs(LostMs);
    Post(WM_CAPTURE_LEVEL, reinterpret_cast<uintptr_t>(this), std::min<intptr_t>(block >> (bits - 16), 32768));
}

// Whatever ends the thread unforeseen (an error other than the program's own, such as running out of
// memory) is a failure of the device, reported: its file has been finished as far as it could be, and
// a take never waits for it.
void TDSRecorder::Execute()
{
    try {
        Capture();
    } catch (...) {
        Post(WM_CAPTURE_ERROR, reinterpret_cast<uintptr_t>(this), CaptureErrorFailed);
    }
    FCapturing = false;
}

void TDSRecorder::Capture()
try {
    const auto self = reinterpret_cast<uintptr_t>(this);
    if (!DirectSoundCaptureCreate)
        return; // the library lacks the entry point: the thread ends unreported
    if (DirectSoundCaptureCreate(DeviceGuid, FCapture) != DS_OK) {
        Post(WM_CAPTURE_ERROR, self, CaptureErrorCreate);
        return;
    }
    // A device is captured on all of its own channels, as the system has them: a buffer of fewer
    // would have the system remix them into a layout of its making, which for channels it cannot
    // place (aux0..auxN) drops them. Stereo keeps the first two of them, mono their mix.
    const uint16_t native = FCapture->NativeChannels();
    const platform::WAVEFORMATEX ring = WithChannels(WaveFormat, native);
    const platform::WAVEFORMATEX recorded = WithChannels(
        WaveFormat, ChannelMode == TChannelMode::Split    ? native
                    : ChannelMode == TChannelMode::Stereo ? std::min<uint16_t>(native, 2)
                                                          : 1);
    {
        std::lock_guard lock(FLock);
        FFormat = ring;
        FRecordedFormat = recorded;
    }
    FBlockBytes = CaptureBlockFrames * FFormat.nBlockAlign;
    FBufferDesc = CaptureBufferDesc{0, CaptureBlockCount * FBlockBytes, &FFormat, 0};
    // Only the formats a take maps: its levels and its files read the blocks as such.
    if (!IsTakeFormat(FFormat) || FCapture->CreateCaptureBuffer(FBufferDesc, FBuffer) != DS_OK) {
        Post(WM_CAPTURE_ERROR, self, CaptureErrorBuffer);
        return;
    }
    for (uint32_t i = 0; i < CaptureBlockCount; ++i)
        FPositions[i] = {i * FBlockBytes + FBlockBytes - 1, &FEvent};
    if (FBuffer->QueryNotify(&FNotify) == DS_OK && FNotify)
        FNotify->SetNotificationPositions(CaptureBlockCount, FPositions.data());
    FBuffer->NeedCaptureInstants(FTakeReady); // a device meant for the take starts as precise as it will be
    if (FBuffer->Start(DSCBSTART_LOOPING) != DS_OK) {
        Post(WM_CAPTURE_ERROR, self, CaptureErrorStart);
        return;
    }
    {
        std::string domain = FBuffer->ClockDomain();
        std::lock_guard lock(FLock);
        FClockDomain = std::move(domain);
    }
    FCapturing = true;
    RaisePriority();
    BlockLoop();
} NV_TRAIL("UDirectSoundRecord.@88-273@: ")

namespace {

// A take's file opens at the first block after it was handed over. A device that has delivered
// nothing for this long into the take gets its file all the same: the take fills it with silence and
// reports the loss, where it would otherwise stay empty, unreported. (A take stopped sooner leaves
// the files the window reserved empty.)
constexpr double SilentOpenSeconds = 1;

// After the end instant a device is waited for while what it captured before it may still come: a
// block's time, twice the longest it was seen to take for a block to arrive after its last sample was
// captured (PipeWire under load delivers a quarter of a second late), and one wait of the thread; at
// least LeastLateSeconds, since a device's delay seen in a short take says little of a stall of its
// sound server at the stop (Wine's, on a loaded machine, held back a take's last block past twice
// the delay seen before); at most MostLateSeconds, so that "Стоп" is not held up by a device that
// has stopped delivering.
constexpr double LeastLateSeconds = 1;
constexpr double MostLateSeconds = 3;
constexpr double TicksPerSecond = 1e7;

// The take began more than SilentOpenSeconds ago.
bool TakeIsUnderway(const TTake& take, uint64_t now)
{
    const auto start = take.StartQpc();
    return start && *start != 0 && double(int64_t(now - *start)) > SilentOpenSeconds * TicksPerSecond;
}

// The file a capture thread writes with the timeline of its take between the ring and the file; a
// device whose channels are split writes one mono file per channel, all from one timeline, one
// recorded stereo the first two of its channels, and one recorded mono their mix. A master whose file cannot be created or written
// further hands the end of the take over to the others.
class TTakeFile {
public:
    // Creates the file (see TCaptureFile::Create) of the first `channels` channels of the device's
    // frames (one: the mix of them all), or with `split` the files of SplitFileNames, one for each of them. Without a take the
    // blocks go in as captured.
    // Each file's time stamp tells the take's start and the device (and channel) as its description.
    bool Open(const std::string& path, const WAVEFORMATEX& format, uint16_t channels, bool split,
              std::shared_ptr<TTake> take, TimelineRole role, bool systemClock, const std::string& device)
    {
        split = split && channels > 1;
        FPaths = split ? SplitFileNames(path, channels) : std::vector{path};
        FFileFormat = WithChannels(format, split ? 1 : channels);
        FFiles.clear();
        const std::vector<std::string> marks = split ? SplitMarks(channels) : std::vector<std::string>{""};
        for (size_t i = 0; i < FPaths.size(); ++i) {
            const std::string& name = FPaths[i];
            const std::string description = marks[i].empty() ? device : device + " (" + marks[i].substr(1) + ")";
            platform::wav::Broadcast stamp;
            stamp.description = description;
            if (take)
                stamp = take->Stamp(format.nSamplesPerSec, description);
            FFiles.push_back(std::make_unique<TCaptureFile>());
            if (!FFiles.back()->Create(name, FFileFormat, stamp)) {
                FFiles.pop_back();
                for (size_t i = 0; i < FFiles.size(); ++i) { // none of them, when not all of them
                    FFiles[i]->Finish();
                    platform::RemoveFile(FPaths[i]);
                }
                FFiles.clear();
                if (take && role == TimelineRole::Master)
                    take->MasterGone();
                return false;
            }
        }
        FTap = take ? take->Tap() : nullptr;
        FTake = std::move(take);
        FRole = role;
        FSystemClock = systemClock;
        FFormat = format;
        FMostDelay = 0;
        FOut.full = [this](TTakeOutput&) { Flush(); };
        return true;
    }
    bool IsOpen() const { return !FFiles.empty(); }
    bool HasEnd() const { return FTake && FTake->EndQpc().has_value(); }
    bool InTake() const { return IsOpen() && FTake; }
    bool Done() const { return FTimeline && FTimeline->Done(); }
    // The take has ended and finishing the file now loses nothing: the device has delivered what it
    // captured before the end, or can no longer be waited for (see MostLateSeconds).
    bool CanFinish(uint64_t now) const
    {
        const auto end = FTake ? FTake->EndQpc() : std::nullopt;
        if (!end)
            return false;
        if (FTimeline && FTimeline->OwesNothing())
            return true;
        const double late = std::clamp(double(CaptureBlockFrames) / FFormat.nSamplesPerSec + 2 * FMostDelay / TicksPerSecond +
                                           CaptureWaitMs / 1000.0,
                                       LeastLateSeconds, MostLateSeconds);
        return double(int64_t(now - *end)) > late * TicksPerSecond;
    }

    // A block of the ring at capture position `position`, taken at `now`; false when the write failed.
    bool Feed(uint64_t position, const uint8_t* data, uint32_t bytes, uint64_t stampPosition, uint64_t stampQpc,
              uint64_t now)
    {
        if (!FTake) {
            SortOut(std::span(data, bytes));
            bool written = true;
            for (size_t i = 0; i < FFiles.size() && written; ++i)
                written = FFiles[i]->Write(FParts[i].data(), uint32_t(FParts[i].size()));
            return written;
        }
        if (!FTimeline)
            MakeTimeline();
        if (stampQpc != 0) { // how long after its last sample was captured the block came
            const double behind =
                double(int64_t(stampPosition - (position + bytes))) * TicksPerSecond / FFormat.nAvgBytesPerSec;
            FMostDelay = std::max(FMostDelay, double(int64_t(now - stampQpc)) + behind);
        }
        FWriteFailed = false;
        FTimeline->Feed(position, std::span(data, bytes), stampPosition, stampQpc, FOut);
        return Flush();
    }

    struct TFinished {
        uint32_t lostMs = 0; // sound lost in the file, filled with silence
        int error = 0;       // the errno of a failed write or finish; 0 when none failed
    };
    // Sound lost in the file so far, filled with silence.
    uint32_t LostMs() const { return FTimeline ? FTimeline->LostMs() : 0; }
    // Writes what the take is still owed and finishes the file (nothing when none is open).
    TFinished Finish()
    {
        TFinished finished;
        if (IsOpen() && FTake && !FTimeline) // no block came: the take is still owed its samples
            MakeTimeline();
        if (IsOpen() && FTimeline) {
            if (!FTimeline->Done() && !Error()) { // a file that failed takes nothing more
                FWriteFailed = false;
                FTimeline->Finish(FOut);
                Flush();
            }
            finished.lostMs = FTimeline->LostMs();
        }
        const std::vector<platform::wav::Marker> markers =
            FTake ? FTake->Markers(FFileFormat.nSamplesPerSec) : std::vector<platform::wav::Marker>{};
        for (size_t i = 0; i < FFiles.size(); ++i) {
            const int before = FFiles[i]->Error();
            if ((!FFiles[i]->Finish(markers) || before) && !finished.error)
                finished.error = FFiles[i]->Error();
            if (FTap)
                FTap->Finished(FPaths[i]);
        }
        FFiles.clear();
        if (finished.error && FTake && FRole == TimelineRole::Master)
            FTake->MasterGone();
        FTimeline.reset();
        FTake.reset();
        FTap.reset();
        FOut = {};
        return finished;
    }

    // The thread is failing: a master's take goes on without it.
    void Abandon()
    {
        if (FTake && FRole == TimelineRole::Master)
            FTake->MasterGone();
    }

private:
    void MakeTimeline()
    {
        FTimeline = std::make_unique<TTakeTimeline>(FTake, FRole, FFormat.nSamplesPerSec, FSystemClock,
                                                    FrameFormatOf(FFormat));
    }

    // The errno of the first file that failed; 0 when none did.
    int Error() const
    {
        for (const auto& file : FFiles)
            if (file->Error())
                return file->Error();
        return 0;
    }

    // Sorts out what each file receives of these frames into FParts, in one pass over them: all of
    // them, its channels' samples (file i holds the channels from i times its own on), or their mix.
    void SortOut(std::span<const uint8_t> frames)
    {
        const size_t width = FFileFormat.nBlockAlign, frame = FFormat.nBlockAlign;
        FParts.resize(FFiles.size());
        if (width == frame) {
            FParts[0] = frames;
            return;
        }
        const size_t count = frames.size() / frame;
        if (FFiles.size() == 1 && FFileFormat.nChannels == 1) {
            MixDown(frames.data(), count);
            return;
        }
        FSorted.resize(FFiles.size());
        for (size_t i = 0; i < FFiles.size(); ++i) {
            FSorted[i].resize(count * width);
            FParts[i] = FSorted[i];
        }
        switch (width) { // the sizes of one sample at 16 and 24 bits, and a pair: copies the compiler unrolls
        case 2: SortOut<2>(frames.data(), count, frame); break;
        case 3: SortOut<3>(frames.data(), count, frame); break;
        case 4: SortOut<4>(frames.data(), count, frame); break;
        case 6: SortOut<6>(frames.data(), count, frame); break;
        default: SortOut<0>(frames.data(), count, frame); break;
        }
    }
    template <size_t Width>
    void SortOut(const uint8_t* frames, size_t count, size_t frame)
    {
        const size_t width = Width ? Width : FFileFormat.nBlockAlign;
        for (size_t k = 0; k < count; ++k, frames += frame)
            for (size_t i = 0; i < FSorted.size(); ++i)
                std::memcpy(FSorted[i].data() + k * width, frames + i * width, Width ? Width : width);
    }

    // A mono file of a device of several channels: each frame's samples mixed into their mean
    // (rounded to the nearest), as the system mixes them.
    void MixDown(const uint8_t* frames, size_t count)
    {
        const uint16_t bits = FFormat.wBitsPerSample, channels = FFormat.nChannels;
        const size_t size = bits / 8;
        FSorted.resize(1);
        FSorted[0].resize(count * size);
        uint8_t* out = FSorted[0].data();
        for (size_t k = 0; k < count; ++k, out += size) {
            int64_t sum = 0;
            for (uint16_t c = 0; c < channels; ++c, frames += size)
                sum += SampleAt(frames, bits);
            const int64_t half = channels / 2;
            const auto mean = uint32_t(int32_t((sum >= 0 ? sum + half : sum - half) / channels));
            for (size_t b = 0; b < size; ++b)
                out[b] = uint8_t(mean >> (8 * b));
        }
        FParts[0] = FSorted[0];
    }

    // In pieces of a block, so that a write that fails (a full disk) loses at most one piece: what
    // was written before stays in the file, sized right. The take's first samples written anew (once
    // its start is settled) go over the file's start in one piece. The tap gets what the file got.
    bool Flush()
    {
        if (FWriteFailed) { // an earlier piece of this call failed: the files take nothing more
            FOut.Written();
            return false;
        }
        bool written = true;
        const uint64_t fileAt = FOut.at / FFormat.nBlockAlign * FFileFormat.nBlockAlign;
        SortOut(FOut.bytes);
        for (size_t i = 0; written && i < FFiles.size(); ++i) {
            TCaptureFile& file = *FFiles[i];
            const std::span<const uint8_t> bytes = FParts[i];
            const auto tap = [&](uint64_t at, size_t from, size_t n) {
                if (FTap && n > 0)
                    FTap->Written(FPaths[i], FFileFormat, at, bytes.subspan(from, n), FTimeline->Settled());
            };
            if (fileAt < file.DataBytes()) {
                written = file.Rewrite(fileAt, bytes.data(), uint32_t(bytes.size()));
                if (written)
                    tap(fileAt, 0, bytes.size());
            } else {
                const size_t piece = CaptureBlockFrames * FFileFormat.nBlockAlign;
                for (size_t at = 0; written && at < bytes.size(); at += piece) {
                    const size_t n = std::min(piece, bytes.size() - at);
                    written = file.Write(bytes.data() + at, uint32_t(n));
                    if (written)
                        tap(fileAt + at, at, n);
                }
            }
        }
        FOut.Written();
        FWriteFailed = !written;
        return written;
    }

    std::vector<std::unique_ptr<TCaptureFile>> FFiles; // one, or one per channel
    std::vector<std::string> FPaths;
    std::shared_ptr<TTake> FTake;
    TimelineRole FRole = TimelineRole::Master;
    bool FSystemClock = false;
    std::unique_ptr<TTakeTimeline> FTimeline; // with a take, made at the first block
    TTakeOutput FOut;
    std::shared_ptr<TTakeTap> FTap; // the take's, while its file is open
    WAVEFORMATEX FFormat;     // the device's frames
    WAVEFORMATEX FFileFormat; // a file's: the device's, its first two channels, or one channel of it
    std::vector<std::span<const uint8_t>> FParts; // what each file receives of the frames at hand
    std::vector<std::vector<uint8_t>> FSorted;     // their samples, where a file holds part of each frame
    bool FWriteFailed = false; // a piece written during the current call failed
    double FMostDelay = 0;     // the longest a block of this file came after its last sample was captured, ticks
};

} // namespace

void TDSRecorder::BlockLoop()
{
    const auto self = reinterpret_cast<uintptr_t>(this);
    uint64_t readPosition = 0; // capture position of the next block to handle
    const uint32_t blockBytes = FBlockBytes;
    const uint64_t ringBytes = uint64_t(CaptureBlockCount) * blockBytes;
    std::vector<uint8_t> scratch(blockBytes);
    TTakeFile file;
    SetOpenFileName("");
    // A file whose last writes or finish failed is reported as a failed write.
    const auto finish = [&] {
        const auto finished = file.Finish();
        if (finished.lostMs)
            Post(WM_CAPTURE_LOST, self, finished.lostMs);
        SetOpenFileName("");
        if (finished.error)
            Post(WM_CAPTURE_ERROR, self, finished.error == ENOSPC ? CaptureErrorDiskFull : CaptureErrorWrite);
    };
    const auto createFailed = [&] {
        WithdrawFileName();
        Post(WM_CAPTURE_ERROR, 0, CaptureErrorFile);
    };
    // A file that could not be written further (a full disk) keeps what it holds, sized right, and
    // stays the device's recording: its name stays requested, but it is not created anew over it.
    std::string failedFile;
    const auto fileFailed = [&] {
        failedFile = OpenFileName();
        finish();
    };

    std::exception_ptr failure; // an error other than the program's own: the thread ends with it
    while (!Terminated()) {
        WaitWhilePaused();
        if (Terminated())
            break;
        try {
            const bool woken = FEvent.Wait(CaptureWaitMs);
            const uint64_t wokeAt = platform::MonotonicQpc();
            // The blocks to handle are those complete before the request is read: a take hands its
            // files over before it begins, so a block captured after its start instant is never
            // taken for a level reading (its file would begin with silence in its place).
            uint64_t position = 0, stamp = 0;
            const int positionResult = woken ? FBuffer->GetCapturePosition(&position, &stamp) : DS_OK;
            std::string request;
            std::shared_ptr<TTake> take;
            TimelineRole role;
            bool systemClock;
            bool changed;
            {
                std::lock_guard lock(FLock);
                request = FFileName;
                take = FTake;
                role = FRole;
                systemClock = FClockDomain == platform::SystemClockDomain;
                changed = !platform::SameFileName(request, FOpenFileName); // as the file system compares names
            }
            if (!platform::SameFileName(request, failedFile))
                failedFile.clear(); // the failed file has been taken back
            // A take places its samples by their capture instants.
            FBuffer->NeedCaptureInstants(FTakeReady || take || file.InTake());
            const auto open = [&] {
                if (!request.empty() && !platform::SameFileName(request, failedFile)) {
                    if (file.Open(request, FFormat, FRecordedFormat.nChannels, ChannelMode == TChannelMode::Split, take,
                                  role, systemClock, DeviceName))
                        SetOpenFileName(request);
                    else
                        createFailed();
                }
            };
            if (!woken) {
                // Nothing came for a whole wait: a file taken back whose take has ended gets what it
                // is still owed once nothing more can be waited for, so that the stop does not wait
                // for a device that fell silent; a take's file not open yet opens once the take is old
                // enough.
                if (changed && file.IsOpen() && file.CanFinish(wokeAt))
                    finish();
                else if (changed && !file.IsOpen() && take && TakeIsUnderway(*take, wokeAt))
                    open();
                continue;
            }
            if (changed && !file.IsOpen()) {
                open();
                changed = false;
            }

            // Every block complete at this wake-up, in ring order.
            if (positionResult == DSERR_NODRIVER) {
                FDeviceLost = true;
                break;
            }
            if (positionResult != DS_OK)
                continue;
            while (position >= readPosition + blockBytes) {
                if (position - readPosition > ringBytes) {
                    // The device wrote over blocks not read yet: go on with the oldest one left whole.
                    const uint64_t oldest = position - ringBytes;
                    readPosition = (oldest + blockBytes - 1) / blockBytes * blockBytes;
                    continue;
                }
                void* region1 = nullptr;
                void* region2 = nullptr;
                uint32_t length1 = 0;
                uint32_t length2 = 0;
                const uint32_t offset = uint32_t(readPosition % ringBytes);
                const uint64_t blockPosition = readPosition;
                readPosition += blockBytes;
                if (FBuffer->Lock(offset, blockBytes, &region1, &length1, &region2, &length2, 0) != DS_OK)
                    continue; // skipped: in a file it counts as lost
                // The ring holds whole blocks, so a block never wraps: the second region stays unused.
                std::memcpy(scratch.data(), region1, length1);
                FBuffer->Unlock(region1, length1, region2, length2);
                // Whether the device wrote over the block while it was being read. (Blocks completed
                // meanwhile wait for the next wake-up, which their notification brings.)
                // A device lost meanwhile leaves the copy whole: it goes in with the stamp read before.
                uint64_t now = position, nowStamp = stamp;
                if (FBuffer->GetCapturePosition(&now, &nowStamp) == DS_OK) {
                    if (now - blockPosition > ringBytes)
                        continue;
                    stamp = nowStamp;
                } else {
                    now = position;
                }
                const uint64_t stampPosition = now;
                if (length1 == 0)
                    continue;
                if (file.IsOpen() && !file.Feed(blockPosition, scratch.data(), length1, stampPosition, stamp, wokeAt))
                    fileFailed(); // disk full or an I/O error: keep what is written, sized right
                MeterBlock(scratch.data(), length1, file.IsOpen() ? file.LostMs() : 0);
            }

            // A file taken back ends here, unless its take has an end it has not reached yet.
            if (changed && file.IsOpen() && (!file.HasEnd() || file.Done() || file.CanFinish(wokeAt)))
                finish();
        } catch (const Exception& e) {
            MessageBox(e.message(), tr("Ошибка в потоке"), MB_OK, nullptr);
        } catch (...) {
            failure = std::current_exception();
            break;
        }
    }

    const bool wasWriting = file.IsOpen();
    if (failure) {
        // Finished as far as that still goes; a master's take goes on without it in any case.
        file.Abandon();
        try {
            finish();
        } catch (...) {
        }
    } else {
        finish();
    }
    FBuffer->Stop();
    FNotify = nullptr;
    if (failure)
        std::rethrow_exception(failure);
    // A device lost while writing cuts the recording short: the window hears of it once the file is whole.
    if (FDeviceLost && wasWriting)
        Post(WM_CAPTURE_ERROR, self, CaptureErrorLost);
}
