// The main window's creation and destruction, its settings, the capture threads' messages and the
// application's exception handler.
#include "UMain.h"

#include "AppEvents.h"
#include "ErrorLog.h"
#include "IniFile.h"
#include "UDevicePanel.h"
#include "shell.h"

#include "capture/UDeviceManager.h"
#include "capture/UDirectSoundRecord.h"
#include "platform/exception.h"
#include "platform/folders.h"
#include "sound/naming.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScreen>
#include <QSlider>
#include <QTimer>

#include <algorithm>

std::string AppDir;
std::string RecordsDir;
std::string SettingsFile;
std::string ErrorLogFile;
std::string HelpFile;

TfrmMain* frmMain = nullptr;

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
    return (screenSize - windowSize) / 2;
}

namespace {

constexpr int DesignWidth = 540;
constexpr int DesignHeight = 513;
const char* const Section = "Settings";

// A capture thread's message on its way to the window's thread.
class TCaptureEvent : public QEvent {
public:
    TCaptureEvent(uint32_t message, uintptr_t wParam, intptr_t lParam)
        : QEvent(QEvent::Type(message)), wParam(wParam), lParam(lParam)
    {
    }
    const uintptr_t wParam;
    const intptr_t lParam;
};

} // namespace

TfrmMain::TfrmMain(TfrmMainServices services)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint),
      services_(services)
{
    if (!services_.Shell) {
        ownShell_ = std::make_unique<TQtShell>();
        services_.Shell = ownShell_.get();
    }
    setObjectName("frmMain");
    setWindowTitle("Norvane v1.5");
    // The desktop's sans-serif at the designed 11 pixels, narrowed toward the designed text widths.
    QFont font;
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    font.setStretch(QFont::SemiCondensed);
    setFont(font);
    setMinimumSize(DesignWidth, DesignHeight);
    setMaximumSize(700, 800);
    resize(DesignWidth, DesignHeight);
    CreateControls();
    ConnectHandlers();
    SetApplicationExceptionHandler([this](const std::string& message) { ApplicationEventsException(message); });
    Guarded([this] { FormCreate(); });
}

TfrmMain::~TfrmMain()
{
    Guarded([this] { FormDestroy(); });
    SetApplicationExceptionHandler({});
    ErrorLog.reset();
}

void TfrmMain::FormCreate()
try {
    ErrorLog = std::make_unique<TErrorLog>(ErrorLogFile);
    edtFileName->clear();
    State = stIdle;
    DeviceManager = std::make_unique<TDeviceManager>(this);
    RefreshDevicePanels(false);
    ReadSettings();
    UpdateControls();
} NV_TRAIL("UMain.@95-576@: ")

void TfrmMain::FormDestroy()
try {
    for (QTimer* timer : {tmrDevices, tmrUpdateVolume, tmrProgress})
        timer->stop();
    if (State == stRecording)
        StopRecording();
    if (State == stPlaying)
        AStopPlayExecute();
    if (SettingsRead)
        WriteSettings();
    FreePlayers();
    SelectedDevices.clear();
    DevicePanels.clear();
    DeviceManager.reset(); // ends every capture thread
} NV_TRAIL("UMain.@96-498@: ")

void TfrmMain::ReadSettings()
{
    const TIniFile ini(SettingsFile);
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    move(ini.ReadInteger(Section, "Left", CentredPos(screen.width(), width())), y());
    move(x(), ini.ReadInteger(Section, "Top", CentredPos(screen.height(), height())));
    resize(std::clamp(ini.ReadInteger(Section, "Width", DesignWidth), minimumWidth(), maximumWidth()), height());
    resize(width(), std::clamp(ini.ReadInteger(Section, "Height", DesignHeight), minimumHeight(), maximumHeight()));
    SaveDialog.InitialDir = ini.ReadString(Section, "InitDir", "");
    cbMp3->setChecked(ini.ReadBool(Section, "mp3", false));
    sdrBitRate->setValue(ini.ReadInteger(Section, "BitRate", 7));
    SettingsRead = true;
}

void TfrmMain::WriteSettings()
{
    TIniFile ini(SettingsFile);
    ini.WriteInteger(Section, "Left", x());
    ini.WriteInteger(Section, "Top", y());
    ini.WriteInteger(Section, "Width", width());
    ini.WriteInteger(Section, "Height", height());
    ini.WriteString(Section, "InitDir", ExtractFileDir(edtFileName->text().toStdString()));
    ini.WriteBool(Section, "mp3", cbMp3->isChecked());
    ini.WriteInteger(Section, "BitRate", sdrBitRate->value());
}

void TfrmMain::ApplicationEventsException(const std::string& message)
{
    if (ErrorLog)
        ErrorLog->Append(message);
}

void TfrmMain::post(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (message == WM_CAPTURE_ERROR || message == WM_CAPTURE_LEVEL || message == WM_CAPTURE_LOST)
        QCoreApplication::postEvent(this, new TCaptureEvent(message, wParam, lParam));
}

bool TfrmMain::event(QEvent* e)
{
    const auto type = static_cast<uint32_t>(e->type());
    if (type != WM_CAPTURE_ERROR && type != WM_CAPTURE_LEVEL && type != WM_CAPTURE_LOST)
        return QWidget::event(e);
    const auto* message = static_cast<TCaptureEvent*>(e);
    Guarded([&] {
        if (type == WM_CAPTURE_ERROR)
            WMCaptureError(message->wParam, message->lParam);
        else if (type == WM_CAPTURE_LOST)
            WMCaptureLost(message->wParam, message->lParam);
        else
            WMCaptureLevel(message->wParam, message->lParam);
    });
    return true;
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == sbxDevicesContent && e->type() == QEvent::Resize)
        Guarded([this] { sbxDevicesResize(); });
    else if (watched == pbrPlay && e->type() == QEvent::MouseButtonPress)
        Guarded([&] { pbrPlayMouseDown(static_cast<QMouseEvent*>(e)->position().toPoint().x()); });
    return QWidget::eventFilter(watched, e);
}
