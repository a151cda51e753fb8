// Playback of the result files: one hidden media player per file, all playing together, with a
// seekable progress bar and the elapsed and total time.
#include "UMain.h"

#include "media_player_qt.h"

#include "platform/exception.h"

#include <QLabel>
#include <QProgressBar>

#include <algorithm>

namespace {

// "hh:nn:ss" of a time in milliseconds; the milliseconds are dropped and a day wraps around to 00.
QString FormatTime(int64_t ms)
{
    const int64_t seconds = std::max<int64_t>(ms, 0) / 1000;
    return QString::asprintf("%02d:%02d:%02d", int(seconds / 3600 % 24), int(seconds / 60 % 60), int(seconds % 60));
}

} // namespace

void TfrmMain::CreatePlayers()
{
    TQtMediaPlayerFactory qtPlayers;
    platform::MediaPlayerFactory& players = services_.Players ? *services_.Players : qtPlayers;
    for (size_t i = 0; i < ResultFiles.size(); ++i) {
        std::unique_ptr<platform::MediaPlayer> player = players.Create();
        player->Open(ResultFiles[i].Name);
        ResultFiles[i].Player = std::move(player);
        if (i == 0)
            pbrPlay->setMaximum(int(ResultFiles[i].Player->Length()));
    }
}

void TfrmMain::FreePlayers()
try {
    ResultFiles.clear(); // each entry frees its player
} NV_TRAIL("UMain.@125-365@: ")

void TfrmMain::APlayExecute()
try {
    // Without a player on the first result nothing would move the bar or end the playback.
    if (State == stPlaying || ResultFiles.empty() || !ResultFiles.front().Player)
        return;
    for (TResultFile& file : ResultFiles)
        if (file.Player)
            file.Player->Play();
    SetState(stPlaying);
} NV_TRAIL("UMain.@121-672@: ")

void TfrmMain::AStopPlayExecute()
try {
    if (State != stPlaying)
        return;
    for (TResultFile& file : ResultFiles)
        if (file.Player)
            file.Player->Stop();
    SetState(stIdle);
} NV_TRAIL("UMain.@122-227@: ")

void TfrmMain::pbrPlayMouseDown(int X)
try {
    if (ResultFiles.empty() || pbrPlay->width() <= 0)
        return;
    const bool wasPlaying = State == stPlaying;
    // X × maximum ÷ width rounded to the nearest, in 64 bits: long results overflow 32.
    const int64_t width = pbrPlay->width();
    const int64_t target = (2 * int64_t(X) * pbrPlay->maximum() + width) / (2 * width);
    for (TResultFile& file : ResultFiles) {
        if (!file.Player)
            continue;
        file.Player->SetPosition(target);
        if (wasPlaying)
            file.Player->Play(); // the move stopped it
    }
} NV_TRAIL("UMain.@123-570@: ")

void TfrmMain::tmrProgressTimer()
try {
    if (State == stRecording) {
        const auto elapsed = std::chrono::system_clock::now() - RecordStart;
        lblTime->setText(FormatTime(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
    }
    if (State == stPlaying)
        lblTime->setText(FormatTime(pbrPlay->value()) + " | " + FormatTime(pbrPlay->maximum()));
    if (ResultFiles.empty())
        return;
    platform::MediaPlayer* first = ResultFiles.front().Player.get();
    if (!first || !first->IsOpen() || first->Mode() == platform::MediaMode::NotReady)
        return;
    const int64_t position = first->Position();
    pbrPlay->setValue(int(position));
    if (position >= first->Length())
        AStopPlayExecute();
} NV_TRAIL("UMain.@124-254@: ")
