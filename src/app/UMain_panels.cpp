// The device panels: built from the device manager's devices and their mixers, rebuilt when the
// devices change, fed with the capture threads' levels, and read back from the mixers twice a second.
#include "UMain.h"

#include "AppEvents.h"
#include "UDevicePanel.h"
#include "UErrors.h"

#include "take/DirectSound.h"
#include "take/UDevice.h"
#include "take/UDirectSoundRecord.h"
#include "take/UDeviceManager.h"
#include "platform/capture/device_names.h"
#include "mixer/AMixer.h"
#include "platform/system/exception.h"

#include <algorithm>

namespace {

// Without "Отображать все" only the inputs a recording is usually made from are shown.
bool UsualInput(uint32_t componentType)
{
    using namespace platform;
    return componentType == MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE ||
           componentType == MIXERLINE_COMPONENTTYPE_SRC_PCSPEAKER ||
           componentType == MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT || componentType == MIXERLINE_COMPONENTTYPE_SRC_ANALOG;
}

struct TLineState {
    int LeftVolume = -1, RightVolume = -1, SwitchValue = -1;
    bool Stereo = false, VolumeDisabled = true, SwitchDisabled = true, IsListItem = false;
};

bool GetLineState(TAudioMixer* mixer, int connection, TLineState& s)
{
    return mixer->GetLineState(mixer->WaveInDestination(), connection, s.LeftVolume, s.RightVolume, s.SwitchValue,
                               s.Stereo, s.VolumeDisabled, s.SwitchDisabled, s.IsListItem);
}

TDevicePanel* PanelOf(ui::TControl* control)
{
    return dynamic_cast<TDevicePanel*>(control->Parent());
}

constexpr int PanelMargin = 24; // between a panel and the right edge of the scroll box

} // namespace

TDevice* TfrmMain::DeviceOfPanel(const TDevicePanel* Panel) const
{
    for (int i = 0; DeviceManager && i < DeviceManager->Count(); ++i)
        if (DeviceManager->Items(i)->Mixer() == Panel->Tag)
            return DeviceManager->Items(i);
    return nullptr;
}

void TfrmMain::RefreshDevicePanels(bool Force)
try {
    if (!Force) {
        if (State == stRecording || !SoundServerAnswers())
            return;
        bool changed = false;
        try {
            changed = DeviceManager->Refresh();
        } catch (...) {
            // A refresh that failed half-way has destroyed devices that the panels still point at.
            BuildDevicePanels();
            throw;
        }
        if (!changed)
            return;
    }
    BuildDevicePanels();
} NV_TRAIL("UMain.@97-285@: ")

// Without a sound server at start the capture library's entry points are absent. Every check of the
// device list asks for them again, so that a server that comes later is picked up; the window says
// once that none answers (and again only after one has answered meanwhile).
bool TfrmMain::SoundServerAnswers()
{
    if (!DirectSoundCaptureEnumerate)
        LoadDirectSound();
    const bool answers = bool(DirectSoundCaptureEnumerate);
    if (!answers && !NoSoundServerSaid) {
        lblErrors->Show();
        // Queued: while the window is being created, the errors window does not exist yet.
        Queue([] { if (frmErrors) frmErrors->AddLine(platform::tr("Звуковой сервер не отвечает")); });
    }
    NoSoundServerSaid = !answers;
    return answers;
}

// The ticks are set before the boxes' handlers are attached and the controls catch up once, when
// every panel stands: re-ticking box by box would count one ticked device at the first box and choose
// "В один файл" in the user's place.
void TfrmMain::BuildDevicePanels()
{
    std::vector<std::u32string> ticked;
    for (const auto& panel : DevicePanels)
        if (panel->DeviceBox && panel->DeviceBox->Checked())
            ticked.push_back(DeviceNameKey(panel->Caption));
    ticked = DeviceManager->KeepTicks(std::move(ticked)); // with ticked devices that went away and came back
    DevicePanels.clear();
    try {
        AddDevicePanels(ticked);
    } catch (...) {
        UpdateControls();
        throw;
    }
    UpdateControls();
}

void TfrmMain::AddDevicePanels(const std::vector<std::u32string>& ticked)
{
    sbxDevices->SetContentHeight(0);
    int y = 0;
    for (int i = 0; i < DeviceManager->Count(); ++i) {
        TDevice* device = DeviceManager->Items(i);
        TAudioMixer* mixer = device->Mixer();
        const int dest = mixer->WaveInDestination();
        if (dest < 0)
            continue;
        auto* panel = new TDevicePanel(sbxDevices, mixer, sbxDevices->ClientWidth() - PanelMargin);
        panel->Place(0, y, panel->Width(), panel->Height());
        DevicePanels.emplace_back(panel);

        ui::TCheckBox* box = panel->AddDeviceBox(device->Name());
        if (DeviceManager->Count() == 1 || std::ranges::count(ticked, DeviceNameKey(device->Name())) > 0)
            box->SetChecked(true);
        box->OnClick = [this] { cbDeviceNameClick(); };
        panel->AddChannelLink(ChannelModeText(device->Recorder()->ChannelMode))->OnClick = [this, panel] {
            ChannelLinkClick(panel);
        };
        panel->AddLevelMeter();
        // A bar per channel the device is known to record (a device just built knows none yet: its
        // first levels make them).
        panel->ShowLevels(std::vector<int>(device->Recorder()->CaptureFormat().nChannels, 0));

        const TMixerConnections& connections = mixer->Destinations()->Items(dest)->Connections();
        for (int j = 0; j < connections.Count(); ++j) {
            const platform::MixerLine& line = connections.Items(j)->LineInfo();
            if (!cbShowAll->Checked() && !UsualInput(line.dwComponentType))
                continue;
            int volumeTag = TagNone, switchTag = TagNone, volume = 0, switchValue = 0;
            bool radio = false;
            TLineState s;
            GetLineState(mixer, j, s);
            if (!s.VolumeDisabled)
                volumeTag = j, volume = s.LeftVolume;
            if (!s.SwitchDisabled)
                switchTag = j, switchValue = s.SwitchValue, radio = s.IsListItem;
            if (volumeTag == TagNone || switchTag == TagNone) {
                TLineState d;
                GetLineState(mixer, TagDestination, d);
                if (!d.SwitchDisabled && switchTag == TagNone)
                    switchTag = TagDestination, switchValue = d.SwitchValue, radio = d.IsListItem;
                if (!d.VolumeDisabled && volumeTag == TagNone)
                    volumeTag = TagDestination, volume = d.LeftVolume;
            }
            // The handlers come after the initial state, so that building writes nothing to the mixer.
            ui::TButtonControl* lineSwitch =
                panel->AddSwitch(radio, line.szName.substr(0, 64), radio ? switchValue == 1 : switchValue == 0, switchTag);
            if (auto* rb = dynamic_cast<ui::TRadioButton*>(lineSwitch))
                rb->OnClick = [this, rb] { rbConnectionClick(rb); };
            else if (auto* cb = dynamic_cast<ui::TCheckBox*>(lineSwitch))
                cb->OnClick = [this, cb] { cbConnectionClick(cb); };
            ui::TTrackBar* slider = panel->AddSlider(volume, volumeTag);
            slider->OnChange = [this, slider] { sdrVolumeChange(slider); };
        }
        panel->Finish();
        y += panel->Height();
        sbxDevices->SetContentHeight(y);
    }
}

void TfrmMain::tmrDevicesTimer()
try {
    RefreshDevicePanels(false);
} NV_TRAIL("UMain.@100-739@: ")

void TfrmMain::cbShowAllClick()
try {
    RefreshDevicePanels(true);
} NV_TRAIL("UMain.@98-155@: ")

// The device records in the next mode once it is built anew: right after the click when idle (the
// panels are rebuilt, ticks kept, once the click is over: the link is one of them), else at the first
// check of the device list that may rebuild it.
void TfrmMain::ChannelLinkClick(TDevicePanel* Panel)
{
    if (State == stRecording)
        return;
    const TDevice* device = DeviceOfPanel(Panel);
    if (!device)
        return;
    const TChannelMode mode = NextChannelMode(device->Recorder()->ChannelMode);
    ChannelModes[device->Name()] = mode;
    Panel->ChannelLink->SetCaption(ChannelModeText(mode));
    DeviceManager->RebuildNext();
    tmrRebuild->SetEnabled(true);
}

void TfrmMain::tmrRebuildTimer()
try {
    tmrRebuild->SetEnabled(false);
    RefreshDevicePanels(false);
} NV_TRAIL("UMain.@97-286@: ")

void TfrmMain::cbDeviceNameClick()
try {
    DeviceManager->SelectionChanged();
    UpdateControls();
} NV_TRAIL("UMain.@116-141@: ")

void TfrmMain::sdrVolumeChange(ui::TTrackBar* Sender)
try {
    TAudioMixer* mixer = PanelOf(Sender)->Tag;
    if (mixer && Sender->Tag >= TagDestination)
        mixer->SetLineState(mixer->WaveInDestination(), Sender->Tag, Sender->Position(), -1, -1);
} NV_TRAIL("UMain.@99-609@: ")

void TfrmMain::cbConnectionClick(ui::TCheckBox* Sender)
try {
    TAudioMixer* mixer = PanelOf(Sender)->Tag;
    if (mixer && Sender->Tag >= TagDestination)
        mixer->SetLineSwitch(mixer->WaveInDestination(), Sender->Tag, !Sender->Checked());
} NV_TRAIL("UMain.@102-80@: ")

void TfrmMain::rbConnectionClick(ui::TRadioButton* Sender)
try {
    TAudioMixer* mixer = PanelOf(Sender)->Tag;
    if (mixer)
        mixer->SetLineSwitch(mixer->WaveInDestination(), Sender->Tag, Sender->Checked());
} NV_TRAIL("UMain.@103-76@: ")

void TfrmMain::tmrUpdateVolumeTimer()
try {
    for (const auto& panel : DevicePanels) {
        TAudioMixer* mixer = panel->Tag;
        if (!mixer)
            continue;
        mixer->DeliverChanges();
        const std::vector<ui::TControl*> controls = panel->Controls();
        for (ui::TControl* control : controls) {
            auto* slider = dynamic_cast<ui::TTrackBar*>(control);
            if (!slider)
                continue;
            const int tag = slider->Tag;
            if (tag <= TagNone) {
                slider->SetPosition(0);
                continue;
            }
            // A line that could not be read (its sound server went away) keeps what it shows: what a
            // failed read gives would be written back as volume 0 and a muted line.
            TLineState s;
            if (!GetLineState(mixer, tag, s) || s.LeftVolume < 0)
                continue;
            slider->SetPosition(s.LeftVolume);
            // The switch of the same line: ticked when the line is heard (not muted, or selected); a
            // radio button is unticked too, when its line was deselected elsewhere.
            for (ui::TControl* other : controls) {
                auto* lineSwitch = dynamic_cast<ui::TButtonControl*>(other);
                if (lineSwitch && lineSwitch->Tag == tag && s.SwitchValue >= 0) {
                    lineSwitch->SetChecked((s.SwitchValue == 0) != s.IsListItem);
                    break;
                }
            }
        }
    }
} NV_TRAIL("UMain.@101-746@: ")

void TfrmMain::WMCaptureLevel(uintptr_t wParam, intptr_t lParam)
try {
    if (wParam == 0)
        return;
    for (int i = 0; i < DeviceManager->Count(); ++i) {
        TDevice* device = DeviceManager->Items(i);
        if (reinterpret_cast<uintptr_t>(device->Recorder()) != wParam)
            continue;
        // A device of several channels shows each channel's level of its latest block; a mono one the
        // level posted.
        std::vector<int> levels = device->Recorder()->ChannelLevels();
        if (levels.size() < 2)
            levels = {int(lParam)};
        for (const auto& panel : DevicePanels)
            if (panel->Tag == device->Mixer()) {
                panel->ShowLevels(levels);
                break;
            }
        return;
    }
} NV_TRAIL("UMain.@105-106@: ")

// Every 50 ms: the bars show the levels posted since, each device's latest.
void TfrmMain::tmrLevelsTimer()
{
    std::vector<std::pair<uintptr_t, intptr_t>> levels;
    {
        std::lock_guard lock(levelsLock_);
        levels.swap(levels_);
    }
    for (const auto& [recorder, level] : levels)
        WMCaptureLevel(recorder, level);
}

void TfrmMain::sbxDevicesResize()
try {
    // The panels follow the scroll box's width.
    for (const auto& panel : DevicePanels)
        panel->SetSize(sbxDevices->ClientWidth() - PanelMargin, panel->Height());
} NV_TRAIL("UMain.@128-314@: ")
