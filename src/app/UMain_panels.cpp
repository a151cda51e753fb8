// The device panels: built from the device manager's devices and their mixers, rebuilt when the
// devices change, fed with the capture threads' levels, and read back from the mixers twice a second.
#include "UMain.h"

#include "AppEvents.h"
#include "UDevicePanel.h"
#include "TakeTime.h"
#include "UErrors.h"

#include "take/DirectSound.h"
#include "take/UDevice.h"
#include "take/UDirectSoundRecord.h"
#include "take/UDeviceManager.h"
#include "platform/capture/device_names.h"
#include "mixer/AMixer.h"
#include "platform/system/exception.h"

#include <algorithm>
#include <map>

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
        if (State == stRecording || State == stStopping || !SoundServerAnswers())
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
        // first reading makes them).
        panel->LevelMeter->SetBars(std::vector<ui::TMeterBar>(std::max<int>(device->Recorder()->CaptureFormat().nChannels, 1)));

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
            // A device that records its channels apart gets a slider per recorded channel.
            std::vector<int> volumes;
            if (volumeTag != TagNone)
                mixer->GetLineVolumes(dest, volumeTag, volumes);
            const size_t channels = SliderChannels(device->Recorder()->ChannelMode, volumes.size());
            std::vector<ui::TTrackBar*> sliders;
            if (channels > 1)
                sliders = panel->AddChannelSliders({volumes.begin(), volumes.begin() + channels}, volumeTag);
            else
                sliders = {panel->AddSlider(volume, volumeTag)};
            for (ui::TTrackBar* slider : sliders)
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
    if (State == stRecording || State == stStopping)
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

// The user's changes of the sliders and switches go to the mixer; what the read-back shows in them
// comes from it and goes nowhere.
void TfrmMain::sdrVolumeChange(ui::TTrackBar* Sender)
try {
    TDevicePanel* panel = PanelOf(Sender);
    TAudioMixer* mixer = panel->Tag;
    if (mixer && Sender->Tag >= TagDestination && !ReadingBack)
        mixer->SetLineVolume(mixer->WaveInDestination(), Sender->Tag, panel->ChannelOf(Sender), Sender->Position());
} NV_TRAIL("UMain.@99-609@: ")

void TfrmMain::cbConnectionClick(ui::TCheckBox* Sender)
try {
    TAudioMixer* mixer = PanelOf(Sender)->Tag;
    if (mixer && Sender->Tag >= TagDestination && !ReadingBack)
        mixer->SetLineSwitch(mixer->WaveInDestination(), Sender->Tag, !Sender->Checked());
} NV_TRAIL("UMain.@102-80@: ")

void TfrmMain::rbConnectionClick(ui::TRadioButton* Sender)
try {
    TAudioMixer* mixer = PanelOf(Sender)->Tag;
    if (mixer && !ReadingBack)
        mixer->SetLineSwitch(mixer->WaveInDestination(), Sender->Tag, Sender->Checked());
} NV_TRAIL("UMain.@103-76@: ")

void TfrmMain::tmrUpdateVolumeTimer()
try {
    ReadingBack = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{ReadingBack};
    for (const auto& panel : DevicePanels) {
        TAudioMixer* mixer = panel->Tag;
        if (!mixer)
            continue;
        mixer->DeliverChanges();
        const int dest = mixer->WaveInDestination();
        // Each line's volumes read once for all of its sliders.
        std::map<int, std::vector<int>> volumes;
        for (const auto& [slider, channel] : panel->Sliders()) {
            const int tag = slider->Tag;
            if (tag <= TagNone) {
                slider->SetPosition(0);
                continue;
            }
            if (!volumes.contains(tag))
                mixer->GetLineVolumes(dest, tag, volumes[tag]);
            // A line that could not be read (its sound server went away) keeps what it shows.
            const std::vector<int>& read = volumes[tag];
            const size_t c = std::max(channel, 0);
            if (c < read.size())
                slider->SetPosition(read[c]);
        }
        // The switches: ticked when the line is heard (not muted, or selected); a radio button is
        // unticked too, when its line was deselected elsewhere.
        for (ui::TControl* control : panel->Controls()) {
            auto* lineSwitch = dynamic_cast<ui::TButtonControl*>(control);
            TLineState s;
            if (!lineSwitch || lineSwitch == panel->DeviceBox || lineSwitch->Tag < TagDestination ||
                !GetLineState(mixer, lineSwitch->Tag, s) || s.SwitchValue < 0)
                continue;
            lineSwitch->SetChecked((s.SwitchValue == 0) != s.IsListItem);
        }
    }
} NV_TRAIL("UMain.@101-746@: ")

void TfrmMain::tmrLevelsTimer()
try {
    const auto now = TMeterClock::now();
    const bool recording = State == stRecording;
    bool heightsChanged = false;
    for (const auto& panel : DevicePanels) {
        TDevice* device = DeviceOfPanel(panel.get());
        if (!device || !device->Recorder())
            continue;
        const std::vector<size_t> clipped = panel->ShowMeter(device->Recorder()->TakeMeterReading(), now);
        const bool inTake = recording && panel->DeviceBox && panel->DeviceBox->Checked();
        if (inTake && !clipped.empty() && std::ranges::count(ClipsSaid, device->Name()) == 0) {
            // Where to listen after the take: the first clip of each device.
            ClipsSaid.push_back(device->Name());
            const auto elapsed = std::chrono::system_clock::now() - RecordStart;
            ReportLine(platform::tr(
                "%1: перегрузка в %2",
                {device->Name(), FormatTime(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count())}));
        }
        const std::string warning = inTake ? DeviceWarningText(panel->Meter.Quiet(now), panel->Meter.LostMs()) : "";
        heightsChanged = panel->ShowWarning(warning) || heightsChanged;
    }
    if (heightsChanged)
        StackDevicePanels();
} NV_TRAIL("UMain.@105-106@: ")

void TfrmMain::StackDevicePanels()
{
    int y = 0;
    for (const auto& panel : DevicePanels) {
        panel->Place(0, y, panel->Width(), panel->Height());
        y += panel->Height();
    }
    sbxDevices->SetContentHeight(y);
}

void TfrmMain::sbxDevicesResize()
try {
    // The panels follow the scroll box's width.
    for (const auto& panel : DevicePanels)
        panel->SetSize(sbxDevices->ClientWidth() - PanelMargin, panel->Height());
} NV_TRAIL("UMain.@128-314@: ")
