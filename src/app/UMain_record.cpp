// Recording control: "Запись" and "Стоп", and the capture threads' error messages.
#include "UMain.h"

#include "TakeTime.h"
#include "UDevicePanel.h"
#include "UErrors.h"

#include "take/UDevice.h"
#include "take/UDeviceManager.h"
#include "take/TakeTimeline.h"
#include "take/UDirectSoundRecord.h"
#include "platform/files/folders.h"
#include "platform/system/exception.h"
#include "platform/system/localtime.h"
#include "platform/system/msgbox.h"
#include "platform/system/pump.h"
#include "platform/files/files.h"
#include "application.h"
#include "sound/live_take.h"
#include "sound/merge.h"
#include "sound/mp3.h"
#include "sound/naming.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>

namespace {

// The channels a device's recorder writes into files of their own; 0 when it writes one file.
uint16_t SplitChannels(const TDSRecorder& recorder)
{
    const uint16_t channels = recorder.CaptureFormat().nChannels;
    return recorder.ChannelMode == TChannelMode::Split && channels > 1 ? channels : 0;
}

// The capture threads finish their files within a pass or two; the stop waits at most 51 × 100 ms.
constexpr int FinishWaitPasses = 51;
constexpr auto FinishWaitPass = std::chrono::milliseconds(100);
// The time left is read anew every this many ticks of tmrProgress (200 ms).
constexpr int TimeLeftEvery = 10;
// A capture thread started anew at "Запись" opens its device within this.
constexpr auto RestartWait = std::chrono::seconds(2);
constexpr auto RestartWaitPass = std::chrono::milliseconds(10);

// The device whose capture thread is `recorder`; null when none is (any more).
TDevice* DeviceOfRecorder(const TDeviceManager& manager, uintptr_t recorder)
{
    for (int i = 0; recorder != 0 && i < manager.Count(); ++i)
        if (reinterpret_cast<uintptr_t>(manager.Items(i)->Recorder()) == recorder)
            return manager.Items(i);
    return nullptr;
}

bool AnyFileOpen(const TDeviceManager& manager)
{
    for (int i = 0; i < manager.Count(); ++i)
        if (!manager.Items(i)->Recorder()->OpenFileName().empty())
            return true;
    return false;
}

// The ticked devices that can record. A device whose capture thread has ended (its device could not
// be opened or started: another program holds it, or it is blocked; or it went away) is started
// anew; when it still cannot capture, its thread reports why by name, and the take goes on without
// it, so that it never becomes the master and nobody waits for it.
std::vector<TDevice*> DevicesThatCapture(const std::vector<TSelectedDevice>& selected)
{
    std::vector<TDevice*> restarted;
    for (const TSelectedDevice& device : selected)
        if (device.Device->Restart())
            restarted.push_back(device.Device);
    const auto deadline = std::chrono::steady_clock::now() + RestartWait;
    for (TDevice* device : restarted)
        while (!device->Recorder()->Capturing() && !device->Recorder()->Finished() &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(RestartWaitPass);
    std::vector<TDevice*> devices;
    for (const TSelectedDevice& device : selected)
        if (!device.Device->Recorder()->Finished())
            devices.push_back(device.Device);
    return devices;
}

} // namespace

// "Запись" takes the place of "Стоп": the second click of a double click on "Стоп" lands on it, however
// quick the stop, and starts nothing.
void TfrmMain::ARecordExecute()
try {
    const int64_t click = ui::InputTime();
    if (click != 0 && StopClickTime != 0 && click - StopClickTime >= 0 && click - StopClickTime < ui::DoubleClickTime())
        return;
    StartRecording();
} NV_TRAIL("UMain.@108-381@: ")

void TfrmMain::AStopRecordExecute()
try {
    StopClickTime = ui::InputTime();
    StopRecording();
} NV_TRAIL("UMain.@109-612@: ")

bool TfrmMain::StartRecording()
try {
    if (State != stIdle)
        return false;
    FreePlayers();
    if (frmErrors)
        frmErrors->Clear();
    const std::string name = RecordingFileName(edtFileName->Text(), LocalTimeNow(), RecordsDir);
    edtFileName->SetText(name);
    // The default records folder is the program's own, made when it is missing (a copy just unpacked
    // has none); a folder the user names must exist.
    if (platform::SameFileName(ExtractFilePath(name), RecordsDir))
        platform::ForceDirectories(RecordsDir);
    CollectSelectedDevices(&SelectedDevices);
    if (SelectedDevices.empty())
        return false;

    DeviceManager->SuspendAll();
    const std::vector<TDevice*> devices = DevicesThatCapture(SelectedDevices);
    if (devices.empty()) {
        DeviceManager->ResumeAll();
        return false;
    }
    // Every file is reserved before any device writes, so a refused name leaves nothing recording. A
    // device whose channels are split writes a file per channel after its name. The files of several
    // devices are numbered, and are what "В один файл" sums.
    ResultsOfSeveralDevices = devices.size() > 1;
    const bool numbered = ResultsOfSeveralDevices;
    std::vector<std::string> files, written;
    for (size_t i = 0; i < devices.size(); ++i) {
        const uint16_t split = SplitChannels(*devices[i]->Recorder());
        files.push_back(DeviceFileName(name, numbered, split ? SplitMarks(split) : std::vector<std::string>{}));
        for (const std::string& file : split && !files.back().empty() ? SplitFileNames(files.back(), split) : std::vector{files.back()})
            written.push_back(file);
        if (files.back().empty()) {
            platform::MessageBox(platform::tr("Неверное имя файла."), platform::tr("Внимание"), platform::MB_ICONWARNING | platform::MB_OK, this);
            DeviceManager->ResumeAll();
            return false;
        }
    }
    for (TDevice* device : devices)
        device->Recorder()->Resume();
    // One start instant for every device, fixed once every thread runs and holds its file, so that no
    // thread takes a block captured after it for a level. The first ticked device that captures is
    // the clock master; a device on its clock is cut the same way, any other follows it.
    Take = std::make_shared<TTake>();
    const auto wall = std::chrono::system_clock::now();
    const std::time_t second = std::chrono::system_clock::to_time_t(wall);
    const std::tm local = platform::LocalTime(second);
    Take->SetLocalStart(local, local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
                                   std::chrono::duration<double>(wall - std::chrono::system_clock::from_time_t(second)).count());
    std::string names; // the sum's description
    for (TDevice* device : devices)
        names += (names.empty() ? "" : " + ") + device->Name();
    Live = StartLive(name, written, names);
    LabelsFile = LabelsFileOf(ResultsOfSeveralDevices ? name : files.front());
    AMark->SetCaption(platform::tr("Метка"));
    Take->SetTap(Live);
    const std::string masterDomain = devices.front()->Recorder()->ClockDomain();
    for (size_t i = 0; i < devices.size(); ++i) {
        TDSRecorder* recorder = devices[i]->Recorder();
        TimelineRole role = TimelineRole::Master;
        if (i > 0)
            role = !masterDomain.empty() && recorder->ClockDomain() == masterDomain ? TimelineRole::SharesMasterClock
                                                                                   : TimelineRole::OwnClock;
        recorder->SetFileName(files[i], Take, role);
    }
    Take->Begin(platform::MonotonicQpc());
    if (!numbered)
        edtFileName->SetText(files.front());

    // What the take writes per second: each device's files, the sum, the MP3s.
    std::vector<uint32_t> rates;
    for (TDevice* device : devices)
        rates.push_back(device->Recorder()->CaptureFormat().nAvgBytesPerSec);
    int mp3s = 0, bitRate = 0;
    if (Live) {
        const TLivePlan& plan = Live->Plan();
        if (!plan.Sum.empty()) {
            const platform::WAVEFORMATEX first = devices.front()->Recorder()->CaptureFormat();
            const uint16_t split = SplitChannels(*devices.front()->Recorder());
            rates.push_back(split ? first.nAvgBytesPerSec / split : first.nAvgBytesPerSec);
        }
        bitRate = plan.BitRate;
        mp3s = bitRate == 0 ? 0 : plan.Sum.empty() ? int(written.size()) : 1;
    }
    TakeBytesPerSec = TakeBytesPerSecond(rates, mp3s, bitRate);
    TakeFolder = ExtractFilePath(name);
    ClipsSaid.clear();
    const auto now = TMeterClock::now();
    for (const auto& panel : DevicePanels) {
        panel->ClearClips();
        panel->Meter.BeginTake(now);
    }

    RecordStart = std::chrono::system_clock::now();
    lblTime->SetCaption("00:00:00");
    SetState(stRecording);
    ShowTimeLeft();
    return true;
} NV_TRAIL("UMain.@110-436@: ")

void TfrmMain::StopRecording()
try {
    if (State != stRecording)
        return;
    SetState(stStopping);
    // One end instant; each thread writes up to it, then finishes its file.
    std::vector<platform::wav::Marker> markers;
    if (Take) {
        Take->End(platform::MonotonicQpc());
        markers = Take->Markers(RecordFormat.nSamplesPerSec);
    }
    Take.reset();
    for (const TSelectedDevice& selected : SelectedDevices) {
        TDSRecorder* recorder = selected.Device->Recorder();
        const uint16_t split = SplitChannels(*recorder);
        const std::string file = recorder->FileName();
        for (const std::string& name : split && !file.empty() ? SplitFileNames(file, split) : std::vector{file})
            ResultFiles.push_back({name, nullptr});
        recorder->SetFileName("");
    }
    const bool sum = rbSingleFile->Checked() && ResultsOfSeveralDevices;
    bool finished = false;
    // The window goes on meanwhile; what it is asked to start waits for the stop's end.
    for (int pass = 0; pass < FinishWaitPasses && !finished; ++pass) {
        const auto passEnd = std::chrono::steady_clock::now() + FinishWaitPass;
        while (std::chrono::steady_clock::now() < passEnd) {
            platform::ProcessMessages();
            std::this_thread::sleep_for(FinishWaitPass / 10);
        }
        finished = !AnyFileOpen(*DeviceManager);
    }
    // Whatever fails from here on (a result that cannot be opened for playback), the controls catch up
    // with the results and every device goes back to showing its level.
    const auto finish = [this] {
        SetState(stIdle);
        UpdateControls();
        DeviceManager->ResumeAll();
        tmrLevelsTimer(); // the meters idle again: the take's warnings go with it
    };
    try {
        const TLiveResults made = FinishLive(sum, finished, markers);
        // A file that a thread still holds (its device stopped delivering) must not be merged and
        // deleted under it: the separate files stay the results, and the thread finishes its own.
        // When the sum cannot be written (a full disk), the per-device files stay the results, as
        // with separate files, so that they can be played and converted.
        if (sum && finished && !made.Sum.empty()) {
            // Summed while recording: the per-device files go once the sum is whole, as after a merge.
            for (const TResultFile& file : ResultFiles)
                if (!file.Name.empty())
                    platform::RemoveFile(file.Name);
            ResultFiles.clear();
            ResultFiles.push_back({made.Sum, nullptr});
        } else if (sum && finished) {
            TMergeFailure failure;
            const std::string merged = MergeResults(&failure);
            if (failure != TMergeFailure::NotWritten) {
                ResultFiles.clear();
                if (!merged.empty())
                    ResultFiles.push_back({merged, nullptr});
            }
        }
        // A device that could not create its file has recorded nothing: it leaves no result.
        std::erase_if(ResultFiles, [](const TResultFile& file) { return file.Name.empty(); });
        if (cbMp3->Checked()) {
            // The MP3s made while recording take their WAV files' places; the others are made now.
            std::vector<TResultFile> rest;
            std::vector<size_t> restAt;
            for (size_t i = 0; i < ResultFiles.size(); ++i) {
                const auto mp3 = std::ranges::find_if(made.Mp3s, [&](const auto& m) { return m.first == ResultFiles[i].Name; });
                if (mp3 != made.Mp3s.end()) {
                    ResultFiles[i].Name = mp3->second;
                } else {
                    rest.push_back({ResultFiles[i].Name, nullptr});
                    restAt.push_back(i);
                }
            }
            if (!rest.empty())
                ConvertFiles(rest);
            for (size_t i = 0; i < rest.size(); ++i)
                ResultFiles[restAt[i]].Name = rest[i].Name;
        }
        CreatePlayers();
    } catch (...) {
        finish();
        throw;
    }
    finish();
} NV_TRAIL("UMain.@111-740@: ")

std::shared_ptr<TLiveTake> TfrmMain::StartLive(const std::string& Name, const std::vector<std::string>& Files,
                                               const std::string& Devices)
{
    const bool sum = rbSingleFile->Checked() && ResultsOfSeveralDevices;
    const int bitRate = cbMp3->Checked() ? BitRates[sdrBitRate->Position()] : 0;
    if (!sum && bitRate == 0)
        return nullptr;
    return std::make_shared<TLiveTake>(TLivePlan{Files, sum ? UniqueFileName(Name) : "", bitRate,
                                                 Take->Stamp(RecordFormat.nSamplesPerSec, Devices)});
}

TLiveResults TfrmMain::FinishLive(bool sum, bool finished, const std::vector<platform::wav::Marker>& markers)
{
    const std::shared_ptr<TLiveTake> live = std::move(Live);
    if (!live)
        return {};
    // The choices at "Стоп" count: the sum when the files are summed; MP3s at the bit rate now chosen,
    // of the sum, or of the separate files when they stay the results. A file a thread still holds is
    // not whole, so neither is what was made of it.
    const TLivePlan& plan = live->Plan();
    const bool wantSum = !plan.Sum.empty() && sum && finished;
    const bool separate = plan.Sum.empty() && !sum;
    const bool wantMp3s = cbMp3->Checked() && plan.BitRate == BitRates[sdrBitRate->Position()] && finished &&
                          (wantSum || separate);
    TLiveResults made = live->Finish(wantSum, wantMp3s, markers);
    for (const std::string& line : made.Failures)
        ReportLine(line);
    return made;
}

void TfrmMain::WMCaptureError(uintptr_t wParam, intptr_t lParam)
try {
    // A device that could not be opened or started records nothing: the others go on.
    const bool setUp = lParam == CaptureErrorCreate || lParam == CaptureErrorBuffer || lParam == CaptureErrorStart;
    if (!setUp)
        StopRecording();
    std::string device;
    if (const TDevice* owner = DeviceOfRecorder(*DeviceManager, wParam))
        device = owner->Name();
    // The line names the device when it is known: "<line> для <device>", "<device>: <line>". A file
    // that could not be written further is kept, cut to its last whole block: the line says whose it
    // is and why the recording stopped.
    auto of = [&](const std::string& text) {
        // TRANSLATORS: an error and the device it happened to ("... for <device>").
        return device.empty() ? text : platform::tr("%1 для %2", {text, device});
    };
    auto at = [&](const std::string& text) {
        // TRANSLATORS: a device and what happened to its recording ("<device>: disk full, ...").
        return device.empty() ? text : platform::tr("%1: %2", {device, text});
    };
    using platform::tr;
    std::string line;
    switch (lParam) {
    case CaptureErrorCreate: line = of(tr("Не удалось создать объект для захвата звука")); break;
    case CaptureErrorBuffer: line = of(tr("Ошибка при создании буфера записи")); break;
    case CaptureErrorStart: line = of(tr("Ошибка при старте потока для записи")); break;
    case CaptureErrorFile: line = of(tr("Не удалось создать файл")); break;
    case CaptureErrorDiskFull: line = at(tr("диск заполнен, запись остановлена")); break;
    case CaptureErrorWrite: line = at(tr("не удалось записать файл, запись остановлена")); break;
    case CaptureErrorLost: line = of(tr("Связь с устройством потеряна")); break;
    case CaptureErrorFailed: line = at(tr("сбой потока записи, запись остановлена")); break;
    }
    if (!line.empty() && frmErrors)
        frmErrors->AddLine(line);
    lblErrors->Show();
    if (State != stRecording) // the panels of a running recording stay as they are
        RefreshDevicePanels(true);
} NV_TRAIL("UMain.@104-59@: ")

void TfrmMain::ShowTimeLeft()
{
    TimeLeftTicks = TimeLeftEvery;
    const int64_t left = SecondsLeft(platform::FreeSpace(TakeFolder.empty() ? RecordsDir : TakeFolder), TakeBytesPerSec);
    lblTimeLeft->SetVisible(left >= 0);
    if (left < 0)
        return;
    lblTimeLeft->SetCaption(TimeLeftText(left));
    lblTimeLeft->SetTextColor(left < LowSecondsLeft ? ui::clRed : ui::clDefault);
}

// Sound a device lost during a recording was filled with silence: one line for its file, in the
// errors window and in the error log.
void TfrmMain::WMCaptureLost(uintptr_t wParam, intptr_t lParam)
{
    const TDevice* device = DeviceOfRecorder(*DeviceManager, wParam);
    ReportLine(platform::tr("%1: потеряно %2 мс звука (заполнено тишиной)",
                            {device ? device->Name() : platform::tr("Устройство"), std::to_string(lParam)}));
}
