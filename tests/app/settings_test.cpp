// Settings.ini: what is read at start (defaults, clamping, centring, values that do not parse), what
// is written at exit, and the INI file underneath.
#include "window_fixture.h"

#include "take/DirectSound.h"
#include "take/UDevice.h"
#include "take/UDeviceManager.h"
#include "take/UDirectSoundRecord.h"
#include "UDevicePanel.h"

#include "IniFile.h"

namespace windowtest {
namespace {

TEST(IniFileTest, ReadsValuesAsAProfileFileGivesThem)
{
    char pattern[] = "/tmp/norvane-ini-XXXXXX";
    const std::string path = std::string(mkdtemp(pattern)) + "/Settings.ini";
    std::ofstream(path) << "; a comment\n[Other]\nWidth=1\n[settings]\r\n"
                           "WIDTH = 600 \nText= \"a b\" \nBad=12x\nEmpty=\nPlus=+5\nNeg=-7\nHuge=99999999999\n";
    const TIniFile ini(path);
    struct Case {
        const char* key;
        int integer;      // read with default -1
        std::string text; // read with default "?"
    } cases[] = {
        {"Width", 600, "600"},     // section and key without regard to case, blanks around
        {"Text", -1, "a b"},       // one pair of quotes goes
        {"Bad", -1, "12x"},        // not a whole number: the default
        {"Empty", -1, ""},
        {"Plus", 5, "+5"},
        {"Neg", -7, "-7"},
        {"Huge", -1, "99999999999"}, // out of range: the default
        {"Missing", -1, "?"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ini.ReadInteger("Settings", c.key, -1), c.integer) << c.key;
        EXPECT_EQ(ini.ReadString("Settings", c.key, "?"), c.text) << c.key;
    }
    EXPECT_TRUE(ini.ReadBool("Settings", "Plus", false));
    EXPECT_FALSE(ini.ReadBool("Settings", "Missing", false));
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}

TEST(IniFileTest, WritingChangesOnlyItsLinesAtOnceAndRefusalIsReported)
{
    char pattern[] = "/tmp/norvane-ini-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    const std::string path = folder + "/Settings.ini";
    const std::string before = "[Other]\nKeep=me\n\n[Settings]\nmp3=0\n\n[Last]\nx=1\n";
    std::ofstream(path) << before;
    const auto text = [&] {
        std::ifstream in(path);
        std::stringstream t;
        t << in.rdbuf();
        return t.str();
    };
    TIniFile ini(path);
    ini.WriteBool("SETTINGS", "MP3", true);
    ini.WriteInteger("Settings", "BitRate", 10);
    ini.WriteString("New", "InitDir", "/музыка");
    EXPECT_EQ(text(), before) << "written once, by UpdateFile";
    ini.UpdateFile();
    EXPECT_EQ(text(), "[Other]\nKeep=me\n\n[Settings]\nMP3=1\nBitRate=10\n\n[Last]\nx=1\n[New]\nInitDir=/музыка\n");
    EXPECT_EQ(TIniFile(path).ReadString("new", "initdir", ""), "/музыка");

    std::filesystem::create_directory(path + ".tmp"); // the file cannot be written
    const std::string written = text();
    ini.WriteInteger("Settings", "Left", 1);
    try {
        ini.UpdateFile();
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), "Unable to write to " + path);
    }
    EXPECT_EQ(text(), written);
    std::filesystem::remove_all(folder);
}

TEST(WindowPlaceTest, CentringTruncatesTowardZero)
{
    EXPECT_EQ(CentredPos(1366, 540), 413);
    EXPECT_EQ(CentredPos(1367, 540), 413);
    EXPECT_EQ(CentredPos(800, 1001), -100);
    EXPECT_EQ(CentredPos(540, 540), 0);
}

using SettingsTest = WindowTest;

TEST_F(SettingsTest, WithoutSettingsTheWindowOpensAsDesignedAndWritesAllItsKeys)
{
    TfrmMain& w = Open();
    EXPECT_EQ(w.Width(), 540);
    EXPECT_EQ(w.Height(), 513);
    EXPECT_EQ(w.ScreenLeft(), (ui::ScreenWidth() - 540) / 2);
    EXPECT_EQ(w.ScreenTop(), (ui::ScreenHeight() - 513) / 2);
    EXPECT_FALSE(w.cbMp3->Checked());
    EXPECT_EQ(w.sdrBitRate->Position(), 7);
    EXPECT_EQ(w.SaveDialog.InitialDir, "");
    EXPECT_EQ(w.edtFileName->Text(), "");
    w.MoveTo(10, 20);
    w.Resize(600, 700);
    Close();
    const TIniFile ini(dir + "Settings.ini");
    EXPECT_EQ(ini.ReadInteger("Settings", "Left", -1), 10);
    EXPECT_EQ(ini.ReadInteger("Settings", "Top", -1), 20);
    EXPECT_EQ(ini.ReadInteger("Settings", "Width", -1), 600);
    EXPECT_EQ(ini.ReadInteger("Settings", "Height", -1), 700);
    EXPECT_EQ(ini.ReadString("Settings", "InitDir", "?"), "");
    EXPECT_EQ(ini.ReadString("Settings", "mp3", "?"), "0");
    EXPECT_EQ(ini.ReadString("Settings", "BitRate", "?"), "7");
    EXPECT_EQ(ini.ReadString("Settings", "SampleRate", "?"), "44100");
    EXPECT_EQ(ini.ReadString("Settings", "Bits", "?"), "16");
}

TEST_F(SettingsTest, StoredValuesAreHeldWithinTheirLimitsAndWrittenBack)
{
    struct Case {
        const char* stored;
        ui::TRect geometry; // x, y, width, height after start
        bool mp3;
        int bitRate;
        std::vector<std::pair<const char*, const char*>> written;
    } cases[] = {
        {"Left=-50\nTop=3000\nWidth=1000\nHeight=300\n", {-50, 3000, 700, 513}, false, 7,
         {{"Left", "-50"}, {"Top", "3000"}, {"Width", "700"}, {"Height", "513"}}},
        {"Left=5\nTop=6\nWidth=539\nHeight=801\n", {5, 6, 540, 800}, false, 7, {{"Width", "540"}, {"Height", "800"}}},
        {"Left=5\nTop=6\nWidth=650\nHeight=600\nmp3=5\nBitRate=12\n", {5, 6, 650, 600}, true, 10,
         {{"mp3", "1"}, {"BitRate", "10"}}},
        {"Left=5\nTop=6\nWidth=abc\nmp3=0\nBitRate=-3\n", {5, 6, 540, 513}, false, 0, {{"Width", "540"}, {"BitRate", "0"}}},
        {"Left=5\nTop=6\nmp3=x\nBitRate=3\n", {5, 6, 540, 513}, false, 3, {{"mp3", "0"}, {"BitRate", "3"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        WriteFile("Settings.ini", std::string("[Settings]\n") + c.stored);
        TfrmMain& w = Open();
        EXPECT_EQ((ui::TRect{w.ScreenLeft(), w.ScreenTop(), w.Width(), w.Height()}), c.geometry);
        EXPECT_EQ(w.cbMp3->Checked(), c.mp3);
        EXPECT_EQ(w.sdrBitRate->Position(), c.bitRate);
        Close();
        const TIniFile ini(dir + "Settings.ini");
        for (const auto& [key, value] : c.written)
            EXPECT_EQ(ini.ReadString("Settings", key, "?"), value) << key;
    }
}

// The sample rate: 44.1 kHz unless the settings say 48000 (anything else is 44.1 kHz); the devices are
// built in it, the box shows it, and it is written back. Ticking the box rebuilds the devices at once
// in the other rate, keeping their ticks; while recording the box cannot be changed.
// The format of the recordings: the sample rate (SampleRate) and sample size (Bits) come from the
// settings, each with its box; any other value is the default. A box changed while idle builds the
// devices anew in the new format, keeping their ticks; neither box changes during a take.
TEST_F(SettingsTest, TheRecordFormatComesFromSettingsAndTheDevicesRecordInIt)
{
    system.AddCard("Карта");
    const auto deviceFormat = [](TfrmMain& w) {
        const auto& f = w.DeviceManager->Items(0)->Recorder()->WaveFormat;
        return std::pair{f.nSamplesPerSec, f.wBitsPerSample};
    };
    struct Case {
        const char* stored;
        bool checked48, checked24;
        uint32_t rate;
        uint16_t bits;
    } cases[] = {
        {"", false, false, 44100, 16},
        {"SampleRate=48000\n", true, false, 48000, 16},
        {"SampleRate=22050\n", false, false, 44100, 16},
        {"Bits=24\n", false, true, 44100, 24},
        {"SampleRate=48000\nBits=24\n", true, true, 48000, 24},
        {"Bits=32\n", false, false, 44100, 16},
        {"Bits=8\n", false, false, 44100, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        WriteFile("Settings.ini", std::string("[Settings]\n") + c.stored);
        TfrmMain& w = Open();
        EXPECT_EQ(w.cb48KHz->Checked(), c.checked48);
        EXPECT_EQ(w.cb24Bit->Checked(), c.checked24);
        ASSERT_GT(w.DeviceManager->Count(), 0);
        EXPECT_EQ(deviceFormat(w), std::pair(c.rate, c.bits));
        EXPECT_EQ(w.DeviceManager->Items(0)->Recorder()->WaveFormat.nBlockAlign, c.bits / 8);
        Close();
        EXPECT_EQ(TIniFile(dir + "Settings.ini").ReadInteger("Settings", "SampleRate", -1), int(c.rate));
        EXPECT_EQ(TIniFile(dir + "Settings.ini").ReadInteger("Settings", "Bits", -1), int(c.bits));
    }

    WriteFile("Settings.ini", "");
    TfrmMain& w = Open();
    w.DevicePanels[0]->DeviceBox->SetChecked(true);
    for (ui::TCheckBox* box : {w.cb48KHz, w.cb24Bit}) {
        SCOPED_TRACE(box == w.cb48KHz ? "48 kHz" : "24 bits");
        const TDevice* before = w.DeviceManager->Items(0);
        box->SetChecked(true);
        EXPECT_NE(w.DeviceManager->Items(0), before) << "built anew";
        EXPECT_TRUE(w.DevicePanels[0]->DeviceBox->Checked());
        w.SetState(stRecording);
        EXPECT_FALSE(box->Enabled());
        w.SetState(stIdle);
        EXPECT_TRUE(box->Enabled());
    }
    EXPECT_EQ(deviceFormat(w), std::pair(48000u, uint16_t(24)));
    w.cb48KHz->SetChecked(false);
    EXPECT_EQ(deviceFormat(w), std::pair(44100u, uint16_t(24)));
    w.cb24Bit->SetChecked(false);
    EXPECT_EQ(deviceFormat(w), std::pair(44100u, uint16_t(16)));
    Close();
    EXPECT_EQ(TIniFile(dir + "Settings.ini").ReadInteger("Settings", "SampleRate", -1), 44100);
    EXPECT_EQ(TIniFile(dir + "Settings.ini").ReadInteger("Settings", "Bits", -1), 16);
}

// Each device's channel mode comes from the section Channels by the name its panel shows (mono
// without a key or with another value), and its panel's link says it; a click on the link chooses the
// next mode (mono, stereo, split, mono again): the device is built anew in it at once, keeping its
// tick, and the choice is written back. During a take the link changes nothing.
TEST_F(SettingsTest, EachDevicesChannelModeComesFromSettingsAndItsLinkChangesIt)
{
    system.AddCard("Карта");
    WriteFile("Settings.ini", "");
    const std::string name = Open().DevicePanels.at(0)->Caption;
    Close();
    struct Case {
        const char* stored;
        TChannelMode mode;
        const char* text;
    } cases[] = {
        {nullptr, TChannelMode::Mono, "моно"},
        {"stereo", TChannelMode::Stereo, "стерео"},
        {"split", TChannelMode::Split, "раздельно"},
        {"quad", TChannelMode::Mono, "моно"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "no key");
        WriteFile("Settings.ini", c.stored ? "[Channels]\n" + name + "=" + c.stored + "\n" : "");
        TfrmMain& w = Open();
        EXPECT_EQ(w.DeviceManager->Items(0)->Recorder()->ChannelMode, c.mode);
        EXPECT_EQ(w.DevicePanels.at(0)->ChannelLink->Caption(), c.text);
        Close();
        EXPECT_EQ(TIniFile(dir + "Settings.ini").ReadString("Channels", name, "none"),
                  c.stored ? ChannelModeName(c.mode) : "none") << "no key is written for a device left as it was";
    }

    WriteFile("Settings.ini", "");
    TfrmMain& w = Open();
    w.DevicePanels[0]->DeviceBox->SetChecked(true);
    for (const auto& [mode, text] : {std::pair{TChannelMode::Stereo, "стерео"}, std::pair{TChannelMode::Split, "раздельно"},
                                     std::pair{TChannelMode::Mono, "моно"}}) {
        SCOPED_TRACE(text);
        const TDevice* before = w.DeviceManager->Items(0);
        w.DevicePanels.at(0)->ChannelLink->OnClick();
        EXPECT_EQ(w.DevicePanels.at(0)->ChannelLink->Caption(), text) << "at once";
        ASSERT_TRUE(WaitUntil([&] { return w.DeviceManager->Items(0) != before; })) << "built anew";
        EXPECT_EQ(w.DeviceManager->Items(0)->Recorder()->ChannelMode, mode);
        EXPECT_EQ(w.DevicePanels.at(0)->ChannelLink->Caption(), text);
        EXPECT_TRUE(w.DevicePanels.at(0)->DeviceBox->Checked());
    }
    w.DevicePanels.at(0)->ChannelLink->OnClick();
    Pump(100);
    w.SetState(stRecording);
    const TDevice* during = w.DeviceManager->Items(0);
    w.DevicePanels.at(0)->ChannelLink->OnClick();
    Pump(100);
    EXPECT_EQ(w.DeviceManager->Items(0), during);
    EXPECT_EQ(w.DevicePanels.at(0)->ChannelLink->Caption(), "стерео");
    w.SetState(stIdle);
    Close();
    EXPECT_EQ(TIniFile(dir + "Settings.ini").ReadString("Channels", name, "none"), "stereo");
}

TEST_F(SettingsTest, TheSaveFolderComesFromSettingsAndGoesBackFromTheFileNameBox)
{
    WriteFile("Settings.ini", "[Settings]\nInitDir=/музыка\n");
    const std::pair<const char*, const char*> cases[] = {
        {"", ""}, {"/записи/take.wav", "/записи"}, {"/take.wav", "/"}, {"take.wav", ""},
    };
    for (const auto& [box, written] : cases) {
        SCOPED_TRACE(box);
        TfrmMain& w = Open();
        EXPECT_EQ(w.SaveDialog.InitialDir, "/музыка");
        EXPECT_EQ(w.edtFileName->Text(), ""); // the box starts afresh
        w.edtFileName->SetText(box);
        Close();
        EXPECT_EQ(TIniFile(dir + "Settings.ini").ReadString("Settings", "InitDir", "?"), written);
        WriteFile("Settings.ini", "[Settings]\nInitDir=/музыка\n");
    }
}

TEST_F(SettingsTest, AStartThatFailedBeforeReadingTheSettingsLeavesThemAsTheyWere)
{
    const std::string stored = "[Settings]\nLeft=5\nTop=6\nWidth=650\nHeight=600\nmp3=1\nBitRate=3\n";
    WriteFile("Settings.ini", stored);
    system.AddCard("Карта");
    system.mixers->vanishing = true; // building the devices fails, and the start with it
    Open();
    Close();
    EXPECT_EQ(ReadFile("Settings.ini"), stored);
    EXPECT_NE(ReadFile("Error.log").find("UMain.@95-576@: UMain.@97-285@: "), std::string::npos);
}

TEST_F(SettingsTest, ASettingsFileThatCannotBeWrittenIsLoggedAndTheWindowStillCloses)
{
    std::filesystem::create_directory(dir + "Settings.ini.tmp");
    Open();
    Close();
    const std::string log = ReadFile("Error.log");
    EXPECT_NE(log.find("UMain.@96-498@: Unable to write to " + dir + "Settings.ini\r\n"), std::string::npos) << log;
    EXPECT_TRUE(boxes.boxes().empty());
}

} // namespace
} // namespace windowtest
