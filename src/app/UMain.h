#pragma once
// The main window: the device panels, the output options, the command bar; it owns the device
// manager, the lists of ticked devices and of result files, the media players and the error log.
// Its files split it by concern: UMain.cpp (creation, destruction, settings, messages),
// UMain_layout.cpp (the controls), UMain_state.cpp (activity state), UMain_panels.cpp (device panels),
// UMain_links.cpp (links, help, options), UMain_record.cpp, UMain_playback.cpp, UMain_convert.cpp.

#include "controls.h"

#include "platform/files/wavmeta.h"
#include "platform/system/language.h"
#include "platform/system/media_player.h"
#include "platform/system/post.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TAudioMixer;
class TDevice;
class TDeviceManager;
class TDevicePanel;
class TTake;
class TLiveTake;
struct TLiveResults;
class TErrorLog;
class TShell;
enum class TMergeFailure;
enum class TChannelMode;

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
inline std::string TotalingText() { return platform::tr("Объединение потоков..."); }
inline std::string ConvertingText() { return platform::tr("Конвертирование (wav -> mp3)..."); }

// The maker's web address, behind the logo.
inline constexpr const char* MakerAddress = "https://norvane.example/";

// stStopping: from "Стоп" until the take's results are whole; nothing starts meanwhile.
enum TState : uint8_t { stIdle = 0, stRecording = 1, stPlaying = 2, stMerging = 3, stConverting = 4, stStopping = 5 };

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

// What the window uses outside itself; tests put in fakes. A service left null is the system's.
struct TfrmMainServices {
    TShell* Shell = nullptr;
    platform::MediaPlayerFactory* Players = nullptr;
};

class TfrmMain : public ui::TForm, public platform::MessageTarget {
public:
    explicit TfrmMain(TfrmMainServices services = {});
    ~TfrmMain() override;

    // A capture thread's message; safe from any thread.
    void post(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

    // Header.
    ui::TPanel* Panel1;
    ui::TLabel* Label1;
    ui::TLabel* Label2;
    ui::TLinkLabel* lblHelp;
    ui::TImage* imgKestrova;
    // Device area.
    ui::TPanel* pnlDevices;
    ui::TPanel* Panel3;
    ui::TLabel* Label7;
    ui::TPanel* Panel4;
    ui::TCheckBox* cbShowAll;
    ui::TLabel* Label3;
    ui::TLabel* Label5;
    ui::TLabel* Label6;
    ui::TLinkLabel* lblDeviceNotFound;
    ui::TLinkLabel* lblErrors;
    ui::TLinkLabel* lblSoundSettings;
    ui::TScrollBox* sbxDevices; // holds the device panels
    // Output options.
    ui::TPanel* Panel2;
    ui::TLabel* Label8;
    ui::TEdit* edtFileName;
    ui::TButton* btnFileName;
    ui::TPanel* Panel5;
    ui::TRadioButton* rbSingleFile;
    ui::TRadioButton* rbMultiplyFiles;
    ui::TCheckBox* cb48KHz; // the sample rate of the recordings: 48 kHz, else 44.1 kHz
    ui::TCheckBox* cb24Bit; // the sample size of the recordings: 24 bits, else 16
    ui::TLinkLabel* lblOpenFolder;
    ui::TCheckBox* cbMp3;
    ui::TTrackBar* sdrBitRate;
    ui::TLabel* lblBitRate;
    ui::TLinkLabel* Label4;
    ui::TButton* btnConvert;
    // Command bar.
    ui::TPanel* Panel6;
    ui::TButton* btnRecord;
    ui::TButton* btnStopRecord;
    ui::TButton* btnPlay;
    ui::TButton* btnStopPlay;
    ui::TButton* btnMark;
    ui::TLabel* lblRecording;
    ui::TLabel* lblConverting;
    ui::TLabel* lblTotaling;
    ui::TProgressBar* pbrPlay;
    ui::TProgressBar* pbrWork; // how far a merge or a conversion is
    ui::TLabel* lblTime;
    ui::TLabel* lblTimeLeft; // while recording: how long the disk lasts at the take's rate
    // Timers, actions, the save dialog.
    ui::TTimer* tmrDevices;
    ui::TTimer* tmrRebuild; // once, right after a panel's click that rebuilds the panels
    ui::TTimer* tmrUpdateVolume;
    ui::TTimer* tmrProgress;
    ui::TTimer* tmrLevels; // shows the devices' meters and warnings
    ui::TAction* ARecord;
    ui::TAction* AStopRecord;
    ui::TAction* APlay;
    ui::TAction* AStopPlay;
    ui::TAction* AMark; // a marker at this instant of the take, also the key M
    ui::TAction* AConvert;
    ui::TAction* ASelectFileName;
    ui::TSaveDialog SaveDialog;

    // Fields.
    std::unique_ptr<TErrorLog> ErrorLog; // first in, last out: open for the window's whole life
    std::unique_ptr<TDeviceManager> DeviceManager;
    std::vector<std::unique_ptr<TDevicePanel>> DevicePanels;
    // The channel modes chosen for devices by name (Settings.ini, section Channels), as read or set;
    // a device not named records mono.
    std::map<std::string, TChannelMode> ChannelModes;
    TChannelMode ChannelModeFor(const std::string& Name);
    TState State = stIdle;
    std::vector<TSelectedDevice> SelectedDevices;
    std::vector<TResultFile> ResultFiles;
    // The results are (or will be) recorded by several devices: "В один файл" sums them. The files of
    // one device (its channels split) stay apart. Set at "Запись" from the devices that capture.
    bool ResultsOfSeveralDevices = false;
    std::chrono::system_clock::time_point RecordStart;
    std::string TakeFolder;         // where the running take writes
    uint64_t TakeBytesPerSec = 0;   // what it writes per second, all its files together
    int TimeLeftTicks = 0;          // tmrProgress's ticks until the time left is read again
    std::vector<std::string> ClipsSaid; // the devices whose clipping the take's errors list says
    int64_t StopClickTime = 0;      // the input event that stopped the last take (ui::InputTime), 0: none
    std::shared_ptr<TTake> Take; // the running recording's start and end instants, shared with its threads
    std::shared_ptr<TLiveTake> Live; // the results the running recording makes as it goes (its sum, its MP3s)
    std::string LabelsFile; // the running take's markers as a label list, written as each is placed
    bool SettingsRead = false; // what a start that failed early never read is not written back either
    bool NoSoundServerSaid = false; // the errors window says that no sound server answers
    bool ReadingBack = false; // the sliders and switches show what the mixers have: nothing to write

    // Creation and destruction (UMain.cpp).
    void FormCreate();
    void FormDestroy();
    void ReadSettings();
    void WriteSettings();
    // Writes one entry to the error log; shows nothing.
    void ApplicationEventsException(const std::string& message);
    // A line for the user after the take: in the errors window and the error log, with "Есть ошибки"
    // shown.
    void ReportLine(const std::string& line);

    // Window state (UMain_state.cpp).
    void SetState(TState NewState);
    void UpdateControls();
    void CollectSelectedDevices(std::vector<TSelectedDevice>* List);

    // Device panels (UMain_panels.cpp).
    void RefreshDevicePanels(bool Force);
    // Every 50 ms: each device's meter, a recording device's first clip of the take in the errors
    // list, and its warning.
    void tmrLevelsTimer();
    // The panels one below the other, as high as each is now.
    void StackDevicePanels();
    void tmrDevicesTimer();
    void tmrRebuildTimer();
    void tmrUpdateVolumeTimer();
    void cbShowAllClick();
    void cbDeviceNameClick();
    void ChannelLinkClick(TDevicePanel* Panel);
    void cbConnectionClick(ui::TCheckBox* Sender);
    void rbConnectionClick(ui::TRadioButton* Sender);
    void sdrVolumeChange(ui::TTrackBar* Sender);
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
    void RecordFormatClick(); // cb48KHz, cb24Bit

    // Recording control (UMain_record.cpp).
    void ARecordExecute();
    void AStopRecordExecute();
    bool StartRecording();
    void StopRecording();
    // The time left beside the elapsed time, from the disk's free space now.
    void ShowTimeLeft();
    // What a take about to start can make while it runs: its sum with "В один файл" and several
    // devices, its MP3s with "Конвертировать в mp3"; null for nothing.
    std::shared_ptr<TLiveTake> StartLive(const std::string& Name, const std::vector<std::string>& Files,
                                         const std::string& Devices);
    // At "Стоп", once the files are finished (or not all of them: `finished`): what the choices now
    // want of what the take made (its sum when `sum`, else its separate files); the rest is given up.
    // Says what failed.
    TLiveResults FinishLive(bool sum, bool finished, const std::vector<platform::wav::Marker>& markers);

    // Markers (UMain_markers.cpp): "Метка" and the key M place one at that instant of the take, in
    // every file of it and in the label list beside them.
    void AMarkExecute();
    bool FormLetterKey(char letter);
    // The label list of a take's files: their name without ".wav", with ".labels.txt".
    static std::string LabelsFileOf(const std::string& Name);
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
    void ShowWorkProgress(ui::TLabel* Status, double Done, double Total, const std::vector<std::string>& Files);

private:
    void CreateControls();            // UMain_layout.cpp
    void ConnectHandlers();           // UMain_layout.cpp
    // Device panels (UMain_panels.cpp): whether the capture library is there (asked for again while
    // it is not); the panels anew for the devices as they are, keeping the ticks by name.
    bool SoundServerAnswers();
    void BuildDevicePanels();
    void AddDevicePanels(const std::vector<std::u32string>& ticked);
    void WMCaptureMessage(uint32_t message, uintptr_t wParam, intptr_t lParam); // UMain.cpp
    std::unique_ptr<TShell> ownShell_; // the system's shell when none was given
    std::unique_ptr<platform::MediaPlayerFactory> ownPlayers_; // the system's players when none were given
    TfrmMainServices services_;
};

extern TfrmMain* frmMain;

// Window place for settings that give none: centred, truncated toward zero.
int CentredPos(int screenSize, int windowSize);
