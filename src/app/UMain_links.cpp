// Links, help and options: the help pages, the output folder, the desktop's sound settings, the
// maker's page, the save dialog, and the options that only refresh the window's controls.
#include "UMain.h"

#include "UErrors.h"
#include "shell.h"

#include "take/UDevice.h"
#include "take/UDeviceManager.h"
#include "platform/system/exception.h"
#include "platform/system/language.h"
#include "sound/naming.h"

namespace {

// A page of the help in the program's language: the Russian pages are the help folder's, another
// language's are in its subfolder ("help/en/index.html").
std::string HelpPage(const std::string& page)
{
    const std::string& language = platform::Language();
    return ExtractFileDir(HelpFile) + (language == "ru" ? "" : "/" + language) + "/" + page;
}

} // namespace

void TfrmMain::lblHelpClick()
try {
    services_.Shell->Open(HelpPage("index.html"));
} NV_TRAIL("UMain.@126-837@: ")

void TfrmMain::Label4Click()
try {
    services_.Shell->Open(HelpPage("record.html#mp3"));
} NV_TRAIL("UMain.@127-314@: ")

void TfrmMain::imgKestrovaClick()
try {
    services_.Shell->Open(MakerAddress);
} NV_TRAIL("UMain.@117-93@: ")

void TfrmMain::lblOpenFolderClick()
try {
    // The folder the name in the box records into: an empty box or a name without a folder goes to
    // the records folder.
    const std::string name = RecordingFileName(edtFileName->Text(), LocalTimeNow(), RecordsDir);
    services_.Shell->Open(ExtractFileDir(name));
} NV_TRAIL("UMain.@113-341@: ")

void TfrmMain::lblSoundSettingsClick()
try {
#ifdef _WIN32
    // The Sound control panel on its recording tab.
    services_.Shell->Start("control.exe", {"mmsys.cpl,,1"});
#else
    // The recording devices' page of the sound settings; without that program, the desktop's own.
    if (!services_.Shell->Start("pavucontrol", {"--tab=4"}))
        services_.Shell->Start("gnome-control-center", {"sound"});
#endif
} NV_TRAIL("UMain.@129-656@: ")

void TfrmMain::lblDeviceNotFoundClick()
{
    // The sibling player shows its how-to about audio devices; without it, the help page does.
    if (!services_.Shell->Start(AppDir + "Quarrim", {"AudioDevices.zqv"}, AppDir))
        services_.Shell->Open(HelpPage("devices.html"));
}

void TfrmMain::lblErrorsClick()
{
    if (frmErrors)
        frmErrors->ShowOver(this);
}

void TfrmMain::ASelectFileNameExecute()
try {
    if (!SaveDialog.Execute(this))
        return;
    SaveDialog.InitialDir = ExtractFileDir(SaveDialog.FileName);
    edtFileName->SetText(SaveDialog.FileName);
} NV_TRAIL("UMain.@115-817@: ")

void TfrmMain::cbMp3Click()
try {
    UpdateControls();
} NV_TRAIL("UMain.@114-818@: ")

// The devices record in the new format once they are built anew: at once when idle, else at the
// first check of the device list that may rebuild them.
void TfrmMain::RecordFormatClick()
{
    if (!SettingsRead) // the boxes are being set to the format the devices were built in
        return;
    const uint32_t rate = cb48KHz->Checked() ? 48000 : 44100;
    const uint16_t bits = cb24Bit->Checked() ? 24 : 16;
    if (rate == RecordFormat.nSamplesPerSec && bits == RecordFormat.wBitsPerSample)
        return;
    SetRecordFormat(rate, bits);
    DeviceManager->RebuildNext();
    RefreshDevicePanels(false);
}

void TfrmMain::rbSingleFileClick()
try {
    UpdateControls();
} NV_TRAIL("UMain.@118-67@: ")
