// The capture thread on the virtual backend: set-up failures, levels, the file hand-over, pause,
// termination, and what happens when the file cannot be written.

#include "capture_fixture.h"

#include "platform/system/exception.h"

#include "support/small_disk.h"

#include <optional>
#include <thread>

using testsupport::ParseWav;
using testsupport::ReadBytes;
using testsupport::LE32;

namespace {

using namespace std::chrono_literals;

void ExpectFile(const std::string& path, std::initializer_list<int> blocks)
{
    const auto wav = ParseWav(path);
    const auto expected = BlocksNumbered(blocks);
    EXPECT_EQ(wav.placeholder, 28u) << "room for the sizes of a take past 4 GB";
    EXPECT_EQ(wav.fmtSize, 18u);
    EXPECT_EQ(wav.formatTag, 1);
    EXPECT_EQ(wav.channels, 1);
    EXPECT_EQ(wav.rate, 44100u);
    EXPECT_EQ(wav.bytesPerSec, 88200u);
    EXPECT_EQ(wav.dataSize, expected.size() * 2);
    EXPECT_EQ(wav.riffSize, testsupport::kCaptureHeader - 8 + expected.size() * 2);
    EXPECT_TRUE(wav.samples == expected) << path << ": the blocks in the file differ";
}

// Code 4 arrived with wParam 0, and the thread has withdrawn the file name.
void ExpectFileError(const std::optional<testsupport::PostedMessage>& error, const TDSRecorder& r)
{
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, WM_CAPTURE_ERROR);
    EXPECT_EQ(error->wParam, 0u);
    EXPECT_EQ(error->lParam, 4);
    EXPECT_EQ(r.FileName(), "");
    EXPECT_EQ(r.OpenFileName(), "");
}

TEST_F(CaptureTest, SetUpFailuresPostTheirCodeAndEndTheThread)
{
    struct Case {
        const char* name;
        std::atomic<bool> platform::VirtualDevice::*failure;
        platform::WAVEFORMATEX format;
        int code;
    };
    auto twentyBits = Mono16(); // a sample size no buffer takes
    twentyBits.wBitsPerSample = 20;
    const Case cases[] = {
        {"capture object", &platform::VirtualDevice::failCreate, Mono16(), 1},
        {"buffer", &platform::VirtualDevice::failBuffer, Mono16(), 2},
        {"unsupported format", nullptr, twentyBits, 2},
        {"start", &platform::VirtualDevice::failStart, Mono16(), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto device = capture.AddDevice(c.name, NumberedBlocks());
        if (c.failure)
            (*device.*c.failure) = true;
        TDSRecorder r;
        r.DeviceGuid = &device->guid;
        r.NotifyWnd = &window;
        r.WaveFormat = c.format;
        r.Resume();
        const auto m = window.waitFor(WM_CAPTURE_ERROR);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->wParam, reinterpret_cast<uintptr_t>(&r));
        EXPECT_EQ(m->lParam, c.code);
        r.WaitFor(); // returns: the thread has ended without being told to
        device->Deliver(1);
        EXPECT_EQ(device->Locks(), 0);
        EXPECT_TRUE(window.take().empty());
    }
}

TEST_F(CaptureTest, UnknownDeviceReportsCode1)
{
    const platform::GUID unknown{{1, 2, 3}};
    recorder = std::make_unique<TDSRecorder>();
    recorder->DeviceGuid = &unknown;
    recorder->NotifyWnd = &window;
    recorder->WaveFormat = Mono16();
    recorder->Resume();
    const auto m = window.waitFor(WM_CAPTURE_ERROR);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->lParam, 1);
}

TEST_F(CaptureTest, LibraryWithoutCreateEndsTheThreadSilently)
{
    capture.missingCreate = true;
    LoadDirectSound();
    Start().WaitFor();
    EXPECT_EQ(mic->Starts(), 0);
    EXPECT_TRUE(window.take().empty());
}

TEST_F(CaptureTest, NullGuidOpensTheDefaultDevice)
{
    recorder = std::make_unique<TDSRecorder>();
    recorder->NotifyWnd = &window;
    recorder->WaveFormat = Mono16();
    recorder->Resume();
    ASSERT_TRUE(mic->WaitForStarts(1));
    Block();
    Finish();
    EXPECT_EQ(Levels(), std::vector<intptr_t>{1});
}

// Each channel's largest magnitude, in either sample size; a frame cut short is left out.
TEST(BlockPeaks, AreEachChannelsLargestMagnitude)
{
    const struct {
        const char* name;
        uint16_t bits, channels;
        std::vector<int32_t> samples;
        std::vector<int32_t> peaks;
    } cases[] = {
        {"one channel", 16, 1, {1, -7, 3}, {7}},
        {"full-scale negative", 16, 1, {0, -32768}, {32768}},
        {"left loud, right silent", 16, 2, {-32768, 0, 32767, 0}, {32768, 0}},
        {"a frame cut short is left out", 16, 2, {100, 200, 300}, {100, 200}},
        {"four channels", 16, 4, {1, -2, 3, -4, 5, 6, -7, 8}, {5, 6, 7, 8}},
        {"24 bits", 24, 2, {8388607, -256, -8388608, 512}, {8388608, 512}},
        {"no whole frame", 24, 2, {256}, {0, 0}},
        {"no samples", 16, 1, {}, {0}},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes;
        for (const int32_t sample : c.samples)
            for (int b = 0; b < c.bits / 8; ++b)
                bytes.push_back(uint8_t(uint32_t(sample) >> (8 * b)));
        std::vector<int32_t> peaks(c.channels, -1);
        BlockPeaks(bytes.data(), uint32_t(bytes.size()), c.bits, peaks);
        EXPECT_EQ(peaks, c.peaks) << c.name;
    }
}

// A sample clips at full scale less one step of 16 bits, so that a clipped 16-bit source recorded at
// 24 bits counts; a sample is quiet below -70 dBFS.
TEST(BlockPeaks, ClipAndQuietThresholds)
{
    const struct {
        uint16_t bits;
        int32_t peak;
        bool clips, quiet;
    } cases[] = {
        {16, 32768, true, false},   {16, 32767, true, false},  {16, 32766, false, false},
        {24, 8388608, true, false}, {24, 32767 << 8, true, false}, {24, (32767 << 8) - 1, false, false},
        {16, 10, false, true},      {16, 11, false, false},    {16, 0, false, true},
        {24, 2652, false, true},    {24, 2653, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits, " + std::to_string(c.peak));
        EXPECT_EQ(c.peak >= ClipLevel(c.bits), c.clips);
        EXPECT_EQ(c.peak <= QuietLevel(c.bits), c.quiet);
    }
}

// The slot gathers the blocks the window has not read yet: each channel's largest peak and any clip,
// the quiet run in the device's own time (a loud block ends it), the loss as it stands.
TEST(MeterSlot, GathersTheBlocksSinceItWasLastRead)
{
    TMeterSlot slot;
    EXPECT_EQ(slot.Take().Blocks, 0u);
    const int32_t quiet[] = {3, 0}, loud[] = {16384, 32767}, half[] = {8192, 100};
    slot.Add(quiet, 16, 44100, 44100);
    slot.Add(quiet, 16, 22050, 44100);
    slot.SetLostMs(120);
    TMeterReading r = slot.Take();
    EXPECT_EQ(r.Blocks, 2u);
    EXPECT_EQ(r.Peaks, (std::vector<float>{3 / 32768.0f, 0}));
    EXPECT_EQ(r.Clips, (std::vector<uint8_t>{0, 0}));
    EXPECT_DOUBLE_EQ(r.QuietSeconds, 1.5);
    EXPECT_EQ(r.LostMs, 120u);

    slot.Add(loud, 16, 4410, 44100);
    slot.Add(half, 16, 4410, 44100);
    r = slot.Take();
    EXPECT_EQ(r.Peaks, (std::vector<float>{0.5f, 32767 / 32768.0f})) << "the largest of the blocks";
    EXPECT_EQ(r.Clips, (std::vector<uint8_t>{0, 1}));
    EXPECT_DOUBLE_EQ(r.QuietSeconds, 0) << "a loud block ends the quiet run";

    r = slot.Take();
    EXPECT_EQ(r.Blocks, 0u);
    EXPECT_EQ(r.Peaks, (std::vector<float>{0, 0})) << "read once";
    EXPECT_EQ(r.Clips, (std::vector<uint8_t>{0, 0}));
    EXPECT_EQ(r.LostMs, 120u) << "the loss stands";
}

// A device recorded in stereo or split posts the peak of the whole block and meters each channel's,
// in either sample size; a mono device meters the largest of its channels.
TEST_F(CaptureTest, ADeviceOfSeveralChannelsMetersEachChannel)
{
    const struct {
        TChannelMode mode;
        uint16_t bits;
        std::vector<float> peaks;
    } cases[] = {
        {TChannelMode::Stereo, 16, {8000 / 32768.0f, 2000 / 32768.0f}},
        {TChannelMode::Stereo, 24, {8000 / 32768.0f, 2000 / 32768.0f}},
        {TChannelMode::Split, 16, {8000 / 32768.0f, 2000 / 32768.0f}},
        {TChannelMode::Mono, 16, {8000 / 32768.0f}}, // the louder channel's
    };
    auto pair = capture.AddDevice("Пара", platform::VirtualCapture::Sequence({8000, -8000}));
    pair->channels = 2;
    pair->channelGains = {1, 0.25};
    int started = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(ChannelModeName(c.mode) + " " + std::to_string(c.bits));
        recorder = std::make_unique<TDSRecorder>();
        recorder->DeviceGuid = &pair->guid;
        recorder->NotifyWnd = &window;
        recorder->WaveFormat = Mono16();
        recorder->WaveFormat.wBitsPerSample = c.bits;
        recorder->WaveFormat.nBlockAlign = c.bits / 8;
        recorder->WaveFormat.nAvgBytesPerSec = 44100u * (c.bits / 8);
        recorder->ChannelMode = c.mode;
        EXPECT_EQ(recorder->TakeMeterReading().Blocks, 0u);
        recorder->Resume();
        ASSERT_TRUE(pair->WaitForStarts(++started));
        const int locks = pair->Locks();
        pair->Deliver(1);
        ASSERT_TRUE(pair->WaitForLocks(locks + 1));
        Finish();
        const TMeterReading reading = recorder->TakeMeterReading();
        EXPECT_EQ(reading.Blocks, 1u);
        ASSERT_EQ(reading.Peaks.size(), c.peaks.size());
        for (size_t i = 0; i < c.peaks.size(); ++i)
            EXPECT_NEAR(reading.Peaks[i], c.peaks[i], 1e-4) << i;
        EXPECT_EQ(Levels(), std::vector<intptr_t>{8000}) << "the block's peak";
    }
}

TEST_F(CaptureTest, EachBlockWithoutFilePostsItsLevel)
{
    StartRunning();
    for (int i = 0; i < 12; ++i) // past the end of the ring and around again
        Block();
    Finish();
    EXPECT_EQ(Levels(), (std::vector<intptr_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
}

// The block of the wake-up that sees a new name is the first of the file; the block of the wake-up
// that sees the name changed or taken back is the last of the old file; none is lost in between, and
// no level is posted for a block that went into a file.
TEST_F(CaptureTest, FileHandOverLosesNoBlock)
{
    const std::string a = dir.path("a.wav"), b = dir.path("b.wav");
    TDSRecorder& r = StartRunning();
    Block();
    r.SetFileName(a);
    Block();
    EXPECT_EQ(r.OpenFileName(), a);
    Block();
    Block();
    r.SetFileName(b);
    Block();
    Block();
    EXPECT_EQ(r.OpenFileName(), b);
    Block();
    r.SetFileName("");
    Block();
    Block();
    EXPECT_EQ(r.OpenFileName(), "");
    Finish();
    EXPECT_EQ(Levels(), (std::vector<intptr_t>{1, 2, 3, 4, 5, 6, 7, 8, 9})) << "in a file or not";
    ExpectFile(a, {2, 3, 4, 5});
    ExpectFile(b, {6, 7, 8});
}

// File names compare as the file system compares them: on Linux a name that differs only in case is
// another file.
TEST_F(CaptureTest, SwitchesFilesWhenTheNameDiffers)
{
    const struct {
        const char* second;
        bool switches;
    } cases[] = {{"rec.wav", false}, {"REC.wav", true}, {"other.wav", true}};
    int block = 0;
    StartRunning();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second);
        const std::string first = dir.path("rec.wav"), second = dir.path(c.second);
        recorder->SetFileName(first);
        Block();
        recorder->SetFileName(second);
        Block();
        Block();
        recorder->SetFileName("");
        Block();
        Block(); // a level: the file is finished by now
        const int n = block;
        block += 5;
        if (c.switches) {
            ExpectFile(first, {n + 1, n + 2});
            ExpectFile(second, {n + 3, n + 4});
        } else {
            ExpectFile(first, {n + 1, n + 2, n + 3, n + 4});
        }
    }
}

TEST_F(CaptureTest, FileThatCannotBeCreatedReportsCode4AndLevelsGoOn)
{
    TDSRecorder& r = StartRunning();
    r.SetFileName(dir.path("no such folder/rec.wav"));
    Block();
    ExpectFileError(window.waitFor([](auto&) { return true; }), r); // before the level of that block
    Block();
    Finish();
    EXPECT_EQ(Levels(), (std::vector<intptr_t>{1, 2})); // the block of that wake-up too
}

TEST_F(CaptureTest, WithoutNotificationsNoBlockIsHandled)
{
    mic->noNotify = true;
    TDSRecorder& r = StartRunning();
    r.SetFileName(dir.path("rec.wav"));
    mic->Deliver(CaptureBlockCount + 2);
    std::this_thread::sleep_for(PastOneWait);
    EXPECT_EQ(mic->Locks(), 0);
    EXPECT_TRUE(window.take().empty());
    EXPECT_FALSE(testsupport::Exists(dir.path("rec.wav")));
    Finish();
}

TEST_F(CaptureTest, PausedThreadHandlesNothingUntilResumed)
{
    TDSRecorder& r = StartRunning();
    Block();
    r.Suspend();
    r.Suspend(); // a switch, not a counter
    std::this_thread::sleep_for(PastOneWait); // the pass in progress times out; the pause begins
    mic->Deliver(1);
    r.SetFileName(dir.path("rec.wav"));
    std::this_thread::sleep_for(PastOneWait);
    EXPECT_EQ(mic->Locks(), 1);
    EXPECT_EQ(r.OpenFileName(), "");

    // Resumed, it takes the block captured meanwhile at its read offset, into the file.
    r.Resume();
    ASSERT_TRUE(mic->WaitForLocks(2));
    Block();
    Finish();
    EXPECT_EQ(Levels(), (std::vector<intptr_t>{1, 2, 3}));
    ExpectFile(dir.path("rec.wav"), {2, 3});
}

TEST_F(CaptureTest, PausedThreadEndsWhenTerminated)
{
    TDSRecorder& r = StartRunning();
    r.Suspend();
    std::this_thread::sleep_for(PastOneWait);
    Finish(); // returns
    EXPECT_TRUE(r.Terminated());
}

TEST_F(CaptureTest, TerminationWhileWritingLeavesAFinishedFile)
{
    TDSRecorder& r = StartRunning();
    r.SetFileName(dir.path("rec.wav"));
    Block();
    Block();
    Block();
    Finish();
    EXPECT_EQ(r.OpenFileName(), "");
    ExpectFile(dir.path("rec.wav"), {1, 2, 3});
}

// While a file is open its size fields are brought up to date with every block written, so a
// recording cut off keeps everything written.
TEST_F(CaptureTest, SizeFieldsFollowEveryBlockWritten)
{
    const std::string path = dir.path("rec.wav");
    TDSRecorder& r = StartRunning();
    r.SetFileName(path);
    for (uint32_t blocks = 1; blocks <= 5; blocks += 2) {
        Block();
        Block(); // the block before is certainly written
        const auto bytes = ReadBytes(path);
        const uint32_t size = LE32(bytes, testsupport::kCaptureHeader - 4);
        EXPECT_GE(size, blocks * 8192) << blocks;
        EXPECT_LE(testsupport::kCaptureHeader + size, bytes.size()) << blocks;
    }
    Finish();
    ExpectFile(path, {1, 2, 3, 4, 5, 6});
}

// A write that fails (a full disk, or a file grown to the process's size limit) leaves the file cut
// back to its last whole block and finished with the sizes of what it holds; the thread reports
// the cause with its own identity, keeps the file as the requested one (it is the recording) without
// creating it anew, and goes on with levels.
TEST_F(CaptureTest, AFailedWriteKeepsTheFileCutToItsLastWholeBlock)
{
    struct Case {
        const char* name;
        bool fullDisk; // else the file size limit
        int code;
    } cases[] = {
        {"disk full", true, CaptureErrorDiskFull},
        {"file size limit", false, CaptureErrorWrite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        constexpr uint32_t kHeader = testsupport::kCaptureHeader;
        testsupport::SmallDisk disk(64 * 1024); // holds the header and seven blocks
        if (c.fullDisk && !disk.Mounted()) {
            ADD_FAILURE() << "no small file system could be mounted (needs the superuser)";
            continue;
        }
        const int whole = c.fullDisk ? 7 : 2;
        const std::string path = (c.fullDisk ? disk.dir() : dir.dir()) + "rec.wav";
        mic = capture.AddDevice(c.name, NumberedBlocks()); // blocks numbered from 1 again
        TDSRecorder& r = StartRunning();
        int delivered = 0;
        {
            std::optional<testsupport::FileSizeLimit> limit;
            if (!c.fullDisk)
                limit.emplace(kHeader + 2 * 8192 + 100);
            r.SetFileName(path);
            // The file receives its sound as the take hands it out, which may lag some blocks behind.
            std::optional<testsupport::PostedMessage> error;
            for (delivered = 0; !error && delivered < 40; ++delivered) {
                Block();
                error = window.waitFor(WM_CAPTURE_ERROR, std::chrono::milliseconds(20));
            }
            ASSERT_TRUE(error);
            EXPECT_EQ(error->wParam, reinterpret_cast<uintptr_t>(&r));
            EXPECT_EQ(error->lParam, c.code);
        }
        EXPECT_EQ(r.FileName(), path) << "the file stays the device's recording";
        EXPECT_EQ(r.OpenFileName(), "");
        Block();
        Finish();
        EXPECT_EQ(Levels().back(), delivered + 1) << "the meter goes on";

        const auto wav = ParseWav(path);
        EXPECT_EQ(wav.dataSize, whole * 8192u);
        EXPECT_EQ(wav.riffSize, kHeader - 8 + whole * 8192);
        EXPECT_EQ(ReadBytes(path).size(), kHeader + whole * 8192u) << "nothing of the failed block stays";
        std::vector<int> blocks;
        for (int i = 1; i <= whole; ++i)
            blocks.push_back(i);
        std::vector<int16_t> expected;
        for (int n : blocks)
            expected.insert(expected.end(), 4096, int16_t(n));
        EXPECT_TRUE(wav.samples == expected);
        recorder.reset();
    }
}

// An error inside a pass is shown in a box by the thread, and the loop goes on.
TEST_F(CaptureTest, ErrorInAPassIsShownAndTheLoopGoesOn)
{
    struct ThrowingOnce : platform::MessageTarget {
        testsupport::MessageQueue* queue;
        std::atomic<bool> thrown{false};
        void post(uint32_t message, uintptr_t wParam, intptr_t lParam) override
        {
            if (!thrown.exchange(true))
                throw Exception("the window is gone");
            queue->post(message, wParam, lParam);
        }
    } target;
    target.queue = &window;
    StartRunning(&target);
    Block();
    Block();
    Finish();
    EXPECT_EQ(Levels(), std::vector<intptr_t>{2});
    const auto shown = boxes.boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "the window is gone");
    EXPECT_EQ(shown[0].caption, "Ошибка в потоке");
    EXPECT_EQ(shown[0].flags, platform::MB_OK);
    EXPECT_EQ(shown[0].owner, nullptr);
}

TEST_F(CaptureTest, UnpluggedDeviceFallsSilentAndTheThreadStillEnds)
{
    StartRunning();
    Block();
    mic->Unplug();
    mic->Deliver(3);
    std::this_thread::sleep_for(PastOneWait);
    Finish();
    EXPECT_EQ(Levels(), std::vector<intptr_t>{1});
}

// As when the sound server goes away: the thread wakes, finishes its file whole, reports the loss
// only when it cut a recording short, and ends.
TEST_F(CaptureTest, ALostDeviceEndsTheThreadWithItsFileFinished)
{
    for (const bool writing : {true, false}) {
        SCOPED_TRACE(writing ? "writing" : "idle");
        mic = capture.AddDevice(writing ? "writing" : "idle", NumberedBlocks());
        TDSRecorder& r = StartRunning();
        if (writing)
            r.SetFileName(dir.path("lost.wav"));
        Block();
        Block();
        window.clear();
        mic->Lose();
        r.WaitFor(); // returns: the thread has ended without being told to
        EXPECT_TRUE(r.DeviceLost());
        EXPECT_EQ(r.OpenFileName(), "");
        auto messages = window.take();
        if (writing) {
            ExpectFile(dir.path("lost.wav"), {1, 2});
            std::erase_if(messages, [](const auto& m) { return m.message == WM_CAPTURE_LEVEL; }); // the last block's
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].message, WM_CAPTURE_ERROR);
            EXPECT_EQ(messages[0].wParam, reinterpret_cast<uintptr_t>(&r));
            EXPECT_EQ(messages[0].lParam, CaptureErrorLost);
        } else {
            // The level of the last block may still come; no error does.
            for (const auto& m : messages)
                EXPECT_EQ(m.message, WM_CAPTURE_LEVEL);
        }
        recorder.reset();
    }
}

TEST_F(CaptureTest, RealTimeClockKeepsLevelsComing)
{
    StartRunning();
    capture.StartRealTime();
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(window.waitFor(WM_CAPTURE_LEVEL)) << "level " << i;
    capture.StopRealTime();
    Finish();
}

} // namespace
