// A device: its mixer, its capture thread from creation to destruction, the check of the mixer id.

#include "devices_fixture.h"
#include "support/wavfiles.h"

namespace {

// Checks the recording format and then single devices built directly on the virtual backends,
// without the manager. Each device test declares its capture and mixer devices first, because the
// constructor opens the mixer by id and starts the capture thread. From then on the test and that
// thread meet only through the virtual device's start and lock counts and the messages queued in
// the window. Destroying the device ends the thread, so files and leftover messages are checked
// after that.
TEST(RecordFormat, IsMono16BitPcmAt44100)
{
    EXPECT_EQ(RecordFormat.wFormatTag, platform::WAVE_FORMAT_PCM);
    EXPECT_EQ(RecordFormat.nChannels, 1);
    EXPECT_EQ(RecordFormat.nSamplesPerSec, 44100u);
    EXPECT_EQ(RecordFormat.wBitsPerSample, 16);
    EXPECT_EQ(RecordFormat.nBlockAlign, 2);
    // One 16-bit channel makes a 2-byte block, and 44100 blocks of 2 bytes give 88200 bytes per
    // second.
    EXPECT_EQ(RecordFormat.nAvgBytesPerSec, 88200u);
    EXPECT_EQ(RecordFormat.cbSize, 0);
}

TEST_F(DevicesTest, DeviceOpensItsMixerAndReportsLevels)
{
    const auto mic = AddCapture("Микрофон");
    AddMixer("Line In");
    AddMixer("Микрофон");
    // Mixer ids follow the order of adding: "Line In" is 0, so the matching mixer is 1.
    TDevice device("Микрофон", mic->guid, 1, &window);

    EXPECT_EQ(device.Name(), "Микрофон");
    EXPECT_EQ(device.Guid(), mic->guid);
    EXPECT_EQ(device.Mixer()->MixerId(), 1);
    EXPECT_EQ(device.Mixer()->WaveInDestination(), 0);
    ASSERT_TRUE(mic->WaitForStarts(1));
    mic->Deliver(1);
    const auto level = window.waitFor(WM_CAPTURE_LEVEL);
    ASSERT_TRUE(level);
    EXPECT_EQ(level->wParam, reinterpret_cast<uintptr_t>(device.Recorder()));
    EXPECT_GT(level->lParam, 0);
}

TEST_F(DevicesTest, MixerIdNoLongerPresentAbortsOnTheTrail)
{
    const auto mic = AddCapture("Mic");
    AddMixer("Mic");
    // The only mixer has id 0, so 1 is the first id past the end and 5 lies well beyond it.
    for (int id : {1, 5}) {
        EXPECT_EQ(ErrorOf([&] { TDevice device("Mic", mic->guid, id, &window); }),
                  "UDevice.@74-749@: Operation aborted") << id;
    }
    EXPECT_EQ(mic->Starts(), 0);            // no thread was started
    EXPECT_EQ(mixers->openHandles(), 0);    // and no mixer left open
}

// Destruction ends the thread and finishes the open file, also while the thread is paused.
class DestroyTest : public DevicesTest, public ::testing::WithParamInterface<bool> {};

TEST_P(DestroyTest, FinishesTheFileBeingWritten)
{
    const bool paused = GetParam();
    const auto mic = AddCapture("Mic");
    AddMixer("Mic");
    testsupport::TempDir dir;
    auto device = std::make_unique<TDevice>("Mic", mic->guid, 0, &window);
    ASSERT_TRUE(mic->WaitForStarts(1));

    device->Recorder()->SetFileName(dir.path("take.wav"));
    for (int block = 1; block <= 3; ++block) {
        mic->Deliver(1);
        // The lock count is cumulative, so waiting for it to reach block lets the thread take each
        // block before the next is delivered.
        ASSERT_TRUE(mic->WaitForLocks(block));
    }
    if (paused)
        device->Recorder()->Suspend();
    device.reset();

    const auto wav = testsupport::ParseWav(dir.path("take.wav"));
    EXPECT_EQ(wav.dataSize, 3 * CaptureBlockBytes);
    // A RIFF size leaves out the file's first 8 bytes, the tag and the size field itself.
    EXPECT_EQ(wav.riffSize, testsupport::kCaptureHeader - 8 + wav.dataSize);
    EXPECT_EQ(wav.samples.size(), 3 * CaptureBlockBytes / 2);
}

INSTANTIATE_TEST_SUITE_P(Devices, DestroyTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Paused" : "Running"; });

TEST_F(DevicesTest, DeviceWhoseCaptureCannotOpenStaysSilentAndEndsAtOnce)
{
    const auto mic = AddCapture("Mic");
    mic->failCreate = true;
    AddMixer("Mic");
    auto device = std::make_unique<TDevice>("Mic", mic->guid, 0, &window);

    const auto error = window.waitFor(WM_CAPTURE_ERROR);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->wParam, reinterpret_cast<uintptr_t>(device->Recorder()));
    EXPECT_EQ(error->lParam, CaptureErrorCreate);
    EXPECT_EQ(device->Mixer()->MixerId(), 0); // the device itself stands
    // The device goes before the queue is checked, so its thread can post nothing afterwards.
    device.reset();
    EXPECT_TRUE(window.take().empty());
}

} // namespace
