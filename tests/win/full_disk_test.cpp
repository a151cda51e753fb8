// A full disk on Windows: the capture thread's write fails with the disk-full code (not a plain
// write error), and the file keeps its header and every whole block written before. The disk is
// drive S: of the tests' Wine, a small file system of its own (scripts/windows-wine), filled up here
// to what the test leaves free (testsupport::SmallDisk).
#include "capture_fixture.h"
#include "support/small_disk.h"

#include <optional>

namespace {

TEST_F(CaptureTest, AFullDiskStopsTheFileAtItsLastWholeBlock)
{
    constexpr uint32_t kHeader = testsupport::kCaptureHeader;
    testsupport::SmallDisk disk(64 * 1024); // room for the header and seven blocks
    ASSERT_TRUE(disk.Mounted()) << "no small drive S: (scripts/windows-wine mounts it as the superuser)";
    const std::string path = disk.path("запись.wav");
    TDSRecorder& r = StartRunning();
    r.SetFileName(path);
    std::optional<testsupport::PostedMessage> error;
    for (int delivered = 0; !error && delivered < 40; ++delivered) {
        Block();
        error = window.waitFor(WM_CAPTURE_ERROR, std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(error);
    EXPECT_EQ(error->wParam, reinterpret_cast<uintptr_t>(&r));
    EXPECT_EQ(error->lParam, CaptureErrorDiskFull);
    EXPECT_EQ(r.OpenFileName(), "");
    Finish();

    const auto wav = testsupport::ParseWav(path);
    const uint32_t whole = wav.dataSize / 8192;
    EXPECT_GE(whole, 6u);
    EXPECT_EQ(wav.dataSize, whole * 8192);
    EXPECT_EQ(wav.riffSize, kHeader - 8 + whole * 8192);
    EXPECT_EQ(testsupport::ReadBytes(path).size(), kHeader + whole * 8192) << "nothing of the failed block stays";
    std::vector<int16_t> expected;
    for (uint32_t n = 1; n <= whole; ++n)
        expected.insert(expected.end(), 4096, int16_t(n));
    EXPECT_TRUE(wav.samples == expected);
}

} // namespace
