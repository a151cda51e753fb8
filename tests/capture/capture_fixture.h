#pragma once
// What the capture tests on the virtual backend share: the backend with one device whose block k
// (from 0) holds 4096 samples of the value k + 1, the library loaded from it, a window that queues
// what the thread posts, a recorder of message boxes, a temporary folder, and the recorder itself.

#include "DirectSound.h"
#include "UDirectSoundRecord.h"
#include "platform/capture/capture_virtual.h"
#include "support/recorders.h"
#include "support/wavfiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

// Longer than one wait of the thread, so that a pass in progress has ended.
constexpr auto PastOneWait = std::chrono::milliseconds(3 * CaptureWaitMs);

inline platform::WAVEFORMATEX Mono16()
{
    return {platform::WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0};
}

// Block k of the device: 4096 samples of the value k + 1.
inline platform::VirtualSignal NumberedBlocks()
{
    return [](uint64_t first, std::span<int16_t> out) {
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = int16_t((first + i) / 4096 + 1);
    };
}

inline std::vector<int16_t> BlocksNumbered(std::initializer_list<int> numbers)
{
    std::vector<int16_t> samples;
    for (int n : numbers)
        samples.insert(samples.end(), 4096, int16_t(n));
    return samples;
}

class CaptureTest : public ::testing::Test {
protected:
    CaptureTest() { LoadDirectSound(); }
    ~CaptureTest() override
    {
        recorder.reset();
        UnloadDirectSound();
    }

    // A recorder of the device, started.
    TDSRecorder& Start(platform::WindowHandle target = nullptr)
    {
        recorder = std::make_unique<TDSRecorder>();
        recorder->DeviceGuid = &mic->guid;
        recorder->NotifyWnd = target ? target : &window;
        recorder->WaveFormat = Mono16();
        recorder->Resume();
        return *recorder;
    }

    // Starts the recorder and waits until its buffer runs.
    TDSRecorder& StartRunning(platform::WindowHandle target = nullptr)
    {
        TDSRecorder& r = Start(target);
        EXPECT_TRUE(mic->WaitForStarts(1));
        return r;
    }

    // One block captured, and taken by the thread. What the thread does with it after taking it
    // (the write, the level, the file's finish) is certain only after the next Block or Finish.
    void Block()
    {
        const int locks = mic->Locks();
        mic->Deliver(1);
        ASSERT_TRUE(mic->WaitForLocks(locks + 1)) << "the thread did not take the block";
    }

    void Finish()
    {
        recorder->Terminate();
        recorder->WaitFor();
    }

    // The levels posted so far, in order (other messages fail the test).
    std::vector<intptr_t> Levels()
    {
        std::vector<intptr_t> levels;
        for (const auto& m : window.take()) {
            EXPECT_EQ(m.message, WM_CAPTURE_LEVEL);
            EXPECT_EQ(m.wParam, reinterpret_cast<uintptr_t>(recorder.get()));
            levels.push_back(m.lParam);
        }
        return levels;
    }

    platform::VirtualCapture capture;
    std::shared_ptr<platform::VirtualDevice> mic = capture.AddDevice("Микрофон", NumberedBlocks());
    testsupport::MessageQueue window;
    testsupport::MessageBoxRecorder boxes;
    testsupport::TempDir dir;
    std::unique_ptr<TDSRecorder> recorder; // last: ends before everything it uses
};
