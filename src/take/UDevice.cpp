/*
 * Joins a mixer to a capture thread and replaces that thread when it ends by itself. Construction
 * and Restart share one start routine, which copies the global format and asks for the channel
 * mode. Retire only signals the thread; the destructor joins it.
 */
#include "UDevice.h"

#include "AMixer.h"
#include "UDirectSoundRecord.h"

#include "platform/system/exception.h"

namespace {

// The two derived fields follow from the others.
constexpr platform::WAVEFORMATEX MakeRecordFormat(uint32_t samplesPerSec, uint16_t bits)
{
    platform::WAVEFORMATEX format;
    format.wFormatTag = platform::WAVE_FORMAT_PCM;
    format.nChannels = 1;
    format.nSamplesPerSec = samplesPerSec;
    format.wBitsPerSample = bits;
    // Set before the byte rate, which multiplies it: mono 16 bits gives 2 bytes, so 88200 bytes
    // per second at 44100.
    format.nBlockAlign = format.nChannels * format.wBitsPerSample / 8;
    format.nAvgBytesPerSec = format.nBlockAlign * format.nSamplesPerSec;
    format.cbSize = 0;
    return format;
}

} // namespace

platform::WAVEFORMATEX RecordFormat = MakeRecordFormat(44100, 16);

void SetRecordFormat(uint32_t samplesPerSec, uint16_t bits)
{
    RecordFormat = MakeRecordFormat(samplesPerSec, bits);
}

std::function<TChannelMode(const std::string& name)> ChannelModeOf;

TDevice::TDevice(const std::string& Name, const platform::GUID& Guid, int MixerId, platform::WindowHandle Wnd)
try : FMixer(std::make_unique<TAudioMixer>()), FGuid(Guid), FWnd(Wnd), FName(Name) {
    // The mixer device may have gone since the mixer list was read.
    if (MixerId >= FMixer->MixerCount())
        throw EAbort();
    FMixer->SetMixerId(MixerId);
    StartRecorder();
} NV_TRAIL("UDevice.@74-749@: ")

void TDevice::StartRecorder()
{
    FRecorder = std::make_unique<TDSRecorder>();
    FRecorder->DeviceGuid = &FGuid;
    FRecorder->DeviceName = FName;
    FRecorder->NotifyWnd = FWnd;
    FRecorder->SetFileName("");
    // Read at each start, so a restarted thread takes the format and mode in force then.
    FRecorder->WaveFormat = RecordFormat;
    FRecorder->ChannelMode = ChannelModeOf ? ChannelModeOf(FName) : TChannelMode::Mono;
    // Comes last, because the first Resume starts the thread, which may read these fields at once.
    FRecorder->Resume();
}

bool TDevice::Restart()
{
    // A thread told to terminate ended on purpose and is not replaced.
    if (!FRecorder->Finished() || FRecorder->Terminated())
        return false;
    FRecorder->WaitFor();
    StartRecorder();
    return true;
}

void TDevice::Retire()
{
    FRecorder->Terminate();
    // Releasing first leaves the pointer null even if the deletion throws, and the destructor's
    // later delete then does nothing.
    delete FMixer.release();
}

TDevice::~TDevice() noexcept(false)
try {
    FRecorder->Terminate();
    FRecorder->WaitFor();
    FRecorder.reset();
    delete FMixer.release(); // so that an error of the mixer's destruction travels up the trail
} NV_TRAIL("UDevice.@75-197@: ")
