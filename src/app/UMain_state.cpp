// The window's activity state and the one routine that brings every control into line with it.
#include "UMain.h"

#include "UDevicePanel.h"

#include "platform/exception.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <cctype>

namespace {

bool HasWavExtension(const std::string& name)
{
    const auto slash = name.rfind('/');
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return false;
    std::string ext = name.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".wav";
}

} // namespace

void TfrmMain::SetState(TState NewState)
try {
    if (NewState == State)
        return;
    State = NewState;
    UpdateControls();
} NV_TRAIL("UMain.@107-805@: ")

void TfrmMain::UpdateControls()
try {
    CollectSelectedDevices(&SelectedDevices);
    const size_t ticked = SelectedDevices.size();
    ARecord->setEnabled(State == stIdle && ticked > 0);
    ARecord->setVisible(State != stRecording);
    AStopRecord->setVisible(State == stRecording);
    APlay->setEnabled(State == stIdle && !ResultFiles.empty());
    APlay->setVisible(State != stPlaying);
    AStopPlay->setVisible(State == stPlaying);
    rbSingleFile->setEnabled(ticked > 1);
    rbMultiplyFiles->setEnabled(ticked > 1);
    if (ticked == 1)
        rbSingleFile->setChecked(true);
    AConvert->setEnabled(!ResultFiles.empty() && HasWavExtension(ResultFiles.front().Name));
    lblRecording->setVisible(State == stRecording);
    pbrPlay->setVisible(State == stIdle || State == stPlaying);
    pnlDevices->setEnabled(State != stRecording);
    edtFileName->setEnabled(State != stRecording);
    ASelectFileName->setEnabled(State != stRecording);
    lblTotaling->setVisible(State == stMerging);
    lblConverting->setVisible(State == stConverting);
    pbrWork->setVisible(State == stMerging || State == stConverting);
    lblTime->setVisible(State != stMerging && State != stConverting); // room for the status
} NV_TRAIL("UMain.@106-795@: ")

void TfrmMain::CollectSelectedDevices(std::vector<TSelectedDevice>* List)
try {
    if (!List)
        return;
    List->clear();
    for (const auto& panel : DevicePanels) {
        QCheckBox* box = panel->DeviceBox;
        if (!box || !box->isChecked())
            continue;
        if (TDevice* device = DeviceOfPanel(panel.get()))
            List->push_back({box->text().toStdString(), device});
    }
} NV_TRAIL("UMain.@112-493@: ")
