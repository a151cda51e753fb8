// Playback on Windows under Wine, to the private sound server, with the program's players: WAV files
// through the program's own reader into waveOut, MP3 files through MCI. Both open with their length,
// play, report their position, stop where they are, and release the file when closed; a WAV result
// past 4 GB (RF64) plays too, and a move lands where it was asked to.
#include "UWAV.h"
#include "mp3.h"
#include "wav_player.h"
#include "platform/system/exception.h"
#include "platform/files/files.h"
#include "platform/system/media_player_win.h"
#include "platform/system/pcm_output_win.h"
#include "support/recorders.h"
#include "support/tones.h"
#include "support/wavfiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <thread>

using namespace testsupport;
using platform::MediaMode;

namespace {

// The players the program uses on Windows.
WavPlayerFactory Players()
{
    return WavPlayerFactory(platform::WaveOutput, std::make_unique<platform::MciMediaPlayerFactory>());
}

// Waits up to ten seconds for a condition.
template <class Condition>
bool Within10s(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return condition();
}

TEST(WindowsPlayback, WavAndMp3PlayWithPositionAndSeek)
{
    MessageBoxRecorder boxes;
    TempDir tmp;
    const std::string wav = tmp.path("дуэт.wav");
    WriteWav(wav, Tone(2.0));
    const std::string mp3 = ConvertToMp3(wav, 128);
    ASSERT_TRUE(platform::FileExists(mp3));

    WavPlayerFactory factory = Players();
    for (const std::string& file : {wav, mp3}) {
        SCOPED_TRACE(file);
        auto player = factory.Create();
        ASSERT_NO_THROW(player->Open(file));
        EXPECT_TRUE(player->IsOpen());
        EXPECT_NEAR(double(player->Length()), 2000, 100);
        EXPECT_EQ(player->Position(), 0);

        player->Play();
        Within10s([&] { return player->Position() >= 300; });
        EXPECT_EQ(player->Mode(), MediaMode::Playing);
        player->Stop();
        const int64_t stoppedAt = player->Position();
        EXPECT_GE(stoppedAt, 300);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(player->Position(), stoppedAt) << "a stopped player keeps its place";

        // A move does not start a stopped player. A WAV file's player lands where it was asked to;
        // where MCI's lands only real Windows shows (Wine's DirectShow device ignores a seek while
        // paused).
        player->SetPosition(1500);
        EXPECT_NE(player->Mode(), MediaMode::Playing);
        if (file == wav) {
            EXPECT_EQ(player->Position(), 1500);
            player->Play();
            EXPECT_TRUE(Within10s([&] { return player->Position() >= 1700; }));
            player->SetPosition(200); // a playing player stops at the move
            EXPECT_EQ(player->Position(), 200);
            EXPECT_NE(player->Mode(), MediaMode::Playing);
        }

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
    WavPlayerFactory factory = Players();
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

// A take of more than 13.5 hours: an RF64 file (sparse: no 4 GB of disk), 2 s of tone at its end. It
// opens with its whole length, a move near its end lands there, and it plays from there to its end.
TEST(WindowsPlayback, AResultPastFourGigabytesPlaysAndSeeks)
{
    TempDir tmp;
    const std::string path = tmp.path("long.wav");
    constexpr uint64_t kData = 0x120000000ull; // 4.5 GB of samples
    const std::vector<int16_t> tail = Tone(2.0);
    const auto tailBytes = int32_t(tail.size() * 2);
    {
        TWAVFile out(path, 1, 44100, 16);
        ASSERT_NE(out.Handle, nullptr);
        std::filesystem::resize_file(path, out.DataChunk.dwDataOffset + kData - uint64_t(tailBytes));
        ASSERT_TRUE(out.WriteData(tail.data(), tailBytes));
        ASSERT_TRUE(out.Finish());
    }
    WavPlayerFactory factory = Players();
    auto player = factory.Create();
    ASSERT_NO_THROW(player->Open(path));
    const int64_t length = int64_t(kData / 2 * 1000 / 44100);
    EXPECT_EQ(player->Length(), length);

    player->SetPosition(length - 1000);
    EXPECT_NEAR(double(player->Position()), double(length - 1000), 1);
    player->Play();
    EXPECT_TRUE(Within10s([&] { return player->Position() >= length - 700; }));
    EXPECT_EQ(player->Mode(), MediaMode::Playing);
    EXPECT_TRUE(Within10s([&] { return player->Mode() != MediaMode::Playing; })) << "it plays to its end";
    EXPECT_EQ(player->Position(), length);
    player->Close();
    EXPECT_TRUE(platform::RemoveFile(path)) << "a closed player holds no file";
}

} // namespace
