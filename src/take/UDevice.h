#pragma once
// One capture device as the program presents it: the capture device (name and id) joined to the mixer
// device that belongs to it and to its own capture thread, which runs from the device's creation to
// its destruction. Also the one format every device records in.

#include "platform/capture/capture.h"
#include "platform/system/post.h"

#include <functional>
#include <memory>
#include <string>

class TAudioMixer;
class TDSRecorder;

// PCM, mono, 16 bits, 44100 samples per second unless SetRecordFormat chose another rate or sample
// size: the format of every recording. The window's thread sets it; each device records in the format
// in force when it was created.
extern platform::WAVEFORMATEX RecordFormat;
void SetRecordFormat(uint32_t samplesPerSec, uint16_t bits);

enum class TChannelMode;
// The channel mode of the device of that name (its name as its panel shows it); the window's thread
// sets it, and each device records in the mode it gives when the device is created. Unset: mono.
extern std::function<TChannelMode(const std::string& name)> ChannelModeOf;

class TDevice {
public:
    // Opens mixer device MixerId (an index into the system's mixer devices) and starts the capture
    // thread on the capture device Guid. Fails with "... Operation aborted" when MixerId is no longer
    // present. Capture failures come later, as WM_CAPTURE_ERROR messages to Wnd.
    TDevice(const std::string& Name, const platform::GUID& Guid, int MixerId, platform::WindowHandle Wnd);
    // Ends the capture thread and waits for it: an open output file is finished first.
    ~TDevice() noexcept(false);
    // Takes the device out of use, on the window's thread: closes its mixer (Mixer() is null from now
    // on) and tells its capture thread to end. Destroying it then only waits for the thread, which
    // may happen on any thread.
    void Retire();
    TDevice(const TDevice&) = delete;
    TDevice& operator=(const TDevice&) = delete;

    // Starts the capture thread anew when it has ended on its own (its device could not be opened or
    // started, went away, or the thread failed); true when it did. The window's thread only: the
    // object Recorder() returns changes.
    bool Restart();

    const std::string& Name() const { return FName; }
    TAudioMixer* Mixer() const { return FMixer.get(); }
    TDSRecorder* Recorder() const { return FRecorder.get(); }
    const platform::GUID& Guid() const { return FGuid; }

private:
    void StartRecorder();

    std::unique_ptr<TAudioMixer> FMixer;
    platform::GUID FGuid; // the capture thread reads it through a reference
    std::unique_ptr<TDSRecorder> FRecorder;
    platform::WindowHandle FWnd;
    std::string FName;
};
