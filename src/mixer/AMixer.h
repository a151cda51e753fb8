#pragma once
// AMixer: one mixer device read into objects the rest of the program walks. The mixer (TAudioMixer)
// holds its destination lines, each destination its source lines, every line its controls; lines and
// controls are read once, when a mixer is selected. The line operations read and set the values of a
// line's volume and of its switch (its own mute, or its item in the destination's list of sources).
//
// MixerList holds the mixers that have a recording (wave-in) destination, by the name of the device
// that destination records from; the device manager pairs capture devices with them by that name.
//
// Everything here runs on the window's thread.

#include "platform/system/exception.h"
#include "platform/mixer/mixer.h"
#include "platform/system/post.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TAudioMixer;

// An owning list of pointers, in the order added. Clear hands every item to OnFreeItem (when set) and
// empties the list; destruction clears it.
template <class T>
class TPointerList {
public:
    std::function<void(T* Item)> OnFreeItem;

    TPointerList()
    try {
    } NV_TRAIL("AMixer.@3-861@: ")

    ~TPointerList() noexcept(false)
    try {
        Clear();
    } NV_TRAIL("AMixer.@4-202@: ")

    TPointerList(const TPointerList&) = delete;
    TPointerList& operator=(const TPointerList&) = delete;

    void Add(T* Item)
    try {
        FList.push_back(Item);
    } NV_TRAIL("AMixer.@5-272@: ")

    // The item at Index, null at or past the end; an Index below 0 is an error.
    T* Items(int Index) const
    try {
        if (Index < 0)
            throw Exception("List index out of bounds (" + std::to_string(Index) + ")");
        return Index < Count() ? FList[Index] : nullptr;
    } NV_TRAIL("AMixer.@6-671@: ")

    void Clear()
    try {
        std::vector<T*> items = std::exchange(FList, {});
        if (OnFreeItem)
            for (T* item : items)
                OnFreeItem(item);
    } NV_TRAIL("AMixer.@7-318@: ")

    int Count() const
    try {
        return static_cast<int>(FList.size());
    } NV_TRAIL("AMixer.@8-161@: ")

private:
    std::vector<T*> FList;
};

// The controls of one line, read all at once. A line whose controls cannot be read has none.
class TMixerControls {
public:
    TMixerControls(const TAudioMixer& Mixer, const platform::MixerLine& Line);
    ~TMixerControls() noexcept(false);
    TMixerControls(const TMixerControls&) = delete;
    TMixerControls& operator=(const TMixerControls&) = delete;

    const platform::MixerControl* Items(int Index) const; // null past the end
    int Count() const;

private:
    std::vector<platform::MixerControl> ControlArray;
    TPointerList<const platform::MixerControl> FList; // into ControlArray
};

// One source line.
class TMixerConnection {
public:
    TMixerConnection(const TAudioMixer& Mixer, const platform::MixerLine& Line);
    ~TMixerConnection() noexcept(false);

    const platform::MixerLine& LineInfo() const { return FLineInfo; }
    const TMixerControls& Controls() const { return FControls; }

private:
    platform::MixerLine FLineInfo;
    TMixerControls FControls;
};

// The source lines of one destination. A source line that cannot be read is left out, so the lines
// after it sit one place lower than their source numbers.
class TMixerConnections {
public:
    TMixerConnections(const TAudioMixer& Mixer, const platform::MixerLine& Destination);
    ~TMixerConnections() noexcept(false);
    TMixerConnections(const TMixerConnections&) = delete;
    TMixerConnections& operator=(const TMixerConnections&) = delete;

    TMixerConnection* Items(int Index) const; // null past the end
    int Count() const;
    void FreeItem(TMixerConnection* Item);

private:
    TPointerList<TMixerConnection> FList;
};

// One destination line with its source lines and its own controls (volume, mute, the list of
// sources it records from).
class TMixerDestination {
public:
    TMixerDestination(const TAudioMixer& Mixer, const platform::MixerLine& Line);
    ~TMixerDestination() noexcept(false);

    const platform::MixerLine& LineInfo() const { return FLineInfo; }
    const TMixerConnections& Connections() const { return FConnections; }
    const TMixerControls& Controls() const { return FControls; }

private:
    platform::MixerLine FLineInfo;
    TMixerConnections FConnections; // made before the controls, freed after them
    TMixerControls FControls;
};

// The destination lines of one mixer (none without a mixer). A destination that cannot be read is
// left out.
class TMixerDestinations {
public:
    explicit TMixerDestinations(const TAudioMixer* Mixer);
    ~TMixerDestinations() noexcept(false);
    TMixerDestinations(const TMixerDestinations&) = delete;
    TMixerDestinations& operator=(const TMixerDestinations&) = delete;

    TMixerDestination* Items(int Index) const; // null past the end
    int Count() const;
    void FreeItem(TMixerDestination* Item);

private:
    TPointerList<TMixerDestination> FList;
};

// A change reported by the mixer device: the mixer handle and the id of the changed line or control.
using TMixerChange = std::function<void(TAudioMixer* Sender, int32_t MixerH, int32_t ID)>;

class TAudioMixer {
public:
    // Counts the mixer devices and selects the first, if any.
    TAudioMixer();
    ~TAudioMixer() noexcept(false);
    TAudioMixer(const TAudioMixer&) = delete;
    TAudioMixer& operator=(const TAudioMixer&) = delete;

    // The open mixer device, -1 when none is open. Selecting an id below 0 or not below MixerCount
    // changes nothing; any other id closes the open device and opens and reads that one (the same id
    // reads everything again). A device that cannot be opened leaves the mixer closed.
    int MixerId() const { return FMixerId; }
    void SetMixerId(int Value);

    int MixerCount() const { return FMixerCount; } // mixer devices when the object was made
    platform::MixerHandle MixerHandle() const { return FMixerHandle; }
    // Empty when no device is open; null only while a device is being selected.
    TMixerDestinations* Destinations() const { return FDestinations.get(); }
    int WaveInDestination() const { return FWaveInDestination; } // first wave-in destination, or -1
    const platform::MixerCaps& Caps() const { return FCaps; }

    // Of the last device opened.
    uint32_t DriverVersion() const { return FDriverVersion; }
    const std::string& Manufacturer() const { return FManufacturer; }
    uint16_t ProductId() const { return FProductId; }
    int NumberOfLine() const { return FNumberOfLine; }
    const std::string& ProductName() const { return FProductName; }

    // Called on the window's thread, by DeliverChanges. The program sets neither and reads the mixer
    // back on a timer instead.
    TMixerChange OnLineChange;
    TMixerChange OnControlChange;

    void CloseMixer();
    // The window procedure of the callback window: change messages go to the events.
    intptr_t MixerWndProc(uint32_t Msg, uintptr_t WParam, intptr_t LParam);
    // The device reports its changes on a thread of its own (the sound server's); they wait, each one
    // once, until the window's thread hands them to MixerWndProc with this call.
    void DeliverChanges();

    // The line operations (AMixerLines.cpp). A line is addressed by Destination, an index into
    // Destinations, and Connection, an index into that destination's Connections or -1 for the
    // destination line itself. An index at or past the end names no line; below -1 (or a Destination
    // of -1) is an error.
    //
    // Reads the line's volume (raw values, 0..65535) and its switch: the line's item in the
    // destination's MUX (IsListItem; 1 = selected) or its own mute (1 = muted). False when the
    // destination is missing.
    bool GetLineState(int Destination, int Connection, int& LeftVolume, int& RightVolume, int& SwitchValue,
                      bool& Stereo, bool& VolumeDisabled, bool& SwitchDisabled, bool& IsListItem);
    // Sets the volume (LeftVolume -1: leave it; RightVolume -1: as LeftVolume) and the switch
    // (SwitchValue -1: leave it). False when the destination is missing; failed writes are not
    // reported.
    bool SetLineState(int Destination, int Connection, int LeftVolume, int RightVolume, int SwitchValue);
    // Sets the line's own mute to Value, or, for a source line without one, selects it (Value true) in
    // the destination's list controls. True when a write succeeded.
    bool SetLineSwitch(int Destination, int Connection, bool Value);

    // The volume of each of the line's channels (raw values, 0..65535), in the system's channel
    // order: one value for a volume that is one for every channel (UNIFORM), none for a line without a
    // volume or whose volume cannot be read. False when the destination is missing.
    bool GetLineVolumes(int Destination, int Connection, std::vector<int>& Volumes);
    // Sets the volume of one channel of the line (Channel -1: of every channel), the other channels
    // keeping what they have now. True when the write succeeded; false when the line has no such
    // channel, or no volume.
    bool SetLineVolume(int Destination, int Connection, int Channel, int Value);

private:
    class TCallbackWindow;

    // The line's own controls and the line they belong to (the destination's for Connection -1);
    // false when the indexes name no line.
    bool FindLine(int Destination, int Connection, const platform::MixerLine*& Line, const TMixerControls*& Controls) const;

    std::unique_ptr<TCallbackWindow> CallbackWindow; // freed last
    std::unique_ptr<TMixerDestinations> FDestinations;
    int FMixerCount = 0;
    platform::MixerHandle FMixerHandle = 0;
    int FMixerId = -1;
    platform::MixerCaps FCaps;
    uint32_t FDriverVersion = 0;
    std::string FManufacturer;
    uint16_t FProductId = 0;
    int FNumberOfLine = 0;
    std::string FProductName;
    int FWaveInDestination = -1;
};

// One mixer with a recording destination: the name of the device it records from ("NoName" when
// that is blank) and the mixer device's index.
struct TMixerDesc {
    std::string Name;
    int MixerId;
};

extern std::vector<TMixerDesc> MixerList;

// The name MixerList gives the mixer: the name of the device its recording destination records from,
// as read ("NoName" when only blanks and control characters are left); "" without such a destination.
std::string RecordingDeviceName(const TAudioMixer& Mixer);

// Rebuilds MixerList from the mixer devices present, in mixer-id order.
void RefreshMixerList();
void ClearMixerList();
