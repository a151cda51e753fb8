// Playback on Windows through MCI under Wine, to the private sound server: WAV and MP3 files open with
// their length, play, report their position, stop where they are, and release the file when closed.
#include "mp3.h"
#include "platform/system/exception.h"
#include "platform/files/files.h"
#include "platform/system/media_player_win.h"
#include "support/recorders.h"
#include "support/tones.h"
#include "support/wavfiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

using namespace testsupport;
using platform::MediaMode;

namespace {

TEST(WindowsPlayback, WavAndMp3PlayWithPositionAndSeek)
{
    MessageBoxRecorder boxes;
    TempDir tmp;
    const std::string wav = tmp.path("дуэт.wav");
    WriteWav(wav, Tone(2.0));
    const std::string mp3 = ConvertToMp3(wav, 128);
    ASSERT_TRUE(platform::FileExists(mp3));

    platform::MciMediaPlayerFactory factory;
    for (const std::string& file : {wav, mp3}) {
        SCOPED_TRACE(file);
        auto player = factory.Create();
        ASSERT_NO_THROW(player->Open(file));
        EXPECT_TRUE(player->IsOpen());
        EXPECT_NEAR(double(player->Length()), 2000, 100);
        EXPECT_EQ(player->Position(), 0);

        player->Play();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (player->Position() < 300 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(player->Mode(), MediaMode::Playing);
        player->Stop();
        const int64_t stoppedAt = player->Position();
        EXPECT_GE(stoppedAt, 300);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(player->Position(), stoppedAt) << "a stopped player keeps its place";

        // A move does not start a stopped player. (Where it lands only real Windows shows: Wine's
        // DirectShow device ignores a seek while paused.)
        player->SetPosition(1500);
        EXPECT_NE(player->Mode(), MediaMode::Playing);

        player->Close();
        EXPECT_FALSE(player->IsOpen());
    }
    EXPECT_TRUE(platform::RemoveFile(wav)) << "closed players hold no file";
    EXPECT_TRUE(platform::RemoveFile(mp3));

    auto missing = factory.Create();
    EXPECT_THROW(missing->Open(tmp.path("нет.wav")), Exception);
}

// The window ends playback when the first player stands at its end: a player that played to the end
// reports its length as its position, and plays again from the start.
TEST(WindowsPlayback, APlayerThatPlayedToItsEndStandsThere)
{
    TempDir tmp;
    const std::string wav = tmp.path("end.wav");
    WriteWav(wav, Tone(0.5));
    platform::MciMediaPlayerFactory factory;
    auto player = factory.Create();
    ASSERT_NO_THROW(player->Open(wav));
    player->Play();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (player->Mode() == MediaMode::Playing && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_NE(player->Mode(), MediaMode::Playing);
    EXPECT_GE(player->Position(), player->Length());
    player->Play();
    EXPECT_EQ(player->Mode(), MediaMode::Playing);
    EXPECT_LT(player->Position(), player->Length());
    player->Stop();
}

} // namespace
