#include "live_mp3.h"

#include "mp3.h"
#include "naming.h"
#include "platform/files/files.h"
#include "platform/system/pump.h"

#include <chrono>
#include <cstdio>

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
        GiveUp("не найден кодировщик");
        return;
    }
    FMp3 = UniqueFileName(ChangeFileExt(Wav, ".mp3"));
    platform::CreateNewFile(FMp3); // reserved, so that nothing else takes the name meanwhile
    FProcess = platform::Process::Start(LiveEncoderArguments(encoder, Format, BitRate, FMp3), true);
    if (!FProcess) {
        platform::RemoveFile(FMp3);
        GiveUp("кодировщик не запустился");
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
        GiveUp("кодировщик не успевал");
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
                return;
            }
            bytes.swap(FQueue);
            FQueue.clear();
            FWriting = bytes.size();
        }
        if (!FProcess->WriteInput(bytes.data(), bytes.size())) {
            GiveUp("кодировщик остановился");
            return;
        }
        std::lock_guard lock(FLock);
        FWriting = 0;
    }
}

void TLiveMp3::EndInput()
{
    std::lock_guard lock(FLock);
    FInputEnds = true;
    FWake.notify_all();
}

bool TLiveMp3::Finish()
{
    if (!FProcess)
        return false;
    EndInput();
    if (Failure().empty())
        FWriter.join(); // whatever was queued is in the pipe, which is closed
    if (Failure().empty()) {
        WaitForProcess(FProcess.get());
        if (FProcess->ExitCode() != 0 || platform::FileSize(FMp3) <= 0)
            GiveUp("кодировщик остановился");
    }
    // One given up is ended rather than waited for: it still waits for the rest of its input, or
    // reads none of it (its writer waiting on the full pipe).
    if (!Failure().empty()) {
        Abandon();
        return false;
    }
    FFinished = true;
    return true;
}

void TLiveMp3::Abandon()
{
    if (!FProcess)
        return;
    if (Failure().empty())
        GiveUp("не нужен");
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
