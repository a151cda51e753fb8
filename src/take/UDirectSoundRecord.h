#pragma once
// The capture device list and the capture thread.
//
// CaptureDeviceList holds the system's capture devices as the last RefreshCaptureDeviceList found
// them (window thread only). A TDSRecorder captures one device, block by block: it meters every
// block (TakeMeterReading) and posts its peak to NotifyWnd (WM_CAPTURE_LEVEL), and while FileName
// names a file it also writes every block into that WAV file. Errors come as WM_CAPTURE_ERROR. A
// device that goes away (its buffer's Lock fails with DSERR_NODRIVER) ends the thread.
//
// Use: create it (suspended), set DeviceGuid, NotifyWnd and WaveFormat (PCM of 16 or 24 bits:
// IsTakeFormat; any other ends the thread with CaptureErrorBuffer), then Resume. Hand it a file with
// SetFileName(path, take, role) before the take begins (TTake::Begin), so that no block captured
// after the start instant is missed; take it back with SetFileName(""); the file is
// finished once OpenFileName() is empty. Suspend/Resume pause and continue it. End it with Terminate, WaitFor,
// then delete.
//
// Every wake-up handles every complete block in the ring, in ring order, by the buffer's capture
// position. A file belongs to a take (TakeTimeline.h): it receives the samples captured from the
// take's start instant on and, once the take has an end instant, up to it; the thread keeps writing
// after the name is taken back until its timeline is done, or until what the device captured before
// the end can no longer come (it is waited for as long as the device was seen to be late, up to 3 s),
// then finishes the file; sound lost on the way (the device wrote past what the thread had read, or a
// block could not be locked) is written as silence of the same length and reported, once per file,
// with WM_CAPTURE_LOST. Without a take the file receives the blocks as captured, from the first the
// thread takes after the name to those of the wake-up that sees the name taken back.
//
// A thread that could not open or start its device has Finished() without ever Capturing(); so has
// one that failed in a way the program did not foresee (CaptureErrorFailed). TDevice::Restart starts
// such a device's thread anew.

#include "BlockMeter.h"
#include "TakeTimeline.h"
#include "Thread.h"

#include "platform/capture/capture.h"
#include "platform/system/post.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct TDeviceDesc {
    std::string Name;    // the description text, as the device reports it
    platform::GUID Guid; // opens the device
};

// In the order of the enumeration; never holds the entry without an id (the default device).
extern std::vector<TDeviceDesc> CaptureDeviceList;

// Empties the list and enumerates the capture devices into it; fails when the library is missing.
void RefreshCaptureDeviceList();
void ClearCaptureDeviceList();
// The enumeration callback: appends a device with an id to the list that context points to.
bool CaptureEnumCallback(const platform::GUID* Guid, const char* Description, const char* Module, void* Context);
uint32_t MakeFourCC(char C0, char C1, char C2, char C3);

constexpr uint32_t WM_CAPTURE_ERROR = platform::WM_USER + 10; // wParam: the recorder (0 for code 4); lParam: code
constexpr uint32_t WM_CAPTURE_LEVEL = platform::WM_USER + 11; // wParam: the recorder; lParam: level 0..32768
constexpr uint32_t WM_CAPTURE_LOST = platform::WM_USER + 12;  // wParam: the recorder; lParam: ms filled with silence

// lParam of WM_CAPTURE_ERROR.
enum : int {
    CaptureErrorCreate = 1, // the capture object could not be created; the thread has ended
    CaptureErrorBuffer = 2, // the capture buffer could not be created; the thread has ended
    CaptureErrorStart = 3,  // the capture buffer did not start; the thread has ended
    CaptureErrorFile = 4,   // the output file could not be created; FileName is empty again
    // The output file could not be written further, or not finished (its sizes written, closed): it
    // ends with its last whole block and is finished; FileName still names it while requested (it is
    // the device's recording) and it is not created anew.
    CaptureErrorDiskFull = 5, // the disk is full
    CaptureErrorWrite = 6,    // any other write error
    // The device went away while writing (unplugged, or its sound server went away): the file is
    // finished and the thread has ended.
    CaptureErrorLost = 7,
    // The thread failed in a way nothing above covers (out of memory): an open file is finished as
    // far as it can be and the thread has ended.
    CaptureErrorFailed = 8,
};

// The ring holds 3.7 s at 44.1 kHz (3.4 s at 48 kHz), so that a program frozen for seconds (heavy
// swapping, a suspended desktop) finds what the device captured meanwhile still there when it runs
// again.
constexpr uint32_t CaptureBlockFrames = 4096; // frames per block, about 92.9 ms at 44.1 kHz
constexpr uint32_t CaptureBlockCount = 40;
// The block and the ring of the default format, 16-bit mono.
constexpr uint32_t CaptureBlockBytes = CaptureBlockFrames * 2;                  // 8192
constexpr uint32_t CaptureBufferBytes = CaptureBlockCount * CaptureBlockBytes; // 327680, about 3.7 s at 88200 bytes per second
constexpr uint32_t CaptureWaitMs = 200;        // longest wait before the thread looks at its flag again

// Which channels of a device are recorded, and into which files: all of them mixed into one (mono),
// its first two into a two-channel file (stereo; a mono device stays mono), or each into a mono file
// of its own (split).
enum class TChannelMode { Mono, Stereo, Split };
// The mode's name in Settings.ini ("mono", "stereo", "split"), and back (mono for any other text).
std::string ChannelModeName(TChannelMode mode);
TChannelMode ChannelModeNamed(const std::string& name);

// The files of a recording `path` whose `channels` channels are split, channel by channel: "X.wav"
// gives "X-L.wav", "X-R.wav", then "X-3.wav", "X-4.wav", ...
std::vector<std::string> SplitFileNames(const std::string& path, uint16_t channels);
// What SplitFileNames puts before the extension: "-L", "-R", "-3", ...
std::vector<std::string> SplitMarks(uint16_t channels);

class TDSRecorder : public TThread {
public:
    TDSRecorder(); // suspended
    ~TDSRecorder() override;

    // Configuration, set before the first Resume.
    const platform::GUID* DeviceGuid = nullptr; // belongs to the owner, which outlives the thread; null: the default device
    std::string DeviceName; // as its files' time stamps describe it
    platform::WAVEFORMATEX WaveFormat{}; // its channels are the mono mode's; the others ask the device
    TChannelMode ChannelMode = TChannelMode::Mono;
    platform::WindowHandle NotifyWnd = nullptr;

    // The requested output file (thread-safe): a full path to write to, "" for none; the take it
    // belongs to and the device's role in it (no take: the file's own, from the next block on).
    std::string FileName() const;
    void SetFileName(const std::string& Name, std::shared_ptr<TTake> Take = nullptr,
                     TimelineRole Role = TimelineRole::Master);
    // The file the thread has open (thread-safe); "" once it has been finished.
    std::string OpenFileName() const;
    // The clock domain of the device's capture buffer (thread-safe): "" until the buffer has started,
    // and for a device that shares its clock with nobody (platform/capture.h).
    std::string ClockDomain() const;
    // The format the device is recorded in (thread-safe): WaveFormat with the channels ChannelMode
    // gives the device (mono: one, the mix of all; stereo: its first two; split: all of them); no
    // channels until its buffer has been created. A split device's files are SplitFileNames of the
    // file name, one per channel, in the system's order of the device's channels.
    platform::WAVEFORMATEX CaptureFormat() const;
    // Whether the thread ended because its device went away (thread-safe): the device must be built
    // anew, also when one of the same name is back.
    bool DeviceLost() const { return FDeviceLost; }
    // Whether the device's buffer runs (thread-safe): from its start until the thread ends. A thread
    // that has Finished() without ever capturing could not open or start its device.
    bool Capturing() const { return FCapturing; }
    // Whether the device is meant for the next take (thread-safe; the window's ticked devices): its
    // capture instants are then kept precise already before the take, so that the take starts on a
    // settled clock. While a take's file is open they are precise anyway.
    void SetTakeReady(bool Ready) { FTakeReady = Ready; }
    // What the device's meter shows of the blocks captured since the last call (thread-safe): one
    // peak and clip per channel of CaptureFormat() (BlockMeter.h).
    TMeterReading TakeMeterReading();

protected:
    void Execute() override;

private:
    void Capture();
    void BlockLoop();
    void Post(uint32_t Message, uintptr_t WParam, intptr_t LParam);
    void SetOpenFileName(const std::string& Name);
    void WithdrawFileName();
    void MeterBlock(const uint8_t* Block, uint32_t Length, uint32_t LostMs);

    mutable std::mutex FLock; // FileName with its take and role, OpenFileName, the clock domain
    std::string FFileName;
    std::shared_ptr<TTake> FTake;
    TimelineRole FRole = TimelineRole::Master;
    std::string FOpenFileName;
    std::string FClockDomain;
    TMeterSlot FMeter;
    std::vector<int32_t> FPeaks; // the thread's: each captured channel's peak in the latest block
    platform::WAVEFORMATEX FFormat{}; // the capture buffer's frames; the thread's own, under FLock for others
    platform::WAVEFORMATEX FRecordedFormat{}; // CaptureFormat(): what is recorded of them; the same
    std::unique_ptr<platform::CaptureBuffer> FBuffer;
    std::unique_ptr<platform::CaptureDevice> FCapture;
    platform::CaptureBufferDesc FBufferDesc;
    uint32_t FBlockBytes = 0; // a block of WaveFormat's frames
    platform::Event FEvent;
    std::array<platform::PositionNotify, CaptureBlockCount> FPositions;
    platform::CaptureNotify* FNotify = nullptr; // belongs to FBuffer
    std::atomic<bool> FDeviceLost{false};
    std::atomic<bool> FCapturing{false};
    std::atomic<bool> FTakeReady{false};
};
