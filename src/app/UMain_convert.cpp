// The merge of per-device files into one and the conversion to MP3, from the window.
#include "UMain.h"

#include "platform/exception.h"
#include "platform/msgbox.h"
#include "sound/merge.h"
#include "sound/mp3.h"
#include "sound/naming.h"

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>

#include <algorithm>
#include <exception>

std::string TfrmMain::MergeResults(TMergeFailure* Failure)
{
    if (Failure)
        *Failure = TMergeFailure::None;
    if (State != stIdle || ResultFiles.empty())
        return {};
    if (ResultFiles.size() == 1)
        return ResultFiles.front().Name;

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
        const std::string name = RecordingFileName(edtFileName->text().toStdString(), LocalTimeNow(), RecordsDir);
        const std::string merged = MergeFiles(names, UniqueFileName(name), true, Failure);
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
    SetState(stIdle);
    if (failure)
        std::rethrow_exception(failure);
    return result;
}

void TfrmMain::ConvertFiles(std::vector<TResultFile>& Files)
{
    SetState(stConverting);
    try {
        for (TResultFile& file : Files) {
            if (file.Name.empty() || !FileExists(file.Name))
                continue;
            const std::string mp3 = ConvertToMp3(file.Name, BitRates[sdrBitRate->value()]);
            if (!mp3.empty() && FileExists(mp3))
                file.Name = mp3;
        }
    } catch (...) {
        SetState(stIdle);
        throw;
    }
    SetState(stIdle);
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
    if (rbSingleFile->isChecked()) {
        // When the sum could not be written, the separate files are converted instead.
        TMergeFailure failure;
        const std::string merged = MergeResults(&failure);
        if (!merged.empty() || failure != TMergeFailure::NotWritten)
            files.clear();
        if (!merged.empty())
            files.push_back({merged, nullptr});
    }
    ConvertFiles(files);
    platform::MessageBox("Конвертирование завершено.", "Конвертирование", platform::MB_ICONINFORMATION, this);
}

void TfrmMain::UpdateBitRateLabel()
try {
    lblBitRate->setText(QString("%1 Кб/сек").arg(BitRates[sdrBitRate->value()]));
} NV_TRAIL("UMain.@120-193@: ")

void TfrmMain::sdrBitRateChange()
try {
    UpdateBitRateLabel();
} NV_TRAIL("UMain.@119-60@: ")
