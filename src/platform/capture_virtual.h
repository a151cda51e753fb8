#pragma once
// The virtual capture backend: devices that a test declares, with the signal they capture and the
// failures they show on demand. Time runs by the test's clock (Deliver: "N blocks now") or in real
// time (StartRealTime), for soak runs.
//
//     platform::VirtualCapture capture;            // installs itself as the backend
//     auto mic = capture.AddDevice("Микрофон", platform::VirtualCapture::Tone(440, 8000));
//     ... start a capture thread on mic->guid ...
//     mic->WaitForStarts(1);
//     mic->Deliver(1);                              // one block into every started buffer
//     mic->WaitForLocks(1);                         // the thread took it

#include "capture.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace platform {

class VirtualCaptureBuffer;

// Fills `out` with the samples from the device's sample number `first` on.
using VirtualSignal = std::function<void(uint64_t first, std::span<int16_t> out)>;

class VirtualDevice {
public:
    std::string name;
    GUID guid;
    VirtualSignal signal;
    uint32_t blockBytes = 8192; // bytes per delivered block

    // Failures on demand; a test may change them at any time.
    std::atomic<bool> failCreate{false}; // DirectSoundCaptureCreate
    std::atomic<bool> failBuffer{false}; // CreateCaptureBuffer
    std::atomic<bool> failStart{false};
    std::atomic<bool> failLock{false};
    std::atomic<bool> noNotify{false}; // buffers offer no notification interface

    // Delivers `blocks` blocks of the signal into every started buffer of the device, at once.
    void Deliver(int blocks);
    // Unplugged: gone from the enumeration; its buffers get nothing more and fail to lock.
    void Unplug();
    bool Plugged() const { return plugged_; }
    // Lost, as when the sound server goes away: every buffer made so far wakes its reader and fails to
    // lock from now on; the device stays listed (as when the server comes back with it).
    void Lose();

    // Wait (at most timeoutMs) until buffers were started / locked that many times in all; true when so.
    bool WaitForStarts(int count, int timeoutMs = 5000);
    bool WaitForLocks(int count, int timeoutMs = 5000);
    int Starts();
    int Locks();

private:
    friend class VirtualCapture;
    friend class VirtualCaptureBuffer;
    void Count(int& counter);
    bool WaitFor(const int& counter, int count, int timeoutMs);

    std::atomic<bool> plugged_{true};
    std::mutex mutex_; // the buffers, the counters and the sample position
    std::condition_variable changed_;
    std::vector<VirtualCaptureBuffer*> buffers_;
    uint64_t position_ = 0; // samples delivered so far
    int starts_ = 0;
    int locks_ = 0;
};

class VirtualCapture : public CaptureBackend {
public:
    // Installs itself as the process's backend; the one before comes back at destruction.
    VirtualCapture();
    ~VirtualCapture() override;

    // A device with the given signal; its GUID is made from its number. Listed in order of adding.
    std::shared_ptr<VirtualDevice> AddDevice(const std::string& name, VirtualSignal signal);

    // The enumeration first reports the entry without a GUID that stands for the default device
    // (the first plugged device), as a system with capture devices does; set false to leave it out.
    bool reportDefault = true;
    // Entry points that Load leaves out, as a library that lacks them.
    bool missingEnumerate = false;
    bool missingCreate = false;

    // Delivers every device's blocks at the pace of 44100 Hz 16-bit mono, until StopRealTime.
    void StartRealTime();
    void StopRealTime();

    CaptureLibrary Load() override;

    // Signals.
    static VirtualSignal Tone(double hz, int16_t amplitude);
    static VirtualSignal Silence();
    static VirtualSignal Noise(int16_t amplitude);
    // The samples, over and over.
    static VirtualSignal Sequence(std::vector<int16_t> samples);

private:
    int Enumerate(CaptureEnumCallbackProc callback, void* context);
    int Create(const GUID* guid, std::unique_ptr<CaptureDevice>& device);
    std::vector<std::shared_ptr<VirtualDevice>> Devices();

    CaptureBackend* previous_;
    std::mutex mutex_;
    std::vector<std::shared_ptr<VirtualDevice>> devices_;
    std::jthread clock_;
};

} // namespace platform
