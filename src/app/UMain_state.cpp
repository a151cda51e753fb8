// The window's activity state and the one routine that brings every control into line with it.
#include "UMain.h"

#include "UDevice.h"
#include "UDevicePanel.h"
#include "UDirectSoundRecord.h"

#include "platform/system/exception.h"

#include <algorithm>
#include <cctype>

namespace {

// The dot must come after the last slash, so "/a.b/take" has no extension, while "/a/Take.WAV"
// gives ".WAV", is lowered to ".wav" and matches.
bool HasWavExtension(const std::string& name)
{
    const auto slash = name.rfind('/');
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return false;
    std::string ext = name.substr(dot);
    // Taking unsigned char keeps std::tolower defined for bytes above 127, which a plain char may
    // pass as negative.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".wav";
}

} // namespace

// Setting the current state again does nothing, so a change of ticks or result files alone needs a
// direct call of UpdateControls.
void TfrmMain::SetState(TState NewState)
try {
    if (NewState == State)
        return;
    // Stored first, because UpdateControls reads State rather than taking it as an argument.
    State = NewState;
    UpdateControls();
} NV_TRAIL("UMain.@107-805@: ")

void TfrmMain::UpdateControls()
try {
    // Refilled before anything else, since the ticked count below comes from this list.
    CollectSelectedDevices(&SelectedDevices);
    // The ticked devices keep their capture instants precise, ready for "Запись".
    for (const auto& panel : DevicePanels)
        if (TDevice* device = DeviceOfPanel(panel.get()); device && device->Recorder())
            device->Recorder()->SetTakeReady(panel->DeviceBox && panel->DeviceBox->Checked());
    const size_t ticked = SelectedDevices.size();
    ARecord->SetEnabled(State == stIdle && ticked > 0);
    ARecord->SetVisible(State != stRecording);
    AStopRecord->SetVisible(State == stRecording);
    APlay->SetEnabled(State == stIdle && !ResultFiles.empty());
    APlay->SetVisible(State != stPlaying && State != stRecording);
    AStopPlay->SetVisible(State == stPlaying);
    AMark->SetVisible(State == stRecording);
    rbSingleFile->SetEnabled(ticked > 1);
    rbMultiplyFiles->SetEnabled(ticked > 1);
    cb48KHz->SetEnabled(State == stIdle);
    cb24Bit->SetEnabled(State == stIdle);
    // With one device the choice is forced to a single file; with none, both buttons are disabled
    // but keep their choice.
    if (ticked == 1)
        rbSingleFile->SetChecked(true);
    // The empty test must come first, as front() on an empty vector is undefined. The first result
    // alone decides.
    AConvert->SetEnabled(!ResultFiles.empty() && HasWavExtension(ResultFiles.front().Name));
    lblRecording->SetVisible(State == stRecording);
    // This can hide the label but not bring it back: a label already hidden stays hidden even
    // while recording.
    lblTimeLeft->SetVisible(State == stRecording && lblTimeLeft->Visible());
    pbrPlay->SetVisible(State == stIdle || State == stPlaying);
    // While a take runs (and ends) its meters stay in sight: the device panels scroll and show them;
    // everything else of the device area waits.
    const bool taking = State == stRecording || State == stStopping;
    Panel3->SetEnabled(!taking);
    Panel4->SetEnabled(!taking);
    for (const auto& panel : DevicePanels)
        panel->SetRecording(taking);
    edtFileName->SetEnabled(!taking);
    ASelectFileName->SetEnabled(!taking);
    lblTotaling->SetVisible(State == stMerging);
    lblConverting->SetVisible(State == stConverting);
    pbrWork->SetVisible(State == stMerging || State == stConverting);
    lblTime->SetVisible(State != stMerging && State != stConverting); // room for the status
} NV_TRAIL("UMain.@106-795@: ")

void TfrmMain::CollectSelectedDevices(std::vector<TSelectedDevice>* List)
try {
    if (!List)
        return;
    List->clear();
    for (const auto& panel : DevicePanels) {
        ui::TCheckBox* box = panel->DeviceBox;
        if (!box || !box->Checked())
            continue;
        // A ticked panel without a device is left out, so the list can be shorter than the number
        // of ticked boxes.
        if (TDevice* device = DeviceOfPanel(panel.get()))
            List->push_back({box->Caption(), device});
    }
} NV_TRAIL("UMain.@112-493@: ")
