// Playback of the results: all players together, the bar and the time label, the stop at the end of
// the first result, positions kept between plays, clicks on the bar, and the elapsed time while
// recording. Fake media players on the test's clock.
#include "record_fixture.h"

#include "support/wavfiles.h"

#include <cmath>

namespace recordtest {
namespace {

using testsupport::Bytes;

class PlaybackTest : public RecordTest {
protected:
    // A result file of that many milliseconds (of silence, or only claimed by its header when long).
    std::string Result(const std::string& name, int64_t ms)
    {
        const std::string path = records + name;
        const uint32_t bytes = uint32_t(ms * 88200 / 1000);
        if (ms <= 60000) {
            testsupport::WriteWav(path, std::vector<int16_t>(bytes / 2));
        } else {
            Bytes data = {'d', 'a', 't', 'a', uint8_t(bytes), uint8_t(bytes >> 8), uint8_t(bytes >> 16), uint8_t(bytes >> 24)};
            testsupport::WriteBytes(path, testsupport::Riff({testsupport::FmtChunk({}), data}));
        }
        return path;
    }
    // The window with these results and their players, as after a recording.
    TfrmMain& OpenWithResults(const std::vector<std::string>& files)
    {
        TfrmMain& w = OpenWindow();
        for (const std::string& file : files)
            w.ResultFiles.push_back({file, nullptr});
        w.CreatePlayers();
        w.UpdateControls();
        return w;
    }
    std::vector<int64_t> Positions() const
    {
        std::vector<int64_t> positions;
        for (const auto* p : players.players)
            positions.push_back(p->position);
        return positions;
    }
    std::vector<bool> Playing() const
    {
        std::vector<bool> playing;
        for (const auto* p : players.players)
            playing.push_back(p->playing);
        return playing;
    }
};

TEST_F(PlaybackTest, AllResultsPlayTogetherUntilTheFirstEnds)
{
    TfrmMain& w = OpenWithResults({Result("a.wav", 10000), Result("b.wav", 20000)});
    ASSERT_EQ(players.players.size(), 2u);
    EXPECT_EQ(w.pbrPlay->Max(), 10000);
    EXPECT_TRUE(w.btnPlay->Enabled());

    w.btnPlay->Click();
    EXPECT_EQ(w.State, stPlaying);
    EXPECT_EQ(Playing(), (std::vector<bool>{true, true}));
    EXPECT_FALSE(w.btnPlay->Visible());
    EXPECT_TRUE(w.btnStopPlay->Visible());
    players.Advance(4000);
    w.tmrProgressTimer();
    EXPECT_EQ(w.pbrPlay->Position(), 4000);
    w.tmrProgressTimer(); // the label shows the bar as the tick before left it
    EXPECT_EQ(w.lblTime->Caption(), "00:00:04 | 00:00:10");

    w.btnStopPlay->Click();
    EXPECT_EQ(w.State, stIdle);
    EXPECT_EQ(Playing(), (std::vector<bool>{false, false}));
    EXPECT_EQ(Positions(), (std::vector<int64_t>{4000, 4000}));
    w.btnPlay->Click();
    EXPECT_EQ(Positions(), (std::vector<int64_t>{4000, 4000})) << "play goes on from where it stopped";

    players.Advance(6000);
    w.tmrProgressTimer();
    EXPECT_EQ(w.State, stIdle) << "the first result has ended";
    EXPECT_EQ(Playing(), (std::vector<bool>{false, false}));
    EXPECT_EQ(Positions(), (std::vector<int64_t>{10000, 10000}));
    EXPECT_EQ(w.pbrPlay->Position(), 10000);
    EXPECT_TRUE(w.btnPlay->Visible());

    w.btnPlay->Click(); // the first starts again, the second goes on
    EXPECT_EQ(Positions(), (std::vector<int64_t>{0, 10000}));
    EXPECT_EQ(Playing(), (std::vector<bool>{true, true}));
}

TEST_F(PlaybackTest, AClickOnTheBarMovesEveryPlayerToItsPoint)
{
    struct Case {
        const char* label;
        int64_t firstMs;
        bool playing;
        double at; // where the click lands, as a share of the bar's width
    } cases[] = {
        {"the middle while playing", 10000, true, 0.5},
        {"the middle while idle", 10000, false, 0.5},
        {"near the end of a four-hour result, beyond 32 bits", 4 * 3600 * 1000, false, 0.999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TfrmMain& w = OpenWithResults({Result("a.wav", c.firstMs), Result("b.wav", 2 * c.firstMs)});
        ASSERT_EQ(w.pbrPlay->Max(), c.firstMs);
        if (c.playing)
            w.btnPlay->Click();
        const int width = w.pbrPlay->Width();
        const int x = int(c.at * width);
        const int64_t target = std::llround(double(x) * c.firstMs / width);
        const int barBefore = w.pbrPlay->Position();
        w.pbrPlay->ClickAt(x, w.pbrPlay->Height() / 2);

        EXPECT_EQ(Positions(), (std::vector<int64_t>{target, target}));
        EXPECT_EQ(Playing(), (std::vector<bool>{c.playing, c.playing}));
        EXPECT_EQ(w.State, c.playing ? stPlaying : stIdle);
        EXPECT_EQ(w.pbrPlay->Position(), barBefore) << "the bar waits for the timer";
        w.tmrProgressTimer();
        EXPECT_EQ(w.pbrPlay->Position(), target);
        Close();
    }
}

TEST_F(PlaybackTest, WhileRecordingTheLabelShowsTheElapsedTimeAndKeepsIt)
{
    system.AddCard("Карта");
    TfrmMain& w = OpenWindow();
    w.edtFileName->SetText("take");
    w.btnRecord->Click();
    ASSERT_EQ(w.State, stRecording);
    const std::pair<std::chrono::seconds, const char*> cases[] = {
        {std::chrono::seconds(0), "00:00:00"},
        {std::chrono::seconds(65), "00:01:05"},
        {std::chrono::hours(25) + std::chrono::seconds(1), "01:00:01"}, // a day wraps around
    };
    const auto start = w.RecordStart;
    for (const auto& [elapsed, text] : cases) {
        w.RecordStart = start - elapsed;
        w.tmrProgressTimer();
        EXPECT_EQ(w.lblTime->Caption(), text);
    }
    Capture({0}, 2);
    Stop({0}, [&] { w.btnStopRecord->Click(); });
    ASSERT_EQ(players.players.size(), 1u);
    w.tmrProgressTimer();
    EXPECT_EQ(w.lblTime->Caption(), "01:00:01") << "kept until playback starts";
    w.btnPlay->Click();
    w.tmrProgressTimer();
    EXPECT_EQ(w.lblTime->Caption(), "00:00:00 | 00:00:00"); // two blocks: under a second
}

} // namespace
} // namespace recordtest
