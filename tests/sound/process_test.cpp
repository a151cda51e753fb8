// Child processes: start from an argument vector, exit codes, no shell, no inherited files, quiet
// standard streams; and the wait that keeps the window serviced.
#include "mp3.h"
#include "platform/files/appdir.h"
#include "platform/system/process.h"
#include "platform/system/pump.h"
#include "support/wavfiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

using namespace testsupport;
using platform::Process;

namespace {

// The tests start real children, mostly shell scripts, and judge them by their exit codes and the
// files they write. Process::Start takes a program path with its arguments and gives null on
// failure; a second argument of true lets the test feed the child through WriteInput until
// CloseInput. WaitForProcess runs the message pump until the child ends, and the exit code is read
// after that.
int Finish(Process& p)
{
    WaitForProcess(&p);
    return p.ExitCode();
}

TEST(Process, ExitCodes)
{
    struct Case {
        std::string script;
        int code;
    };
    // A child ended by a signal is reported in the shell's manner, as 128 plus the signal number:
    // 137 for SIGKILL.
    const Case cases[] = {{"exit 0", 0}, {"exit 3", 3}, {"kill -9 $$", 128 + 9}};
    for (const Case& c : cases) {
        auto p = Process::Start({"/bin/sh", "-c", c.script});
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(Finish(*p), c.code) << c.script;
        EXPECT_EQ(p->ExitCode(), c.code); // stays readable
    }
}

TEST(Process, StartFailures)
{
    TempDir tmp;
    WriteBytes(tmp.path("not-a-program"), {'#', '!'});
    EXPECT_EQ(Process::Start({}), nullptr);
    EXPECT_EQ(Process::Start({tmp.path("missing")}), nullptr);
    EXPECT_EQ(Process::Start({tmp.path("not-a-program")}), nullptr);
    EXPECT_EQ(Process::Start({"sh", "-c", "exit 0"}), nullptr); // a path, never looked up
}

TEST(Process, ArgumentsReachTheProgramAsTheyAre)
{
    TempDir tmp;
    const std::string tricky = "it's \"$(touch pwned)\" a;b `id` *";
    // The "sh" after the script becomes $0, so the tricky text is $1 and the output path $2.
    auto p = Process::Start({"/bin/sh", "-c", "printf '%s' \"$1\" > \"$2\"", "sh", tricky, tmp.path("arg")});
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Finish(*p), 0);
    const Bytes got = ReadBytes(tmp.path("arg"));
    EXPECT_EQ(std::string(got.begin(), got.end()), tricky);
    EXPECT_FALSE(Exists("pwned"));
}

TEST(Process, TheChildGetsNeitherOurFilesNorOurTerminal)
{
    TempDir tmp;
    const int leaky = ::open("/dev/null", O_RDONLY); // not close-on-exec
    ASSERT_GE(leaky, 0);
    // Output goes to a file while the child runs and is restored before the checks. An ASSERT in
    // between would return with it still redirected, so a null p is turned into code -1 instead.
    const int savedOut = ::dup(1);
    const int capture = ::open(tmp.path("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(capture, 1);
    auto p = Process::Start({"/bin/sh", "-c", "echo spilled; echo spilled >&2; ls /proc/self/fd > \"$1\"", "sh",
                             tmp.path("fds")});
    const int code = p ? Finish(*p) : -1;
    ::dup2(savedOut, 1);
    ::close(savedOut);
    ::close(capture);
    ::close(leaky);

    EXPECT_EQ(code, 0);
    EXPECT_TRUE(ReadBytes(tmp.path("stdout")).empty());
    const Bytes fds = ReadBytes(tmp.path("fds"));
    EXPECT_EQ(std::string(fds.begin(), fds.end()), "0\n1\n2\n3\n"); // 3: the folder ls reads
}

TEST(WaitForProcess, ServicesTheWindowUntilTheProcessEnds)
{
    TempDir tmp;
    const std::string flag = tmp.path("go");
    // The child runs until the window's second servicing lets it end.
    auto p = Process::Start({"/bin/sh", "-c", "while [ ! -e \"$1\" ]; do sleep 0.01; done; exit 7", "sh", flag});
    ASSERT_NE(p, nullptr);
    int calls = 0;
    // The child loops until the flag exists, so a wait that never ran the pump would not return.
    // The old pump is put back while the captured locals are still alive.
    auto previous = platform::SetMessagePump([&] {
        if (++calls == 2)
            WriteBytes(flag, {});
    });
    WaitForProcess(p.get());
    platform::SetMessagePump(previous);
    EXPECT_GE(calls, 2);
    EXPECT_EQ(p->ExitCode(), 7);

    WaitForProcess(nullptr); // nothing to wait for
}

TEST(AppDir, IsTheFolderOfTheExecutable)
{
    EXPECT_EQ(std::filesystem::canonical(platform::AppDir()),
              std::filesystem::canonical(std::string(NV_BINARY_DIR) + "/tests/sound"));
    EXPECT_TRUE(platform::AppDir().ends_with("/"));
}

} // namespace

namespace {

TEST(Process, AFedChildReadsWhatIsWrittenAndAnEndedOneTakesNothing)
{
    TempDir tmp;
    auto p = Process::Start({"/bin/sh", "-c", "cat > \"$1\"", "sh", tmp.path("in")}, true);
    ASSERT_NE(p, nullptr);
    const Bytes sent(300000, 7); // more than a pipe holds: the writer waits for the reader
    EXPECT_TRUE(p->WriteInput(sent.data(), sent.size()));
    // cat runs until its input ends, so without this the wait below would not return.
    p->CloseInput();
    EXPECT_EQ(Finish(*p), 0);
    EXPECT_EQ(ReadBytes(tmp.path("in")), sent);

    auto ended = Process::Start({"/bin/sh", "-c", "exit 0"}, true);
    ASSERT_NE(ended, nullptr);
    EXPECT_EQ(Finish(*ended), 0);
    // Writing to a pipe without a reader raises SIGPIPE, which by default would end the test
    // process itself.
    EXPECT_FALSE(ended->WriteInput(sent.data(), sent.size())); // no reader left: fails, ends nothing here
}

} // namespace
