#include "live_mp3.h"

#include "mp3.h"
#include "naming.h"
#include "platform/files/files.h"
#include "platform/system/language.h"
#include "platform/system/pump.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

// The writer hands the encoder its input in pieces of this many bytes, so that how far it has read is
// known as it goes.
constexpr size_t WritePiece = 64 * 1024;

} // namespace

std::vector<std::string> LiveEncoderArguments(const std::string& Encoder, const platform::WAVEFORMATEX& Format,
                                              int BitRate, const std::string& Mp3File)
{
    char rate[16];
    std::snprintf(rate, sizeof rate, "%g", Format.nSamplesPerSec / 1000.0);
    // The options of a conversion, with the input described and read from the standard input ("-").
    const std::vector<std::string> conversion =
        EncoderArguments(Encoder, BitRate, "", Mp3File, {Format.nChannels, Format.nSamplesPerSec, Format.wBitsPerSample});
    std::vector<std::string> args = {conversion.front(), "-r", "-s", rate, "--bitwidth",
                                     std::to_string(Format.wBitsPerSample), "--signed", "--little-endian"};
    if (Format.nChannels == 1)
        args.insert(args.end(), {"-m", "m"}); // stereo is what the conversion says
    args.insert(args.end(), conversion.begin() + 1, conversion.end() - 2);
    args.push_back("-");
    args.push_back(conversion.back());
    return args;
}

TLiveMp3::TLiveMp3(const std::string& Wav, const platform::WAVEFORMATEX& Format, int BitRate)
    : FWav(Wav), FBitRate(BitRate)
{
    FQueueBound = size_t(QueueSeconds * Format.nAvgBytesPerSec);
    const std::string encoder = FindEncoder();
    if (encoder.empty()) {
        GiveUp(platform::tr("не найден кодировщик"));
        return;
    }
    FMp3 = UniqueFileName(ChangeFileExt(Wav, ".mp3"));
    platform::CreateNewFile(FMp3); // reserved, so that nothing else takes the name meanwhile
    FProcess = platform::Process::Start(LiveEncoderArguments(encoder, Format, BitRate, FMp3), true);
    if (!FProcess) {
        platform::RemoveFile(FMp3);
        GiveUp(platform::tr("кодировщик не запустился"));
        return;
    }
    FWriter = std::jthread([this](std::stop_token stop) { WriteLoop(stop); });
}

TLiveMp3::~TLiveMp3()
{
    if (!FFinished)
        Abandon();
}

void TLiveMp3::GiveUp(const std::string& Why)
{
    std::lock_guard lock(FLock);
    if (FFailure.empty())
        FFailure = Why;
    FQueue = {};
    FWake.notify_all();
}

std::string TLiveMp3::Failure() const
{
    std::lock_guard lock(FLock);
    return FFailure;
}

size_t TLiveMp3::Queued() const
{
    std::lock_guard lock(FLock);
    return FQueue.size() + FWriting;
}

void TLiveMp3::Feed(std::span<const uint8_t> Bytes)
{
    std::unique_lock lock(FLock);
    if (!FFailure.empty() || FInputEnds || Bytes.empty())
        return;
    if (FQueue.size() + FWriting + Bytes.size() > FQueueBound) {
        lock.unlock();
        GiveUp(platform::tr("кодировщик не успевал"));
        return;
    }
    FQueue.insert(FQueue.end(), Bytes.begin(), Bytes.end());
    FWake.notify_all();
}

void TLiveMp3::WriteLoop(std::stop_token Stop)
{
    std::vector<uint8_t> bytes;
    while (!Stop.stop_requested()) {
        {
            std::unique_lock lock(FLock);
            FWake.wait(lock, Stop, [this] { return !FQueue.empty() || FInputEnds || !FFailure.empty(); });
            if (!FFailure.empty() || Stop.stop_requested())
                return;
            if (FQueue.empty()) { // the input ends and everything is written
                FProcess->CloseInput();
                FInputClosed = true;
                FProgressAt = std::chrono::steady_clock::now();
                return;
            }
            bytes.swap(FQueue);
            FQueue.clear();
            FWriting = bytes.size();
        }
        for (size_t at = 0; at < bytes.size(); at += WritePiece) {
            const size_t n = std::min(WritePiece, bytes.size() - at);
            if (!FProcess->WriteInput(bytes.data() + at, n)) {
                GiveUp(platform::tr("кодировщик остановился"));
                return;
            }
            std::lock_guard lock(FLock);
            FWriting -= n;
            FProgressAt = std::chrono::steady_clock::now();
            if (!FFailure.empty())
                return;
        }
    }
}

void TLiveMp3::EndInput()
{
    std::lock_guard lock(FLock);
    if (!FInputEnds) // the wait for the encoder begins
        FProgressAt = std::chrono::steady_clock::now();
    FInputEnds = true;
    FWake.notify_all();
}

void TLiveMp3::Progressed()
{
    std::lock_guard lock(FLock);
    FProgressAt = std::chrono::steady_clock::now();
}

bool TLiveMp3::Finish()
{
    if (!FProcess)
        return false;
    EndInput();
    // Waits until whatever was queued is in the pipe, the pipe is closed and the encoder has ended, for
    // as long as it gets on: takes its input (the writer writes on) or writes its MP3.
    const auto stall = std::chrono::duration<double>(StallSeconds);
    int64_t written = platform::FileSize(FMp3);
    for (int pass = 1; Failure().empty(); ++pass) {
        bool closed;
        std::chrono::steady_clock::time_point progressAt;
        {
            std::lock_guard lock(FLock);
            closed = FInputClosed;
            progressAt = FProgressAt;
        }
        if (closed && FProcess->ExitCode() != platform::STILL_ACTIVE)
            break;
        if (const int64_t size = platform::FileSize(FMp3); size != written) {
            written = size;
            Progressed();
        } else if (std::chrono::steady_clock::now() - progressAt > stall) {
            GiveUp(platform::tr("кодировщик не отвечал"));
            break;
        }
        if (pass % 10 != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        else
            platform::ProcessMessages();
    }
    if (Failure().empty() && (FProcess->ExitCode() != 0 || platform::FileSize(FMp3) <= 0))
        GiveUp(platform::tr("кодировщик остановился"));
    // One given up is ended rather than waited for: it still waits for the rest of its input, or
    // reads none of it (its writer waiting on the full pipe).
    if (!Failure().empty()) {
        Abandon();
        return false;
    }
    FWriter.join(); // it has closed the input
    FFinished = true;
    return true;
}

void TLiveMp3::Abandon()
{
    if (!FProcess)
        return;
    if (Failure().empty())
        GiveUp(platform::tr("не нужен"));
    FWriter.request_stop();
    FProcess->Kill();
    if (FWriter.joinable())
        FWriter.join();
    FProcess->CloseInput();
    while (FProcess->ExitCode() == platform::STILL_ACTIVE)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    FProcess.reset();
    platform::RemoveFile(FMp3);
}
