// A WASAPI capture device that goes away in the middle of a take, under Wine against the private
// PulseAudio server: its file is finished whole and the window hears of it; the other device of the
// take records on. A program under Wine sees only the devices there were when it first listed them,
// so the device that goes is made before that, and this test is a program of its own.

#include "DirectSound.h"
#include "TakeTimeline.h"
#include "UDirectSoundRecord.h"
#include "platform/capture_wasapi.h"
#include "support/recorders.h"
#include "support/tones.h"
#include "support/wavfiles.h"
#include "unix_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

using namespace std::chrono_literals;
using testsupport::DominantFrequency;
using testsupport::ParseWav;

namespace {

// A source of the server made for the test (a copy of "Tone 1000 Hz"'s sink), removed at the end if
// the test has not removed it.
class GoingSource {
public:
    GoingSource()
        : module_(testsupport::RunUnixCommand("pactl load-module module-virtual-source source_name=nv_gone "
                                              "master=tone1000_feed.monitor source_properties=device.description=NvGone"))
    {
    }
    ~GoingSource() { Remove(); }
    GoingSource(const GoingSource&) = delete;
    GoingSource& operator=(const GoingSource&) = delete;

    bool Made() const { return !module_.empty(); }
    void Remove()
    {
        if (!module_.empty())
            testsupport::RunUnixCommand("pactl unload-module " + std::exchange(module_, {}));
    }

private:
    std::string module_; // the module's index
};

TEST(WasapiLostDevice, IsFinishedWholeAndReportedWhileTheOtherRecordsOn)
{
    GoingSource source;
    ASSERT_TRUE(source.Made());
    platform::SetCaptureBackend(&platform::WasapiCaptureBackend());
    LoadDirectSound();
    RefreshCaptureDeviceList();
    testsupport::MessageQueue window;
    testsupport::TempDir dir;

    std::vector<platform::GUID> guids;
    for (const char* name : {"Tone 440 Hz", "NvGone"}) {
        const auto found = std::find_if(CaptureDeviceList.begin(), CaptureDeviceList.end(),
                                        [&](const TDeviceDesc& d) { return d.Name == name; });
        ASSERT_NE(found, CaptureDeviceList.end()) << "no device " << name;
        guids.push_back(found->Guid);
    }
    std::vector<std::unique_ptr<TDSRecorder>> recorders;
    for (const platform::GUID& guid : guids) {
        auto& r = *recorders.emplace_back(std::make_unique<TDSRecorder>());
        r.DeviceGuid = &guid;
        r.NotifyWnd = &window;
        r.WaveFormat = {platform::WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0};
        r.Resume();
        ASSERT_TRUE(window.waitFor([&](auto& m) {
            return m.message == WM_CAPTURE_LEVEL && m.wParam == reinterpret_cast<uintptr_t>(&r);
        })) << "a device delivers nothing";
    }
    TDSRecorder& stays = *recorders[0];
    TDSRecorder& goes = *recorders[1];
    const auto take = std::make_shared<TTake>(platform::MonotonicQpc());
    stays.SetFileName(dir.path("stays.wav"), take, TimelineRole::Master);
    goes.SetFileName(dir.path("goes.wav"), take, TimelineRole::OwnClock);
    std::this_thread::sleep_for(2s);
    window.clear();

    source.Remove();
    goes.WaitFor(); // returns: the thread has ended without being told to
    EXPECT_TRUE(goes.DeviceLost());
    EXPECT_EQ(goes.OpenFileName(), "");
    const auto reported = window.waitFor([&](auto& m) {
        return m.message == WM_CAPTURE_ERROR && m.wParam == reinterpret_cast<uintptr_t>(&goes);
    });
    ASSERT_TRUE(reported) << "the loss was not reported";
    EXPECT_EQ(reported->lParam, CaptureErrorLost);

    const auto gone = ParseWav(dir.path("goes.wav"));
    EXPECT_EQ(gone.riffSize, gone.dataSize + testsupport::kCaptureHeader - 8);
    EXPECT_GE(gone.samples.size(), size_t(1.5 * 44100)) << "less than the 2 s recorded";
    EXPECT_EQ(DominantFrequency(gone.samples), 1000);

    std::this_thread::sleep_for(1s);
    EXPECT_FALSE(stays.DeviceLost());
    take->End(platform::MonotonicQpc());
    stays.SetFileName("");
    for (int wait = 0; wait < 100 && !stays.OpenFileName().empty(); ++wait)
        std::this_thread::sleep_for(50ms);
    const auto kept = ParseWav(dir.path("stays.wav"));
    EXPECT_GE(kept.samples.size(), size_t(2.5 * 44100)) << "the other device stopped too";
    EXPECT_EQ(DominantFrequency(kept.samples), 440);

    recorders.clear();
    UnloadDirectSound();
    ClearCaptureDeviceList();
    platform::SetCaptureBackend(nullptr);
}

} // namespace
