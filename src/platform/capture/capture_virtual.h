#pragma once
// The virtual capture backend: devices that a test declares, with the signal they capture and the
// failures they show on demand. Time runs by the test's clock or in real time (StartRealTime), for
// soak runs.
//
// Each device has a sample clock of its own against the backend's clock (MonotonicQpc() while the
// backend is installed): its sample n is captured at the instant it was added + phaseMs + n sample
// periods of a clock skewPpm fast. Its buffers report exactly these instants. On the test's clock a
// device delivers when told (Deliver: "N blocks now", which moves the clock on to the instant the
// last of them was captured, if it lay ahead) or as the clock moves on (Advance: every whole burst
// captured by then, as late as its latency says); in real time the same happens as real time passes.
// A burst larger than the ring overwrites what the reader has not taken yet: an overrun.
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
class VirtualClock;

// Fills `out` with the samples from the device's sample number `first` on. A buffer of more bits or
// channels gets each sample in the top 16 bits of every channel (scaled by the channel's gain).
using VirtualSignal = std::function<void(uint64_t first, std::span<int16_t> out)>;

class VirtualDevice {
public:
    std::string name;
    GUID guid;
    VirtualSignal signal;
    uint32_t blockBytes = 8192; // bytes of 16-bit samples per delivered block (4096 frames in any format)
    uint16_t channels = 1;      // its NativeChannels()
    // Channel c of its buffers captures the signal times channelGains[c] (1 past the list's end).
    std::vector<double> channelGains;

    // The device's clock; set before it first delivers.
    double skewPpm = 0;         // its sample rate is 44100 × (1 + skewPpm / 10⁶) on the backend's clock
    double phaseMs = 0;         // its sample 0 is captured this long after the device was added
    uint32_t burstBlocks = 1;   // on the clock it delivers this many blocks at once
    double latencyMs = 0;       // its sound reaches its buffers this long after it was captured
    // Its buffers' ClockDomain(): devices left on the backend's own clock share one; a device given a
    // skew of its own needs another ("" shares with nobody).
    std::string clockDomain = "virtual";

    // On the clock: delivers nothing for the next ms, then at once everything captured meanwhile.
    void Stall(double ms);
    // The instant at which its sample n is captured.
    uint64_t CaptureInstant(uint64_t sample) const;
    // Samples delivered so far.
    uint64_t Position();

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
    // Plugged in again: listed again, and capturing.
    void Plug() { plugged_ = true; }
    bool Plugged() const { return plugged_; }
    // Lost, as when the sound server goes away: every buffer made so far wakes its reader and fails to
    // lock from now on; the device stays listed (as when the server comes back with it).
    void Lose();

    // Runs `what` once, on the reader's thread, when a buffer of the device is next asked for its
    // capture position, before it answers: what it does happens between the reader's wake-up and its
    // look at the buffer.
    void BeforeNextPosition(std::function<void()> what);

    // Wait (at most timeoutMs) until buffers were started / locked that many times in all; true when so.
    bool WaitForStarts(int count, int timeoutMs = 5000);
    bool WaitForLocks(int count, int timeoutMs = 5000);
    int Starts();
    int Locks();

private:
    friend class VirtualCapture;
    friend class VirtualCaptureBuffer;
    void Count(int& counter);
    void DeliverBlocks(uint64_t blocks); // with mutex_ held
    void DeliverDue(uint64_t now);       // every whole burst captured by now, unless stalled
    bool WaitFor(const int& counter, int count, int timeoutMs);

    std::atomic<bool> plugged_{true};
    std::mutex mutex_; // the buffers, the counters and the sample position
    std::condition_variable changed_;
    std::vector<VirtualCaptureBuffer*> buffers_;
    uint64_t position_ = 0; // samples delivered so far
    uint64_t origin_ = 0;   // the instant the device was added
    uint64_t stalledUntil_ = 0;
    std::function<void()> beforeNextPosition_;
    std::shared_ptr<VirtualClock> clock_;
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

    // Moves the test's clock on; every device delivers the whole bursts it captured by then.
    void Advance(double ms);
    // The clock follows real time, and the devices deliver as it passes, until StopRealTime.
    void StartRealTime();
    void StopRealTime();

    CaptureLibrary Load() override;
    uint64_t Now() override;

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

    void DeliverDue();

    CaptureBackend* previous_;
    std::shared_ptr<VirtualClock> clock_;
    std::mutex mutex_;
    std::vector<std::shared_ptr<VirtualDevice>> devices_;
    std::jthread realTime_;
};

} // namespace platform
