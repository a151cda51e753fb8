// The mapping of WASAPI capture packets onto the ring and its capture instants: gaps that the device
// position shows, gaps that only a discontinuity's instant shows, and the lower envelope of late
// instants. Wine never marks a discontinuity, so these run on made-up packets.

#include "platform/capture/capture_wasapi_clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using platform::WasapiCaptureClock;

constexpr uint32_t Rate = 44100;
constexpr uint64_t Origin = 50'000'000; // 5 s: the instant of the first packet's first frame
constexpr uint32_t PacketFrames = 441;  // 10 ms

// The instant of a device frame on a device that keeps its nominal rate from Origin on.
uint64_t TrueInstant(uint64_t frame)
{
    return Origin + frame * 10'000'000 / Rate;
}

struct Packet {
    uint64_t position;
    bool discontinuity = false;
    int64_t late = 0; // ticks after the true instant at which the packet is stamped
};

struct GapCase {
    const char* name;
    std::vector<Packet> packets;
    std::vector<uint64_t> gaps; // frames of silence before each packet
    uint64_t frames;            // ring frames at the end
};

class WasapiPacketGaps : public ::testing::TestWithParam<GapCase> {};

TEST_P(WasapiPacketGaps, RingFramesFollowTheDevice)
{
    const GapCase& c = GetParam();
    WasapiCaptureClock clock(Rate);
    std::vector<uint64_t> gaps;
    for (const Packet& p : c.packets)
        gaps.push_back(clock.Packet(p.position + 1000, PacketFrames, p.discontinuity,
                                    uint64_t(int64_t(TrueInstant(p.position)) + p.late)));
    EXPECT_EQ(gaps, c.gaps);
    EXPECT_EQ(clock.Frames(), c.frames);
}

INSTANTIATE_TEST_SUITE_P(
    Packets, WasapiPacketGaps,
    ::testing::Values(
        GapCase{"Steady", {{0}, {441}, {882}}, {0, 0, 0}, 1323},
        // The device position jumps by 2205 frames (50 ms lost): silence of that length.
        GapCase{"PositionJump", {{0}, {441}, {3087}}, {0, 0, 2205}, 3528},
        // A discontinuity whose position shows no gap: the gap comes from its instant, 50 ms late.
        GapCase{"UncountedGap", {{0}, {441}, {882, true, 500'000}}, {0, 0, 2205}, 3528},
        // A discontinuity at the expected position and instant lost nothing.
        GapCase{"DiscontinuityWithoutLoss", {{0}, {441, true}, {882}}, {0, 0, 0}, 1323},
        // Without the flag, a packet stamped late is not a gap: Wine stamps packets late.
        GapCase{"LateWithoutFlag", {{0}, {441, false, 150'000}, {882}}, {0, 0, 0}, 1323},
        // A position that goes back: the ring goes on where it was, and later packets follow on.
        GapCase{"PositionBack", {{0}, {441}, {0}, {441}}, {0, 0, 0, 0}, 1764}),
    [](const auto& info) { return std::string(info.param.name); });

// The after-the-fact positions of packets that come after an uncounted gap stay in step with the
// device: the gap is counted once.
TEST(WasapiPacketClock, AGapFromTheInstantIsCountedOnce)
{
    WasapiCaptureClock clock(Rate);
    clock.Packet(7, PacketFrames, false, TrueInstant(0));
    clock.Packet(7 + 441, PacketFrames, false, TrueInstant(441));
    // 100 ms lost without the position showing it: the next packets' positions go on from 882.
    EXPECT_EQ(clock.Packet(7 + 882, PacketFrames, true, TrueInstant(882 + 4410)), 4410u);
    EXPECT_EQ(clock.Packet(7 + 1323, PacketFrames, false, TrueInstant(1323 + 4410)), 0u);
    EXPECT_EQ(clock.Frames(), 1764u + 4410);
    EXPECT_NEAR(double(clock.InstantOf(clock.Frames())), double(TrueInstant(1764 + 4410)), 2);
}

// Packets stamped 0 to 20 ms late (as Wine stamps them): the instant told is the true one, to the
// tick, once a packet stamped on time has come; a packet without an instant moves nothing.
TEST(WasapiPacketClock, InstantsAreTheLowerEnvelopeOfLateStamps)
{
    WasapiCaptureClock clock(Rate);
    EXPECT_EQ(clock.InstantOf(0), 0u) << "no instant before the first packet";
    const int64_t lateness[] = {120'000, 35'000, 200'000, 0, 90'000, 150'000, 10'000};
    uint64_t position = 0;
    for (int64_t late : lateness) {
        clock.Packet(position, PacketFrames, false, TrueInstant(position) + uint64_t(late));
        position += PacketFrames;
    }
    EXPECT_NEAR(double(clock.InstantOf(position)), double(TrueInstant(position)), 1);
    clock.Packet(position, PacketFrames, false, 0);
    position += PacketFrames;
    EXPECT_NEAR(double(clock.InstantOf(position)), double(TrueInstant(position)), 1);
}

// The envelope spans the last 8 s: a device whose instants come 5 ms later for good (its stream was
// delayed) is told so once the earlier instants have aged out, if not sooner (within the window the
// step may pass for a slope).
TEST(WasapiPacketClock, TheEnvelopeForgetsInstantsOlderThanEightSeconds)
{
    WasapiCaptureClock clock(Rate);
    uint64_t position = 0;
    const auto run = [&](double seconds, int64_t late) {
        for (uint64_t end = position + uint64_t(seconds * Rate); position < end; position += PacketFrames)
            clock.Packet(position, PacketFrames, false, TrueInstant(position) + uint64_t(late));
    };
    run(2, 0);
    run(7, 50'000);
    EXPECT_GE(clock.InstantOf(position) + 1, TrueInstant(position)) << "within 8 s: never earlier than the early ones";
    EXPECT_LE(clock.InstantOf(position), TrueInstant(position) + 50'000 + 100) << "nor later than the late ones";
    run(2, 50'000);
    EXPECT_NEAR(double(clock.InstantOf(position)), double(TrueInstant(position) + 50'000), 1) << "after 8 s";
}

// A device up to a few hundred ppm off the clock, its packets stamped 0 to 20 ms late as Wine stamps
// them (a tick's phase that drifts against the sound, now and then a period more): after 20 s the
// instant told is within half a millisecond of the true one, and a discontinuity that lost nothing
// gets no silence. (An envelope that kept the earliest level of 8 s ran 2.4 ms early on a device 300
// ppm slow, and a discontinuity then seemed to lose that much.)
TEST(WasapiPacketClock, TheEnvelopeFollowsADeviceThatRunsSlowOrFast)
{
    for (const double ppm : {-300.0, -125.0, 0.0, 125.0, 300.0, 900.0}) {
        SCOPED_TRACE(::testing::Message() << "the device runs " << ppm << " ppm off");
        const auto instant = [&](uint64_t frame) { return Origin + uint64_t(double(frame) * 1e7 / (Rate * (1 + ppm * 1e-6))); };
        WasapiCaptureClock clock(Rate);
        uint64_t position = 0;
        for (int k = 0; position < 20 * Rate; ++k, position += PacketFrames) {
            const int64_t late = k * 3'700 % 100'000 + (k % 7 == 0 ? 100'000 : 0);
            ASSERT_EQ(clock.Packet(position, PacketFrames, false, instant(position) + uint64_t(late)), 0u);
        }
        EXPECT_NEAR(double(clock.InstantOf(position)), double(instant(position)), 5'000);
        EXPECT_EQ(clock.Packet(position, PacketFrames, true, instant(position)), 0u) << "silence never lost";
        EXPECT_EQ(clock.Frames(), position + PacketFrames);
    }
}

// Instants are told once the packets' instants span 3 s: Wine's first seconds' stamps can lie 10 ms
// late. Packets without an instant count for nothing.
TEST(WasapiPacketClock, InstantsSettleAfterThreeSeconds)
{
    WasapiCaptureClock clock(Rate);
    EXPECT_FALSE(clock.Settled()) << "before the first packet";
    uint64_t position = 0;
    const auto packet = [&](bool timed) {
        clock.Packet(position, PacketFrames, false, timed ? TrueInstant(position) : 0);
        position += PacketFrames;
    };
    for (int i = 0; i < 50; ++i)
        packet(false);
    const uint64_t firstTimed = position;
    while (TrueInstant(position) < TrueInstant(firstTimed) + 30'000'000)
        packet(true);
    EXPECT_FALSE(clock.Settled()) << "the instants span just under 3 s";
    packet(false);
    EXPECT_FALSE(clock.Settled()) << "a packet without an instant";
    packet(true);
    EXPECT_TRUE(clock.Settled());
}

} // namespace
