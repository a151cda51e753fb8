// MP3 conversion on Windows with the lame.exe built for it, beside the program: file names that a
// careless command line or an ANSI code page would break reach the encoder whole, and its MP3 decodes
// to the input's length; fed through a pipe while recording, it makes the same MP3 as the conversion.
#include "live_take.h"
#include "mp3.h"
#include "naming.h"
#include "platform/files/appdir.h"
#include "platform/files/files.h"
#include "support/recorders.h"
#include "support/tones.h"
#include "support/wavfiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace testsupport;

namespace {

TEST(WindowsMp3, LameBesideTheProgramConvertsHostileNames)
{
    ASSERT_TRUE(platform::IsFile(platform::AppDir() + "lame.exe"));
    MessageBoxRecorder boxes;
    TempDir tmp;
    const std::string folder = tmp.path("Записи 100% ^&");
    ASSERT_TRUE(platform::CreateDir(folder));
    const std::string names[] = {"дуэт.wav", "two words (1).wav", "-starts with a dash.wav", "it's 50%% ^^ && [x].wav",
                                 "日本語 ελληνικά.wav"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string wav = folder + "\\" + name;
        WriteWav(wav, Tone(1.0));
        const std::string mp3 = ConvertToMp3(wav, 128);
        EXPECT_EQ(mp3, ChangeFileExt(wav, ".mp3"));
        ASSERT_GT(platform::FileSize(mp3), 10000) << "128 kbit/s for a second";

        // lame decodes it back: the same second of sound at 44.1 kHz.
        const std::string decoded = folder + "\\декодировано.wav";
        auto p = platform::Process::Start({platform::AppDir() + "lame.exe", "--decode", mp3, decoded});
        ASSERT_TRUE(p);
        WaitForProcess(p.get());
        EXPECT_EQ(p->ExitCode(), 0);
        const ParsedWav back = ParseWav(decoded);
        EXPECT_EQ(back.rate, 44100u);
        ASSERT_GT(back.channels, 0);
        EXPECT_NEAR(double(back.samples.size()) / back.channels / back.rate, 1.0, 0.1);
        platform::RemoveFile(decoded);
    }
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST(WindowsMp3, FedThroughAPipeItIsTheConversionOfItsFile)
{
    TempDir tmp;
    const std::vector<int16_t> samples = Tone(2.5);
    WriteWav(tmp.path("файл.wav"), samples);
    WriteWav(tmp.path("запись.wav"), samples);
    const std::string batch = ConvertToMp3(tmp.path("файл.wav"), 128);
    ASSERT_EQ(batch, tmp.path("файл.mp3"));

    const std::string wav = tmp.path("запись.wav");
    const platform::WAVEFORMATEX format{platform::WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0};
    TLiveTake live({{wav}, "", 128});
    for (size_t at = 0; at < samples.size(); at += 4096) {
        const size_t n = std::min<size_t>(4096, samples.size() - at);
        live.Written(wav, format, at * 2, {reinterpret_cast<const uint8_t*>(samples.data() + at), n * 2}, true);
    }
    live.Finished(wav);
    const TLiveResults results = live.Finish(false, true);
    EXPECT_TRUE(results.Failures.empty());
    ASSERT_EQ(results.Mp3s.size(), 1u);
    EXPECT_EQ(results.Mp3s[0].second, tmp.path("запись.mp3"));
    EXPECT_EQ(ReadBytes(tmp.path("запись.mp3")), ReadBytes(batch));
}

} // namespace
