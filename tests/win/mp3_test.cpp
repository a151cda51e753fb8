// MP3 conversion on Windows with the lame.exe built for it, beside the program: file names that a
// careless command line or an ANSI code page would break reach the encoder whole, and its MP3 decodes
// to the input's length.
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

} // namespace
