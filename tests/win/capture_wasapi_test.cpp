// The WASAPI capture backend under Wine, against the private PulseAudio server whose tone devices play
// 440 Hz and 1000 Hz: the device list and its ids, two devices captured at once, and one take of
// several devices whose files start together.

#include "DirectSound.h"
#include "TakeTimeline.h"
#include "UDirectSoundRecord.h"
#include "platform/capture_wasapi.h"
#include "platform/mixer_win.h"
#include "support/recorders.h"
#include "support/tones.h"
#include "support/wavfiles.h"
#include "unix_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <thread>

using namespace std::chrono_literals;
using testsupport::BestLag;
using testsupport::DominantFrequency;
using testsupport::ParseWav;

namespace {

constexpr double Rate = 44100;

class WasapiCapture : public ::testing::Test {
protected:
    WasapiCapture()
    {
        platform::SetCaptureBackend(&platform::WasapiCaptureBackend());
        LoadDirectSound();
        RefreshCaptureDeviceList();
    }
    ~WasapiCapture() override
    {
        recorders.clear();
        UnloadDirectSound();
        ClearCaptureDeviceList();
        platform::SetCaptureBackend(nullptr);
    }

    // Starts capturing the device of that name and waits until it delivers.
    TDSRecorder& Start(const std::string& name)
    {
        const auto found = std::find_if(CaptureDeviceList.begin(), CaptureDeviceList.end(),
                                        [&](const TDeviceDesc& d) { return d.Name == name; });
        EXPECT_NE(found, CaptureDeviceList.end()) << "no device " << name;
        guids.push_back(std::make_unique<platform::GUID>(found == CaptureDeviceList.end() ? platform::GUID{}
                                                                                           : found->Guid));
        auto& r = *recorders.emplace_back(std::make_unique<TDSRecorder>());
        r.DeviceGuid = guids.back().get();
        r.NotifyWnd = &window;
        r.WaveFormat = {platform::WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0};
        r.Resume();
        EXPECT_TRUE(window.waitFor([&](auto& m) {
            return m.message == WM_CAPTURE_LEVEL && m.wParam == reinterpret_cast<uintptr_t>(&r);
        })) << name << " delivers nothing";
        return r;
    }

    // Hands every started device a file of one take, the first the clock master and the others in
    // the roles their clock domains give them, as "Запись" does.
    std::shared_ptr<TTake> StartTake()
    {
        auto take = std::make_shared<TTake>(platform::MonotonicQpc());
        const std::string masterDomain = recorders.front()->ClockDomain();
        for (size_t i = 0; i < recorders.size(); ++i) {
            TimelineRole role = TimelineRole::Master;
            if (i > 0)
                role = !masterDomain.empty() && recorders[i]->ClockDomain() == masterDomain
                           ? TimelineRole::SharesMasterClock
                           : TimelineRole::OwnClock;
            recorders[i]->SetFileName(File(i), take, role);
        }
        return take;
    }

    // Ends the take, waits until every file is finished and returns each file's samples.
    std::vector<std::vector<int16_t>> EndTake(TTake& take)
    {
        take.End(platform::MonotonicQpc());
        for (auto& r : recorders)
            r->SetFileName("");
        std::vector<std::vector<int16_t>> files;
        for (size_t i = 0; i < recorders.size(); ++i) {
            for (int wait = 0; wait < 100 && !recorders[i]->OpenFileName().empty(); ++wait)
                std::this_thread::sleep_for(50ms);
            EXPECT_EQ(recorders[i]->OpenFileName(), "") << "file " << i << " is still open";
            files.push_back(ParseWav(File(i)).samples);
        }
        return files;
    }

    std::string File(size_t i) const { return dir.path(std::to_string(i) + ".wav"); }

    testsupport::MessageQueue window;
    testsupport::TempDir dir;
    std::vector<std::unique_ptr<platform::GUID>> guids;
    std::vector<std::unique_ptr<TDSRecorder>> recorders;
};

// Every source of the server is listed, under the name the mixer list gives it, with an id that stays
// the same from one enumeration to the next.
TEST_F(WasapiCapture, ListsEveryEndpointWithAStableIdAndTheMixersName)
{
    std::set<std::string> names;
    for (const TDeviceDesc& d : CaptureDeviceList)
        names.insert(d.Name);
    for (const char* name : {"Tone 440 Hz", "Tone 1000 Hz", "Monitor of Tone_440_feed", "Monitor of Playback"})
        EXPECT_TRUE(names.contains(name)) << name;

    const auto before = CaptureDeviceList;
    RefreshCaptureDeviceList();
    ASSERT_EQ(CaptureDeviceList.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(CaptureDeviceList[i].Name, before[i].Name);
        EXPECT_EQ(CaptureDeviceList[i].Guid, before[i].Guid);
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE(before[i].Guid, before[j].Guid);
    }

    const auto mixers = platform::WinMixerBackend();
    std::set<std::string> mixerNames;
    for (unsigned id = 0, count = mixers->numDevs(); id < count; ++id) {
        platform::MixerCaps caps;
        ASSERT_EQ(mixers->devCaps(id, caps), 0);
        mixerNames.insert(caps.szPname);
    }
    EXPECT_EQ(mixerNames, names);
}

TEST_F(WasapiCapture, TwoDevicesEachHoldTheirOwnTone)
{
    const struct {
        const char* device;
        double hz;
    } tones[] = {{"Tone 440 Hz", 440}, {"Tone 1000 Hz", 1000}};
    for (const auto& t : tones)
        Start(t.device);
    for (size_t i = 0; i < recorders.size(); ++i)
        recorders[i]->SetFileName(File(i));
    std::this_thread::sleep_for(2s);
    for (auto& r : recorders)
        r->SetFileName("");
    for (auto& r : recorders)
        for (int i = 0; i < 50 && !r->OpenFileName().empty(); ++i)
            std::this_thread::sleep_for(100ms);

    for (size_t i = 0; i < recorders.size(); ++i) {
        SCOPED_TRACE(tones[i].device);
        EXPECT_EQ(recorders[i]->OpenFileName(), "");
        const auto wav = ParseWav(File(i));
        EXPECT_NEAR(double(wav.dataSize), 2 * 88200.0 + 8192, 8192) << "not 2 s of sound";
        EXPECT_EQ(wav.riffSize, wav.dataSize + testsupport::kCaptureHeader - 8);
        EXPECT_EQ(DominantFrequency(wav.samples), tones[i].hz);
    }
    EXPECT_TRUE(window.take().size() > 0);
    for (const auto& m : window.take())
        EXPECT_NE(m.message, WM_CAPTURE_LOST) << "sound lost";
}

// "Tone 440 Hz" and the monitor of the sink it copies carry the same sound (with a burst of noise on
// top, so that the match is unambiguous); recorded in one take with "Tone 1000 Hz", as separate
// endpoints whose clocks Windows does not tie together, their files line up within a millisecond.
TEST_F(WasapiCapture, OneTakeOfSeveralDevicesStartsTogether)
{
    const testsupport::UnixChild noise(
        "sox -q -n -r 44100 -c 1 -b 16 -e signed-integer -t raw - synth 30 whitenoise vol 0.3 | "
        "pacat --playback --raw --rate=44100 --channels=1 --format=s16le --device=tone440_feed");
    ASSERT_TRUE(noise.Started());
    Start("Tone 440 Hz");
    Start("Monitor of Tone_440_feed");
    Start("Tone 1000 Hz");
    std::this_thread::sleep_for(5s); // the devices run for a while before the take, as in the window
    const auto take = StartTake();
    std::this_thread::sleep_for(3s);
    const auto files = EndTake(*take);

    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[1].size(), files[0].size());
    EXPECT_EQ(files[2].size(), files[0].size());
    ASSERT_GT(files[0].size(), size_t(2.5 * Rate));
    const int lag = BestLag(files[0], files[1], int(Rate / 50)); // within ±20 ms
    std::printf("two endpoints of one sound in one take: offset %.3f ms\n", lag * 1000 / Rate);
    EXPECT_LE(std::abs(lag), int(Rate / 1000)) << "offset " << lag << " samples";
    EXPECT_EQ(DominantFrequency(files[2]), 1000);
}

} // namespace
