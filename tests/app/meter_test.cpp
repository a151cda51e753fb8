// What a device panel's meter shows (the dBFS scale, the fall, the held peak, the clip marks), when a
// recording device warns, and the time left on the disk.
#include "DeviceMeter.h"
#include "TakeTime.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace std::chrono_literals;

TMeterReading Reading(std::vector<float> peaks, std::vector<uint8_t> clips = {}, double quiet = 0, uint32_t lost = 0)
{
    clips.resize(peaks.size(), 0);
    return {.Blocks = 1, .Peaks = std::move(peaks), .Clips = std::move(clips), .QuietSeconds = quiet, .LostMs = lost};
}

TEST(DeviceMeter, PeaksOnTheDbfsScale)
{
    const struct {
        float peak;
        int position;
    } cases[] = {
        {1.0f, 100},            // full scale
        {0.5f, 90},             // -6 dB
        {0.1f, 67},             // -20 dB
        {0.01f, 33},            // -40 dB
        {0.001f, 0},            // -60 dB: the floor
        {0.0001f, 0},           // below it
        {0.0f, 0},              // silence
        {1000 / 32768.0f, 49},  // the test tone of 1000: -30.3 dB
    };
    for (const auto& c : cases)
        EXPECT_EQ(MeterPosition(PeakDb(c.peak)), c.position) << c.peak;
    EXPECT_EQ(MeterMarks(), (std::vector<int>{33, 67, 90}));
}

// The bar follows a louder peak at once and falls back 24 dB a second, from block to block, and
// between blocks once none has come for 250 ms (a steady sound stands still); the mark stays at the
// highest peak for 1.5 s, then goes with the bar.
TEST(DeviceMeter, TheBarFallsAndTheHoldMarkStays)
{
    TDeviceMeter meter;
    const auto t0 = TMeterClock::now();
    const struct {
        std::chrono::milliseconds at;
        std::optional<float> peak; // none: no block came
        int position, hold;
    } steps[] = {
        {0ms, 1.0f, 100, 100},
        {500ms, 0.001f, 80, 100},        // 12 dB down in half a second
        {1000ms, std::nullopt, 60, 100}, // no block for 500 ms: falling
        {1400ms, 0.5f, 90, 100},         // louder than the bar: at once
        {1450ms, 0.5f, 90, 100},         // a steady sound
        {1600ms, std::nullopt, 90, 90},  // the hold has lasted 1.5 s: down to the bar
        {2100ms, std::nullopt, 64, 64},
        {3200ms, std::nullopt, 20, 20},
        {5000ms, std::nullopt, 0, 0},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.at.count());
        meter.Show(s.peak ? Reading({*s.peak}) : TMeterReading{}, t0 + s.at);
        ASSERT_EQ(meter.Bars().size(), 1u);
        EXPECT_EQ(meter.Bars()[0].Position, s.position);
        EXPECT_EQ(meter.Bars()[0].Hold, s.hold);
    }
}

// A channel's clip mark lights with its first clipped block and stays, through quiet blocks, until
// cleared; Show names a channel only when its mark lights.
TEST(DeviceMeter, ClipMarksAreHeldUntilCleared)
{
    TDeviceMeter meter;
    const auto t = TMeterClock::now();
    EXPECT_EQ(meter.Show(Reading({0.5f, 1.0f}, {0, 1}), t), std::vector<size_t>{1});
    EXPECT_EQ(meter.Show(Reading({0.5f, 1.0f}, {0, 1}), t + 50ms), std::vector<size_t>{}) << "lit already";
    EXPECT_EQ(meter.Show(Reading({0.0f, 0.0f}), t + 100ms), std::vector<size_t>{});
    EXPECT_FALSE(meter.Bars()[0].Clip);
    EXPECT_TRUE(meter.Bars()[1].Clip);
    meter.ClearClips();
    EXPECT_FALSE(meter.Bars()[1].Clip);
    EXPECT_EQ(meter.Show(Reading({1.0f, 0.0f}, {1, 0}), t + 150ms), std::vector<size_t>{0});
}

// A device recording is quiet for its quiet run plus the time since its last block (one that
// delivers nothing is heard as quiet), never for longer than the take; it warns from 10 s on.
TEST(DeviceMeter, AQuietDeviceWarnsAfterTenSecondsOfTheTake)
{
    const struct {
        const char* name;
        double quietBeforeTake; // the run a block before the take reported
        std::chrono::milliseconds blockAt, quietAtBlock, now; // from the take's start
        bool warns;
    } cases[] = {
        {"silent all along, 9.9 s into the take", 60, 9900ms, 69900ms, 9900ms, false},
        {"silent all along, 10 s into the take", 60, 10000ms, 70000ms, 10000ms, true},
        {"quiet for 10 s by its blocks", 0, 12000ms, 10000ms, 12000ms, true},
        {"quiet for 9.5 s by its blocks", 0, 12000ms, 9500ms, 12000ms, false},
        {"sound back: the run starts anew", 0, 20000ms, 0ms, 20000ms, false},
        {"no block for 10 s after sound", 0, 2000ms, 0ms, 12000ms, true},
        {"no block for 9 s after sound", 0, 2000ms, 0ms, 11000ms, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TDeviceMeter meter;
        const auto start = TMeterClock::now();
        meter.Show(Reading({0.0f}, {}, c.quietBeforeTake), start - 100ms);
        meter.BeginTake(start);
        meter.Show(Reading({0.0f}, {}, std::chrono::duration<double>(c.quietAtBlock).count()), start + c.blockAt);
        const auto quiet = meter.Quiet(start + c.now);
        EXPECT_EQ(quiet >= QuietWarningAfter, c.warns) << std::chrono::duration<double>(quiet).count();
        EXPECT_EQ(DeviceWarningText(quiet, 0).empty(), !c.warns);
    }
}

TEST(DeviceMeter, WarningTexts)
{
    EXPECT_EQ(DeviceWarningText(9s, 0), "");
    EXPECT_EQ(DeviceWarningText(12500ms, 0), "Нет звука 12 с");
    EXPECT_EQ(DeviceWarningText(0s, 250), "Потеряно 250 мс звука");
    EXPECT_EQ(DeviceWarningText(10s, 1200), "Нет звука 10 с, потеряно 1200 мс звука");
}

// The disk's free space over everything the take writes per second.
TEST(TakeTime, TimeLeftAtTheTakesRate)
{
    const struct {
        const char* name;
        std::vector<uint32_t> wavs;
        int mp3s, bitRate;
        int64_t freeBytes;
        int64_t seconds;
        const char* text;
    } cases[] = {
        {"one mono device, 44.1 kHz", {88200}, 0, 0, 88200 * 3600, 3600, "осталось 1:00:00"},
        {"two devices and their sum", {88200, 88200, 88200}, 0, 0, 264600 * 599 + 1, 599, "осталось 0:09:59"},
        {"and an MP3 of 128 kbit/s", {88200, 88200, 88200}, 1, 128, 280600 * 60, 60, "осталось 0:01:00"},
        {"32 split inputs at 48 kHz, 24 bits", {32 * 144000}, 0, 0, int64_t(4608000) * 360000, 360000, "осталось 100:00:00"},
        {"a full disk", {88200}, 2, 128, 0, 0, "осталось 0:00:00"},
        {"free space unknown", {88200}, 0, 0, -1, -1, nullptr},
        {"nothing written", {}, 0, 0, 1000, -1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int64_t seconds = SecondsLeft(c.freeBytes, TakeBytesPerSecond(c.wavs, c.mp3s, c.bitRate));
        EXPECT_EQ(seconds, c.seconds);
        if (c.text) {
            EXPECT_EQ(TimeLeftText(seconds), c.text);
        }
    }
    EXPECT_LT(599, LowSecondsLeft);
    EXPECT_EQ(LowSecondsLeft, 600);
}

} // namespace
