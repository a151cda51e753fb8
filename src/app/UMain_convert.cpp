// The merge of per-device files into one and the conversion to MP3, from the window.
#include "UMain.h"

#include "platform/system/exception.h"
#include "platform/system/msgbox.h"
#include "sound/merge.h"
#include "sound/mp3.h"
#include "sound/naming.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include <thread>

std::string TfrmMain::MergeResults(TMergeFailure* Failure)
{
    if (Failure)
        *Failure = TMergeFailure::None;
    if ((State != stIdle && State != stStopping) || ResultFiles.empty())
        return {};
    if (ResultFiles.size() == 1)
        return ResultFiles.front().Name;

    // Back to where it was: idle, or a stop that goes on.
    const TState was = State;
    SetState(stMerging);
    const bool hadPlayers = std::ranges::any_of(ResultFiles, [](const TResultFile& f) { return f.Player != nullptr; });
    std::string result;
    std::exception_ptr failure;
    try {
        std::vector<std::string> names;
        for (TResultFile& file : ResultFiles) {
            if (file.Player)
                file.Player->Close(); // no file may be held open while it is merged and deleted
            names.push_back(file.Name);
        }
        // The name is formed from the file name box as the record start forms it, so an edited box
        // names a file in the records folder with the extension ".wav", not a bare text.
        const std::string name = RecordingFileName(edtFileName->Text(), LocalTimeNow(), RecordsDir);
        const std::string out = UniqueFileName(name);
        const std::string merged = MergeFiles(names, out, true, Failure, [&](int64_t done, int64_t total) {
            ShowWorkProgress(lblTotaling, double(done), double(total), {out});
        });
        if (!merged.empty() && FileExists(merged))
            result = merged;
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        if (!result.empty()) {
            // The per-device files are gone: the merged file is the one result now.
            ResultFiles.clear();
            ResultFiles.push_back({result, nullptr});
            if (hadPlayers)
                CreatePlayers();
        } else {
            for (TResultFile& file : ResultFiles)
                if (file.Player)
                    file.Player->Open(file.Name);
        }
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    SetState(was);
    if (failure)
        std::rethrow_exception(failure);
    return result;
}

void TfrmMain::ConvertFiles(std::vector<TResultFile>& Files)
{
    const TState was = State;
    SetState(stConverting);
    try {
        // One encoder per core.
        std::vector<std::string> names;
        for (const TResultFile& file : Files)
            names.push_back(file.Name);
        ConvertAll(names, BitRates[sdrBitRate->Position()], std::thread::hardware_concurrency(),
                   [this](double done, double total, const std::vector<std::string>& running) {
                       ShowWorkProgress(lblConverting, done, total, running);
                   });
        for (size_t i = 0; i < Files.size(); ++i)
            Files[i].Name = names[i];
    } catch (...) {
        SetState(was);
        throw;
    }
    SetState(was);
}

void TfrmMain::AConvertExecute()
{
    // Playback ends first: the merge needs the files, and the state must not leave players running.
    AStopPlayExecute();
    // While a recording, a merge or a conversion runs, the results are not settled yet.
    if (State != stIdle)
        return;
    std::vector<TResultFile> files;
    for (const TResultFile& file : ResultFiles)
        files.push_back({file.Name, nullptr});
    if (rbSingleFile->Checked() && ResultsOfSeveralDevices) {
        // When the sum could not be written, the separate files are converted instead.
        TMergeFailure failure;
        const std::string merged = MergeResults(&failure);
        if (!merged.empty() || failure != TMergeFailure::NotWritten)
            files.clear();
        if (!merged.empty())
            files.push_back({merged, nullptr});
    }
    ConvertFiles(files);
    platform::MessageBox(platform::tr("Конвертирование завершено."), platform::tr("Конвертирование"), platform::MB_ICONINFORMATION, this);
}

void TfrmMain::ShowWorkProgress(ui::TLabel* Status, double Done, double Total, const std::vector<std::string>& Files)
{
    pbrWork->SetPosition(Total > 0 ? int(std::lround(Done / Total * pbrWork->Max())) : 0);
    if (Files.empty())
        return; // between files: the last names stay
    // The label's own text, then the files' names as far as they fit before the window's edge.
    std::string text = (Status == lblTotaling ? TotalingText() : ConvertingText()) + " ";
    for (size_t i = 0; i < Files.size(); ++i)
        text += (i ? ", " : "") + Files[i].substr(ExtractFilePath(Files[i]).size());
    const int room = pbrWork->BoundsRect().Right() - 1 - Status->Left();
    Status->SetCaption(Status->Elided(text, room));
    Status->SetHint(text); // the whole of it, where the label cuts it
    Status->AutoSize();
}

void TfrmMain::UpdateBitRateLabel()
try {
    lblBitRate->SetCaption(platform::tr("%1 Кб/сек", {std::to_string(BitRates[sdrBitRate->Position()])}));
} NV_TRAIL("UMain.@120-193@: ")

void TfrmMain::sdrBitRateChange()
try {
    UpdateBitRateLabel();
} NV_TRAIL("UMain.@119-60@: ")
