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
#include <cstdio>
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

    // One take of every started device, as "Запись" and "Стоп" make it; returns its length in seconds,
    // which the files hold to within a block: their ends are placed by each device's clock line, fitted
    // to the instants Wine stamps on the packets, which a loaded machine delays.
    // A take's file ends at its end instant however late the device delivers what it captured before
    // it: a file ended when the thread reads the request falls short by what is still on its way (on a
    // loaded machine, under Wine, 2 s of sound gave 1.2 s).
    double RecordTake(std::chrono::milliseconds length)
    {
        const uint64_t start = platform::MonotonicQpc();
        const auto take = std::make_shared<TTake>(start);
        HandOut(take);
        std::this_thread::sleep_for(length);
        const uint64_t end = platform::MonotonicQpc();
        take->End(end);
        EndTake(*take);
        return double(end - start) / 1e7;
    }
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
    const double seconds = RecordTake(2s);

    for (size_t i = 0; i < recorders.size(); ++i) {
        SCOPED_TRACE(tones[i].device);
        EXPECT_EQ(recorders[i]->OpenFileName(), "");
        const auto wav = ParseWav(File(i));
        EXPECT_NEAR(double(wav.dataSize), seconds * 88200.0, CaptureBlockFrames * 2.0) << "not the take's length";
        EXPECT_EQ(wav.riffSize, wav.dataSize + testsupport::kCaptureHeader - 8);
        EXPECT_EQ(DominantFrequency(wav.samples), tones[i].hz);
        const auto quiet = testsupport::LongestQuietRun(wav.samples);
        EXPECT_LT(quiet.length, 44u) << "a silent stretch at sample " << quiet.at << " of " << wav.samples.size();
    }
    for (const auto& m : window.take())
        if (m.message == WM_CAPTURE_LOST)
            ADD_FAILURE() << "sound lost: " << m.lParam << " ms by recorder "
                          << (m.wParam == reinterpret_cast<uintptr_t>(recorders[0].get()) ? 0 : 1);
}

// A device asked for 48 kHz records at 48 kHz, in 16 or 24 bits: WASAPI converts from the device's
// own format (24 bits through the extensible form), the file says so, and its tone keeps its pitch.
TEST_F(WasapiCapture, RecordsAtFortyEightKilohertz)
{
    for (const uint16_t bits : {16, 24}) {
        SCOPED_TRACE(bits);
        Start("Tone 1000 Hz", true, 48000, bits);
        const double seconds = RecordTake(2s);
        const auto wav = ParseWav(File(0));
        const double bytesPerSec = 48000.0 * bits / 8;
        EXPECT_EQ(wav.rate, 48000u);
        EXPECT_EQ(wav.bits, bits);
        EXPECT_EQ(wav.bytesPerSec, uint32_t(bytesPerSec));
        EXPECT_NEAR(double(wav.dataSize), seconds * bytesPerSec, CaptureBlockFrames * bits / 8.0) << "not the take's length";
        std::vector<int16_t> top; // the top 16 bits
        for (const int32_t sample : testsupport::UnpackSamples(wav.data, bits))
            top.push_back(int16_t(sample >> (bits - 16)));
        EXPECT_EQ(DominantFrequency(top, 48000), 1000);
        for (const auto& m : window.take())
            EXPECT_NE(m.message, WM_CAPTURE_LOST) << "sound lost";
        recorders.clear();
        std::remove(File(0).c_str());
    }
}

} // namespace
