#include "UDeviceManager.h"

#include "AMixer.h"
#include "UDevice.h"
#include "platform/device_names.h"
#include "UDirectSoundRecord.h"

#include "platform/exception.h"

#include <algorithm>

namespace {

// Whether every capture device now listed has its name among the old names (the counts being equal).
// A device plugged in place of another with the same name is no change.
bool SameNames(std::vector<std::u32string> oldNames)
{
    if (oldNames.size() != CaptureDeviceList.size())
        return false;
    std::sort(oldNames.begin(), oldNames.end());
    return std::all_of(CaptureDeviceList.begin(), CaptureDeviceList.end(), [&](const TDeviceDesc& device) {
        return std::binary_search(oldNames.begin(), oldNames.end(), DeviceNameKey(device.Name));
    });
}

// The capture device of a mixer: the one whose name is the mixer's name (as long as a mixer's name can
// be), else the first whose name begins with the mixer's name, or null. The first rule keeps the
// mixer "USB Microphone" from pairing with "USB Microphone (2)" when that one is listed first.
const TDeviceDesc* CaptureDeviceOf(const TMixerDesc& mixer)
{
    const std::u32string name = DeviceNameKey(mixer.Name);
    auto found = std::find_if(CaptureDeviceList.begin(), CaptureDeviceList.end(), [&](const TDeviceDesc& device) {
        return DeviceNameKey(platform::CutName(device.Name, platform::MAXPNAMELEN)) == name;
    });
    if (found == CaptureDeviceList.end())
        found = std::find_if(CaptureDeviceList.begin(), CaptureDeviceList.end(), [&](const TDeviceDesc& device) {
            return DeviceNameStartsWith(device.Name, mixer.Name);
        });
    return found == CaptureDeviceList.end() ? nullptr : &*found;
}

} // namespace

TDeviceManager::TDeviceManager(platform::WindowHandle Wnd)
try : FWnd(Wnd) {
} NV_TRAIL("UDeviceManager.@76-143@: ")

TDeviceManager::~TDeviceManager() noexcept(false)
try {
    ClearDevices();
} NV_TRAIL("UDeviceManager.@77-913@: ")

TDevice* TDeviceManager::Items(int Index) const
try {
    return Index >= 0 && Index < Count() ? FDevices[Index] : nullptr;
} NV_TRAIL("UDeviceManager.@78-784@: ")

int TDeviceManager::Count() const
try {
    return int(FDevices.size());
} NV_TRAIL("UDeviceManager.@79-589@: ")

void TDeviceManager::ResumeAll()
try {
    for (int i = 0; i < Count(); ++i)
        if (TDevice* device = Items(i); device && device->Recorder())
            device->Recorder()->Resume();
} NV_TRAIL("UDeviceManager.@80-864@: ")

void TDeviceManager::SuspendAll()
try {
    for (int i = 0; i < Count(); ++i)
        if (TDevice* device = Items(i); device && device->Recorder())
            device->Recorder()->Suspend();
} NV_TRAIL("UDeviceManager.@81-689@: ")

bool TDeviceManager::Refresh()
try {
    std::vector<std::u32string> oldNames;
    for (const TDeviceDesc& device : CaptureDeviceList)
        oldNames.push_back(DeviceNameKey(device.Name));
    RefreshCaptureDeviceList();
    if (!FRebuildPending && SameNames(std::move(oldNames)))
        return false;

    FRebuildPending = true;
    RefreshMixerList();
    ClearDevices();
    FDevices.reserve(MixerList.size());
    for (const TMixerDesc& mixer : MixerList)
        if (const TDeviceDesc* capture = CaptureDeviceOf(mixer))
            FDevices.push_back(new TDevice(capture->Name, capture->Guid, mixer.MixerId, FWnd));
    FRebuildPending = false;
    return true;
} NV_TRAIL("UDeviceManager.@82-287@: ")

// The last device first. Every thread is told to end before the first wait, so that they end together
// rather than one wait period after another.
void TDeviceManager::ClearDevices()
{
    for (TDevice* device : FDevices)
        device->Recorder()->Terminate();
    while (!FDevices.empty()) {
        TDevice* device = FDevices.back();
        FDevices.pop_back();
        delete device;
    }
}
