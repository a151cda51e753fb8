// The WASAPI capture backend under Wine, against the private PulseAudio server whose tone devices play
// 440 Hz and 1000 Hz: the device list and its ids, two devices captured at once, and a capture at
// 48 kHz in 16 and 24 bits.

#include "DirectSound.h"
#include "UDirectSoundRecord.h"
#include "platform/capture/capture_wasapi.h"
#include "platform/mixer/mixer_win.h"
#include "support/capturing.h"
#include "support/tones.h"
#include "support/wavfiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <thread>

using namespace std::chrono_literals;
using testsupport::DominantFrequency;
using testsupport::ParseWav;

namespace {

class WasapiCapture : public testsupport::CapturingTest {
protected:
    WasapiCapture() : CapturingTest(platform::WasapiCaptureBackend()) {}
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
    for (const auto& m : window.take())
        EXPECT_NE(m.message, WM_CAPTURE_LOST) << "sound lost";
}

// A device asked for 48 kHz records at 48 kHz, in 16 or 24 bits: WASAPI converts from the device's
// own format (24 bits through the extensible form), the file says so, and its tone keeps its pitch.
TEST_F(WasapiCapture, RecordsAtFortyEightKilohertz)
{
    for (const uint16_t bits : {16, 24}) {
        SCOPED_TRACE(bits);
        TDSRecorder& r = Start("Tone 1000 Hz", true, 48000, bits);
        r.SetFileName(File(bits));
        std::this_thread::sleep_for(2s);
        r.SetFileName("");
        for (int i = 0; i < 50 && !r.OpenFileName().empty(); ++i)
            std::this_thread::sleep_for(100ms);
        const auto wav = ParseWav(File(bits));
        const double bytesPerSec = 48000.0 * bits / 8;
        EXPECT_EQ(wav.rate, 48000u);
        EXPECT_EQ(wav.bits, bits);
        EXPECT_EQ(wav.bytesPerSec, uint32_t(bytesPerSec));
        EXPECT_NEAR(double(wav.dataSize), 2 * bytesPerSec + 4096 * bits / 8, 0.25 * bytesPerSec) << "not 2 s of sound";
        std::vector<int16_t> top; // the top 16 bits
        for (const int32_t sample : testsupport::UnpackSamples(wav.data, bits))
            top.push_back(int16_t(sample >> (bits - 16)));
        EXPECT_EQ(DominantFrequency(top, 48000), 1000);
        for (const auto& m : window.take())
            EXPECT_NE(m.message, WM_CAPTURE_LOST) << "sound lost";
        recorders.clear();
    }
}

} // namespace
