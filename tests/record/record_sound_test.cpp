// End to end on the private PulseAudio server: the real window (offscreen) records the two tone
// devices into one file or into separate files, converts with the real lame, and plays the MP3
// results through the server with Qt's media player.
#include "window_fixture.h"

#include "UDevicePanel.h"
#include "UErrors.h"

#include "take/DirectSound.h"
#include "take/UDirectSoundRecord.h"
#include "mixer/AMixer.h"
#include "platform/mixer/mixer_pulse.h"
#include "support/children.h"
#include "support/small_disk.h"
#include "support/tone_source.h"
#include "support/tones.h"
#include "support/wavfiles.h"
#include "sound/UWAV.h"
#include "platform/files/wavmeta.h"
#include "platform/system/language.h"

#include <pulse/volume.h>

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <regex>

// Playback needs the FFmpeg media backend, chosen before the application object exists.
[[maybe_unused]] static const bool ffmpegBackend = (setenv("QT_MEDIA_BACKEND", "ffmpeg", 1), true);

namespace windowtest {
namespace {

namespace fs = std::filesystem;
using testsupport::ToneShare;

// The streams the server plays, one line each.
int PlaybackStreams()
{
    FILE* pipe = popen("pactl list short sink-inputs", "r");
    if (!pipe)
        return -1;
    int lines = 0;
    for (int c; (c = fgetc(pipe)) != EOF;)
        lines += c == '\n';
    pclose(pipe);
    return lines;
}

// pactl with these arguments (texts of this test); what it printed.
std::string Pactl(const std::string& arguments)
{
    std::string output;
    FILE* pipe = popen(("pactl " + arguments).c_str(), "r");
    if (!pipe)
        return output;
    for (int c; (c = fgetc(pipe)) != EOF;)
        output += char(c);
    pclose(pipe);
    return output;
}

// The raw volume of a source's first channel, as pactl reports it.
long SourceVolume(const std::string& source)
{
    const std::string text = Pactl("get-source-volume " + source);
    const auto colon = text.find(':', text.find("Volume:") + 7);
    return colon == std::string::npos ? -1 : std::stol(text.substr(colon + 1));
}

class RecordSoundTest : public WindowTest {
protected:
    RecordSoundTest()
        : previousCapture_(SetCaptureBackend(&PulseCaptureBackend())), previousMixers_(SetMixerBackend(PulseMixerBackend()))
    {
        UnloadDirectSound();
        LoadDirectSound();
        fs::create_directory(RecordsDir);
    }
    ~RecordSoundTest() override
    {
        Close();
        UnloadDirectSound();
        ClearCaptureDeviceList();
        ClearMixerList();
        SetMixerBackend(previousMixers_);
        SetCaptureBackend(previousCapture_);
        LoadDirectSound(); // as the virtual system left it
    }

    // Ticks the devices of these names, as a user does, and waits until each one's level bar shows it
    // delivers; false when one is missing or stays silent. The panels are looked up at each look: a
    // source just loaded changes the device list, and the window builds its panels anew (keeping the
    // ticks) at its next look at the list.
    bool TickAndHear(TfrmMain& w, const std::vector<std::string>& names)
    {
        const auto panels = [&] {
            std::vector<TDevicePanel*> named;
            for (const auto& panel : w.DevicePanels)
                if (std::ranges::count(names, panel->Caption) > 0)
                    named.push_back(panel.get());
            return named;
        };
        for (TDevicePanel* panel : panels())
            panel->DeviceBox->SetChecked(true);
        return WaitUntil([&] {
            const std::vector<TDevicePanel*> named = panels();
            return named.size() == names.size() && std::ranges::all_of(named, [](TDevicePanel* p) {
                       return p->DeviceBox->Checked() && p->LevelMeter->Positions().at(0) > 0;
                   });
        }, 5000);
    }

private:
    CaptureBackend* previousCapture_;
    std::shared_ptr<MixerBackend> previousMixers_;
};

TEST_F(RecordSoundTest, TwoToneDevicesAreRecordedConvertedAndPlayed)
{
    struct Case {
        bool oneFile;
        std::vector<std::string> wavs; // in Records: what stays after the conversion
        std::vector<std::string> mp3s; // the results
    } cases[] = {
        {true, {"дуэт.wav"}, {"дуэт.mp3"}},
        {false, {"дуэт_1.wav", "дуэт_2.wav"}, {"дуэт_1.mp3", "дуэт_2.mp3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.oneFile ? "В один файл" : "В разные файлы");
        ClearCaptureDeviceList(); // a new window's device manager builds the devices it finds anew
        ClearMixerList();
        TfrmMain& w = Open();
        std::vector<double> tones; // of the ticked devices, in panel order
        for (const auto& panel : w.DevicePanels)
            for (const auto& [caption, hz] : {std::pair{"Tone 440 Hz", 440.0}, std::pair{"Tone 1000 Hz", 1000.0}})
                if (panel->Caption == caption) {
                    panel->DeviceBox->SetChecked(true);
                    tones.push_back(hz);
                }
        ASSERT_EQ(tones.size(), 2u);
        // As a user does: record once the level bars show that both devices deliver.
        ASSERT_TRUE(WaitUntil([&] {
            return std::ranges::count_if(w.DevicePanels, [](const auto& p) {
                return p->DeviceBox->Checked() && p->LevelMeter->Positions().at(0) > 0;
            }) == 2;
        }, 5000));
        (c.oneFile ? w.rbSingleFile : w.rbMultiplyFiles)->SetChecked(true);
        w.cbMp3->SetChecked(true);
        w.edtFileName->SetText("дуэт");
        w.btnRecord->Click();
        ASSERT_EQ(w.State, stRecording);
        Pump(1000);
        w.PressLetterKey('M'); // two markers
        Pump(1000);
        w.PressLetterKey('M');
        Pump(1000);
        w.btnStopRecord->Click();

        ASSERT_EQ(w.State, stIdle);
        std::vector<double> lengths; // of the WAV files, in ms
        std::vector<platform::wav::Marker> markers; // the first file's: the same in every file
        for (size_t i = 0; i < c.wavs.size(); ++i) {
            SCOPED_TRACE(c.wavs[i]);
            TWAVFile file(RecordsDir + c.wavs[i]);
            ASSERT_EQ(file.Markers().size(), 2u);
            EXPECT_NEAR(double(file.Markers()[1].frame - file.Markers()[0].frame), 44100, 4410) << "a second apart";
            if (markers.empty())
                markers = file.Markers();
            EXPECT_EQ(file.Markers(), markers);
            const testsupport::ParsedWav wav = testsupport::ParseWav(RecordsDir + c.wavs[i]);
            const double seconds = wav.dataSize / 88200.0;
            lengths.push_back(seconds * 1000);
            EXPECT_GT(seconds, 2.5);
            EXPECT_LE(seconds, c.oneFile ? 4.0 : 3.6); // a merge rounds up to whole seconds
            for (double hz : {440.0, 1000.0}) {
                const double share = ToneShare(wav.samples, hz);
                if (c.oneFile)
                    EXPECT_GT(share, 0.2) << hz << " Hz is in the sum";
                else if (hz == tones[i])
                    EXPECT_GT(share, 0.8) << "the device's own tone, " << hz << " Hz";
                else
                    EXPECT_LT(share, 0.05) << "not the other device's tone, " << hz << " Hz";
            }
        }
        if (c.oneFile) {
            EXPECT_FALSE(fs::exists(RecordsDir + "дуэт_1.wav"));
            EXPECT_FALSE(fs::exists(RecordsDir + "дуэт_2.wav"));
        }
        ASSERT_EQ(w.ResultFiles.size(), c.mp3s.size());
        for (size_t i = 0; i < c.mp3s.size(); ++i) {
            EXPECT_EQ(w.ResultFiles[i].Name, RecordsDir + c.mp3s[i]);
            EXPECT_GT(fs::file_size(RecordsDir + c.mp3s[i]), 10000u);
            ASSERT_TRUE(w.ResultFiles[i].Player);
        }

        platform::MediaPlayer& first = *w.ResultFiles[0].Player;
        EXPECT_NEAR(double(first.Length()), lengths[0], 100) << "the MP3 is as long as its WAV";
        EXPECT_EQ(w.pbrPlay->Max(), first.Length());
        const int streams = PlaybackStreams();
        w.btnPlay->Click();
        EXPECT_EQ(w.State, stPlaying);
        EXPECT_TRUE(WaitUntil([&] { return first.Position() > 500; })) << "the position advances";
        EXPECT_EQ(PlaybackStreams(), streams + int(c.mp3s.size())) << "each result plays through the server";
        EXPECT_TRUE(WaitUntil([&] { return w.State == stIdle; }, int(first.Length()) + 3000)) << "stops at the end";
        EXPECT_EQ(w.pbrPlay->Position(), w.pbrPlay->Max());

        // Played to its end, it starts from the beginning; a click moves it and it plays on; "Стоп"
        // keeps the place.
        w.btnPlay->Click();
        EXPECT_TRUE(WaitUntil([&] { return first.Position() > 0 && first.Position() < 1500; }));
        const int64_t middle = first.Length() / 2;
        w.pbrPlay->Click();
        EXPECT_TRUE(WaitUntil([&] { return first.Position() > middle + 100; })) << "plays on from the middle";
        EXPECT_LT(first.Position(), middle + 1000);
        w.btnStopPlay->Click();
        const int64_t stopped = first.Position();
        Pump(300);
        EXPECT_EQ(first.Position(), stopped);
        EXPECT_EQ(w.State, stIdle);
        Close();
        EXPECT_EQ(ReadFile("Error.log"), "");
    }
}

// The window in English, as the system or the setting chooses it at start: its controls, a box that
// refuses a file name, and a take with a marker, whose label in the file and in the list beside it is
// English too.
TEST_F(RecordSoundTest, InEnglishTheWindowItsBoxesAndItsMarkersSpeakEnglish)
{
    platform::SetLanguage("en");
    struct Russian {
        ~Russian() { platform::SetLanguage("ru"); }
    } russianAfter;
    TfrmMain& w = Open();
    EXPECT_EQ(w.btnRecord->Caption(), "Record");
    EXPECT_EQ(w.rbSingleFile->Caption(), "Into one file");
    EXPECT_EQ(w.cbMp3->Caption(), "Convert to MP3");
    EXPECT_EQ(w.lblBitRate->Caption(), "128 kbps");
    ASSERT_TRUE(TickAndHear(w, {"Tone 440 Hz"}));
    for (const auto& panel : w.DevicePanels)
        EXPECT_EQ(panel->ChannelLink->Caption(), "mono") << panel->Caption;

    w.edtFileName->SetText("nowhere/take");
    w.btnRecord->Click();
    ASSERT_FALSE(boxes.boxes().empty());
    EXPECT_EQ(boxes.boxes().back().text, "Invalid file name.");
    EXPECT_EQ(boxes.boxes().back().caption, "Warning");
    EXPECT_EQ(w.State, stIdle);

    w.edtFileName->SetText("take");
    w.btnRecord->Click();
    ASSERT_EQ(w.State, stRecording);
    EXPECT_EQ(w.lblRecording->Caption(), "Recording ...");
    Pump(1000);
    w.PressLetterKey('M');
    EXPECT_EQ(w.btnMark->Caption(), "Marker (1)");
    Pump(500);
    w.btnStopRecord->Click();
    ASSERT_EQ(w.State, stIdle);
    TWAVFile file(RecordsDir + "take.wav");
    ASSERT_EQ(file.Markers().size(), 1u);
    EXPECT_EQ(file.Markers()[0].label, "Marker 1");
    EXPECT_NE(ReadFile("Records/take.labels.txt").find("\tMarker 1\n"), std::string::npos);
    Close();
    EXPECT_EQ(ReadFile("Error.log"), "");
}

// Set to 48 kHz in the settings, the window records the server's tone at 48 kHz: the file says so, is
// as long as the take, and the tone keeps its pitch.
// A take in sight on the sound server: the meters follow a source turned down, a source driven past
// full scale lights its clip mark and its line in the errors list, a source muted for 10 s warns on its
// panel until its sound is back. The sources' volumes are set as a user sets them elsewhere.
TEST_F(RecordSoundTest, TheMetersShowTheTakeAsItGoes)
{
    struct Restore {
        ~Restore()
        {
            for (const char* source : {"tone440", "tone1000"})
                Pactl(std::string("set-source-volume ") + source + " 100%; pactl set-source-mute " + source + " 0");
        }
    } restore;
    TfrmMain& w = Open();
    ASSERT_TRUE(TickAndHear(w, {"Tone 440 Hz", "Tone 1000 Hz"}));
    const auto panel = [&](const std::string& caption) {
        for (const auto& p : w.DevicePanels)
            if (p->Caption == caption)
                return p.get();
        return static_cast<TDevicePanel*>(nullptr);
    };
    TDevicePanel* low = panel("Tone 440 Hz");
    TDevicePanel* loud = panel("Tone 1000 Hz");
    ASSERT_TRUE(low && loud);
    w.rbMultiplyFiles->SetChecked(true);
    w.edtFileName->SetText("в_виду");
    w.btnRecord->Click();
    ASSERT_EQ(w.State, stRecording);
    const auto at = [](TDevicePanel* p) { return p->LevelMeter->Positions().at(0); };
    // The tones play at half of full scale: -6 dBFS.
    ASSERT_TRUE(WaitUntil([&] { return at(low) >= 85 && at(loud) >= 85; }, 5000)) << at(low) << " " << at(loud);

    Pactl("set-source-volume tone440 50%"); // -18 dB on PulseAudio's scale, -24 on PipeWire's
    EXPECT_TRUE(WaitUntil([&] { return at(low) <= 75; }, 5000)) << at(low);
    EXPECT_GE(at(loud), 85);
    EXPECT_FALSE(loud->LevelMeter->Bars().at(0).Clip);

    Pactl("set-source-volume tone1000 300%");
    EXPECT_TRUE(WaitUntil([&] { return loud->LevelMeter->Bars().at(0).Clip; }, 5000));
    EXPECT_FALSE(low->LevelMeter->Bars().at(0).Clip);
    ASSERT_EQ(frmErrors->Lines().size(), 1u);
    EXPECT_TRUE(std::regex_match(frmErrors->Lines()[0], std::regex("Tone 1000 Hz: перегрузка в 00:00:0[0-9]")))
        << frmErrors->Lines()[0];
    Pactl("set-source-volume tone1000 100%");

    Pactl("set-source-mute tone440 1");
    const auto muted = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitUntil([&] { return low->Warning && low->Warning->Visible(); }, 15000));
    EXPECT_GE(std::chrono::steady_clock::now() - muted, std::chrono::seconds(9)) << "not before 10 s of silence";
    EXPECT_TRUE(std::regex_match(low->Warning->Caption(), std::regex("Нет звука 1[0-9] с"))) << low->Warning->Caption();
    EXPECT_TRUE(!loud->Warning || !loud->Warning->Visible());
    Pactl("set-source-mute tone440 0");
    EXPECT_TRUE(WaitUntil([&] { return !low->Warning->Visible(); }, 5000)) << "gone once its sound is back";

    w.btnStopRecord->Click();
    EXPECT_EQ(w.State, stIdle);
    EXPECT_TRUE(loud->LevelMeter->Bars().at(0).Clip) << "held after the take";
    EXPECT_EQ(frmErrors->Lines().size(), 1u);
}

TEST_F(RecordSoundTest, AtFortyEightKilohertzTheFileHasThatRate)
{
    WriteFile("Settings.ini", "[Settings]\nSampleRate=48000\n");
    TfrmMain& w = Open();
    ASSERT_TRUE(w.cb48KHz->Checked());
    ASSERT_TRUE(TickAndHear(w, {"Tone 1000 Hz"}));
    w.edtFileName->SetText("сорок восемь");
    w.btnRecord->Click();
    ASSERT_EQ(w.State, stRecording);
    Pump(2000);
    w.btnStopRecord->Click();
    ASSERT_EQ(w.State, stIdle);
    const testsupport::ParsedWav wav = testsupport::ParseWav(RecordsDir + "сорок восемь.wav");
    EXPECT_EQ(wav.rate, 48000u);
    EXPECT_EQ(wav.bytesPerSec, 96000u);
    EXPECT_EQ(wav.fmtSize, 18u);
    EXPECT_NEAR(wav.dataSize / 96000.0, 2.0, 0.4);
    EXPECT_EQ(testsupport::DominantFrequency(wav.samples, 48000), 1000);
    Close();
    EXPECT_EQ(ReadFile("Error.log"), "");
}

// Set to 24 bits in the settings, the window records the server's two tones at 24 bits: their sum,
// made while recording, is a 24-bit file as long as the take (in whole seconds) that holds both.
TEST_F(RecordSoundTest, AtTwentyFourBitsTheSumHasThem)
{
    WriteFile("Settings.ini", "[Settings]\nBits=24\n");
    TfrmMain& w = Open();
    ASSERT_TRUE(w.cb24Bit->Checked());
    ASSERT_TRUE(TickAndHear(w, {"Tone 440 Hz", "Tone 1000 Hz"}));
    w.rbSingleFile->SetChecked(true);
    w.edtFileName->SetText("двадцать четыре");
    w.btnRecord->Click();
    ASSERT_EQ(w.State, stRecording);
    Pump(2000);
    w.btnStopRecord->Click();
    ASSERT_TRUE(WaitUntil([&] { return w.State == stIdle; }, 10000));
    const testsupport::ParsedWav wav = testsupport::ParseWav(RecordsDir + "двадцать четыре.wav");
    EXPECT_EQ(wav.bits, 24);
    EXPECT_EQ(wav.validBits, 24);
    EXPECT_EQ(wav.channels, 1);
    EXPECT_EQ(wav.bytesPerSec, 3 * 44100u);
    const double seconds = wav.dataSize / (3 * 44100.0);
    EXPECT_GT(seconds, 1.6);
    EXPECT_LE(seconds, 3.0); // a sum rounds up to whole seconds
    std::vector<int16_t> top; // the top 16 bits
    for (const int32_t sample : testsupport::UnpackSamples(wav.data, 24))
        top.push_back(int16_t(sample >> 8));
    for (const double hz : {440.0, 1000.0})
        EXPECT_GT(ToneShare(top, hz), 0.2) << hz << " Hz is in the sum";
    Close();
    EXPECT_EQ(ReadFile("Error.log"), "");
}

// A two-channel source (440 Hz left, 1000 Hz right) recorded after a mono device: split, its channels
// are the files "_2-L" and "_2-R", each with its own tone alone; stereo, "_2" is a two-channel file;
// with "В один файл" the sum of the devices is stereo and the files are gone.
TEST_F(RecordSoundTest, ADevicesChannelsAreRecordedAsItsPanelSays)
{
    testsupport::ToneSource pair("nv_pair", "NvPair", "float32le", 44100, {440, 1000});
    struct Case {
        const char* mode;
        bool oneFile;
        std::vector<std::pair<std::string, std::vector<double>>> files; // per channel, its tone
    } cases[] = {
        {"split", false, {{"_1", {1000}}, {"_2-L", {440}}, {"_2-R", {1000}}}},
        {"stereo", false, {{"_1", {1000}}, {"_2", {440, 1000}}}},
        {"stereo", true, {{"", {440, 1000}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + (c.oneFile ? ", one file" : ""));
        WriteFile("Settings.ini", std::string("[Channels]\nMonitor of NvPair=") + c.mode + "\n");
        TfrmMain& w = Open();
        ASSERT_TRUE(TickAndHear(w, {"Monitor of NvPair", "Tone 1000 Hz"}));
        (c.oneFile ? w.rbSingleFile : w.rbMultiplyFiles)->SetChecked(true);
        const std::string name = std::string("пара ") + c.mode + (c.oneFile ? " один" : "");
        w.edtFileName->SetText(name);
        w.btnRecord->Click();
        ASSERT_EQ(w.State, stRecording);
        Pump(2000);
        w.btnStopRecord->Click();
        ASSERT_TRUE(WaitUntil([&] { return w.State == stIdle; }, 10000));
        ASSERT_EQ(w.ResultFiles.size(), c.files.size());
        for (size_t i = 0; i < c.files.size(); ++i) {
            const auto& [suffix, tones] = c.files[i];
            SCOPED_TRACE(suffix);
            EXPECT_EQ(w.ResultFiles[i].Name, RecordsDir + name + suffix + ".wav");
            const testsupport::ParsedWav wav = testsupport::ParseWav(RecordsDir + name + suffix + ".wav");
            ASSERT_EQ(wav.channels, tones.size());
            for (size_t channel = 0; channel < tones.size(); ++channel) {
                std::vector<int16_t> samples;
                for (size_t k = channel; k < wav.samples.size(); k += tones.size())
                    samples.push_back(wav.samples[k]);
                const double other = tones[channel] == 440 ? 1000 : 440;
                // The sum's left channel holds the mono device's tone too.
                EXPECT_GT(ToneShare(samples, tones[channel]), c.oneFile ? 0.4 : 0.9) << "channel " << channel;
                if (!c.oneFile) {
                    EXPECT_LT(ToneShare(samples, other), 0.01) << "channel " << channel;
                }
            }
        }
        if (c.oneFile) {
            EXPECT_FALSE(fs::exists(RecordsDir + name + "_1.wav"));
        }
        Close();
        EXPECT_EQ(ReadFile("Error.log"), "");
    }
}

// What the take makes while it runs (the encoders, the sum they read) is there before "Стоп" and is
// the result after it. What it could not make is made after "Стоп" the old way: the MP3s of encoders
// killed mid-take, or stopped (they answer nothing at "Стоп", and are not waited for), the errors
// window saying so; and the sum and its MP3 when "В один файл" was chosen only during the take (the
// MP3s begun for the separate files are given up without a trace). No encoder is left running.
TEST_F(RecordSoundTest, WhatTheTakeMakesWhileItRunsAndWhatItCouldNot)
{
    struct Case {
        const char* name;
        bool oneFileAtStart;
        int signal; // sent to the encoders during the take; 0 for none
        bool oneFileAtStop;
        std::vector<std::string> whileRecording; // in Records before "Стоп"
        std::vector<std::string> files;          // in Records afterwards, the results last
        size_t results;
        const char* why = nullptr; // the encoders' failure
    } cases[] = {
        {"one file", true, 0, true, {"дуэт.wav", "дуэт.mp3"}, {"дуэт.wav", "дуэт.mp3"}, 1},
        {"encoders killed", false, SIGKILL, false, {"дуэт_1.mp3", "дуэт_2.mp3"},
         {"дуэт_1.wav", "дуэт_2.wav", "дуэт_1.mp3", "дуэт_2.mp3"}, 2, "кодировщик остановился"},
        {"encoders stopped", false, SIGSTOP, false, {"дуэт_1.mp3", "дуэт_2.mp3"},
         {"дуэт_1.wav", "дуэт_2.wav", "дуэт_1.mp3", "дуэт_2.mp3"}, 2, "кодировщик не отвечал"},
        {"one file chosen during the take", false, 0, true, {"дуэт_1.mp3", "дуэт_2.mp3"},
         {"дуэт.wav", "дуэт.mp3"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(RecordsDir);
        fs::create_directory(RecordsDir);
        ClearCaptureDeviceList();
        ClearMixerList();
        TfrmMain& w = Open();
        errors->Clear();
        int ticked = 0;
        for (const auto& panel : w.DevicePanels)
            if (panel->Caption == "Tone 440 Hz" || panel->Caption == "Tone 1000 Hz") {
                panel->DeviceBox->SetChecked(true);
                ++ticked;
            }
        ASSERT_EQ(ticked, 2);
        (c.oneFileAtStart ? w.rbSingleFile : w.rbMultiplyFiles)->SetChecked(true);
        w.cbMp3->SetChecked(true);
        w.edtFileName->SetText("дуэт");
        w.btnRecord->Click();
        ASSERT_EQ(w.State, stRecording);
        EXPECT_TRUE(WaitUntil([&] {
            return std::ranges::all_of(c.whileRecording, [&](const std::string& f) { return fs::exists(RecordsDir + f); });
        }, 20000)) << "made while recording";
        if (c.signal) {
            // The window reserves an MP3's name before its encoder starts: wait for both encoders.
            EXPECT_TRUE(WaitUntil([] { return testsupport::Children("lame").size() == 2; }, 10000))
                << "one encoder per file while recording";
            const std::vector<pid_t> encoders = testsupport::Children("lame");
            for (pid_t encoder : encoders)
                kill(encoder, c.signal);
        }
        if (c.oneFileAtStop)
            w.rbSingleFile->SetChecked(true);
        Pump(500);
        w.btnStopRecord->Click();

        ASSERT_EQ(w.State, stIdle);
        std::vector<std::string> files;
        for (const auto& entry : fs::directory_iterator(RecordsDir))
            files.push_back(entry.path().filename().string());
        std::vector<std::string> expected = c.files;
        std::ranges::sort(files);
        std::ranges::sort(expected);
        EXPECT_EQ(files, expected);
        ASSERT_EQ(w.ResultFiles.size(), c.results);
        for (size_t i = 0; i < c.results; ++i) {
            const std::string mp3 = RecordsDir + c.files[c.files.size() - c.results + i];
            EXPECT_EQ(w.ResultFiles[i].Name, mp3);
            EXPECT_GT(fs::file_size(mp3), 10000u);
            EXPECT_TRUE(w.ResultFiles[i].Player);
        }
        std::vector<std::string> lines;
        if (c.why)
            for (const char* wav : {"дуэт_1.wav", "дуэт_2.wav"})
                lines.push_back("Кодирование в mp3 во время записи прервано (" + std::string(c.why) + "): " + RecordsDir +
                                wav + "; mp3 сделан после записи");
        EXPECT_EQ(errors->Lines(), lines);
        EXPECT_EQ(w.lblErrors->Visible(), c.why != nullptr);
        EXPECT_TRUE(testsupport::Children("lame").empty());
        Close();
    }
}

// A recording into a folder on a disk that fills up: the recording stops with a line that names the
// device, and the file keeps its sound up to its last whole block, sized right and playable.
TEST_F(RecordSoundTest, AFullDiskStopsTheRecordingAndKeepsTheFile)
{
    testsupport::SmallDisk disk(256 * 1024); // about three seconds of sound
    if (!disk.Mounted())
        GTEST_SKIP() << "no small file system could be mounted (needs the superuser)";
    TfrmMain& w = Open();
    TDevicePanel* tone = nullptr;
    for (const auto& panel : w.DevicePanels)
        if (panel->Caption == "Tone 440 Hz")
            tone = panel.get();
    ASSERT_TRUE(tone);
    tone->DeviceBox->SetChecked(true);
    ASSERT_TRUE(WaitUntil([&] { return tone->LevelMeter->Positions().at(0) > 0; }, 5000));
    w.edtFileName->SetText(disk.path("полный"));
    w.btnRecord->Click();
    ASSERT_EQ(w.State, stRecording);

    ASSERT_TRUE(WaitUntil([&] { return w.State == stIdle; }, 10000)) << "the full disk ends the recording";
    EXPECT_EQ(errors->Lines(), std::vector<std::string>{"Tone 440 Hz: диск заполнен, запись остановлена"});
    EXPECT_TRUE(w.lblErrors->Visible());
    const std::string path = disk.path("полный.wav");
    ASSERT_EQ(w.ResultFiles.size(), 1u);
    EXPECT_EQ(w.ResultFiles[0].Name, path);
    const testsupport::ParsedWav wav = testsupport::ParseWav(path);
    EXPECT_EQ(fs::file_size(path), wav.riffSize + 8) << "nothing beyond what the header says";
    EXPECT_EQ(wav.samples.size() * 2, wav.dataSize);
    EXPECT_GT(wav.dataSize, 2 * 88200u);
    EXPECT_GT(ToneShare(wav.samples, 440), 0.8);
    ASSERT_TRUE(w.ResultFiles[0].Player) << "the file plays";
    EXPECT_NEAR(double(w.ResultFiles[0].Player->Length()), wav.dataSize / 88.2, 100);
    EXPECT_TRUE(w.btnPlay->Enabled());
    Close();
    EXPECT_EQ(ReadFile("Error.log"), "");
}

// Two microphones of one model: two sources with one description, each capturing its own tone. Each
// is a device of its own, with a name of its own, its own file and its own volume.
TEST_F(RecordSoundTest, TwoSourcesWithOneDescriptionAreTwoDevices)
{
    struct Modules : std::vector<std::string> {
        ~Modules()
        {
            for (const std::string& module : *this)
                Pactl("unload-module " + module);
        }
    } modules;
    for (const auto& [name, master] : {std::pair{"nv_twin_a", "tone440_feed"}, std::pair{"nv_twin_b", "tone1000_feed"}}) {
        std::string module = Pactl(std::string("load-module module-remap-source source_name=") + name + " master=" + master +
                                   ".monitor rate=44100 channels=1 format=s16le "
                                   "source_properties=\\\"device.description=\\'Twin\\ Mic\\'\\\"");
        module.erase(module.find_last_not_of('\n') + 1);
        ASSERT_FALSE(module.empty()) << name;
        modules.push_back(module);
    }
    TfrmMain& w = Open();
    // By their sources' names: nv_twin_a keeps the description, nv_twin_b is numbered.
    const std::pair<std::string, double> twins[] = {{"Twin Mic", 440.0}, {"Twin Mic (2)", 1000.0}};
    std::vector<TDevicePanel*> panels;
    for (const auto& [caption, hz] : twins)
        for (const auto& panel : w.DevicePanels)
            if (panel->Caption == caption)
                panels.push_back(panel.get());
    ASSERT_EQ(panels.size(), 2u);
    for (TDevicePanel* panel : panels)
        panel->DeviceBox->SetChecked(true);
    ASSERT_TRUE(WaitUntil([&] { return panels[0]->LevelMeter->Positions().at(0) > 0 && panels[1]->LevelMeter->Positions().at(0) > 0; }, 5000));
    w.rbMultiplyFiles->SetChecked(true);
    w.edtFileName->SetText("twins");
    w.btnRecord->Click();
    ASSERT_EQ(w.State, stRecording);
    Pump(1500);
    w.btnStopRecord->Click();
    ASSERT_EQ(w.ResultFiles.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(twins[i].first);
        const testsupport::ParsedWav wav = testsupport::ParseWav(w.ResultFiles[i].Name);
        EXPECT_GT(wav.dataSize, 88200u);
        EXPECT_GT(ToneShare(wav.samples, twins[i].second), 0.8) << "its own source's tone";
    }

    // Each panel's slider sets its own source's volume.
    const long other = SourceVolume("nv_twin_a");
    auto* slider = dynamic_cast<ui::TTrackBar*>(panels[1]->Find("sdrVolume"));
    ASSERT_TRUE(slider);
    slider->SetPosition(slider->Position() == 30000 ? 40000 : 30000);
    EXPECT_EQ(SourceVolume("nv_twin_b"), long(PulseVolume(uint32_t(slider->Position()))));
    EXPECT_EQ(SourceVolume("nv_twin_a"), other);
    Close();
}

// A sound server of the test's own, for the test's process and the programs it runs.
class TOwnServer {
protected:
    TOwnServer() { Start(); }
    ~TOwnServer() { std::system(("'" NV_SOURCE_DIR "/scripts/sound-server' stop '" + server_.dir() + "' >/dev/null").c_str()); }

    // Starts it, or starts it anew (its sources come back with the same names).
    void Start()
    {
        setenv("PULSE_SERVER", ("unix:" + server_.path("native")).c_str(), 1);
        ASSERT_EQ(std::system(("'" NV_SOURCE_DIR "/scripts/sound-server' start '" + server_.dir() + "' >/dev/null").c_str()), 0);
    }

private:
    testsupport::TempDir server_;
};

class ServerRestartTest : public TOwnServer, public RecordSoundTest {
protected:
    // The panels of the two tone devices, ticked, once both show their levels.
    std::vector<TDevicePanel*> TickedTones(TfrmMain& w)
    {
        std::vector<TDevicePanel*> tones;
        EXPECT_TRUE(WaitUntil([&] {
            tones.clear();
            for (const char* caption : {"Tone 440 Hz", "Tone 1000 Hz"})
                for (const auto& panel : w.DevicePanels)
                    if (panel->Caption == caption && panel->LevelMeter->Positions().at(0) > 0)
                        tones.push_back(panel.get());
            return tones.size() == 2;
        }, 10000));
        for (TDevicePanel* panel : tones)
            panel->DeviceBox->SetChecked(true);
        return tones;
    }
};

// The server restarts in the middle of a recording from two devices: the recording stops as for a
// capture error, with both files finished whole; the window finds the devices of the new server and
// records from them, and writes nothing stale to the new server's sources.
TEST_F(ServerRestartTest, ARecordingCutByARestartIsKeptAndTheNextOneWorks)
{
    TfrmMain& w = Open();
    ASSERT_EQ(TickedTones(w).size(), 2u);
    w.rbMultiplyFiles->SetChecked(true);
    w.edtFileName->SetText("before");
    w.btnRecord->Click();
    ASSERT_EQ(w.State, stRecording);
    Pump(1500);
    Start();
    ASSERT_TRUE(WaitUntil([&] { return w.State == stIdle; }, 5000)) << "the recording stops";
    EXPECT_FALSE(w.lblRecording->Visible());
    EXPECT_TRUE(w.lblErrors->Visible());
    const std::vector<std::string> lines = errors->Lines();
    for (const char* device : {"Tone 440 Hz", "Tone 1000 Hz"})
        EXPECT_GE(std::ranges::count(lines, std::string("Связь с устройством потеряна для ") + device), 1)
            << testing::PrintToString(lines);
    ASSERT_EQ(w.ResultFiles.size(), 2u);
    for (const TResultFile& result : w.ResultFiles) {
        SCOPED_TRACE(result.Name);
        const testsupport::ParsedWav wav = testsupport::ParseWav(result.Name);
        EXPECT_GT(wav.dataSize, 88200u);
        EXPECT_EQ(fs::file_size(result.Name), testsupport::kCaptureHeader + wav.dataSize) << "no sound beyond the header's sizes";
    }

    // The devices of the new server, with their mixers, as they were.
    const std::vector<TDevicePanel*> tones = TickedTones(w);
    ASSERT_EQ(tones.size(), 2u);
    w.edtFileName->SetText("after");
    w.btnRecord->Click();
    ASSERT_EQ(w.State, stRecording);
    Pump(1500);
    w.btnStopRecord->Click();
    ASSERT_EQ(w.ResultFiles.size(), 2u);
    const double hz[] = {440.0, 1000.0};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(w.ResultFiles[i].Name);
        const testsupport::ParsedWav wav = testsupport::ParseWav(w.ResultFiles[i].Name);
        EXPECT_GT(wav.dataSize, 88200u);
        EXPECT_GT(ToneShare(wav.samples, hz[i]), 0.8);
    }
    Pump(1000); // two read-backs of the panels
    for (const char* source : {"tone440", "tone1000"}) {
        EXPECT_EQ(SourceVolume(source), long(PA_VOLUME_NORM)) << source;
        EXPECT_NE(Pactl(std::string("get-source-mute ") + source).find("no"), std::string::npos) << source;
    }
    for (TDevicePanel* panel : tones)
        EXPECT_EQ(dynamic_cast<ui::TTrackBar*>(panel->Find("sdrVolume"))->Position(), 65535);
    Close();
    EXPECT_EQ(ReadFile("Error.log"), "");
}

} // namespace
} // namespace windowtest
