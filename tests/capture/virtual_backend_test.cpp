// The parts of the capture service that the capture thread does not show: the ring's regions and
// positions, the event, and the virtual devices' signals.

#include "capture_fixture.h"

#include <cmath>

using namespace platform;

namespace {

TEST(Event, TwoSignalsBeforeAWaitWakeItOnce)
{
    Event e;
    EXPECT_FALSE(e.Wait(0));
    e.Set();
    e.Set();
    EXPECT_TRUE(e.Wait(0));
    EXPECT_FALSE(e.Wait(0));
}

class RingTest : public ::testing::Test {
protected:
    RingTest()
    {
        std::unique_ptr<CaptureDevice> object;
        EXPECT_EQ(capture.Load().Create(&device->guid, object), DS_OK);
        const auto format = Mono16();
        EXPECT_EQ(object->CreateCaptureBuffer({0, 8 * 4096, &format, 0}, buffer), DS_OK);
        EXPECT_EQ(buffer->QueryNotify(&notify), DS_OK);
    }

    VirtualCapture capture;
    std::shared_ptr<VirtualDevice> device = capture.AddDevice("ramp", VirtualCapture::Sequence([] {
        std::vector<int16_t> ramp(30000);
        for (size_t i = 0; i < ramp.size(); ++i)
            ramp[i] = int16_t(i);
        return ramp;
    }()));
    std::unique_ptr<CaptureBuffer> buffer;
    CaptureNotify* notify = nullptr;
    Event event;
};

TEST_F(RingTest, SignalsEachPositionAsTheDeviceCapturesPastIt)
{
    // Positions at the last byte of each 8192-byte half of the 32768-byte ring.
    const PositionNotify positions[] = {{8191, &event}, {16383, &event}, {24575, &event}, {32767, &event}};
    ASSERT_EQ(notify->SetNotificationPositions(4, positions), DS_OK);
    device->Deliver(1); // not started: nothing arrives, but the device's time runs on
    EXPECT_FALSE(event.Wait(0));
    ASSERT_EQ(buffer->Start(DSCBSTART_LOOPING), DS_OK);
    EXPECT_EQ(notify->SetNotificationPositions(4, positions), DSERR_INVALIDCALL) << "only while stopped";
    for (int block = 0; block < 5; ++block) { // around the ring and on
        device->Deliver(1);
        EXPECT_TRUE(event.Wait(0)) << block;
        EXPECT_FALSE(event.Wait(0)) << block;
    }

    // A region across the end of the ring comes in two parts; the fifth block overwrote the first.
    // (Block k after the start holds the device's samples from (k + 1) * 4096 on.)
    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    ASSERT_EQ(buffer->Lock(4 * 8192 - 4096, 8192, &p1, &n1, &p2, &n2, 0), DS_OK);
    ASSERT_EQ(n1, 4096u);
    ASSERT_EQ(n2, 4096u);
    EXPECT_EQ(static_cast<int16_t*>(p1)[0], int16_t(4 * 4096 + 2048));
    EXPECT_EQ(static_cast<int16_t*>(p2)[0], int16_t(5 * 4096));
    EXPECT_EQ(buffer->Unlock(p1, n1, p2, n2), DS_OK);
}

TEST_F(RingTest, RejectsWhatItCannotDo)
{
    const PositionNotify outside[] = {{8 * 4096, &event}};
    const PositionNotify noEvent[] = {{0, nullptr}};
    EXPECT_EQ(notify->SetNotificationPositions(1, outside), DSERR_INVALIDPARAM);
    EXPECT_EQ(notify->SetNotificationPositions(1, noEvent), DSERR_INVALIDPARAM);
    void* p = nullptr;
    uint32_t n = 0;
    EXPECT_EQ(buffer->Lock(8 * 4096, 2, &p, &n, nullptr, nullptr, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->Lock(0, 8 * 4096 + 2, &p, &n, nullptr, nullptr, 0), DSERR_INVALIDPARAM);

    std::unique_ptr<CaptureDevice> object;
    ASSERT_EQ(capture.Load().Create(&device->guid, object), DS_OK);
    auto format = Mono16();
    std::unique_ptr<CaptureBuffer> other;
    EXPECT_EQ(object->CreateCaptureBuffer({0, 0, &format, 0}, other), DSERR_INVALIDPARAM);
    EXPECT_EQ(object->CreateCaptureBuffer({0, 8191, &format, 0}, other), DSERR_INVALIDPARAM) << "half a frame";
    EXPECT_EQ(object->CreateCaptureBuffer({0, 8192, &format, 1}, other), DSERR_INVALIDPARAM) << "effects";
    format.nAvgBytesPerSec = 44100;
    EXPECT_EQ(object->CreateCaptureBuffer({0, 8192, &format, 0}, other), DSERR_BADFORMAT);
}

TEST(VirtualSignal, ToneHasItsFrequencyAndLevel)
{
    std::vector<int16_t> samples(44100);
    VirtualCapture::Tone(1000, 10000)(0, samples);
    int crossings = 0;
    int16_t peak = 0;
    for (size_t i = 1; i < samples.size(); ++i) {
        crossings += samples[i - 1] < 0 && samples[i] >= 0;
        peak = std::max(peak, samples[i]);
    }
    EXPECT_NEAR(crossings, 1000, 1);
    EXPECT_NEAR(peak, 10000, 5);

    // The same sample numbers give the same samples, however far into the run.
    std::vector<int16_t> late(64), again(64);
    VirtualCapture::Tone(440, 10000)(44100ull * 3600 * 5 + 7, late);
    VirtualCapture::Tone(440, 10000)(44100ull * 3600 * 5 + 7, again);
    EXPECT_EQ(late, again);
    EXPECT_NEAR(late[0], std::lround(10000 * std::sin(2 * M_PI * std::fmod(440.0 * 7, 44100) / 44100)), 1);
}

TEST(VirtualSignal, NoiseStaysWithinItsAmplitudeAndIsNotFlat)
{
    std::vector<int16_t> samples(8192);
    VirtualCapture::Noise(1000)(0, samples);
    const auto [lo, hi] = std::minmax_element(samples.begin(), samples.end());
    EXPECT_GE(*lo, -1000);
    EXPECT_LE(*hi, 1000);
    EXPECT_LT(*lo, -900);
    EXPECT_GT(*hi, 900);
}

} // namespace
