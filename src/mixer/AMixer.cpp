/*
 * Reads a mixer device into a tree and finds the line it records from. SetMixerId opens a device,
 * reads its capabilities and builds the tree from them: destinations, the source connections of
 * each, and the controls of both. The tree is a snapshot, replaced when another mixer is chosen.
 * Change messages take another path: they are queued in the callback window on the thread that
 * reports them, and DeliverChanges hands them to the handlers on the calling thread.
 * RefreshMixerList goes through the mixers one by one to fill MixerList.
 */
#include "AMixer.h"

#include <algorithm>
#include <mutex>

using namespace platform;

std::vector<TMixerDesc> MixerList;

// The hidden window that receives the mixer device's change messages, on whatever thread the device
// reports them (for PulseAudio, the sound server's). They wait here, each change once, until the
// window's thread takes them.
class TAudioMixer::TCallbackWindow : public MessageTarget {
public:
    struct TMessage {
        uint32_t Msg;
        uintptr_t WParam;
        intptr_t LParam;
        bool operator==(const TMessage&) const = default;
    };

    void post(uint32_t message, uintptr_t wParam, intptr_t lParam) override
    {
        std::lock_guard lock(FMutex);
        // All three fields must match to count as the same change: two equal changes of control 5
        // waiting together are delivered once, in the place of the first.
        if (std::find(FQueue.begin(), FQueue.end(), TMessage{message, wParam, lParam}) == FQueue.end())
            FQueue.push_back({message, wParam, lParam});
    }
    std::vector<TMessage> Take()
    {
        std::lock_guard lock(FMutex);
        // Empties the queue in one step, so handlers run without the lock and a change they cause
        // waits for the next call.
        return std::exchange(FQueue, {});
    }

private:
    std::mutex FMutex;
    std::vector<TMessage> FQueue;
};

// ---- TMixerControls

TMixerControls::TMixerControls(const TAudioMixer& Mixer, const MixerLine& Line)
try : ControlArray(Line.cControls) {
    if (ControlArray.empty())
        return;
    MixerLineControls all{Line.dwLineID, 0, ControlArray};
    if (mixerGetLineControls(Mixer.MixerHandle(), all, MIXER_GETLINECONTROLSF_ALL) != MMSYSERR_NOERROR)
        return;
    // FList points into ControlArray, which must therefore not be resized afterwards. When the
    // query fails the list stays empty.
    for (const MixerControl& control : ControlArray)
        FList.Add(&control);
} NV_TRAIL("AMixer.@9-372@: ")

TMixerControls::~TMixerControls() noexcept(false)
try {
} NV_TRAIL("AMixer.@10-425@: ")

const MixerControl* TMixerControls::Items(int Index) const
try {
    return FList.Items(Index);
} NV_TRAIL("AMixer.@11-82@: ")

int TMixerControls::Count() const
try {
    return FList.Count();
} NV_TRAIL("AMixer.@12-474@: ")

// ---- TMixerConnection

TMixerConnection::TMixerConnection(const TAudioMixer& Mixer, const MixerLine& Line)
try : FLineInfo(Line), FControls(Mixer, FLineInfo) {
} NV_TRAIL("AMixer.@13-70@: ")

TMixerConnection::~TMixerConnection() noexcept(false)
try {
} NV_TRAIL("AMixer.@14-840@: ")

// ---- TMixerConnections

TMixerConnections::TMixerConnections(const TAudioMixer& Mixer, const MixerLine& Destination)
try {
    // Set before the first Add: FreeItem is what deletes the connections allocated below.
    FList.OnFreeItem = [this](TMixerConnection* Item) { FreeItem(Item); };
    MixerLine line;
    line.dwDestination = Destination.dwDestination;
    for (uint32_t s = 0; s < Destination.cConnections; ++s) {
        line.dwSource = s;
        // A source that cannot be read is left out, so a list index is not always the source
        // number: if source 1 of 0 to 2 fails, Items(1) is source 2.
        if (mixerGetLineInfo(Mixer.MixerHandle(), line, MIXER_GETLINEINFOF_SOURCE) == MMSYSERR_NOERROR)
            FList.Add(new TMixerConnection(Mixer, line));
    }
} NV_TRAIL("AMixer.@15-59@: ")

TMixerConnections::~TMixerConnections() noexcept(false)
try {
} NV_TRAIL("AMixer.@16-293@: ")

void TMixerConnections::FreeItem(TMixerConnection* Item)
try {
    delete Item;
} NV_TRAIL("AMixer.@17-917@: ")

TMixerConnection* TMixerConnections::Items(int Index) const
try {
    return FList.Items(Index);
} NV_TRAIL("AMixer.@18-367@: ")

int TMixerConnections::Count() const
try {
    return FList.Count();
} NV_TRAIL("AMixer.@19-774@: ")

// ---- TMixerDestination

TMixerDestination::TMixerDestination(const TAudioMixer& Mixer, const MixerLine& Line)
try : FLineInfo(Line), FConnections(Mixer, FLineInfo), FControls(Mixer, FLineInfo) {
} NV_TRAIL("AMixer.@20-327@: ")

TMixerDestination::~TMixerDestination() noexcept(false)
try {
} NV_TRAIL("AMixer.@21-697@: ")

// ---- TMixerDestinations

TMixerDestinations::TMixerDestinations(const TAudioMixer* Mixer)
try {
    FList.OnFreeItem = [this](TMixerDestination* Item) { FreeItem(Item); };
    // Without a mixer the list is empty, which lets TAudioMixer keep a valid object when no device
    // is open.
    if (!Mixer)
        return;
    for (uint32_t d = 0; d < Mixer->Caps().cDestinations; ++d) {
        MixerLine line;
        line.dwDestination = d;
        if (mixerGetLineInfo(Mixer->MixerHandle(), line, MIXER_GETLINEINFOF_DESTINATION) == MMSYSERR_NOERROR)
            FList.Add(new TMixerDestination(*Mixer, line));
    }
} NV_TRAIL("AMixer.@22-844@: ")

void TMixerDestinations::FreeItem(TMixerDestination* Item)
try {
    delete Item;
} NV_TRAIL("AMixer.@23-717@: ")

TMixerDestinations::~TMixerDestinations() noexcept(false)
try {
} NV_TRAIL("AMixer.@24-306@: ")

TMixerDestination* TMixerDestinations::Items(int Index) const
try {
    return FList.Items(Index);
} NV_TRAIL("AMixer.@25-162@: ")

int TMixerDestinations::Count() const
try {
    return FList.Count();
} NV_TRAIL("AMixer.@26-329@: ")

// ---- TAudioMixer

TAudioMixer::TAudioMixer()
try : CallbackWindow(std::make_unique<TCallbackWindow>()) {
    FMixerCount = static_cast<int>(mixerGetNumDevs());
    if (FMixerCount == 0)
        FDestinations = std::make_unique<TMixerDestinations>(nullptr);
    else
        SetMixerId(0);
} NV_TRAIL("AMixer.@27-466@: ")

TAudioMixer::~TAudioMixer() noexcept(false)
try {
    CloseMixer();
} NV_TRAIL("AMixer.@28-246@: ")

void TAudioMixer::CloseMixer()
try {
    // A second call closes nothing, because the id is back at -1.
    if (FMixerId >= 0) {
        mixerClose(FMixerHandle);
        FMixerId = -1;
    }
    FDestinations.reset();
} NV_TRAIL("AMixer.@29-825@: ")

void TAudioMixer::SetMixerId(int Value)
try {
    // An id out of range leaves the present mixer open.
    if (Value < 0 || Value >= FMixerCount)
        return;
    CloseMixer();
    // Reset before the open, so that a failure leaves no recording line from the former mixer.
    FWaveInDestination = -1;
    // Without change messages when the device refuses them twice.
    const auto id = static_cast<unsigned>(Value);
    if (mixerOpen(&FMixerHandle, id, CallbackWindow.get(), CALLBACK_WINDOW) != MMSYSERR_NOERROR &&
        mixerOpen(&FMixerHandle, id, CallbackWindow.get(), CALLBACK_WINDOW) != MMSYSERR_NOERROR &&
        mixerOpen(&FMixerHandle, id, nullptr, 0) != MMSYSERR_NOERROR) {
        FDestinations = std::make_unique<TMixerDestinations>(nullptr);
        return;
    }
    // Set only after a successful open, since CloseMixer takes it as the sign of an open handle.
    FMixerId = Value;
    // Must come before the tree is built, which reads cDestinations from FCaps.
    mixerGetDevCaps(id, FCaps);
    // A manufacturer id of 2 gives "2 = Unknown".
    FManufacturer = FCaps.wMid == MM_MICROSOFT ? "Microsoft" : std::to_string(FCaps.wMid) + " = Unknown";
    FDriverVersion = FCaps.vDriverVersion;
    FProductId = FCaps.wPid;
    FProductName = FCaps.szPname;
    FNumberOfLine = static_cast<int>(FCaps.cDestinations);
    FDestinations = std::make_unique<TMixerDestinations>(this);
    for (int d = 0; d < FDestinations->Count(); ++d)
        if (FDestinations->Items(d)->LineInfo().dwComponentType == MIXERLINE_COMPONENTTYPE_DST_WAVEIN) {
            // The index in the list, as RecordingDeviceName uses it, not the device's destination
            // number; the first match wins.
            FWaveInDestination = d;
            break;
        }
} NV_TRAIL("AMixer.@30-279@: ")

intptr_t TAudioMixer::MixerWndProc(uint32_t Msg, uintptr_t WParam, intptr_t LParam)
try {
    // A handler that was not set is passed over; both arguments are cut to their low 32 bits.
    const TMixerChange* event = Msg == MM_MIXM_LINE_CHANGE      ? &OnLineChange
                                : Msg == MM_MIXM_CONTROL_CHANGE ? &OnControlChange
                                                                : nullptr;
    if (event && *event)
        (*event)(this, static_cast<int32_t>(WParam), static_cast<int32_t>(LParam));
    return 0; // a hidden window does nothing with other messages
} NV_TRAIL("AMixer.@31-481@: ")

void TAudioMixer::DeliverChanges()
{
    for (const TCallbackWindow::TMessage& m : CallbackWindow->Take())
        MixerWndProc(m.Msg, m.WParam, m.LParam);
}

// ---- MixerList

void ClearMixerList()
try {
    MixerList.clear();
} NV_TRAIL("AMixer.@1-0@: ")

std::string RecordingDeviceName(const TAudioMixer& Mixer)
{
    if (Mixer.WaveInDestination() < 0)
        return "";
    const std::string& target = Mixer.Destinations()->Items(Mixer.WaveInDestination())->LineInfo().Target.szPname;
    // The comparison is unsigned so that the bytes above 127 of UTF-8 letters count as visible. A
    // name of blanks gives "NoName", while " Mic" comes back with its leading blank.
    for (char c : target)
        if (static_cast<unsigned char>(c) > ' ')
            return target;
    return "NoName";
}

void RefreshMixerList()
try {
    ClearMixerList();
    const auto mixer = std::make_unique<TAudioMixer>();
    for (int id = 0; id < mixer->MixerCount(); ++id) {
        mixer->SetMixerId(id);
        // A mixer that fails to open or has no recording line is left out, yet the id stays the
        // device's own number: with mixer 1 of 0 to 2 left out, the ids are 0 and 2.
        if (mixer->WaveInDestination() >= 0)
            MixerList.push_back({RecordingDeviceName(*mixer), id});
    }
} NV_TRAIL("AMixer.@2-31@: ")
