// The merge of per-device files into one and the conversion to MP3, from the window.
#include "UMain.h"

#include "platform/exception.h"
#include "platform/msgbox.h"
#include "sound/merge.h"
#include "sound/mp3.h"
#include "sound/naming.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QSlider>

#include <algorithm>
#include <cmath>
#include <exception>
#include <thread>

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
    SetState(stIdle);
    if (failure)
        std::rethrow_exception(failure);
    return result;
}

void TfrmMain::ConvertFiles(std::vector<TResultFile>& Files)
{
    SetState(stConverting);
    try {
        // One encoder per core.
        std::vector<std::string> names;
        for (const TResultFile& file : Files)
            names.push_back(file.Name);
        ConvertAll(names, BitRates[sdrBitRate->value()], std::thread::hardware_concurrency(),
                   [this](double done, double total, const std::vector<std::string>& running) {
                       ShowWorkProgress(lblConverting, done, total, running);
                   });
        for (size_t i = 0; i < Files.size(); ++i)
            Files[i].Name = names[i];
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

void TfrmMain::ShowWorkProgress(QLabel* Status, double Done, double Total, const std::vector<std::string>& Files)
{
    pbrWork->setValue(Total > 0 ? int(std::lround(Done / Total * pbrWork->maximum())) : 0);
    if (Files.empty())
        return; // between files: the last names stay
    // The label's own text, then the files' names as far as they fit before the window's edge.
    const QString base = Status == lblTotaling ? TotalingText : ConvertingText;
    QStringList names;
    for (const std::string& file : Files)
        names << QString::fromStdString(file.substr(file.rfind('/') + 1));
    const QString text = base + " " + names.join(", ");
    const int room = pbrWork->geometry().right() - Status->x();
    Status->setText(Status->fontMetrics().elidedText(text, Qt::ElideRight, room));
    Status->setToolTip(text); // the whole of it, where the label cuts it
    Status->resize(Status->sizeHint());
}

void TfrmMain::UpdateBitRateLabel()
try {
    lblBitRate->setText(QString("%1 Кб/сек").arg(BitRates[sdrBitRate->value()]));
} NV_TRAIL("UMain.@120-193@: ")

void TfrmMain::sdrBitRateChange()
try {
    UpdateBitRateLabel();
} NV_TRAIL("UMain.@119-60@: ")
