// The encoder beside the program comes before the one on PATH. This program runs from a folder of its
// own, where it puts a "lame" of each kind in turn.
#include "mp3.h"
#include "platform/files/appdir.h"
#include "support/recorders.h"
#include "support/wavfiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

TEST(EncoderBesideTheProgram, IsTheOneStarted)
{
    TempDir tmp;
    const std::string beside = platform::AppDir() + "lame";
    // Copied into a string before setenv, because the pointer getenv returns may not survive the
    // change; the end of the test restores it.
    const std::string path = std::getenv("PATH");
    ::setenv("PATH", tmp.dir().c_str(), 1); // nothing on PATH
    WriteWav(tmp.path("t.wav"), std::vector<int16_t>(4410, 100));

    struct Case {
        const char* name;
        std::function<void()> place;
        // Empty only when the encoder could not be started; one that ran and failed still yields
        // the MP3's name, with no file behind it.
        std::string expected;   // the result
        bool mp3;               // whether the MP3 exists
        const char* warning;    // null: none
    };
    const Case cases[] = {
        {"the real encoder", [&] { fs::create_symlink("/usr/bin/lame", beside); }, tmp.path("t.mp3"), true, nullptr},
        {"an encoder that writes nothing", [&] { fs::create_symlink("/bin/true", beside); }, tmp.path("t.mp3"), false,
         "Не удалось сконвертировать wav в mp3."},
        {"an encoder that fails after writing part of the file",
         [&] {
             // The loop leaves the last argument, the output's name, in $last. The temporary
             // stream closes at the end of this statement, so the script is complete before it is
             // run.
             std::ofstream(beside) << "#!/bin/sh\nfor last; do :; done; echo partial > \"$last\"; exit 1\n";
             fs::permissions(beside, fs::perms::owner_all);
         },
         tmp.path("t.mp3"), false, "Не удалось сконвертировать wav в mp3."},
        {"a file that cannot run", [&] { WriteBytes(beside, {'x'}); }, "", false,
         "Не удалось запустить конвертор wav -> mp3."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(tmp.path("t.mp3"));
        // Removes the link itself, not its target. Without this create_symlink would throw on the
        // existing name, and the script would be written through the previous case's link.
        fs::remove(beside);
        c.place();
        MessageBoxRecorder boxes;
        EXPECT_EQ(ConvertToMp3(tmp.path("t.wav"), 128), c.expected);
        EXPECT_EQ(Exists(tmp.path("t.mp3")), c.mp3);
        const auto shown = boxes.boxes();
        // Stops here on a wrong count, so shown[0] below exists.
        ASSERT_EQ(shown.size(), c.warning ? 1u : 0u);
        if (c.warning) {
            EXPECT_EQ(shown[0].text, c.warning);
            EXPECT_EQ(shown[0].caption, "Внимание");
        }
    }
    // The program's folder outlives the TempDir, so the last case's file is removed by hand.
    fs::remove(beside);
    ::setenv("PATH", path.c_str(), 1);
}

} // namespace
