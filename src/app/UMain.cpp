// The main window's creation and destruction, its settings, the capture threads' messages and the
// application's exception handler.
#include "UMain.h"

#include "AppEvents.h"
#include "ErrorLog.h"
#include "IniFile.h"
#include "UDevicePanel.h"
#include "UErrors.h"
#include "shell.h"

#include "take/UDevice.h"
#include "take/UDeviceManager.h"
#include "take/UDirectSoundRecord.h"
#include "platform/system/exception.h"
#include "platform/files/folders.h"
#include "sound/naming.h"

#include "application.h"

#include <algorithm>

std::string AppDir;
std::string RecordsDir;
std::string SettingsFile;
std::string ErrorLogFile;
std::string HelpFile;

TfrmMain* frmMain = nullptr;

// Must run before the main window is built: FormCreate opens the log and reads the settings
// through these paths. The folders are created only when they do not lie beside the program.
void InitAppPaths(const std::string& appDir)
{
    AppDir = appDir;
    const platform::ProgramFolders folders = platform::FindProgramFolders(appDir);
    RecordsDir = folders.Records;
    SettingsFile = folders.Settings;
    ErrorLogFile = folders.ErrorLog;
    HelpFile = folders.Help;
    if (!folders.Beside)
        for (const std::string& dir : {RecordsDir, ExtractFileDir(SettingsFile), ExtractFileDir(ErrorLogFile)})
            platform::ForceDirectories(dir);
}

int CentredPos(int screenSize, int windowSize)
{
    // A 540 wide window on a 1920 wide screen goes to 690. A window larger than the screen gets a
    // negative position.
    return (screenSize - windowSize) / 2;
}

namespace {

constexpr int DesignWidth = 540;
constexpr int DesignHeight = 513;
const char* const Section = "Settings";
const char* const ChannelsSection = "Channels";

} // namespace

TfrmMain::TfrmMain(TfrmMainServices services)
    : ui::TForm("frmMain", ui::TFormStyle::Main), services_(services)
{
    // A service handed in stays the caller's. Otherwise the window makes its own and keeps it in
    // ownShell_, while services_ holds just the plain pointer; the players below work the same
    // way.
    if (!services_.Shell) {
        ownShell_ = SystemShell();
        services_.Shell = ownShell_.get();
    }
    if (!services_.Players) {
        ownPlayers_ = ui::SystemMediaPlayers();
        services_.Players = ownPlayers_.get();
    }
    SetCaption("Norvane v1.5");
    // The desktop's sans-serif at the designed 11 pixels, narrowed toward the designed text widths.
    SetFont({.PixelSize = 11, .Narrow = true});
    SetSizeLimits(DesignWidth, DesignHeight, 700, 800);
    Resize(DesignWidth, DesignHeight);
    CreateControls();
    ConnectHandlers();
    // The handler captures this window, so the destructor has to take it off again.
    SetApplicationExceptionHandler([this](const std::string& message) { ApplicationEventsException(message); });
    Guarded([this] { FormCreate(); });
}

TfrmMain::~TfrmMain()
{
    Guarded([this] { FormDestroy(); });
    // The capture threads end before the members they post to go, also when FormDestroy failed early.
    DeviceManager.reset();
    // The handler goes before the log it writes to.
    SetApplicationExceptionHandler({});
    ErrorLog.reset();
}

void TfrmMain::FormCreate()
try {
    // The log opens first, so that an error in the steps below can already be written to it.
    ErrorLog = std::make_unique<TErrorLog>(ErrorLogFile);
    edtFileName->SetText("");
    State = stIdle;
    // The devices are built in the format the settings keep; the rest of them is read once they stand.
    const TIniFile ini(SettingsFile);
    // Other stored values fall back to the defaults: a rate of 96000 reads as 44100, and 20 bits
    // as 16.
    SetRecordFormat(ini.ReadInteger(Section, "SampleRate", 44100) == 48000 ? 48000 : 44100,
                    ini.ReadInteger(Section, "Bits", 16) == 24 ? 24 : 16);
    // Set before the devices are built and cleared after they are gone, as it calls back into this
    // window.
    ChannelModeOf = [this](const std::string& name) { return ChannelModeFor(name); };
    DeviceManager = std::make_unique<TDeviceManager>(this);
    RefreshDevicePanels(false);
    ReadSettings();
    UpdateControls();
} NV_TRAIL("UMain.@95-576@: ")

void TfrmMain::FormDestroy()
try {
    // The timers stop first, so that no tick works on panels or devices while they are being taken
    // down.
    for (ui::TTimer* timer : {tmrDevices, tmrRebuild, tmrUpdateVolume, tmrProgress, tmrLevels})
        timer->SetEnabled(false);
    if (State == stRecording)
        StopRecording();
    if (State == stPlaying)
        AStopPlayExecute();
    FreePlayers();
    SelectedDevices.clear();
    // The panels go before the manager, since each panel's Tag points to a device's mixer.
    DevicePanels.clear();
    DeviceManager.reset(); // ends every capture thread
    ChannelModeOf = nullptr;
    // Last, so that a settings file that cannot be written costs nothing else of the exit.
    if (SettingsRead)
        WriteSettings();
} NV_TRAIL("UMain.@96-498@: ")

void TfrmMain::ReadSettings()
{
    const TIniFile ini(SettingsFile);
    const ui::TRect limits = SizeLimits(); // the least size at Left/Top, the largest at Width/Height
    // Each of these four calls changes one value and passes the current other one back in.
    MoveTo(ini.ReadInteger(Section, "Left", CentredPos(ui::ScreenWidth(), Width())), ScreenTop());
    MoveTo(ScreenLeft(), ini.ReadInteger(Section, "Top", CentredPos(ui::ScreenHeight(), Height())));
    // A stored width of 2000 becomes 700 and one of 100 becomes 540, so an edited file cannot
    // break the size limits.
    Resize(std::clamp(ini.ReadInteger(Section, "Width", DesignWidth), limits.Left, limits.Width), Height());
    Resize(Width(), std::clamp(ini.ReadInteger(Section, "Height", DesignHeight), limits.Top, limits.Height));
    SaveDialog.InitialDir = ini.ReadString(Section, "InitDir", "");
    cbMp3->SetChecked(ini.ReadBool(Section, "mp3", false));
    sdrBitRate->SetPosition(ini.ReadInteger(Section, "BitRate", 7));
    // The boxes follow the format in use rather than the file, so they match what the devices were
    // built with.
    cb48KHz->SetChecked(RecordFormat.nSamplesPerSec == 48000);
    cb24Bit->SetChecked(RecordFormat.wBitsPerSample == 24);
    // Set only once everything has been read. If start-up fails earlier, FormDestroy does not
    // overwrite the stored settings with defaults.
    SettingsRead = true;
}

TChannelMode TfrmMain::ChannelModeFor(const std::string& Name)
{
    if (const auto known = ChannelModes.find(Name); known != ChannelModes.end())
        return known->second;
    const std::string stored = TIniFile(SettingsFile).ReadString(ChannelsSection, Name, "");
    // Mono for want of an entry is not remembered, so WriteSettings adds no line for a device
    // merely because it was asked about.
    if (stored.empty())
        return TChannelMode::Mono;
    return ChannelModes[Name] = ChannelModeNamed(stored);
}

void TfrmMain::WriteSettings()
{
    // The present file is loaded first, so lines not set here, such as the modes of devices not in
    // ChannelModes, survive the rewrite.
    TIniFile ini(SettingsFile);
    ini.WriteInteger(Section, "Left", ScreenLeft());
    ini.WriteInteger(Section, "Top", ScreenTop());
    ini.WriteInteger(Section, "Width", Width());
    ini.WriteInteger(Section, "Height", Height());
    ini.WriteString(Section, "InitDir", ExtractFileDir(edtFileName->Text()));
    ini.WriteBool(Section, "mp3", cbMp3->Checked());
    ini.WriteInteger(Section, "BitRate", sdrBitRate->Position());
    ini.WriteInteger(Section, "SampleRate", int(RecordFormat.nSamplesPerSec));
    ini.WriteInteger(Section, "Bits", RecordFormat.wBitsPerSample);
    for (const auto& [name, mode] : ChannelModes)
        ini.WriteString(ChannelsSection, name, ChannelModeName(mode));
    // Nothing reaches the disk before this call, which throws when the file cannot be written.
    ini.UpdateFile();
}

void TfrmMain::ReportLine(const std::string& line)
{
    // Either target may be absent, early in start-up or late in the exit, and the other still gets
    // the line.
    if (frmErrors)
        frmErrors->AddLine(line);
    if (ErrorLog)
        ErrorLog->Append(line);
    lblErrors->Show();
}

void TfrmMain::ApplicationEventsException(const std::string& message)
{
    // Goes to the log alone: unlike ReportLine, it neither adds to the errors window nor shows the
    // link.
    if (ErrorLog)
        ErrorLog->Append(message);
}

// The levels are not messages: the meters read each device's latest on tmrLevels.
void TfrmMain::post(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // Other messages are dropped here. These two are queued with PostMessage rather than handled
    // in the caller's thread, and WMCaptureMessage sorts them by kind.
    if (message == WM_CAPTURE_ERROR || message == WM_CAPTURE_LOST)
        PostMessage(message, wParam, lParam);
}

void TfrmMain::WMCaptureMessage(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (message == WM_CAPTURE_ERROR)
        WMCaptureError(wParam, lParam);
    else if (message == WM_CAPTURE_LOST)
        WMCaptureLost(wParam, lParam);
}
