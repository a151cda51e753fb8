// MP3 conversion with the real lame: the encoder's arguments, a real conversion that decodes to the
// input's length and rate, free names, and the warnings when lame is missing.
#include "mp3.h"
#include "naming.h"
#include "support/recorders.h"
#include "support/tones.h"
#include "support/wavfiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

using namespace testsupport;

namespace {

// Decodes the MP3 with lame itself (into scratch) and checks its sample rate and length.
void ExpectDecodes(const std::string& mp3, const std::string& scratch, uint32_t rate, double seconds)
{
    auto p = platform::Process::Start({"/usr/bin/lame", "--decode", mp3, scratch});
    ASSERT_NE(p, nullptr);
    WaitForProcess(p.get());
    const ParsedWav decoded = ParseWav(scratch);
    EXPECT_EQ(decoded.rate, rate);
    ASSERT_GT(decoded.channels, 0);
    EXPECT_NEAR(double(decoded.samples.size()) / decoded.channels / decoded.rate, seconds, 0.1);
}

TEST(EncoderArguments, BitRateAndResampleRate)
{
    struct Case {
        int position;
        const char* bitRate;
        const char* resample;
    };
    const Case cases[] = {{0, "8", "22.05"}, {2, "24", "22.05"}, {3, "32", "44.1"}, {7, "128", "44.1"}, {10, "256", "44.1"}};
    for (const Case& c : cases) {
        const auto args = EncoderArguments("/usr/bin/lame", BitRates[c.position], "/r/talk.wav", "/r/talk.mp3");
        const std::vector<std::string> expected = {"/usr/bin/lame", "-h", "-b", c.bitRate, "--cbr", "--resample",
                                                   c.resample, "/r/talk.wav", "/r/talk.mp3"};
        EXPECT_EQ(args, expected) << c.position;
    }
    EXPECT_EQ(EncoderCommandLine(EncoderArguments("/opt/my apps/lame", 128, "/r/a b.wav", "/r/a b.mp3")),
              "\"/opt/my apps/lame\" -h -b 128 --cbr --resample 44.1 \"/r/a b.wav\" \"/r/a b.mp3\"");
    // The input's rate and channels: 48 kHz stays 48 kHz, stereo is encoded as joint stereo.
    const std::vector<std::string> stereo48 = {"lame", "-h", "-b", "128", "--cbr", "--resample", "48",
                                               "-m",   "j",  "a.wav", "a.mp3"};
    EXPECT_EQ(EncoderArguments("lame", 128, "a.wav", "a.mp3", {2, 48000, 24}), stereo48);
    EXPECT_EQ(EncoderArguments("lame", 8, "a.wav", "a.mp3", {1, 48000, 24})[6], "22.05");
    // A name that starts with a dash is no option.
    EXPECT_EQ(EncoderArguments("lame", 128, "-talk.wav", "-talk.mp3").back(), "./-talk.mp3");
}

TEST(ConvertToMp3, ConvertsWithLameBesideATakenName)
{
    TempDir tmp;
    MessageBoxRecorder boxes;
    const std::string wav = tmp.path("it's $(touch pwned) a;b.wav");
    WriteWav(wav, Tone(2.0));
    WriteBytes(tmp.path("it's $(touch pwned) a;b.mp3"), {'x'});

    const std::string mp3 = ConvertToMp3(wav, 128);
    EXPECT_EQ(mp3, tmp.path("it's $(touch pwned) a;b_001.mp3"));
    ASSERT_TRUE(Exists(mp3));
    EXPECT_TRUE(Exists(wav));
    EXPECT_FALSE(Exists(tmp.path("pwned")));
    EXPECT_FALSE(Exists("pwned"));
    EXPECT_TRUE(boxes.boxes().empty());
    ExpectDecodes(mp3, tmp.path("decoded.wav"), 44100, 2.0);
}

TEST(ConvertToMp3, LowBitRatesResampleTo22050)
{
    TempDir tmp;
    MessageBoxRecorder boxes;
    WriteWav(tmp.path("low.wav"), Tone(1.0));
    const std::string mp3 = ConvertToMp3(tmp.path("low.wav"), BitRates[0]);
    ASSERT_EQ(mp3, tmp.path("low.mp3"));
    ASSERT_TRUE(Exists(mp3));
    ExpectDecodes(mp3, tmp.path("decoded.wav"), 22050, 1.0);
}

// A 24-bit stereo file at 48 kHz (the extensible form) gives a stereo MP3 at 48 kHz whose channels
// keep their own sound.
TEST(ConvertToMp3, TwentyFourBitStereoGivesAStereoMp3)
{
    TempDir tmp;
    MessageBoxRecorder boxes;
    const std::string wav = tmp.path("duo.wav");
    std::vector<int32_t> frames;
    for (int i = 0; i < 2 * 48000; ++i)
        for (double hz : {440.0, 1000.0})
            frames.push_back(int32_t(2000000 * std::sin(2 * std::numbers::pi * hz * i / 48000)));
    WriteBytes(wav, Riff({FmtChunk({.channels = 2, .rate = 48000, .bits = 24}), Chunk("data", PackSamples(frames, 24))}));

    const std::string mp3 = ConvertToMp3(wav, 128);
    ASSERT_TRUE(Exists(mp3));
    EXPECT_TRUE(boxes.boxes().empty());
    ExpectDecodes(mp3, tmp.path("decoded.wav"), 48000, 2.0);
    const ParsedWav decoded = ParseWav(tmp.path("decoded.wav"));
    ASSERT_EQ(decoded.channels, 2);
    std::vector<int16_t> left, right;
    for (size_t i = 0; i + 1 < decoded.samples.size(); i += 2) {
        left.push_back(decoded.samples[i]);
        right.push_back(decoded.samples[i + 1]);
    }
    EXPECT_EQ(DominantFrequency(left, 48000), 440);
    EXPECT_EQ(DominantFrequency(right, 48000), 1000);
}

TEST(ConvertToMp3, NothingToDo)
{
    TempDir tmp;
    MessageBoxRecorder boxes;
    WriteWav(tmp.path("t.wav"), Tone(0.1));
    EXPECT_EQ(ConvertToMp3(tmp.path("t.wav"), 7), "");
    EXPECT_EQ(ConvertToMp3(tmp.path("t.wav"), 321), "");
    EXPECT_EQ(ConvertToMp3("", 128), "");
    EXPECT_EQ(ConvertToMp3(tmp.path("missing.wav"), 128), "");
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_FALSE(Exists(tmp.path("t.mp3")));
}

TEST(ConvertToMp3, WarnsWhenLameIsNowhere)
{
    TempDir tmp;
    MessageBoxRecorder boxes;
    WriteWav(tmp.path("t.wav"), Tone(0.1));
    const std::string path = std::getenv("PATH");
    ::setenv("PATH", tmp.dir().c_str(), 1);
    const std::string first = ConvertToMp3(tmp.path("t.wav"), 128);
    const std::string second = ConvertToMp3(tmp.path("t.wav"), 128);
    ::setenv("PATH", path.c_str(), 1);

    EXPECT_EQ(first, "");
    EXPECT_EQ(second, "");
    const auto shown = boxes.boxes();
    ASSERT_EQ(shown.size(), 2u); // once per file to convert
    EXPECT_EQ(shown[0].text, "Не найден файл \"lame\".");
    EXPECT_EQ(shown[0].caption, "Внимание");
    EXPECT_EQ(shown[0].flags, platform::MB_ICONWARNING);
    EXPECT_EQ(shown[0].owner, nullptr);
    EXPECT_FALSE(Exists(tmp.path("t.mp3")));
}

TEST(ConvertAll, ParallelEncodersGiveTheNamesOfOneAfterAnotherAndReportProgressToTheEnd)
{
    // Two inputs whose MP3 names collide ("a.wav", "a.WAV" -> "a.mp3"), a taken name, an empty entry
    // and a missing file; converted one after another they give a.mp3, a_001.mp3 and b_001.mp3.
    TempDir tmp;
    MessageBoxRecorder boxes;
    WriteWav(tmp.path("a.wav"), Tone(6.0));
    WriteWav(tmp.path("a.WAV"), Tone(3.0, 1000));
    WriteWav(tmp.path("b.wav"), Tone(2.0));
    WriteBytes(tmp.path("b.mp3"), {'x'});
    for (unsigned parallel : {1u, 3u}) {
        for (const char* old : {"a.mp3", "a_001.mp3", "b_001.mp3"})
            std::remove(tmp.path(old).c_str());
        std::vector<std::string> files = {tmp.path("a.wav"), "", tmp.path("a.WAV"), tmp.path("missing.wav"),
                                          tmp.path("b.wav")};
        std::vector<std::pair<double, double>> seen;
        size_t mostRunning = 0;
        ConvertAll(files, 128, parallel, [&](double done, double total, const std::vector<std::string>& running) {
            seen.emplace_back(done, total);
            mostRunning = std::max(mostRunning, running.size());
        });
        const std::vector<std::string> expected = {tmp.path("a.mp3"), "", tmp.path("a_001.mp3"),
                                                   tmp.path("missing.wav"), tmp.path("b_001.mp3")};
        EXPECT_EQ(files, expected) << parallel;
        ExpectDecodes(tmp.path("a.mp3"), tmp.path("decoded.wav"), 44100, 6.0);
        ExpectDecodes(tmp.path("a_001.mp3"), tmp.path("decoded.wav"), 44100, 3.0);
        EXPECT_EQ(mostRunning, parallel) << parallel;
        ASSERT_GE(seen.size(), 2u) << parallel;
        // The first report comes as the encoders start: little done yet (on a busy machine the first
        // encoder has done a second or two before the third one runs).
        EXPECT_LT(seen.front().first, 4.0) << parallel;
        EXPECT_NEAR(seen.front().second, 11.0, 0.01) << parallel;
        for (size_t i = 1; i < seen.size(); ++i) {
            EXPECT_GE(seen[i].first, seen[i - 1].first) << parallel << " report " << i;
            EXPECT_EQ(seen[i].second, seen.front().second) << parallel << " report " << i;
        }
        EXPECT_DOUBLE_EQ(seen.back().first, seen.back().second) << parallel;
    }
    EXPECT_TRUE(boxes.boxes().empty());
}

} // namespace
