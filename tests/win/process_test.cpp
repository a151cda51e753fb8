// Child processes on Windows: the command line built for CreateProcessW brings every argument to
// the child unchanged, as one argument, whatever it holds; no shell reads it.
#include "platform/files/appdir.h"
#include "platform/files/files.h"
#include "platform/system/process.h"
#include "platform/system/process_win.h"
#include "platform/system/utf16_win.h"
#include "support/wavfiles.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include <chrono>
#include <thread>

using platform::Process;

namespace {

// Arguments that a careless quoting splits, changes or hands to a shell.
const std::vector<std::string> kHostile = {
    "plain",
    "",
    "two words.wav",
    "C:\\Записи\\дуэт.wav",
    "C:\\dir with space\\",
    "ends in two\\\\",
    "say \"hi\".wav",
    "\"",
    "\\\"",
    "a\\\\\"b c",
    "tab\there",
    "100% ^&| <out> %PATH% !x!",
    "-h --not-an-option",
    "日本語 ελληνικά",
};

// Cuts the bytes at each NUL. The NUL ends a part rather than separating two, so an empty argument
// survives as an empty string ("a\0\0" gives "a" and ""), and bytes after the last NUL are
// dropped.
std::vector<std::string> Split(const testsupport::Bytes& bytes)
{
    std::vector<std::string> parts;
    std::string part;
    for (const uint8_t b : bytes) {
        if (b == 0) {
            parts.push_back(part);
            part.clear();
        } else {
            part += char(b);
        }
    }
    return parts;
}

// Polls until the child ends or 30 seconds pass. On a timeout it returns STILL_ACTIVE (259), so
// the caller's comparison fails instead of the test hanging.
int WaitForExit(Process& p)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (p.ExitCode() == STILL_ACTIVE && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return p.ExitCode();
}

std::string EchoArgs()
{
    // Joined without a separator, so AppDir() has to end in one.
    return platform::AppDir() + "echo_args.exe";
}

} // namespace

TEST(WindowsCommandLine, EveryArgumentComesBackFromTheSystemsSplitting)
{
    // The program's name comes first because CommandLineToArgvW reads that position by simpler
    // rules, with no backslash escapes; the hostile arguments must stand after it.
    std::vector<std::string> args = {"C:\\Program Files\\Norvane\\lame.exe"};
    args.insert(args.end(), kHostile.begin(), kHostile.end());
    const std::wstring line = platform::CommandLine(args);
    int count = 0;
    wchar_t** split = ::CommandLineToArgvW(line.c_str(), &count);
    ASSERT_NE(split, nullptr);
    // Fatal on a mismatch, since the loop below indexes split by args.size().
    ASSERT_EQ(size_t(count), args.size()) << platform::Utf8(line);
    for (size_t i = 0; i < args.size(); ++i)
        EXPECT_EQ(platform::Utf8(split[i]), args[i]) << "argument " << i << " of " << platform::Utf8(line);
    ::LocalFree(split);
}

TEST(WindowsProcess, AChildReceivesEachHostileArgumentUnchanged)
{
    testsupport::TempDir tmp;
    for (const std::string& arg : kHostile) {
        SCOPED_TRACE(arg);
        // The loop variable refers into kHostile, so the pointer difference is the argument's
        // index: "out 0", "out 1" and so on. The space makes the output path a test of quoting
        // too.
        const std::string out = tmp.path("out " + std::to_string(&arg - kHostile.data()));
        auto p = Process::Start({EchoArgs(), out, arg});
        ASSERT_TRUE(p);
        EXPECT_EQ(WaitForExit(*p), 0) << "3: the C runtime and CommandLineToArgvW split differently";
        EXPECT_EQ(Split(testsupport::ReadBytes(out)), (std::vector<std::string>{out, arg}));
    }
}

TEST(WindowsProcess, ExitCodeIsStillActiveUntilTheChildEnds)
{
    testsupport::TempDir tmp;
    ::SetEnvironmentVariableW(L"ECHO_ARGS_EXIT", L"7");
    auto p = Process::Start({EchoArgs(), tmp.path("out")});
    ::SetEnvironmentVariableW(L"ECHO_ARGS_EXIT", nullptr);
    // Checked only after the variable is removed: a failed ASSERT leaves the test at once and
    // would let later children inherit it.
    ASSERT_TRUE(p);
    EXPECT_EQ(WaitForExit(*p), 7);
    EXPECT_EQ(p->ExitCode(), 7) << "the code stays once read";
}

TEST(WindowsProcess, AProgramThatIsNotThereDoesNotStart)
{
    testsupport::TempDir tmp;
    EXPECT_FALSE(Process::Start({tmp.path("missing.exe"), "x"}));
    EXPECT_FALSE(Process::Start({}));
}

TEST(WindowsProcess, ProgramNamesAndThePathFolders)
{
    EXPECT_EQ(platform::ProgramFileName("lame"), "lame.exe");
    wchar_t before[32768];
    // n is 0 when PATH is unset, and the last line then removes it again.
    const DWORD n = ::GetEnvironmentVariableW(L"PATH", before, 32768);
    ::SetEnvironmentVariableW(L"PATH", platform::Utf16("C:\\Записи;\"C:\\a b\\\";;C:\\").c_str());
    // Quotes and a trailing backslash go, the empty entry is skipped, and the root "C:\" keeps its
    // backslash.
    EXPECT_EQ(platform::PathFolders(), (std::vector<std::string>{"C:\\Записи", "C:\\a b", "C:\\"}));
    ::SetEnvironmentVariableW(L"PATH", n ? before : nullptr);
}
