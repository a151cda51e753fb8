// Recording control: "Запись" and "Стоп", and the capture threads' error messages.
#include "UMain.h"

#include "UErrors.h"
#include "widgets.h"

#include "capture/UDevice.h"
#include "capture/UDeviceManager.h"
#include "platform/exception.h"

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
    return false;
} NV_TRAIL("UMain.@110-436@: ")

void TfrmMain::StopRecording()
try {
    if (State != stRecording)
        return;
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
    case 1: line = "Не удалось создать объект для захвата звука"; break;
    case 2: line = "Ошибка при создании буфера записи"; break;
    case 3: line = "Ошибка при старте потока для записи"; break;
    case 4: line = "Не удалось создать файл"; break;
    }
    if (line && frmErrors)
        frmErrors->AddLine(QString::fromStdString(line + suffix));
    lblErrors->setVisible(true);
    RefreshDevicePanels(true);
} NV_TRAIL("UMain.@104-59@: ")
