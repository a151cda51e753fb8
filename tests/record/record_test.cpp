// Recording from the window: the names the devices write, the merge or the separate files after
// "Стоп", refused names, a stop before the first block, capture errors, and closing the window while
// recording. Virtual capture on the test's clock, fake media players.
#include "record_fixture.h"

#include "UDevicePanel.h"

#include "take/DirectSound.h"
#include "take/UDeviceManager.h"
#include "take/UDirectSoundRecord.h"
#include "sound/UWAV.h"
#include "sound/naming.h"
#include "platform/files/wavmeta.h"
#include "platform/system/pump.h"
#include "application.h"
#include "support/small_disk.h"
#include "support/wavfiles.h"

#include <regex>

namespace recordtest {
namespace {

namespace fs = std::filesystem;

// Captured during the take; the block that wakes each thread after the stop was captured after the
// take's end instant and is not in the files.
constexpr int Blocks = 9;
constexpr uint32_t DeviceBytes = Blocks * 8192; // the take: 73728 bytes (to the sample: the cut may fall either side of a sample's instant)
constexpr uint32_t MergedBytes = 88200;        // the merge writes whole seconds
constexpr int Amplitude = 1000;                // of the virtual cards' tone

class RecordingTest : public RecordTest {
protected:
    // Three cards; the first `ticked` are ticked.
    TfrmMain& OpenWithCards(int ticked)
    {
        if (system.cards.empty())
            for (const char* name : {"Карта A", "Карта B", "Карта C"})
                system.AddCard(name);
        TfrmMain& w = OpenWindow();
        for (int i = 0; i < ticked; ++i)
            Tick({i});
        return w;
    }
    std::string Text(const ui::TEdit* edit) const { return edit->Text(); }
};

TEST_F(RecordingTest, DevicesWriteTheirNamedFilesAndStopLeavesTheResults)
{
    struct Case {
        const char* label;
        std::string text;                  // typed into the file name box; "@" stands for the program folder
        int devices;
        bool separate;
        std::vector<std::string> existing; // files (or folders, ending in "/") present before
        std::vector<std::string> writing;  // what the devices write, in device order
        std::string shown;                 // the file name box while recording
        std::vector<std::string> results;  // after "Стоп"
    } cases[] = {
        {"two devices into one file", "take1.mp3", 2, false, {},
         {"Records/take1_1.wav", "Records/take1_2.wav"}, "Records/take1.wav", {"Records/take1.wav"}},
        {"the merged name is taken", "take1.mp3", 2, false, {"Records/take1.wav"},
         {"Records/take1_1.wav", "Records/take1_2.wav"}, "Records/take1.wav", {"Records/take1_001.wav"}},
        {"separate files after a taken number", "sub/take1", 2, true, {"Records/sub/", "Records/sub/take1_1.wav"},
         {"Records/sub/take1_2.wav", "Records/sub/take1_3.wav"}, "Records/sub/take1.wav",
         {"Records/sub/take1_2.wav", "Records/sub/take1_3.wav"}},
        {"one device, the name exists", "a", 1, false, {"Records/a.wav"}, {"Records/a_1.wav"}, "Records/a_1.wav",
         {"Records/a_1.wav"}},
        {"an absolute name stays where it is", "@elsewhere/a.flac", 1, false, {"elsewhere/"}, {"elsewhere/a.wav"},
         "elsewhere/a.wav", {"elsewhere/a.wav"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (const std::string& name : c.existing)
            if (name.ends_with('/'))
                fs::create_directories(dir + name);
            else
                testsupport::WriteWav(dir + name, {1, 2, 3});
        TfrmMain& w = OpenWithCards(c.devices);
        if (c.separate)
            w.rbMultiplyFiles->SetChecked(true);
        w.edtFileName->SetText(c.text[0] == '@' ? dir + c.text.substr(1) : c.text);
        w.btnRecord->Click();

        ASSERT_EQ(w.State, stRecording);
        EXPECT_EQ(Text(w.edtFileName), dir + c.shown);
        EXPECT_EQ(w.lblTime->Caption(), "00:00:00");
        for (const std::string& name : c.writing)
            EXPECT_TRUE(fs::exists(dir + name)) << name << " is reserved";
        std::vector<int> recording;
        for (int i = 0; i < c.devices; ++i)
            recording.push_back(i);
        Capture(recording, Blocks);
        Stop(recording, [&] { w.btnStopRecord->Click(); });

        EXPECT_EQ(w.State, stIdle);
        std::vector<std::string> expected;
        for (const std::string& name : c.results)
            expected.push_back(dir + name);
        EXPECT_EQ(Results(), expected);
        const bool merged = !c.separate && c.devices > 1;
        for (const std::string& name : c.results) {
            const testsupport::ParsedWav wav = testsupport::ParseWav(dir + name);
            if (merged)
                EXPECT_EQ(wav.dataSize, MergedBytes) << name;
            else
                EXPECT_NEAR(double(wav.dataSize), DeviceBytes, 2) << name;
            // The devices capture the same tone in step, so their sum peaks at the sum of their peaks.
            const int peak = PeakOf(wav.samples);
            const int sources = merged ? c.devices : 1;
            EXPECT_GT(peak, sources * Amplitude * 9 / 10) << name;
            EXPECT_LE(peak, sources * Amplitude) << name;
        }
        for (const std::string& name : c.writing)
            EXPECT_EQ(fs::exists(dir + name), !merged) << name;
        ASSERT_EQ(players.players.size(), c.results.size());
        for (size_t i = 0; i < c.results.size(); ++i) {
            EXPECT_EQ(players.players[i]->fileName, dir + c.results[i]);
            EXPECT_TRUE(players.players[i]->open);
        }
        EXPECT_EQ(w.pbrPlay->Max(), players.players[0]->length);
        EXPECT_TRUE(w.btnPlay->Enabled());
        EXPECT_TRUE(w.btnRecord->Enabled());
        EXPECT_TRUE(Resumed({0, 1, 2})) << "every device shows its level again";
        EXPECT_TRUE(boxes.boxes().empty());
        Close();
        EXPECT_EQ(ReadFile("Error.log"), "");
        fs::remove_all(records);
        fs::remove_all(dir + "elsewhere");
        fs::create_directory(records);
    }
}

// Markers: the key M (by its place, whatever the layout) and "Метка" place them during the take; each
// goes at once to the label list beside the files (what a killed program leaves), the button counts
// them, and after "Стоп" every file of the take (each device's, or the sum) holds them as cue points
// at the same frames, and the take's time stamp. The key does nothing while nothing records.
TEST_F(RecordingTest, MarkersGoIntoTheLabelListAtOnceAndIntoEveryFileOfTheTake)
{
    for (const bool separate : {false, true}) {
        SCOPED_TRACE(separate ? "separate files" : "one file");
        TfrmMain& w = OpenWithCards(2);
        w.rbMultiplyFiles->SetChecked(separate);
        w.edtFileName->SetText("marked");
        w.PressLetterKey('M'); // idle: nothing to mark
        w.btnRecord->Click();
        ASSERT_EQ(w.State, stRecording);
        EXPECT_TRUE(w.btnMark->Visible());
        EXPECT_EQ(w.btnMark->Caption(), "Метка");
        const std::string labels = records + "/marked.labels.txt";
        EXPECT_FALSE(fs::exists(labels));
        Capture({0, 1}, 3);
        w.PressLetterKey('M');
        EXPECT_EQ(w.btnMark->Caption(), "Метка (1)");
        Capture({0, 1}, 3);
        w.btnMark->Click();
        EXPECT_EQ(w.btnMark->Caption(), "Метка (2)");
        const std::string listed = ReadFile("Records/marked.labels.txt");
        EXPECT_TRUE(std::regex_match(listed, std::regex(R"(([0-9.]+)\t\1\tМетка 1\n([0-9.]+)\t\2\tМетка 2\n)")))
            << listed;
        Capture({0, 1}, 3);
        Stop({0, 1}, [&] { w.btnStopRecord->Click(); });

        const std::vector<std::string> results = Results();
        ASSERT_EQ(results.size(), separate ? 2u : 1u);
        std::vector<platform::wav::Marker> first;
        uint64_t timeReference = 0;
        for (const std::string& name : results) {
            SCOPED_TRACE(name);
            TWAVFile file(name);
            const auto markers = file.Markers();
            ASSERT_EQ(markers.size(), 2u);
            EXPECT_EQ(markers[0].label, "Метка 1");
            EXPECT_EQ(markers[1].label, "Метка 2");
            EXPECT_LE(markers[0].frame, markers[1].frame);
            EXPECT_LE(int64_t(markers[1].frame) * file.Format.nBlockAlign, file.DataSize());
            if (first.empty())
                first = markers;
            EXPECT_EQ(markers, first) << "the same frames in every file";
            platform::wav::Broadcast stamp;
            ASSERT_TRUE(platform::wav::ReadBroadcast(file.Handle, file.RiffChunk, stamp));
            EXPECT_EQ(stamp.date.size(), 10u);
            EXPECT_EQ(stamp.time.size(), 8u);
            EXPECT_NE(stamp.description.find("Карта"), std::string::npos) << stamp.description;
            if (!timeReference)
                timeReference = stamp.timeReference;
            EXPECT_EQ(stamp.timeReference, timeReference) << "one start for the whole take";
        }
        EXPECT_FALSE(w.btnMark->Visible());
        Close();
        fs::remove_all(records);
        fs::create_directory(records);
    }
}

// During a take each ticked device's meter goes on in colour; a device that clips lights its channel's
// mark, and its first clip of the take goes to the errors list and the log with its time in the take,
// once; a click on the meter puts the mark out, and so does the next "Запись".
TEST_F(RecordingTest, TheTakeIsInSightOnItsMeters)
{
    TfrmMain& w = OpenWithCards(2);
    w.rbMultiplyFiles->SetChecked(true);
    w.edtFileName->SetText("sight");
    w.btnRecord->Click();
    ASSERT_EQ(w.State, stRecording);
    TDevicePanel& a = *w.DevicePanels[0];
    TDevicePanel& b = *w.DevicePanels[1];
    for (TDevicePanel* panel : {&a, &b})
        panel->LevelMeter->SetBars({{}});
    Capture({0, 1}, 2);
    w.tmrLevelsTimer();
    const int tone = MeterPosition(PeakDb(1000 / 32768.0f));
    for (TDevicePanel* panel : {&a, &b}) {
        EXPECT_NEAR(panel->LevelMeter->Positions().at(0), tone, 1) << panel->Caption;
        EXPECT_TRUE(panel->LevelMeter->Enabled()) << "drawn in colour";
        EXPECT_FALSE(panel->DeviceBox->Enabled());
        EXPECT_FALSE(panel->LevelMeter->Bars().at(0).Clip);
    }

    system.cards[1].capture->channelGains = {40}; // 40000: clipped
    Capture({0, 1}, 2);
    w.tmrLevelsTimer();
    Capture({0, 1}, 2);
    w.tmrLevelsTimer();
    EXPECT_FALSE(a.LevelMeter->Bars().at(0).Clip);
    EXPECT_TRUE(b.LevelMeter->Bars().at(0).Clip);
    EXPECT_EQ(b.LevelMeter->Positions().at(0), MeterTop);
    ASSERT_EQ(frmErrors->Lines().size(), 1u) << "the first clip of the take, once";
    const std::string line = frmErrors->Lines()[0];
    EXPECT_TRUE(std::regex_match(line, std::regex("Карта B: перегрузка в 00:00:0[0-9]"))) << line;
    EXPECT_NE(ReadFile("Error.log").find(line), std::string::npos);
    EXPECT_TRUE(w.lblErrors->Visible());
    b.LevelMeter->Click();
    EXPECT_FALSE(b.LevelMeter->Bars().at(0).Clip) << "a click puts it out";
    Capture({0, 1}, 2);
    w.tmrLevelsTimer();
    EXPECT_TRUE(b.LevelMeter->Bars().at(0).Clip);
    EXPECT_EQ(frmErrors->Lines().size(), 1u);
    Stop({0, 1}, [&] { w.btnStopRecord->Click(); });
    EXPECT_TRUE(b.LevelMeter->Bars().at(0).Clip) << "held after the take";

    system.cards[1].capture->channelGains = {};
    w.edtFileName->SetText("next");
    w.btnRecord->Click();
    ASSERT_EQ(w.State, stRecording);
    EXPECT_FALSE(b.LevelMeter->Bars().at(0).Clip) << "the next take starts without it";
    EXPECT_TRUE(frmErrors->Lines().empty());
    Capture({0, 1}, 2);
    Stop({0, 1}, [&] { w.btnStopRecord->Click(); });
}

// "Запись" takes the place of "Стоп": asked for while the stop still finishes the take (a double click
// on "Стоп"), it starts nothing, and the stop's end leaves the window idle with the one take's results.
TEST_F(RecordingTest, RecordAskedForDuringTheStopStartsNothing)
{
    TfrmMain& w = OpenWithCards(2);
    w.rbMultiplyFiles->SetChecked(true);
    w.edtFileName->SetText("once");
    w.btnRecord->Click();
    Capture({0, 1}, 3);
    // The window's messages are handled while the stop waits, as the program's pump does.
    const auto previousPump = platform::SetMessagePump([] { ui::TApplication::ProcessMessages(); });
    int asked = 0;
    w.Queue([&] { // runs while the stop waits for the files
        ++asked;
        EXPECT_EQ(w.State, stStopping);
        EXPECT_TRUE(w.btnRecord->Visible());
        EXPECT_FALSE(w.btnRecord->Enabled());
        w.ARecordExecute();
        EXPECT_EQ(w.State, stStopping);
    });
    Stop({0, 1}, [&] { w.btnStopRecord->Click(); });
    platform::SetMessagePump(previousPump);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(w.State, stIdle);
    EXPECT_TRUE(w.btnRecord->Enabled());
    EXPECT_EQ(Results(), (std::vector<std::string>{records + "once_1.wav", records + "once_2.wav"}));
    EXPECT_FALSE(fs::exists(records + "once_001_1.wav"));
    EXPECT_EQ(std::distance(fs::directory_iterator(records), fs::directory_iterator{}), 2);
}

// "Запись" with an empty name box: the recording is named by the time of its start, in the records
// folder.
class DefaultNameTest : public RecordingTest {
protected:
    void RecordWithTheDefaultName()
    {
        TfrmMain& w = OpenWithCards(1);
        const std::string before = RecordingFileName("", LocalTimeNow(), records);
        w.btnRecord->Click();
        const std::string after = RecordingFileName("", LocalTimeNow(), records);
        const std::string shown = Text(w.edtFileName);
        EXPECT_TRUE(shown == before || shown == after) << shown;
        EXPECT_TRUE(std::regex_match(shown, std::regex(records + R"(\d{6}_\d{6}\.wav)"))) << shown;
        Capture({0}, 2);
        Stop({0}, [&] { w.btnStopRecord->Click(); });
        EXPECT_EQ(Results(), std::vector<std::string>{shown});
        EXPECT_NEAR(double(testsupport::ParseWav(shown).dataSize), 2 * 8192, 2); // the take: two blocks
    }
};

TEST_F(DefaultNameTest, AnEmptyNameIsTheTimeOfTheStartInTheRecordsFolder)
{
    RecordWithTheDefaultName();
}

// A copy just unpacked has no records folder beside it: the program makes its own.
TEST_F(DefaultNameTest, AMissingRecordsFolderIsMadeForTheDefaultName)
{
    fs::remove_all(records);
    RecordWithTheDefaultName();
}

TEST_F(RecordingTest, ARefusedNameRecordsNothingAndTheLevelsMoveAgain)
{
    struct Case {
        const char* label;
        const char* text;
        int devices;
        bool recordsFolder;
    } cases[] = {
        {"a folder that does not exist", "nowhere/take", 1, true},
        {"the same with two devices", "nowhere/take", 2, true},
        {"a folder below a records folder that is missing", "sub/take", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (!c.recordsFolder)
            fs::remove_all(records);
        TfrmMain& w = OpenWithCards(c.devices);
        w.edtFileName->SetText(c.text);
        const size_t earlier = boxes.boxes().size();
        w.btnRecord->Click();

        const auto shown = boxes.boxes();
        ASSERT_EQ(shown.size(), earlier + 1);
        EXPECT_EQ(shown.back().text, "Неверное имя файла.");
        EXPECT_EQ(shown.back().caption, "Внимание");
        EXPECT_EQ(shown.back().flags, MB_ICONWARNING | MB_OK);
        EXPECT_EQ(shown.back().owner, static_cast<MessageTarget*>(&w));
        EXPECT_EQ(w.State, stIdle);
        EXPECT_TRUE(w.btnRecord->Enabled());
        EXPECT_FALSE(fs::exists(records + "nowhere"));
        EXPECT_EQ(fs::exists(records), c.recordsFolder) << "only the default folder itself is made";
        EXPECT_TRUE(Resumed({0, 1, 2}));
        Close();
        fs::create_directory(records);
    }
}

TEST_F(RecordingTest, StopBeforeTheFirstBlockLeavesTheReservedEmptyFiles)
{
    struct Case {
        int devices;
        std::vector<std::string> results;
        const char* warning; // the merge's box, or none
    } cases[] = {
        {1, {"take.wav"}, nullptr},
        {2, {}, "UWAV.@137-551@: TWAVFile: RIFF not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.devices);
        TfrmMain& w = OpenWithCards(c.devices);
        w.edtFileName->SetText("take");
        const size_t earlier = boxes.boxes().size();
        w.btnRecord->Click();
        w.btnStopRecord->Click();

        std::vector<std::string> expected;
        for (const std::string& name : c.results)
            expected.push_back(records + name);
        EXPECT_EQ(Results(), expected);
        const std::vector<std::string> reserved =
            c.devices == 1 ? std::vector<std::string>{"take.wav"} : std::vector<std::string>{"take_1.wav", "take_2.wav"};
        for (const std::string& name : reserved)
            EXPECT_EQ(fs::file_size(records + name), 0u) << name << " stays, empty";
        const auto shown = boxes.boxes();
        ASSERT_EQ(shown.size(), earlier + (c.warning ? 1 : 0));
        if (c.warning) {
            EXPECT_EQ(shown.back().text, c.warning);
            EXPECT_EQ(shown.back().caption, "Warning");
        }
        // An empty file cannot be played: that goes to the log, and the window still comes back.
        EXPECT_EQ(w.State, stIdle);
        EXPECT_TRUE(w.btnRecord->Enabled());
        w.APlayExecute();
        EXPECT_EQ(w.State, stIdle) << "nothing to play";
        EXPECT_TRUE(Resumed({0, 1, 2}));
        Close();
        const std::string log = ReadFile("Error.log");
        EXPECT_EQ(log.find("UMain.@111-740@: ") != std::string::npos, c.devices == 1) << log;
        fs::remove_all(records);
        fs::create_directory(records);
        fs::remove(dir + "Error.log");
    }
}

TEST_F(RecordingTest, CaptureErrorsWhileIdleAreListedAndWhileRecordingEndTheRecording)
{
    system.AddCard("Карта A");
    system.AddCard("Карта B");
    TCard& broken = system.AddCard("Сломанная карта");
    broken.capture->failCreate = true;
    TfrmMain& w = OpenWindow();
    ASSERT_TRUE(WaitUntil([&] { return w.lblErrors->Visible(); }));
    EXPECT_EQ(errors->Lines(), std::vector<std::string>{"Не удалось создать объект для захвата звука для Сломанная карта"});
    EXPECT_EQ(w.State, stIdle);
    EXPECT_TRUE(w.ResultFiles.empty());
    ASSERT_EQ(w.DevicePanels.size(), 3u);

    // The second device cannot create its file: a folder has taken its reserved name.
    Tick({0, 1});
    w.edtFileName->SetText("take");
    w.btnRecord->Click();
    ASSERT_EQ(w.State, stRecording);
    EXPECT_TRUE(errors->Lines().empty()) << "a new recording empties the list";
    fs::remove(records + "take_2.wav");
    fs::create_directory(records + "take_2.wav");
    Capture({0, 1}, 3);
    Stop({0}, [&] { EXPECT_TRUE(WaitUntil([&] { return w.State == stIdle; })); });

    EXPECT_EQ(errors->Lines(), std::vector<std::string>{"Не удалось создать файл"});
    EXPECT_TRUE(w.lblErrors->Visible());
    EXPECT_EQ(Results(), std::vector<std::string>{records + "take.wav"});
    const testsupport::ParsedWav merged = testsupport::ParseWav(records + "take.wav");
    EXPECT_EQ(merged.dataSize, MergedBytes);
    EXPECT_LE(PeakOf(merged.samples), Amplitude) << "only the first device recorded";
    EXPECT_FALSE(fs::exists(records + "take_1.wav"));
    EXPECT_EQ(w.DevicePanels.size(), 3u);
    EXPECT_TRUE(Resumed({0, 1}));
}

// A ticked device whose capture thread could not open its device (another program holds it, or it is
// blocked) is started anew at "Запись". When it still cannot capture, its thread names it and the
// take goes on without it, the topmost or not: the first ticked device that captures is the master,
// "Стоп" does not wait for the one that cannot, and the result is whole. Once the device can be
// opened again, the next take records it too.
TEST_F(RecordingTest, ATickedDeviceThatCannotCaptureIsNamedAndLeftOut)
{
    for (const int topmost : {1, 0}) {
        SCOPED_TRACE(topmost ? "the topmost device" : "the second device");
        // Three cards of this case's own after those of the case before; the first two are ticked.
        const int first = int(system.cards.size());
        for (const char* name : {"Карта A", "Карта B", "Карта C"})
            system.AddCard(name + std::to_string(first));
        const int dead = topmost ? first : first + 1;
        const int alive = topmost ? first + 1 : first;
        system.cards[size_t(dead)].capture->failCreate = true;
        TfrmMain& w = OpenWindow();
        ASSERT_TRUE(WaitUntil([&] { return w.lblErrors->Visible(); }));
        Tick({first, first + 1});
        w.rbMultiplyFiles->SetChecked(true);
        w.edtFileName->SetText("take");
        w.btnRecord->Click();
        ASSERT_EQ(w.State, stRecording);
        const std::string line = "Не удалось создать объект для захвата звука для " + system.cards[size_t(dead)].capture->name;
        ASSERT_TRUE(WaitUntil([&] { return !errors->Lines().empty(); }));
        EXPECT_EQ(errors->Lines(), std::vector<std::string>{line}) << "named at \"Запись\"";
        EXPECT_EQ(w.State, stRecording) << "the others go on";
        Capture({alive}, Blocks);
        const auto stopping = std::chrono::steady_clock::now();
        Stop({alive}, [&] { w.btnStopRecord->Click(); });
        EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(2)) << "nobody waits for it";
        EXPECT_EQ(Results(), std::vector<std::string>{records + "take.wav"});
        EXPECT_NEAR(double(testsupport::ParseWav(records + "take.wav").dataSize), DeviceBytes, 2);
        ASSERT_EQ(players.players.size(), 1u);
        EXPECT_TRUE(players.players[0]->open);

        // The next take, the device working again.
        system.cards[size_t(dead)].capture->failCreate = false;
        w.edtFileName->SetText("next");
        w.btnRecord->Click();
        ASSERT_EQ(w.State, stRecording);
        ASSERT_TRUE(system.cards[size_t(dead)].capture->WaitForStarts(1));
        Capture({first, first + 1}, Blocks);
        Stop({first, first + 1}, [&] { w.btnStopRecord->Click(); });
        // Both files of the take, of one length: the device started anew at "Запись" has delivered
        // nothing meanwhile, so on the test's clock its first block may lie partly before the start.
        const std::vector<std::string> both = {records + "next_1.wav", records + "next_2.wav"};
        EXPECT_EQ(Results(), both);
        const auto one = testsupport::ParseWav(both[0]), two = testsupport::ParseWav(both[1]);
        EXPECT_EQ(one.dataSize, two.dataSize);
        EXPECT_GT(one.dataSize, DeviceBytes - 2 * 8192);
        EXPECT_GT(PeakOf(one.samples), Amplitude * 9 / 10);
        EXPECT_GT(PeakOf(two.samples), Amplitude * 9 / 10);
        EXPECT_TRUE(errors->Lines().empty());
        Close();
        EXPECT_EQ(ReadFile("Error.log"), "");
        fs::remove_all(records);
        fs::create_directory(records);
        fs::remove(dir + "Error.log");
    }
}

// "В один файл" sums the files of several devices that record. A device split into channels that
// records alone, beside a ticked device that cannot capture, keeps its files apart, as when it is
// ticked alone: nothing is summed after the take.
TEST_F(RecordingTest, ASplitDeviceRecordingBesideOneThatCannotCaptureKeepsItsFilesApart)
{
    system.AddCard("Карта A").capture->failCreate = true;
    system.AddCard("Карта B").capture->channels = 2;
    WriteFile("Settings.ini", "[Channels]\nКарта B=split\n");
    TfrmMain& w = OpenWindow();
    ASSERT_TRUE(WaitUntil([&] { return w.lblErrors->Visible(); }));
    Tick({0, 1});
    ASSERT_TRUE(w.rbSingleFile->Checked());
    w.edtFileName->SetText("take");
    w.btnRecord->Click();
    ASSERT_EQ(w.State, stRecording);
    Capture({1}, Blocks);
    Stop({1}, [&] { w.btnStopRecord->Click(); });

    const std::vector<std::string> split = {records + "take-L.wav", records + "take-R.wav"};
    EXPECT_EQ(Results(), split);
    for (const std::string& file : split) {
        const testsupport::ParsedWav wav = testsupport::ParseWav(file);
        EXPECT_EQ(wav.channels, 1) << file;
        EXPECT_NEAR(double(wav.dataSize), DeviceBytes, 2) << file;
        EXPECT_GT(PeakOf(wav.samples), Amplitude * 9 / 10) << file;
    }
    EXPECT_FALSE(fs::exists(records + "take.wav")) << "no sum";
    Close();
    EXPECT_EQ(ReadFile("Error.log"), "");
}

// A device that could not create its file has recorded nothing: it leaves no result, and the other
// device's file is the result that plays.
TEST_F(RecordingTest, ADeviceWithoutAFileLeavesNoResultAndTheOthersPlay)
{
    TfrmMain& w = OpenWithCards(2);
    w.rbMultiplyFiles->SetChecked(true);
    w.edtFileName->SetText("take");
    w.btnRecord->Click();
    ASSERT_EQ(w.State, stRecording);
    fs::remove(records + "take_1.wav");
    fs::create_directory(records + "take_1.wav"); // the first device cannot create its file
    Capture({0, 1}, 3);
    Stop({1}, [&] { EXPECT_TRUE(WaitUntil([&] { return w.State == stIdle; })); });

    EXPECT_EQ(errors->Lines(), std::vector<std::string>{"Не удалось создать файл"});
    EXPECT_EQ(Results(), std::vector<std::string>{records + "take_2.wav"});
    ASSERT_EQ(players.players.size(), 1u);
    EXPECT_EQ(players.players[0]->fileName, records + "take_2.wav");
    EXPECT_TRUE(players.players[0]->open);
    w.btnPlay->Click();
    EXPECT_EQ(w.State, stPlaying);
    Close();
    EXPECT_EQ(ReadFile("Error.log"), "");
}

// When the sum cannot be written (the merged file grows past what may be written, as on a full
// disk), the per-device files stay, and they are the results, as with "В разные файлы".
TEST_F(RecordingTest, AMergeThatCannotBeWrittenLeavesTheDeviceFilesAsResults)
{
    TfrmMain& w = OpenWithCards(2);
    w.edtFileName->SetText("take");
    w.btnRecord->Click();
    Capture({0, 1}, Blocks);
    {
        // Each device's file fits; the merged file's second does not.
        testsupport::FileSizeLimit limit(testsupport::kMergedHeader + MergedBytes - 1000);
        Stop({0, 1}, [&] { w.btnStopRecord->Click(); });
    }

    ASSERT_FALSE(boxes.boxes().empty());
    EXPECT_EQ(boxes.boxes().back().text, "Не удалось записать итоговый файл. Исходные файлы сохранены.");
    EXPECT_TRUE(errors->Lines().empty()) << testing::PrintToString(errors->Lines());
    const std::vector<std::string> devices = {records + "take_1.wav", records + "take_2.wav"};
    EXPECT_EQ(Results(), devices);
    EXPECT_FALSE(fs::exists(records + "take.wav"));
    ASSERT_EQ(players.players.size(), 2u);
    for (size_t i = 0; i < devices.size(); ++i) {
        EXPECT_GE(testsupport::ParseWav(devices[i]).dataSize, Blocks * 8192u) << "the device's sound is kept";
        EXPECT_EQ(players.players[i]->fileName, devices[i]);
        EXPECT_TRUE(players.players[i]->open);
    }
    EXPECT_TRUE(w.btnPlay->Enabled());
    EXPECT_TRUE(w.btnConvert->Enabled());
    Close();
    EXPECT_EQ(ReadFile("Error.log"), "");
}

// A device unplugged during the recording sends nothing more: once the take has ended and a whole
// wait has passed without sound, its thread finishes its file with what the take is still owed, so
// the stop is not held up and the files are summed as usual.
TEST_F(RecordingTest, AnUnpluggedDeviceIsFinishedAtTheStopAndMerged)
{
    TfrmMain& w = OpenWithCards(2);
    w.edtFileName->SetText("take");
    w.btnRecord->Click();
    Capture({0, 1}, 12);
    system.cards[1].capture->Unplug(); // its thread gets no more blocks
    Stop({0}, [&] { w.btnStopRecord->Click(); });

    EXPECT_EQ(Results(), std::vector<std::string>{records + "take.wav"});
    EXPECT_FALSE(fs::exists(records + "take_1.wav"));
    EXPECT_FALSE(fs::exists(records + "take_2.wav"));
    const testsupport::ParsedWav merged = testsupport::ParseWav(records + "take.wav");
    EXPECT_EQ(merged.dataSize, 2 * MergedBytes);
    EXPECT_GT(PeakOf(merged.samples), 2 * Amplitude * 9 / 10);
}

TEST_F(RecordingTest, ClosingTheWindowWhileRecordingFinishesAndMergesFirst)
{
    TfrmMain& w = OpenWithCards(2);
    w.edtFileName->SetText("take");
    w.btnRecord->Click();
    Capture({0, 1}, Blocks);
    Stop({0, 1}, [&] { Close(); });
    const testsupport::ParsedWav merged = testsupport::ParseWav(records + "take.wav");
    EXPECT_EQ(merged.dataSize, MergedBytes);
    EXPECT_GT(PeakOf(merged.samples), 2 * Amplitude * 9 / 10);
    EXPECT_FALSE(fs::exists(records + "take_1.wav"));
    EXPECT_FALSE(fs::exists(records + "take_2.wav"));
    EXPECT_EQ(ReadFile("Error.log"), "");
}

// Sound a device lost while recording (it wrote two blocks past what its thread had read) is
// silence in its file and one line, in the errors window and in the error log, naming the device
// and the milliseconds.
TEST_F(RecordingTest, LostSoundIsReportedOncePerDevice)
{
    TfrmMain& w = OpenWithCards(1);
    w.edtFileName->SetText("take");
    w.btnRecord->Click();
    Capture({0}, 2);
    VirtualDevice& card = *system.cards[0].capture;
    const int locks = card.Locks();
    card.Deliver(CaptureBlockCount + 2); // two blocks more than the ring holds
    ASSERT_TRUE(card.WaitForLocks(locks + int(CaptureBlockCount)));
    Capture({0}, 2);
    w.tmrLevelsTimer();
    ASSERT_TRUE(w.DevicePanels[0]->Warning);
    EXPECT_EQ(w.DevicePanels[0]->Warning->Caption(), "Потеряно 186 мс звука") << "on its panel as it happens";
    EXPECT_TRUE(w.DevicePanels[0]->Warning->Visible());
    Stop({0}, [&] { w.btnStopRecord->Click(); });
    EXPECT_FALSE(w.DevicePanels[0]->Warning->Visible()) << "gone with the take";
    ASSERT_TRUE(WaitUntil([&] { return !frmErrors->Lines().empty(); }, 5000));

    const std::string line = "Карта A: потеряно 186 мс звука (заполнено тишиной)"; // 8192 samples
    EXPECT_EQ(frmErrors->Lines(), std::vector<std::string>{line});
    EXPECT_TRUE(w.lblErrors->Visible());
    EXPECT_NE(ReadFile("Error.log").find(line), std::string::npos) << ReadFile("Error.log");
    EXPECT_NEAR(double(testsupport::ParseWav(records + "take.wav").dataSize), (CaptureBlockCount + 6) * 8192, 2)
        << "the take keeps its length";
}

} // namespace
} // namespace recordtest
