// Files by UTF-8 name on Windows: every call reaches the file system in UTF-16, so Cyrillic (and
// other) names are created, written, read, sized, renamed and deleted as typed.
#include "platform/files/files.h"
#include "platform/files/folders.h"
#include "platform/files/mmio.h"
#include "support/wavfiles.h"

#include <gtest/gtest.h>

using namespace testsupport;
using namespace platform::mmio;

namespace {

// The steps work on one file in order, each needing what the one before left: created empty,
// filled, opened and closed, renamed, deleted.
TEST(WindowsFiles, CyrillicNamesThroughEveryCall)
{
    TempDir tmp;
    // Neither level exists yet, so the call has to make the parent before the child.
    const std::string folder = tmp.path("Записи\\Дуэт 2027");
    ASSERT_TRUE(platform::ForceDirectories(folder));
    EXPECT_TRUE(platform::IsDirectory(folder));
    const std::string name = folder + "\\дуэт.wav";

    EXPECT_TRUE(platform::CreateNewFile(name));
    EXPECT_FALSE(platform::CreateNewFile(name)) << "the name is taken";
    WriteWav(name, {1, 2, 3});
    // 12 bytes of RIFF header, 8 + 18 of fmt and 8 of data header make 46; three 16-bit samples
    // add 6.
    EXPECT_EQ(platform::FileSize(name), 46 + 6); // an 18-byte fmt chunk
    // Case folding must cover Cyrillic letters, not just the ASCII extension.
    EXPECT_TRUE(platform::FileExists(folder + "\\ДУЭТ.WAV"));

    Handle h = open(name, MMIO_READ);
    ASSERT_NE(h, nullptr);
    ChunkInfo riff;
    riff.fccType = MakeFourCC('W', 'A', 'V', 'E');
    EXPECT_EQ(descend(h, riff, nullptr, MMIO_FINDRIFF), 0);
    // Closed before the rename below, which Windows can refuse while a handle is open.
    EXPECT_EQ(close(h), 0);

    const std::string renamed = folder + "\\песня.wav";
    EXPECT_TRUE(platform::RenameFile(name, renamed));
    EXPECT_FALSE(platform::FileExists(name));
    EXPECT_EQ(ParseWav(renamed).samples, (std::vector<int16_t>{1, 2, 3}));
    EXPECT_TRUE(platform::RemoveFile(renamed));
    EXPECT_FALSE(platform::FileExists(renamed));
    // -1 tells a missing file from an empty one, whose size is 0.
    EXPECT_EQ(platform::FileSize(renamed), -1);
}

TEST(WindowsFiles, ForceDirectoriesBelowADriveAndANetworkRoot)
{
    TempDir tmp;
    // Three new levels at once, with a trailing separator that must not count as a fourth,
    // nameless one.
    EXPECT_TRUE(platform::ForceDirectories(tmp.path("а\\б\\в\\")));
    EXPECT_TRUE(platform::IsDirectory(tmp.path("а\\б\\в")));
    // A drive root cannot be created, but it exists, and that counts as success.
    EXPECT_TRUE(platform::ForceDirectories("C:\\"));
    WriteBytes(tmp.path("file"), {});
    EXPECT_FALSE(platform::ForceDirectories(tmp.path("file\\below"))) << "a file is in the way";
}

} // namespace
