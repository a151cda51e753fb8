#pragma once
// The devices the window shows and records from: one per capture device that a mixer device pairs
// with by name, in the order of the mixer devices. Refresh follows plugging and unplugging: it
// rebuilds every device when the set of capture device names changed, and otherwise leaves the
// running devices alone. Everything here runs on the window's thread, except the waiting for the
// capture threads of the devices a rebuild took out: they finish their files and end on a thread of
// their own, so that a rebuild does not hold the window up.

#include "platform/system/post.h"

#include <future>
#include <string>
#include <vector>

class TDevice;

class TDeviceManager {
public:
    // Creates no device yet: the first Refresh does.
    explicit TDeviceManager(platform::WindowHandle Wnd);
    // Destroys every device, each after its capture thread has ended (those taken out by a rebuild
    // included).
    ~TDeviceManager() noexcept(false);
    TDeviceManager(const TDeviceManager&) = delete;
    TDeviceManager& operator=(const TDeviceManager&) = delete;

    int Count() const;
    // The device at Index; null when Index is out of range. The object stays valid until a Refresh
    // that returns true.
    TDevice* Items(int Index) const;

    // Enumerates the capture devices again. When the set of their names changed, or a device's capture
    // thread ended because its device went away, destroys every device, builds them anew and returns
    // true (the window must then rebuild what refers to them); otherwise returns false and touches no
    // device, mixer or thread. When it fails, the devices it
    // destroyed are gone and those it built before the failure are listed; the next Refresh then
    // rebuilds and returns true, even if the names did not change again.
    bool Refresh();
    // The next Refresh rebuilds every device, as for a change of names (the record format changed).
    void RebuildNext() { FRebuildPending = true; }
    // Pause and resume the capture thread of every device (a switch, not a counter).
    void SuspendAll();
    void ResumeAll();

    // The ticks of the window's device boxes across a rebuild, by device name (as DeviceNameKey gives
    // it): ticked holds the names ticked before it; returns the names to tick on the new devices. A
    // ticked device that went away stays remembered for the rest of the run, so that its box is
    // ticked again when a device of that name comes back (plugged in again, or its sound server
    // restarted), unless the user changed the selection meanwhile (SelectionChanged).
    std::vector<std::u32string> KeepTicks(std::vector<std::u32string> ticked);
    // The user ticked or unticked a device: the devices remembered as ticked are forgotten.
    void SelectionChanged();

private:
    void ClearDevices();
    bool AnyDeviceLost() const;

    std::vector<TDevice*> FDevices; // owned; in the order of the mixer list
    std::vector<std::future<void>> FEnding; // devices taken out, being destroyed off the window's thread
    platform::WindowHandle FWnd;
    bool FRebuildPending = false;   // a change was seen but its rebuild failed: the next Refresh rebuilds
    std::vector<std::u32string> FTickedGone; // the names of ticked devices that went away
};
