#pragma once
// An MP3 made while its sound is recorded: lame reads the raw samples from a pipe (started hidden and
// without a shell, as for a conversion), fed by a thread of its own from a bounded queue, so that
// whoever hands the samples over never waits for the encoder. An encoder that ends early, cannot
// keep up, or stops answering at the end is given up: its file is removed and the MP3 is made from
// the WAV file afterwards.

#include "platform/capture/capture.h"
#include "platform/system/process.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

// The encoder's arguments for raw samples of `format` on its standard input: those of a conversion
// (mp3.h) with the input described instead of named.
std::vector<std::string> LiveEncoderArguments(const std::string& Encoder, const platform::WAVEFORMATEX& Format,
                                              int BitRate, const std::string& Mp3File);

class TLiveMp3 {
public:
    // Starts the encoder for the WAV file Wav, whose samples are of `format`, into a free name beside
    // it with the extension ".mp3" (reserved at once). Failure() tells when it could not start.
    TLiveMp3(const std::string& Wav, const platform::WAVEFORMATEX& Format, int BitRate);
    // Gives up an MP3 that was not finished.
    ~TLiveMp3();
    TLiveMp3(const TLiveMp3&) = delete;
    TLiveMp3& operator=(const TLiveMp3&) = delete;

    // Queues samples for the encoder; never waits. Past QueueSeconds of sound waiting, the encoder
    // cannot keep up and is given up.
    void Feed(std::span<const uint8_t> Bytes);
    // Nothing more is fed: the encoder gets the end of its input once the queue is written.
    void EndInput();
    // Waits until everything fed is encoded and the encoder has ended, letting the window process its
    // messages, for as long as the encoder gets on; true when the MP3 is whole. One that failed, or
    // that neither took input nor wrote its MP3 for StallSeconds, is given up (see Failure).
    bool Finish();
    // Ends the encoder and removes its file.
    void Abandon();

    // The encoder started: its failures are this MP3's own (an encoder that is missing or cannot
    // start is for the conversion after the take to report).
    bool Started() const { return FProcess != nullptr || FFinished; }
    // The bytes fed that wait for the encoder (queued, or being written into its pipe).
    size_t Queued() const;

    const std::string& Wav() const { return FWav; }
    const std::string& Mp3() const { return FMp3; }
    int BitRate() const { return FBitRate; }
    // Why the MP3 could not be made while recording; empty while nothing failed.
    std::string Failure() const;

    static constexpr double QueueSeconds = 30;
    // At the end, an encoder that gets on with nothing (its pipe full and not read, or it does not end
    // once its input is closed) for this long has stopped answering.
    static constexpr double StallSeconds = 5;

    // The MP3 cannot be made while recording, for that reason: the encoder stops being fed, and
    // Finish removes its file.
    void GiveUp(const std::string& Why);

private:
    void WriteLoop(std::stop_token Stop);
    // The encoder got on: it took input, or its input was closed.
    void Progressed();

    const std::string FWav;
    std::string FMp3;
    const int FBitRate;
    size_t FQueueBound = 0;
    std::unique_ptr<platform::Process> FProcess;
    mutable std::mutex FLock; // the queue, the failure, the end of input
    std::condition_variable_any FWake;
    std::vector<uint8_t> FQueue;
    size_t FWriting = 0; // the bytes the writer took from the queue and has not written yet
    bool FInputEnds = false; // everything is queued: the writer closes the input once it is written
    bool FInputClosed = false; // everything is written and the input closed
    std::chrono::steady_clock::time_point FProgressAt; // the encoder last got on, since the input ended
    bool FFinished = false;  // the MP3 is whole
    std::string FFailure;
    std::jthread FWriter;
};
