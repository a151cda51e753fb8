// Playback of the result files: one hidden media player per file, all playing together, with a
// seekable progress bar and the elapsed and total time.
#include "UMain.h"

#include "TakeTime.h"

#include "platform/system/exception.h"

#include <algorithm>
#include <cstdio>
#include <string>

void TfrmMain::CreatePlayers()
{
    platform::MediaPlayerFactory& players = *services_.Players;
    for (size_t i = 0; i < ResultFiles.size(); ++i) {
        std::unique_ptr<platform::MediaPlayer> player = players.Create();
        player->Open(ResultFiles[i].Name);
        ResultFiles[i].Player = std::move(player);
        if (i == 0)
            pbrPlay->SetMax(int(ResultFiles[i].Player->Length()));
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
    if (ResultFiles.empty() || pbrPlay->Width() <= 0)
        return;
    const bool wasPlaying = State == stPlaying;
    // X × maximum ÷ width rounded to the nearest, in 64 bits: long results overflow 32.
    const int64_t width = pbrPlay->Width();
    const int64_t target = (2 * int64_t(X) * pbrPlay->Max() + width) / (2 * width);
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
        lblTime->SetCaption(FormatTime(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
        if (--TimeLeftTicks <= 0)
            ShowTimeLeft();
    }
    if (State == stPlaying)
        lblTime->SetCaption(FormatTime(pbrPlay->Position()) + " | " + FormatTime(pbrPlay->Max()));
    if (ResultFiles.empty())
        return;
    platform::MediaPlayer* first = ResultFiles.front().Player.get();
    if (!first || !first->IsOpen() || first->Mode() == platform::MediaMode::NotReady)
        return;
    const int64_t position = first->Position();
    pbrPlay->SetPosition(int(position));
    if (position >= first->Length())
        AStopPlayExecute();
} NV_TRAIL("UMain.@124-254@: ")
