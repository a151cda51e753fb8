// The convert action on the results of a recording (with the real lame), and the bit-rate label.
#include "record_fixture.h"

#include "platform/system/pump.h"
#include "sound/mp3.h"
#include "support/wavfiles.h"

#include <algorithm>
#include <functional>
#include <iterator>

namespace recordtest {
namespace {

namespace fs = std::filesystem;

using ConvertTest = RecordTest;

TEST_F(ConvertTest, TheLabelShowsTheBitRateOfTheSliderPosition)
{
    TfrmMain& w = OpenWindow();
    EXPECT_EQ(w.lblBitRate->Caption(), "128 Кб/сек");
    const char* labels[] = {"8 Кб/сек",   "16 Кб/сек",  "24 Кб/сек",  "32 Кб/сек",  "48 Кб/сек", "64 Кб/сек",
                            "96 Кб/сек",  "128 Кб/сек", "160 Кб/сек", "192 Кб/сек", "256 Кб/сек"};
    for (int position : {0, 10, 3, 7, 1, 2, 4, 5, 6, 8, 9}) {
        w.sdrBitRate->SetPosition(position);
        EXPECT_EQ(w.lblBitRate->Caption(), labels[position]) << position;
    }
}

TEST_F(ConvertTest, TheActionConvertsTheResultsAndMergesThemForOneFile)
{
    struct Case {
        const char* label;
        std::vector<int> cards; // ticked, and recording
        size_t recorded;        // result files after "Стоп"
        bool oneFile;  // "В один файл" chosen for the conversion
        bool playing;  // the action comes during playback
        std::vector<std::string> results; // after the action, in Records
        std::vector<std::string> mp3;     // made by the action
        std::vector<std::string> gone;
        const char* edited = nullptr; // typed into the file name box before the action
    } cases[] = {
        {"one result", {0}, 1, true, false, {"take.wav"}, {"take.mp3"}, {}},
        {"separate results", {0, 1}, 2, false, false, {"take_1.wav", "take_2.wav"}, {"take_1.mp3", "take_2.mp3"}, {}},
        {"separate results into one file", {0, 1}, 2, true, false, {"take.wav"}, {"take.mp3"},
         {"take_1.wav", "take_2.wav"}},
        {"the same during playback", {0, 1}, 2, true, true, {"take.wav"}, {"take.mp3"}, {"take_1.wav", "take_2.wav"}},
        // The name is formed as the record start forms it: in the records folder, with ".wav".
        {"into one file named in the box", {0, 1}, 2, true, false, {"итог.wav"}, {"итог.mp3"},
         {"take_1.wav", "take_2.wav"}, "итог"},
        // One device's channels, split, stay apart: each is converted, nothing is summed.
        {"one split device", {2}, 2, true, false, {"take-L.wav", "take-R.wav"}, {"take-L.mp3", "take-R.mp3"},
         {"take.wav", "take.mp3"}},
    };
    system.AddCard("Карта A");
    system.AddCard("Карта B");
    system.AddCard("Карта C").capture->channels = 2;
    WriteFile("Settings.ini", "[Channels]\nКарта C=split\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TfrmMain& w = OpenWindow();
        const std::vector<int>& recording = c.cards;
        for (int i : recording)
            Tick({i});
        w.rbMultiplyFiles->SetChecked(recording.size() > 1);
        w.edtFileName->SetText("take");
        w.btnRecord->Click();
        Capture(recording, 6);
        Stop(recording, [&] { w.btnStopRecord->Click(); });
        ASSERT_EQ(w.ResultFiles.size(), c.recorded);
        ASSERT_TRUE(w.btnConvert->Enabled());
        if (c.playing) {
            w.btnPlay->Click();
            players.Advance(100);
        }
        if (c.oneFile)
            w.rbSingleFile->SetChecked(true);
        if (c.edited)
            w.edtFileName->SetText(c.edited);
        const size_t earlier = boxes.boxes().size();
        w.btnConvert->Click();

        const auto shown = boxes.boxes();
        ASSERT_EQ(shown.size(), earlier + 1);
        EXPECT_EQ(shown.back().text, "Конвертирование завершено.");
        EXPECT_EQ(shown.back().caption, "Конвертирование");
        EXPECT_EQ(shown.back().flags, MB_ICONINFORMATION);
        EXPECT_EQ(shown.back().owner, static_cast<MessageTarget*>(&w));
        EXPECT_EQ(w.State, stIdle);
        std::vector<std::string> expected;
        for (const std::string& name : c.results)
            expected.push_back(records + name);
        EXPECT_EQ(Results(), expected) << "playback keeps the WAV files";
        // Every result has an open player on its file, and no player is left on a deleted one.
        ASSERT_EQ(players.players.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(players.players[i]->fileName, expected[i]);
            EXPECT_TRUE(players.players[i]->open);
            EXPECT_FALSE(players.players[i]->playing);
            EXPECT_TRUE(fs::exists(expected[i]));
        }
        EXPECT_EQ(w.pbrPlay->Max(), players.players[0]->length);
        for (const std::string& name : c.mp3)
            EXPECT_GT(fs::file_size(records + name), 0u) << name;
        for (const std::string& name : c.gone)
            EXPECT_FALSE(fs::exists(records + name)) << name;
        EXPECT_TRUE(w.btnPlay->Enabled());
        EXPECT_TRUE(w.btnConvert->Enabled());
        Close();
        EXPECT_EQ(ReadFile("Error.log"), "");
        fs::remove_all(records);
        fs::create_directory(records);
    }
}

TEST_F(ConvertTest, TheBarAndTheStatusFollowTheMergeAndTheConversionToTheirEnd)
{
    system.AddCard("Карта A");
    system.AddCard("Карта B");
    TfrmMain& w = OpenWindow();
    Tick({0});
    Tick({1});
    w.rbMultiplyFiles->SetChecked(true);
    w.edtFileName->SetText("take");
    w.btnRecord->Click();
    Capture({0, 1}, 40);
    Stop({0, 1}, [&] { w.btnStopRecord->Click(); });
    w.rbSingleFile->SetChecked(true);

    // What the window shows each time it gets to process its messages.
    struct Seen {
        TState state;
        int value;
        std::string status; // the label's whole text (it may be cut short on the window)
    };
    std::vector<Seen> seen;
    std::function<void()> previous;
    previous = platform::SetMessagePump([&] {
        if (w.State == stMerging || w.State == stConverting) {
            EXPECT_TRUE(w.pbrWork->Visible());
            seen.push_back({w.State, w.pbrWork->Position(),
                            (w.State == stMerging ? w.lblTotaling : w.lblConverting)->Hint()});
        }
        if (previous)
            previous();
    });
    w.btnConvert->Click();
    platform::SetMessagePump(previous);

    for (TState state : {stMerging, stConverting}) {
        SCOPED_TRACE(int(state));
        std::vector<Seen> of;
        std::copy_if(seen.begin(), seen.end(), std::back_inserter(of), [&](const Seen& s) { return s.state == state; });
        ASSERT_FALSE(of.empty());
        for (size_t i = 1; i < of.size(); ++i)
            EXPECT_GE(of[i].value, of[i - 1].value);
        EXPECT_EQ(of.back().value, w.pbrWork->Max());
        const std::string base = state == stMerging ? TotalingText() : ConvertingText();
        EXPECT_EQ(of.back().status, base + " take.wav");
    }
    EXPECT_FALSE(w.pbrWork->Visible());
    EXPECT_TRUE(w.lblTime->Visible());
}

} // namespace
} // namespace recordtest
