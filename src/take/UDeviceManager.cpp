#include "UDeviceManager.h"

#include "AMixer.h"
#include "UDevice.h"
#include "platform/capture/device_names.h"
#include "UDirectSoundRecord.h"

#include "platform/system/exception.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>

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
    for (std::future<void>& ending : FEnding)
        ending.wait();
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
    if (!FRebuildPending && !AnyDeviceLost() && SameNames(std::move(oldNames)))
        return false;

    FRebuildPending = true;
    RefreshMixerList();
    ClearDevices();
    FDevices.reserve(MixerList.size());
    for (const TMixerDesc& mixer : MixerList)
        if (const TDeviceDesc* capture = CaptureDeviceOf(mixer)) {
            auto device = std::make_unique<TDevice>(capture->Name, capture->Guid, mixer.MixerId, FWnd);
            // A mixer device that came or went since the list was read moves the ids: an id that now
            // opens another mixer (a neighbour's) is no pairing, and the next refresh builds anew.
            if (device->Mixer()->MixerId() >= 0 && RecordingDeviceName(*device->Mixer()) != mixer.Name)
                throw EAbort();
            FDevices.push_back(device.release());
        }
    FRebuildPending = false;
    return true;
} NV_TRAIL("UDeviceManager.@82-287@: ")

std::vector<std::u32string> TDeviceManager::KeepTicks(std::vector<std::u32string> ticked)
{
    for (std::u32string& name : FTickedGone)
        if (std::find(ticked.begin(), ticked.end(), name) == ticked.end())
            ticked.push_back(std::move(name));
    FTickedGone.clear();
    for (const std::u32string& name : ticked)
        if (std::none_of(FDevices.begin(), FDevices.end(), [&](const TDevice* d) { return DeviceNameKey(d->Name()) == name; }))
            FTickedGone.push_back(name);
    return ticked;
}

void TDeviceManager::SelectionChanged()
{
    FTickedGone.clear();
}

// A device whose capture thread ended because the device went away is built anew, even when a device
// of the same name is back (the sound server restarted).
bool TDeviceManager::AnyDeviceLost() const
{
    return std::any_of(FDevices.begin(), FDevices.end(), [](const TDevice* device) { return device->Recorder()->DeviceLost(); });
}

// The last device first. Every device is retired here (its mixer closed, its thread told to end), so
// that the threads end together; they are waited for, and the devices destroyed, on a thread of their
// own. A thread ends at its next wake-up, after it has finished its open file.
void TDeviceManager::ClearDevices()
{
    std::erase_if(FEnding, [](const std::future<void>& ending) {
        return ending.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    std::vector<std::unique_ptr<TDevice>> ending;
    for (; !FDevices.empty(); FDevices.pop_back())
        ending.emplace_back(FDevices.back());
    if (ending.empty())
        return;
    std::exception_ptr failure;
    for (const auto& device : ending)
        try {
            device->Retire();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    FEnding.push_back(std::async(std::launch::async, [ending = std::move(ending)]() mutable {
        for (auto& device : ending)
            device.reset();
    }));
    if (failure)
        std::rethrow_exception(failure);
}
