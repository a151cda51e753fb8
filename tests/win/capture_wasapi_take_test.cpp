// Takes of several WASAPI capture devices under Wine, against the private PulseAudio server: the
// files of one take start together, and a device that goes away in the middle of a take has its file
// finished whole and reported while the others record on.
//
// The sound sources these need are made on the server when the program starts: a program under Wine
// sees only the devices there were when it first listed them. "NvTwin" is made as "Tone 440 Hz" is
// made, from the same sink, so the two carry the same sound through the same path; "NvGone" (a copy
// of "Tone 1000 Hz"'s sink) is there to be removed; "NvQuad" is an interface of four inputs on the
// front/rear map, each playing a tone of its own.

#include "DirectSound.h"
#include "TakeTimeline.h"
#include "UDirectSoundRecord.h"
#include "platform/capture/capture_wasapi.h"
#include "support/capturing.h"
#include "support/tones.h"
#include "support/wavfiles.h"
#include "unix_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

using namespace std::chrono_literals;
using testsupport::BestLag;
using testsupport::DominantFrequency;
using testsupport::ParseWav;

namespace {

constexpr double Rate = 44100;

// A module of the server for as long as the object lives, unless removed before.
class ServerModule {
public:
    explicit ServerModule(const std::string& arguments)
        : index_(testsupport::RunUnixCommand("pactl load-module " + arguments))
    {
    }
    ~ServerModule() { Remove(); }
    ServerModule(const ServerModule&) = delete;
    ServerModule& operator=(const ServerModule&) = delete;

    bool Loaded() const { return !index_.empty(); }
    void Remove()
    {
        if (!index_.empty())
            testsupport::RunUnixCommand("pactl unload-module " + std::exchange(index_, {}));
    }

private:
    std::string index_;
};

// The sources the tests record from, made before the first test lists the devices.
class ServerSources : public ::testing::Environment {
public:
    void SetUp() override
    {
        twin = std::make_unique<ServerModule>(
            "module-remap-source source_name=nv_twin master=tone440_feed.monitor rate=44100 channels=1 "
            "format=s16le source_properties=device.description=NvTwin");
        gone = std::make_unique<ServerModule>(
            "module-virtual-source source_name=nv_gone master=tone1000_feed.monitor "
            "source_properties=device.description=NvGone");
        const std::string quadFormat = "rate=48000 channels=4 format=float32le channel_map=" + std::string(QuadMap);
        quad = std::make_unique<ServerModule>("module-null-sink sink_name=nv_quad " + quadFormat +
                                              " sink_properties=device.description=NvQuad");
        std::string tones;
        for (const double hz : QuadTones)
            tones += " sine " + std::to_string(int(hz));
        quadPlayer = std::make_unique<testsupport::UnixChild>(
            "sox -q -n -r 48000 -c 4 -b 32 -e floating-point -t raw - synth 600" + tones +
            " vol 0.5 | pacat --playback --raw --rate=48000 --channels=4 --format=float32le --channel-map=" + QuadMap +
            " --latency-msec=100 --device=nv_quad");
    }
    void TearDown() override
    {
        quadPlayer.reset();
        quad.reset();
        twin.reset();
        gone.reset();
    }

    static constexpr const char* QuadMap = "front-left,front-right,rear-left,rear-right";
    static constexpr double QuadTones[] = {300, 397, 494, 591};
    std::unique_ptr<ServerModule> twin, gone, quad;
    std::unique_ptr<testsupport::UnixChild> quadPlayer;
};

ServerSources* const sources =
    static_cast<ServerSources*>(::testing::AddGlobalTestEnvironment(new ServerSources));

class WasapiTake : public testsupport::CapturingTest {
protected:
    WasapiTake() : CapturingTest(platform::WasapiCaptureBackend()) {}

    // Hands every started device its file of one take that starts now, as "Запись" does.
    std::shared_ptr<TTake> StartTake()
    {
        auto take = std::make_shared<TTake>(platform::MonotonicQpc());
        HandOut(take);
        return take;
    }
};

// "Tone 440 Hz" and "NvTwin" with a burst of noise on top (so that the match is unambiguous), in one
// take with "Tone 1000 Hz": separate endpoints, whose clocks Windows does not tie together, each
// stamped by Wine on its own; their files hold the same number of samples and start together.
//
// How closely they start is Wine's to decide: it stamps a packet at a tick of its own timer, once a
// period (10 ms), when it takes the packet from the sound server, not when it was captured. Mostly a
// stream's ticks drift against the arrival of its sound, the earliest stamps are the true instants,
// and the files start within 1 ms of each other (about nine takes in ten). Now and then a stream's
// ticks keep one phase behind its sound for as long as it runs: every stamp of it is late by that
// phase, up to a period, and nothing Wine tells shows it (such takes start 1.5 to 7 ms apart, the
// sound whole). So the test holds the files to one period of Wine's (10 ms), which a backend that
// ignored the device's positions or instants would miss by the streams' start-up latencies, tens of
// milliseconds.
TEST_F(WasapiTake, TheFilesOfOneTakeStartTogether)
{
    ASSERT_TRUE(sources->twin && sources->twin->Loaded());
    const testsupport::UnixChild noise(
        "sox -q -n -r 44100 -c 1 -b 16 -e signed-integer -t raw - synth 30 whitenoise vol 0.3 | "
        "pacat --playback --raw --rate=44100 --channels=1 --format=s16le --device=tone440_feed");
    ASSERT_TRUE(noise.Started());
    Start("Tone 440 Hz");
    Start("NvTwin");
    Start("Tone 1000 Hz");
    std::this_thread::sleep_for(10s); // the devices run for a while before the take, as in the window
    const auto take = StartTake();
    std::this_thread::sleep_for(3s);
    EndTake(*take);
    for (const auto& m : window.take())
        EXPECT_NE(m.message, WM_CAPTURE_LOST) << "sound lost";

    std::vector<std::vector<int16_t>> files;
    for (size_t i = 0; i < recorders.size(); ++i)
        files.push_back(ParseWav(File(i)).samples);
    EXPECT_EQ(files[1].size(), files[0].size());
    EXPECT_EQ(files[2].size(), files[0].size());
    ASSERT_GT(files[0].size(), size_t(2.5 * Rate));
    // The first second of each: where the take starts.
    const auto first = [](const std::vector<int16_t>& f) { return std::vector(f.begin(), f.begin() + ptrdiff_t(Rate)); };
    const int lag = BestLag(first(files[0]), first(files[1]), int(Rate / 20)); // within ±50 ms
    std::printf("two endpoints of one sound in one take: the second starts %.3f ms after the first\n",
                -lag * 1000 / Rate);
    EXPECT_LE(std::abs(lag), int(Rate / 100)) << "offset " << lag << " samples";
    EXPECT_EQ(DominantFrequency(files[2]), 1000);
}

TEST_F(WasapiTake, ADeviceGoneMidTakeIsFinishedWholeAndReported)
{
    ASSERT_TRUE(sources->gone && sources->gone->Loaded());
    TDSRecorder& stays = Start("Tone 440 Hz");
    TDSRecorder& goes = Start("NvGone");
    const auto take = StartTake();
    std::this_thread::sleep_for(2s);
    window.clear();

    sources->gone->Remove();
    goes.WaitFor(); // returns: the thread has ended without being told to
    EXPECT_TRUE(goes.DeviceLost());
    EXPECT_EQ(goes.OpenFileName(), "");
    const auto reported = window.waitFor([&](auto& m) {
        return m.message == WM_CAPTURE_ERROR && m.wParam == reinterpret_cast<uintptr_t>(&goes);
    });
    ASSERT_TRUE(reported) << "the loss was not reported";
    EXPECT_EQ(reported->lParam, CaptureErrorLost);
    const auto gone = ParseWav(File(1));
    EXPECT_EQ(gone.riffSize, gone.dataSize + testsupport::kCaptureHeader - 8);
    EXPECT_GE(gone.samples.size(), size_t(1.5 * Rate)) << "less than the 2 s recorded";
    EXPECT_EQ(DominantFrequency(gone.samples), 1000);

    std::this_thread::sleep_for(1s);
    EndTake(*take);
    EXPECT_FALSE(stays.DeviceLost());
    const auto kept = ParseWav(File(0));
    EXPECT_GE(kept.samples.size(), size_t(2.5 * Rate)) << "the other device stopped too";
    EXPECT_EQ(DominantFrequency(kept.samples), 440);
}

// An interface of four inputs, as the system's default profile shows it (front left and right, rear
// left and right), recorded split at 48 kHz / 24 bits: one file per input, in the system's order,
// each holding its own input's tone alone and no silent stretch, all of one length.
TEST_F(WasapiTake, AFourInputEndpointSplitGivesEachInputItsFile)
{
    ASSERT_TRUE(sources->quad && sources->quad->Loaded() && sources->quadPlayer->Started());
    TDSRecorder& quad = Start("Monitor of NvQuad", true, 48000, 24, TChannelMode::Split);
    EXPECT_EQ(quad.CaptureFormat().nChannels, 4);
    std::this_thread::sleep_for(500ms);
    const auto take = StartTake();
    std::this_thread::sleep_for(2s);
    EndTake(*take);
    const auto marks = SplitMarks(4);
    std::vector<uint32_t> lengths;
    for (size_t k = 0; k < marks.size(); ++k) {
        SCOPED_TRACE(marks[k]);
        const auto wav = ParseWav(File(0).substr(0, File(0).size() - 4) + marks[k] + ".wav");
        ASSERT_EQ(wav.channels, 1);
        EXPECT_EQ(wav.bits, 24);
        lengths.push_back(wav.dataSize);
        std::vector<int16_t> top;
        for (const int32_t sample : testsupport::UnpackSamples(wav.data, 24))
            top.push_back(int16_t(sample >> 8));
        EXPECT_GT(testsupport::ToneShare(top, ServerSources::QuadTones[k], 48000), 0.95)
            << "input " << k + 1 << " is not in it alone";
        const auto quiet = testsupport::LongestQuietRun(top);
        EXPECT_LT(quiet.length, 48u) << "a silent stretch at sample " << quiet.at << " of " << top.size();
    }
    EXPECT_EQ(std::ranges::count(lengths, lengths.front()), 4) << "the files differ in length";
}

} // namespace
