// Markers placed while recording: each goes to the take (whose files carry it as a cue point when
// they are finished) and at once to the label list beside the files, a line per marker in the label
// format editors import ("start<TAB>end<TAB>label", seconds), so that the markers of a take cut off
// by a killed program are kept.
#include "UMain.h"

#include "ErrorLog.h"
#include "take/TakeTimeline.h"
#include "platform/capture/capture.h"
#include "platform/files/files.h"

#include <cctype>
#include <cstdio>

std::string TfrmMain::LabelsFileOf(const std::string& Name)
{
    std::string extension = Name.size() >= 4 ? Name.substr(Name.size() - 4) : "";
    for (char& c : extension)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return (extension == ".wav" ? Name.substr(0, Name.size() - 4) : Name) + ".labels.txt";
}

void TfrmMain::AMarkExecute()
{
    if (State != stRecording || !Take || !Take->StartQpc())
        return;
    const uint64_t now = platform::MonotonicQpc();
    const size_t count = Take->Mark(now);
    AMark->SetCaption(platform::tr("Метка (%1)", {std::to_string(count)}));
    char time[64];
    const double seconds = double(now - *Take->StartQpc()) / 1e7;
    std::snprintf(time, sizeof time, "%.6f\t%.6f\t", seconds, seconds);
    const std::string line = time + platform::tr("Метка %1", {std::to_string(count)}) + "\n";
    const int length = int(line.size());
    const platform::NativeFile file = platform::OpenNativeFile(LabelsFile, platform::FileAccess::ReadWrite, count == 1);
    const int64_t end = file == platform::NoFile ? -1 : platform::SizeOf(file);
    const bool written = end >= 0 && platform::WriteAt(file, line.data(), length, end) == length;
    if (file != platform::NoFile)
        platform::CloseFile(file);
    if (!written && ErrorLog)
        ErrorLog->Append(platform::tr("Не удалось записать метку в %1", {LabelsFile}));
}

bool TfrmMain::FormLetterKey(char letter)
{
    if (letter != 'M' || State != stRecording)
        return false;
    AMark->Execute();
    return true;
}
