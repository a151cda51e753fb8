#pragma once
// The capture service: sound capture devices and their looping capture buffers, in the shape the
// capture thread uses them. Every call returns an int, 0 for success.
//
// The backend is process-wide and chosen at start: the program installs the PulseAudio one
// (PulseCaptureBackend), tests the virtual one (capture_virtual.h). LoadCaptureLibrary() hands out
// the two entry points of the installed backend; an entry point that is missing is empty, and both are
// empty when no backend is installed or no sound server answers.
//
// This folder holds the service and its backends: capture_pulse* (PulseAudio, with its clock),
// capture_wasapi* (WASAPI shared mode, with its clock and the endpoint list the Windows mixer shares),
// capture_virtual* (devices that tests declare), the ring they fill (capture_ring.h), the devices' ids
// (device_ids.h) and their unique names (device_names.h).
//
// A capture buffer is a ring of bufferBytes bytes that the device fills over and over once started;
// each notification position is a byte offset at which the device signals its event once that byte
// has been captured. Lock hands out a region of the ring for reading; Unlock returns it.
//
// Capture time. Every buffer counts the bytes its device has put into the ring since Start (the
// capture position; it never wraps, so the byte at position p lies at ring offset p % bufferBytes)
// and tells when the byte at that position was captured, on the monotonic clock of MonotonicQpc():
// the device position with its clock instant, as a capture clock reports it. A reader that finds
// the position more than bufferBytes past what it has read has lost sound: the ring was overwritten.
// Each buffer also names its clock domain: two buffers with the same non-empty domain run on one
// sample clock (two inputs of one card, a copy of a source made by the sound server, a monitor of an
// output of the same card), so their samples never drift apart. The domain SystemClockDomain is the
// system's own clock: its devices (a null sink's monitor) deliver at exactly their nominal rate on
// the monotonic clock.

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace platform {

inline constexpr char SystemClockDomain[] = "system";

struct GUID {
    std::array<uint8_t, 16> bytes{};
    bool operator==(const GUID&) const = default;
};

// The format of a capture buffer and of a WAV file's "fmt " chunk (18 bytes on disk).
#pragma pack(push, 1)
struct WAVEFORMATEX {
    uint16_t wFormatTag = 0;
    uint16_t nChannels = 0;
    uint32_t nSamplesPerSec = 0;
    uint32_t nAvgBytesPerSec = 0;
    uint16_t nBlockAlign = 0;
    uint16_t wBitsPerSample = 0;
    uint16_t cbSize = 0;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);

constexpr uint16_t WAVE_FORMAT_PCM = 1;

// Results.
enum : int {
    DS_OK = 0,
    DSERR_GENERIC = -1,
    DSERR_INVALIDPARAM = -2,
    DSERR_BADFORMAT = -3,
    DSERR_NODRIVER = -4,   // the device is gone
    DSERR_NOINTERFACE = -5, // the buffer offers no notification interface
    DSERR_INVALIDCALL = -6,
};

constexpr uint32_t DSCBSTART_LOOPING = 1;

// An auto-reset event: Set wakes one wait (or the next one); two Sets before a wait wake it once.
class Event {
public:
    void Set();
    // True when the event was set within timeoutMs; the event is reset by the wake-up.
    bool Wait(uint32_t timeoutMs);

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool set_ = false;
};

struct PositionNotify {
    uint32_t offset = 0; // byte offset in the ring
    Event* event = nullptr;
};

struct CaptureBufferDesc {
    uint32_t flags = 0;
    uint32_t bufferBytes = 0;
    const WAVEFORMATEX* format = nullptr;
    uint32_t fxCount = 0; // capture effects are not offered: must be 0
};

class CaptureNotify {
public:
    virtual ~CaptureNotify() = default;
    // Only while the buffer is stopped; replaces earlier positions. Offsets must lie inside the ring.
    virtual int SetNotificationPositions(uint32_t count, const PositionNotify* positions) = 0;
};

class CaptureBuffer {
public:
    virtual ~CaptureBuffer() = default;
    // The buffer's notification interface (owned by the buffer), or DSERR_NOINTERFACE.
    virtual int QueryNotify(CaptureNotify** notify) = 0;
    virtual int Start(uint32_t flags) = 0;
    // A region of `bytes` bytes at `offset`: the part up to the end of the ring in ptr1/len1, the part
    // wrapped around to the start in ptr2/len2 (null/0 when none). Unlock must follow a successful Lock.
    virtual int Lock(uint32_t offset, uint32_t bytes, void** ptr1, uint32_t* len1, void** ptr2,
                     uint32_t* len2, uint32_t flags) = 0;
    virtual int Unlock(void* ptr1, uint32_t len1, void* ptr2, uint32_t len2) = 0;
    virtual int Stop() = 0;
    // The bytes the device has captured into the ring since Start, and the monotonic instant (100-ns
    // units, MonotonicQpc's clock) at which the byte at that position was captured. DS_OK, or
    // DSERR_INVALIDCALL while the buffer is not running.
    virtual int GetCapturePosition(uint64_t* position, uint64_t* qpcPosition) = 0;
    // The clock domain of the buffer's device (see above); empty: a clock shared with nobody.
    virtual std::string ClockDomain() = 0;
    // Whether the reader needs precise capture instants (it writes a take, whose samples are placed by
    // them, or is about to); not needed until told. A backend that has to ask its device for the instants asks after
    // every block only while they are needed, and now and then otherwise, which costs far less with
    // many idle devices open; GetCapturePosition tells an instant either way.
    virtual void NeedCaptureInstants(bool /*needed*/) {}
};

class CaptureDevice {
public:
    virtual ~CaptureDevice() = default;
    // The channels the device captures, as the system tells them; 1 when it tells none. A buffer of
    // that many channels holds the device's own channels as they are, in the system's order, whatever
    // the system calls them (never remixed into a layout of the buffer's making); a buffer of one
    // channel holds their mix.
    virtual uint16_t NativeChannels() { return 1; }
    // The buffer may outlive the device object.
    virtual int CreateCaptureBuffer(const CaptureBufferDesc& desc, std::unique_ptr<CaptureBuffer>& buffer) = 0;
};

// Called once per device; guid is null for the entry that stands for the default device. Return
// true to go on with the enumeration.
using CaptureEnumCallbackProc = bool (*)(const GUID* guid, const char* description, const char* module,
                                         void* context);
using CaptureEnumerateProc = std::function<int(CaptureEnumCallbackProc callback, void* context)>;
// guid null: the default device.
using CaptureCreateProc = std::function<int(const GUID* guid, std::unique_ptr<CaptureDevice>& device)>;

struct CaptureLibrary {
    CaptureEnumerateProc Enumerate;
    CaptureCreateProc Create;
};

class CaptureBackend {
public:
    virtual ~CaptureBackend() = default;
    // Makes the backend ready (the PulseAudio one connects to the server) and returns its entry
    // points; both empty when it cannot work.
    virtual CaptureLibrary Load() = 0;
    // Now, on the clock of the backend's capture instants: the monotonic clock, unless the backend
    // keeps a clock of its own (the virtual one runs by the test's clock).
    virtual uint64_t Now();
};

// Now on the clock of capture instants (100-ns units): the installed backend's, else the system's
// monotonic clock (CLOCK_MONOTONIC).
uint64_t MonotonicQpc();
// The system's monotonic clock in 100-ns units, whatever backend is installed.
uint64_t SystemMonotonicQpc();

// Installs the process's backend (null: none) and returns the one installed before. Install it
// before LoadCaptureLibrary and keep it alive while any capture object lives.
CaptureBackend* SetCaptureBackend(CaptureBackend* backend);
// The entry points of the installed backend; both empty without one.
CaptureLibrary LoadCaptureLibrary();

// The backend the program uses: capture from the PulseAudio server of PULSE_SERVER or the user's.
CaptureBackend& PulseCaptureBackend();

} // namespace platform
