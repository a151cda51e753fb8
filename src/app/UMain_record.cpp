// Recording control: "Запись" and "Стоп", and the capture threads' error messages.
#include "UMain.h"

#include "UErrors.h"
#include "widgets.h"

#include "capture/UDevice.h"
#include "capture/UDeviceManager.h"
#include "capture/UDirectSoundRecord.h"
#include "platform/exception.h"
#include "platform/msgbox.h"
#include "sound/naming.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <chrono>
#include <thread>

namespace {

// The capture threads finish their files within a pass or two; the stop waits at most 51 × 100 ms.
constexpr int FinishWaitPasses = 51;
constexpr auto FinishWaitPass = std::chrono::milliseconds(100);

bool AnyFileOpen(const TDeviceManager& manager)
{
    for (int i = 0; i < manager.Count(); ++i)
        if (!manager.Items(i)->Recorder()->OpenFileName().empty())
            return true;
    return false;
}

} // namespace

void TfrmMain::ARecordExecute()
try {
    StartRecording();
} NV_TRAIL("UMain.@108-381@: ")

void TfrmMain::AStopRecordExecute()
try {
    StopRecording();
} NV_TRAIL("UMain.@109-612@: ")

bool TfrmMain::StartRecording()
try {
    FreePlayers();
    if (frmErrors)
        frmErrors->Clear();
    const std::string name = RecordingFileName(edtFileName->text().toStdString(), LocalTimeNow(), RecordsDir);
    edtFileName->setText(QString::fromStdString(name));
    CollectSelectedDevices(&SelectedDevices);
    if (SelectedDevices.empty())
        return false;

    DeviceManager->SuspendAll();
    // Every file is reserved before any device writes, so a refused name leaves nothing recording.
    const bool numbered = SelectedDevices.size() > 1;
    std::vector<std::string> files;
    for (size_t i = 0; i < SelectedDevices.size(); ++i) {
        files.push_back(DeviceFileName(name, numbered));
        if (files.back().empty()) {
            platform::MessageBox("Неверное имя файла.", "Внимание", platform::MB_ICONWARNING | platform::MB_OK, this);
            DeviceManager->ResumeAll();
            return false;
        }
    }
    for (size_t i = 0; i < SelectedDevices.size(); ++i) {
        TDSRecorder* recorder = SelectedDevices[i].Device->Recorder();
        recorder->Resume();
        recorder->SetFileName(files[i]);
    }
    if (!numbered)
        edtFileName->setText(QString::fromStdString(files.front()));

    RecordStart = std::chrono::system_clock::now();
    lblTime->setText("00:00:00");
    SetState(stRecording);
    return true;
} NV_TRAIL("UMain.@110-436@: ")

void TfrmMain::StopRecording()
try {
    if (State != stRecording)
        return;
    SetState(stIdle);
    for (const TSelectedDevice& selected : SelectedDevices) {
        TDSRecorder* recorder = selected.Device->Recorder();
        ResultFiles.push_back({recorder->FileName(), nullptr});
        recorder->SetFileName("");
    }
    bool finished = false;
    for (int pass = 0; pass < FinishWaitPasses && !finished; ++pass) {
        std::this_thread::sleep_for(FinishWaitPass);
        finished = !AnyFileOpen(*DeviceManager);
    }
    // Whatever fails from here on (a result that cannot be opened for playback), the controls catch up
    // with the results and every device goes back to showing its level.
    const auto finish = [this] {
        SetState(stIdle);
        UpdateControls();
        DeviceManager->ResumeAll();
    };
    try {
        // A file that a thread still holds (its device stopped delivering) must not be merged and
        // deleted under it: the separate files stay the results, and the thread finishes its own.
        if (rbSingleFile->isChecked() && finished) {
            const std::string merged = MergeResults();
            ResultFiles.clear();
            if (!merged.empty())
                ResultFiles.push_back({merged, nullptr});
        }
        if (cbMp3->isChecked())
            ConvertFiles(ResultFiles);
        CreatePlayers();
    } catch (...) {
        finish();
        throw;
    }
    finish();
} NV_TRAIL("UMain.@111-740@: ")

void TfrmMain::WMCaptureError(uintptr_t wParam, intptr_t lParam)
try {
    StopRecording();
    std::string suffix;
    for (int i = 0; wParam != 0 && i < DeviceManager->Count(); ++i)
        if (reinterpret_cast<uintptr_t>(DeviceManager->Items(i)->Recorder()) == wParam) {
            suffix = " для " + DeviceManager->Items(i)->Name();
            break;
        }
    const char* line = nullptr;
    switch (lParam) {
    case CaptureErrorCreate: line = "Не удалось создать объект для захвата звука"; break;
    case CaptureErrorBuffer: line = "Ошибка при создании буфера записи"; break;
    case CaptureErrorStart: line = "Ошибка при старте потока для записи"; break;
    case CaptureErrorFile: line = "Не удалось создать файл"; break;
    case CaptureErrorLost: line = "Связь с устройством потеряна"; break;
    }
    if (line && frmErrors)
        frmErrors->AddLine(QString::fromStdString(line + suffix));
    lblErrors->setVisible(true);
    RefreshDevicePanels(true);
} NV_TRAIL("UMain.@104-59@: ")
