/*
 * Simulates capture devices in memory: a signal function computes 16-bit samples from their sample
 * numbers, and these go into ring buffers as a driver's blocks would. A client gets from Load's
 * functions to a device and on to a buffer, which enters itself in its VirtualDevice's list. Both
 * Deliver and the clock-driven DeliverDue end in DeliverBlocks, which renders the samples once and
 * hands them to each listed buffer. The devices of one backend share its clock, whose lock may be
 * taken inside a device's lock but not the other way round.
 */
#include "capture_virtual.h"

#include "capture_ring.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <utility>

namespace platform {

namespace {
constexpr double SampleRate = 44100;
constexpr double TicksPerSecond = 1e7; // 100-ns units
} // namespace

// The backend's clock: the test's, moved on by the test, or real time from the moment it was started.
class VirtualClock {
public:
    uint64_t Now()
    {
        std::lock_guard lock(mutex_);
        return NowLocked();
    }
    // Moves the clock on to `instant` (not back); nothing while it follows real time.
    void MoveTo(uint64_t instant)
    {
        std::lock_guard lock(mutex_);
        if (!realTime_)
            now_ = std::max(now_, instant);
    }
    void FollowRealTime(bool follow)
    {
        std::lock_guard lock(mutex_);
        // The reading so far is kept before the mode changes, so the clock runs on without a jump.
        // Switched on at 1000 s and off 3 s later, it stands at 1003 s.
        now_ = NowLocked();
        realBase_ = SystemMonotonicQpc();
        realTime_ = follow;
    }

private:
    // Needs mutex_ held. realBase_ counts only while realTime_ is set.
    uint64_t NowLocked() const { return realTime_ ? now_ + (SystemMonotonicQpc() - realBase_) : now_; }

    std::mutex mutex_;
    uint64_t now_ = 1000 * uint64_t(TicksPerSecond); // an instant well past 0, which means "unknown"
    uint64_t realBase_ = 0;
    bool realTime_ = false;
};

// A buffer of a virtual device: the device delivers into it while it is started.
class VirtualCaptureBuffer : public RingCaptureBuffer {
public:
    // The base class reads the parameter before device_ takes it over; from then on, the body
    // included, only device_ may be used.
    VirtualCaptureBuffer(std::shared_ptr<VirtualDevice> device, uint32_t bytes, const WAVEFORMATEX& format)
        : RingCaptureBuffer(bytes, !device->noNotify, format.nAvgBytesPerSec), device_(std::move(device)),
          channels_(format.nChannels), sampleBytes_(format.wBitsPerSample / 8u)
    {
        std::lock_guard lock(device_->mutex_);
        device_->buffers_.push_back(this);
    }

    ~VirtualCaptureBuffer() override
    {
        // Deliveries hold this lock while they use the raw pointers in the list, so the destructor
        // waits for one under way and later ones no longer find the buffer.
        std::lock_guard lock(device_->mutex_);
        std::erase(device_->buffers_, this);
    }

    int Start(uint32_t /*flags*/) override
    {
        if (!device_->Plugged())
            return DSERR_NODRIVER;
        if (device_->failStart)
            return DSERR_GENERIC;
        SetStarted(true);
        {
            std::lock_guard lock(device_->mutex_);
            // The instant is that of the sample at position_, the next one to be delivered, not
            // the clock's present reading.
            SetCaptureClock(0, device_->CaptureInstant(device_->position_));
        }
        // Count takes the device's lock itself, so the block above has to end first. Coming last,
        // it lets a waiting test go on only when the start is complete; a failed start is not
        // counted.
        device_->Count(device_->starts_);
        return DS_OK;
    }

    int Stop() override
    {
        // The buffer stays in the device's list; only its destructor takes it out.
        SetStarted(false);
        return DS_OK;
    }

    int Lock(uint32_t offset, uint32_t bytes, void** ptr1, uint32_t* len1, void** ptr2, uint32_t* len2,
             uint32_t flags) override
    {
        if (!device_->Plugged() || device_->failLock) {
            // A lock refused here has no Unlock to count it, so it counts at once and a test can
            // wait for the failure too. Being unplugged takes precedence over failLock in the
            // result.
            device_->Count(device_->locks_);
            return device_->Plugged() ? DSERR_GENERIC : DSERR_NODRIVER;
        }
        return RingCaptureBuffer::Lock(offset, bytes, ptr1, len1, ptr2, len2, flags);
    }

    // A lock counts once its region is given back, so that a test that waits for it knows the
    // block has been taken.
    int Unlock(void* ptr1, uint32_t len1, void* ptr2, uint32_t len2) override
    {
        const int result = RingCaptureBuffer::Unlock(ptr1, len1, ptr2, len2);
        device_->Count(device_->locks_);
        return result;
    }

    std::string ClockDomain() override { return device_->clockDomain; }

    int GetCapturePosition(uint64_t* position, uint64_t* qpcPosition) override
    {
        std::function<void()> before;
        {
            std::lock_guard lock(device_->mutex_);
            // Taken out under the lock, so that it runs once even if two readers ask together, and
            // called after the lock is released, so that it may itself call Deliver, which takes
            // the same lock.
            before = std::exchange(device_->beforeNextPosition_, {});
        }
        if (before)
            before();
        return RingCaptureBuffer::GetCapturePosition(position, qpcPosition);
    }

    // The signal's samples after `silence` frames of silence, in the buffer's format: each sample in
    // every channel, its 16 bits the top ones of a larger sample.
    void DeliverSamples(uint64_t silence, std::span<const int16_t> samples, uint64_t qpcAfter)
    {
        const size_t frameBytes = channels_ * sampleBytes_;
        const std::vector<double>& gains = device_->channelGains;
        // 16-bit mono without gains is already in the buffer's format and needs no conversion.
        if (frameBytes == 2 && gains.empty()) {
            Deliver(size_t(silence * 2), samples.data(), samples.size() * 2, qpcAfter);
            return;
        }
        // Zeroed because only the top two bytes of each sample are written below; the lower bytes
        // of a wider sample stay 0.
        std::vector<uint8_t> frames(samples.size() * frameBytes, 0);
        for (size_t i = 0; i < samples.size(); ++i)
            for (size_t c = 0; c < channels_; ++c) {
                const double scaled = c < gains.size() ? samples[i] * gains[c] : samples[i];
                // Clamped before it is narrowed, so that a gain above 1 saturates instead of
                // wrapping: 20000 at gain 2 gives 32767.
                const auto sample = uint16_t(int16_t(std::lround(std::clamp(scaled, -32768.0, 32767.0))));
                // Samples are little-endian, so the top 16 bits are the last two bytes. In 24-bit
                // stereo, channel 1 of frame 1 takes up bytes 9 to 11, and the value goes into 10
                // and 11.
                uint8_t* at = frames.data() + i * frameBytes + c * sampleBytes_ + sampleBytes_ - 2;
                at[0] = uint8_t(sample);
                at[1] = uint8_t(sample >> 8);
            }
        Deliver(size_t(silence * frameBytes), frames.data(), frames.size(), qpcAfter);
    }

    using RingCaptureBuffer::SetLost;

private:
    // Shared, so that the device outlives its buffers and their destructors can still leave its
    // list.
    std::shared_ptr<VirtualDevice> device_;
    const size_t channels_;
    const size_t sampleBytes_;
};

namespace {

class VirtualCaptureDevice : public CaptureDevice {
public:
    explicit VirtualCaptureDevice(std::shared_ptr<VirtualDevice> device) : device_(std::move(device)) {}

    uint16_t NativeChannels() override { return device_->channels; }

    int CreateCaptureBuffer(const CaptureBufferDesc& desc, std::unique_ptr<CaptureBuffer>& buffer) override
    {
        // The failures are tried in a fixed order, and `buffer` is left alone unless all the
        // checks pass.
        if (!device_->Plugged())
            return DSERR_NODRIVER;
        if (device_->failBuffer)
            return DSERR_GENERIC;
        if (int r = RingCaptureBuffer::CheckDesc(desc); r != DS_OK)
            return r;
        buffer = std::make_unique<VirtualCaptureBuffer>(device_, desc.bufferBytes, *desc.format);
        return DS_OK;
    }

private:
    std::shared_ptr<VirtualDevice> device_;
};

} // namespace

void VirtualDevice::BeforeNextPosition(std::function<void()> what)
{
    std::lock_guard lock(mutex_);
    beforeNextPosition_ = std::move(what);
}

void VirtualDevice::Deliver(int blocks)
{
    std::lock_guard lock(mutex_);
    // A negative count becomes 0: nothing is delivered, but the clock still moves on to the
    // instant of the current position. A stall does not hold this call back.
    DeliverBlocks(uint64_t(std::max(blocks, 0)));
    // With the default settings, one block on a new device is 4096 samples, which puts the clock
    // 928798 ticks (about 92.9 ms) after the device was added.
    clock_->MoveTo(CaptureInstant(position_) + uint64_t(latencyMs * TicksPerSecond / 1000));
}

void VirtualDevice::DeliverBlocks(uint64_t blocks)
{
    // The blocks reach the buffers in one piece, as a burst does: a reader sees all of them or none.
    // Of a burst longer than any ring, the part every ring overwrites goes in as silence, so that a
    // stall of hours costs no memory.
    if (!plugged_ || blocks == 0)
        return;
    constexpr uint64_t MostBlocks = 256; // 2 MB of 8192-byte blocks
    // Of 300 blocks, 44 are skipped and 256 rendered. The position moves past the skipped ones
    // first, so the signal is still asked for its true sample numbers.
    const uint64_t overwritten = blocks > MostBlocks ? blocks - MostBlocks : 0;
    const uint64_t block = blockBytes / 2;
    position_ += overwritten * block;
    blocks -= overwritten;
    std::vector<int16_t> samples(size_t(blocks * block));
    // The signal runs with mutex_ held, so it must not call back into the device's locking
    // methods, such as Position.
    for (uint64_t i = 0; i < blocks; ++i)
        signal(position_ + i * block, std::span(samples).subspan(size_t(i * block), size_t(block)));
    position_ += samples.size();
    // The instant belongs to the end of the burst, the first sample not yet delivered, and is the
    // same for every buffer.
    const uint64_t captured = CaptureInstant(position_);
    for (VirtualCaptureBuffer* b : buffers_)
        b->DeliverSamples(overwritten * block, samples, captured);
}

void VirtualDevice::DeliverDue(uint64_t now)
{
    std::lock_guard lock(mutex_);
    const uint64_t first = CaptureInstant(0);
    // The position stands still during a stall, so the first call after it finds the whole backlog
    // due.
    if (now < stalledUntil_)
        return;
    now -= std::min(now, uint64_t(latencyMs * TicksPerSecond / 1000)); // what has reached the buffers
    // Keeps the unsigned subtraction below from wrapping while phase or latency still holds the
    // first sample back.
    if (now < first)
        return;
    const double period = TicksPerSecond / (SampleRate * (1 + skewPpm * 1e-6));
    const uint64_t captured = uint64_t(double(now - first) / period);
    const uint64_t block = blockBytes / 2, burst = block * std::max(burstBlocks, 1u);
    // Rounds down to whole bursts. After 300 ms about 13230 samples are captured; with burstBlocks
    // 2 a burst is 8192 samples, so 8192 are due.
    const uint64_t due = captured / burst * burst;
    // Deliver may have taken the position ahead of the clock; then nothing is due until the clock
    // catches up.
    if (due > position_)
        DeliverBlocks((due - position_) / block);
}

void VirtualDevice::Stall(double ms)
{
    const uint64_t until = clock_->Now() + uint64_t(ms * TicksPerSecond / 1000);
    std::lock_guard lock(mutex_);
    // Replaces a stall still running, so Stall(0) ends it.
    stalledUntil_ = until;
}

uint64_t VirtualDevice::CaptureInstant(uint64_t sample) const
{
    const double period = TicksPerSecond / (SampleRate * (1 + skewPpm * 1e-6));
    // Reckoned from sample 0 each time, so rounding errors do not add up. At skewPpm 100, sample
    // 44100 comes 9999000 ticks after sample 0 instead of 10000000. A negative phaseMs works as
    // well: the cast wraps and the sum wraps back.
    return origin_ + uint64_t(std::llround(phaseMs * TicksPerSecond / 1000 + double(sample) * period));
}

uint64_t VirtualDevice::Position()
{
    std::lock_guard lock(mutex_);
    return position_;
}

// Only the flag changes: the buffers stay listed, so Plug makes deliveries reach them again.
void VirtualDevice::Unplug() { plugged_ = false; }

void VirtualDevice::Lose()
{
    std::lock_guard lock(mutex_);
    for (VirtualCaptureBuffer* b : buffers_)
        b->SetLost();
}

void VirtualDevice::Count(int& counter)
{
    {
        std::lock_guard lock(mutex_);
        ++counter;
    }
    // Starts and locks share one condition variable, so every waiter is woken to check its own
    // counter.
    changed_.notify_all();
}

bool VirtualDevice::WaitFor(const int& counter, int count, int timeoutMs)
{
    std::unique_lock lock(mutex_);
    // The counters run from the device's creation and are not reset: after two locks, waiting for
    // 2 returns at once, and the next one is awaited as 3.
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return counter >= count; });
}

bool VirtualDevice::WaitForStarts(int count, int timeoutMs) { return WaitFor(starts_, count, timeoutMs); }
bool VirtualDevice::WaitForLocks(int count, int timeoutMs) { return WaitFor(locks_, count, timeoutMs); }

int VirtualDevice::Starts()
{
    std::lock_guard lock(mutex_);
    return starts_;
}

int VirtualDevice::Locks()
{
    std::lock_guard lock(mutex_);
    return locks_;
}

VirtualCapture::VirtualCapture() : previous_(SetCaptureBackend(this)), clock_(std::make_shared<VirtualClock>()) {}

VirtualCapture::~VirtualCapture()
{
    // The delivery thread uses this object's members, so it has to end before they go.
    StopRealTime();
    SetCaptureBackend(previous_);
}

std::shared_ptr<VirtualDevice> VirtualCapture::AddDevice(const std::string& name, VirtualSignal signal)
{
    auto device = std::make_shared<VirtualDevice>();
    device->name = name;
    device->signal = std::move(signal);
    device->clock_ = clock_;
    device->origin_ = clock_->Now();
    std::lock_guard lock(mutex_);
    // Devices are never taken off the list, so a number is not given twice. It fills the last four
    // bytes, highest first: the third device's GUID ends in 0, 0, 0, 3.
    const size_t number = devices_.size() + 1;
    device->guid.bytes = {'N', 'V', 'C', 'A', 'P', 'T', 'U', 'R', 'E', 0, 0, 0,
                          uint8_t(number >> 24), uint8_t(number >> 16), uint8_t(number >> 8), uint8_t(number)};
    devices_.push_back(device);
    return device;
}

std::vector<std::shared_ptr<VirtualDevice>> VirtualCapture::Devices()
{
    // The result is a copy, so callers can deliver or run callbacks without holding this lock.
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<VirtualDevice>> plugged;
    std::copy_if(devices_.begin(), devices_.end(), std::back_inserter(plugged),
                 [](const auto& d) { return d->Plugged(); });
    return plugged;
}

uint64_t VirtualCapture::Now() { return clock_->Now(); }

void VirtualCapture::DeliverDue()
{
    // One reading for all devices, so that they are brought up to the same instant.
    const uint64_t now = clock_->Now();
    for (const auto& d : Devices())
        d->DeliverDue(now);
}

void VirtualCapture::Advance(double ms)
{
    // The clock jumps in one step, so all that falls due arrives as one burst: Advance(300) on a
    // new default device gives three blocks together. In real time the jump does nothing.
    clock_->MoveTo(clock_->Now() + uint64_t(ms * TicksPerSecond / 1000));
    DeliverDue();
}

void VirtualCapture::StartRealTime()
{
    if (realTime_.joinable())
        return;
    // Switched before the thread starts, so that its first pass already sees time running.
    clock_->FollowRealTime(true);
    realTime_ = std::jthread([this](std::stop_token stop) {
        while (!stop.stop_requested()) {
            // The sleep only delays a delivery; the instants reported come from the sample
            // position, not from when the thread woke.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            DeliverDue();
        }
    });
}

void VirtualCapture::StopRealTime()
{
    if (realTime_.joinable()) {
        realTime_.request_stop();
        // The thread is joined before the clock is frozen, so no delivery runs on a halted clock;
        // afterwards StartRealTime can be called again.
        realTime_.join();
        clock_->FollowRealTime(false);
    }
}

CaptureLibrary VirtualCapture::Load()
{
    // A function left out stays empty. The others hold `this`, so the library must not be used
    // after this object is gone.
    CaptureLibrary library;
    if (!missingEnumerate)
        library.Enumerate = [this](CaptureEnumCallbackProc callback, void* context) { return Enumerate(callback, context); };
    if (!missingCreate)
        library.Create = [this](const GUID* guid, std::unique_ptr<CaptureDevice>& device) { return Create(guid, device); };
    return library;
}

int VirtualCapture::Enumerate(CaptureEnumCallbackProc callback, void* context)
{
    if (!callback)
        return DSERR_INVALIDPARAM;
    const auto devices = Devices();
    // The callback returns false to end the enumeration, which still counts as success.
    if (reportDefault && !devices.empty() && !callback(nullptr, "Primary Sound Capture Driver", "", context))
        return DS_OK;
    for (const auto& d : devices)
        if (!callback(&d->guid, d->name.c_str(), "", context))
            break;
    return DS_OK;
}

int VirtualCapture::Create(const GUID* guid, std::unique_ptr<CaptureDevice>& device)
{
    const auto devices = Devices();
    // A null GUID means the first plugged device. Unplugged ones are not in the list, so their
    // GUIDs are not found.
    auto found = guid ? std::find_if(devices.begin(), devices.end(), [&](const auto& d) { return d->guid == *guid; })
                      : devices.begin();
    if (found == devices.end())
        return DSERR_NODRIVER;
    if ((*found)->failCreate)
        return DSERR_GENERIC;
    device = std::make_unique<VirtualCaptureDevice>(*found);
    return DS_OK;
}

VirtualSignal VirtualCapture::Tone(double hz, int16_t amplitude)
{
    // The phase depends on the sample number alone, so blocks join smoothly and skipped samples do
    // no harm. At 441 Hz, sample 25 is at a quarter turn and has the full amplitude.
    return [hz, amplitude](uint64_t first, std::span<int16_t> out) {
        for (size_t i = 0; i < out.size(); ++i) {
            // The phase in whole turns, reduced first so that it stays exact for hours.
            const double turns = std::fmod(hz * double(first + i), SampleRate) / SampleRate;
            out[i] = int16_t(std::lround(amplitude * std::sin(2 * std::numbers::pi * turns)));
        }
    };
}

VirtualSignal VirtualCapture::Silence()
{
    return [](uint64_t, std::span<int16_t> out) { std::fill(out.begin(), out.end(), int16_t(0)); };
}

VirtualSignal VirtualCapture::Noise(int16_t amplitude)
{
    return [amplitude](uint64_t first, std::span<int16_t> out) {
        for (size_t i = 0; i < out.size(); ++i) {
            // Without the + 1, sample 0 would hash to 0 and always come out as -amplitude.
            uint64_t x = (first + i + 1) * 0x9E3779B97F4A7C15ull; // a hash of the sample number
            x ^= x >> 31;
            x *= 0xBF58476D1CE4E5B9ull;
            x ^= x >> 29;
            // Maps the hash to -amplitude..amplitude: for 3, the remainder by 7 is 0 to 6, less 3.
            out[i] = int16_t(int64_t(x % (2 * uint64_t(amplitude) + 1)) - amplitude);
        }
    };
}

VirtualSignal VirtualCapture::Sequence(std::vector<int16_t> samples)
{
    // The index wraps round: of three samples, sample number 4 gets the second. An empty list
    // gives silence and avoids a remainder by 0.
    return [samples = std::move(samples)](uint64_t first, std::span<int16_t> out) {
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = samples.empty() ? 0 : samples[(first + i) % samples.size()];
    };
}

} // namespace platform
