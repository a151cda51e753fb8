#pragma once
// The main window: the device panels, the output options, the command bar; it owns the device
// manager, the lists of ticked devices and of result files, the media players and the error log.
// Its files split it by concern: UMain.cpp (creation, destruction, settings, messages),
// UMain_layout.cpp (the controls), UMain_state.cpp (activity state), UMain_panels.cpp (device panels),
// UMain_links.cpp (links, help, options), UMain_record.cpp, UMain_playback.cpp, UMain_convert.cpp.

#include "SaveDialog.h"

#include "platform/media_player.h"
#include "platform/post.h"

#include <QWidget>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSlider;
class QTimer;

class TAudioMixer;
class TDevice;
class TDeviceManager;
class TDevicePanel;
class TTake;
class TErrorLog;
class TClickLabel;
class TLinkLabel;
class TPanel;
class TShell;
enum class TMergeFailure;

// Where the program finds its files: the executable's folder with a trailing "/", the default folder
// for recordings, the settings file, the error log and the help's start page. Beside the executable
// in the build tree or a portable copy, else in the desktop's folders (platform/folders.h), which are
// then created when missing. Set once at start.
extern std::string AppDir;
extern std::string RecordsDir;
extern std::string SettingsFile;
extern std::string ErrorLogFile;
extern std::string HelpFile;
void InitAppPaths(const std::string& appDir);

// The status labels' texts while a merge or a conversion runs; the files' names follow them.
inline constexpr const char* TotalingText = "Объединение потоков...";
inline constexpr const char* ConvertingText = "Конвертирование (wav -> mp3)...";

// The maker's web address, behind the logo.
inline constexpr const char* MakerAddress = "https://norvane.example/";

enum TState : uint8_t { stIdle = 0, stRecording = 1, stPlaying = 2, stMerging = 3, stConverting = 4 };

// A ticked device: the caption of its device box and the device.
struct TSelectedDevice {
    std::string Name;
    TDevice* Device;
};

// A result file of the last recording and its media player (null until CreatePlayers).
struct TResultFile {
    std::string Name;
    std::unique_ptr<platform::MediaPlayer> Player;
};

// What the window uses outside itself; tests put in fakes. A service left null is the Qt one.
struct TfrmMainServices {
    TShell* Shell = nullptr;
    platform::MediaPlayerFactory* Players = nullptr;
};

class TfrmMain : public QWidget, public platform::MessageTarget {
public:
    explicit TfrmMain(TfrmMainServices services = {});
    ~TfrmMain() override;

    // A capture thread's message; safe from any thread.
    void post(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

    // Header.
    TPanel* Panel1;
    QLabel* Label1;
    QLabel* Label2;
    TLinkLabel* lblHelp;
    TClickLabel* imgKestrova;
    // Device area.
    QWidget* pnlDevices;
    TPanel* Panel3;
    QLabel* Label7;
    TPanel* Panel4;
    QCheckBox* cbShowAll;
    QLabel* Label3;
    QLabel* Label5;
    QLabel* Label6;
    TLinkLabel* lblDeviceNotFound;
    TLinkLabel* lblErrors;
    TLinkLabel* lblSoundSettings;
    QScrollArea* sbxDevices;
    QWidget* sbxDevicesContent; // the scrolled area that holds the device panels
    // Output options.
    TPanel* Panel2;
    QLabel* Label8;
    QLineEdit* edtFileName;
    QPushButton* btnFileName;
    TPanel* Panel5;
    QRadioButton* rbSingleFile;
    QRadioButton* rbMultiplyFiles;
    TLinkLabel* lblOpenFolder;
    QCheckBox* cbMp3;
    QSlider* sdrBitRate;
    QLabel* lblBitRate;
    TLinkLabel* Label4;
    QPushButton* btnConvert;
    // Command bar.
    TPanel* Panel6;
    QPushButton* btnRecord;
    QPushButton* btnStopRecord;
    QPushButton* btnPlay;
    QPushButton* btnStopPlay;
    QLabel* lblRecording;
    QLabel* lblConverting;
    QLabel* lblTotaling;
    QProgressBar* pbrPlay;
    QProgressBar* pbrWork; // how far a merge or a conversion is
    QLabel* lblTime;
    // Timers, actions, the save dialog.
    QTimer* tmrDevices;
    QTimer* tmrUpdateVolume;
    QTimer* tmrProgress;
    QAction* ARecord;
    QAction* AStopRecord;
    QAction* APlay;
    QAction* AStopPlay;
    QAction* AConvert;
    QAction* ASelectFileName;
    TSaveDialog SaveDialog;

    // Fields.
    std::unique_ptr<TErrorLog> ErrorLog; // first in, last out: open for the window's whole life
    std::unique_ptr<TDeviceManager> DeviceManager;
    std::vector<std::unique_ptr<TDevicePanel>> DevicePanels;
    TState State = stIdle;
    std::vector<TSelectedDevice> SelectedDevices;
    std::vector<TResultFile> ResultFiles;
    std::chrono::system_clock::time_point RecordStart;
    std::shared_ptr<TTake> Take; // the running recording's start and end instants, shared with its threads
    bool SettingsRead = false; // what a start that failed early never read is not written back either
    bool NoSoundServerSaid = false; // the errors window says that no sound server answers

    // Creation and destruction (UMain.cpp).
    void FormCreate();
    void FormDestroy();
    void ReadSettings();
    void WriteSettings();
    // Writes one entry to the error log; shows nothing.
    void ApplicationEventsException(const std::string& message);

    // Window state (UMain_state.cpp).
    void SetState(TState NewState);
    void UpdateControls();
    void CollectSelectedDevices(std::vector<TSelectedDevice>* List);

    // Device panels (UMain_panels.cpp).
    void RefreshDevicePanels(bool Force);
    void WMCaptureLevel(uintptr_t wParam, intptr_t lParam);
    void tmrDevicesTimer();
    void tmrUpdateVolumeTimer();
    void cbShowAllClick();
    void cbDeviceNameClick();
    void cbConnectionClick(QCheckBox* Sender);
    void rbConnectionClick(QRadioButton* Sender);
    void sdrVolumeChange(QSlider* Sender);
    void sbxDevicesResize();
    TDevice* DeviceOfPanel(const TDevicePanel* Panel) const;

    // Links, help and options (UMain_links.cpp).
    void lblHelpClick();
    void Label4Click();
    void imgKestrovaClick();
    void lblOpenFolderClick();
    void lblSoundSettingsClick();
    void lblDeviceNotFoundClick();
    void lblErrorsClick();
    void ASelectFileNameExecute();
    void cbMp3Click();
    void rbSingleFileClick();

    // Recording control (UMain_record.cpp).
    void ARecordExecute();
    void AStopRecordExecute();
    bool StartRecording();
    void StopRecording();
    void WMCaptureError(uintptr_t wParam, intptr_t lParam);
    void WMCaptureLost(uintptr_t wParam, intptr_t lParam);

    // Playback (UMain_playback.cpp).
    void CreatePlayers();
    void FreePlayers();
    void APlayExecute();
    void AStopPlayExecute();
    void pbrPlayMouseDown(int X);
    void tmrProgressTimer();

    // Merge and conversion (UMain_convert.cpp). A merge that made nothing says why in Failure.
    std::string MergeResults(TMergeFailure* Failure = nullptr);
    void ConvertFiles(std::vector<TResultFile>& Files);
    void AConvertExecute();
    void UpdateBitRateLabel();
    void sdrBitRateChange();
    // Shows how far a merge or a conversion is: Done of Total on pbrWork, and the status label
    // (lblTotaling or lblConverting) with the names of the files being worked on (the last ones stay
    // when none are).
    void ShowWorkProgress(QLabel* Status, double Done, double Total, const std::vector<std::string>& Files);

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void CreateControls();            // UMain_layout.cpp
    void ConnectHandlers();           // UMain_layout.cpp
    // Device panels (UMain_panels.cpp): whether the capture library is there (asked for again while
    // it is not); the panels anew for the devices as they are, keeping the ticks by name.
    bool SoundServerAnswers();
    void BuildDevicePanels();
    void AddDevicePanels(const std::vector<std::u32string>& ticked);
    std::unique_ptr<TShell> ownShell_; // the Qt shell when none was given
    TfrmMainServices services_;
};

extern TfrmMain* frmMain;

// Window place for settings that give none: centred, truncated toward zero.
int CentredPos(int screenSize, int windowSize);
