// Which sources share a sample clock, from what the server lists: cards, monitors, copies of copies,
// null sinks, a default source, and lists the server should never give (a loop of masters).

#include "platform/capture/capture.h"
#include "platform/capture/capture_pulse_clock.h"

#include <gtest/gtest.h>

using platform::pulse::ClockDevice;
using platform::pulse::ClockDevices;
using platform::pulse::ClockDomain;

namespace {

ClockDevice OnCard(uint32_t card) { return {"", card, "", false}; }
ClockDevice MonitorOf(const std::string& sink) { return {"", ClockDevice::NoCard, sink, false}; }
ClockDevice CopyOf(const std::string& master) { return {master, ClockDevice::NoCard, "", false}; }
ClockDevice NullSink() { return {"", ClockDevice::NoCard, "", true}; }
ClockDevice Plain() { return {"", ClockDevice::NoCard, "", false}; }

// A server with two cards, a USB microphone (card 1) and a sound card (card 2, one input, one output
// and its monitor); two null sinks ("tone_feed" with a remap copy of its monitor, and "playback");
// a pipe source; chains of copies; and a pair of copies naming each other.
ClockDevices Server()
{
    ClockDevices d;
    d.sources["usb_mic"] = OnCard(1);
    d.sources["card_in"] = OnCard(2);
    d.sources["card_out.monitor"] = MonitorOf("card_out");
    d.sinks["card_out"] = OnCard(2);
    d.sinks["tone_feed"] = NullSink();
    d.sources["tone_feed.monitor"] = MonitorOf("tone_feed");
    d.sources["tone"] = CopyOf("tone_feed.monitor");
    d.sinks["playback"] = NullSink();
    d.sources["playback.monitor"] = MonitorOf("playback");
    d.sources["pipe"] = Plain();
    d.sources["mic_copy"] = CopyOf("usb_mic");
    d.sources["mic_copy_of_copy"] = CopyOf("mic_copy");
    d.sources["echo_cancelled"] = CopyOf("mic_copy_of_copy");
    d.sinks["card_out_eq"] = CopyOf("card_out"); // a filter sink in front of the card's output
    d.sources["card_out_eq.monitor"] = MonitorOf("card_out_eq");
    d.sinks["virtual_out"] = Plain();            // a sink of no card and no null sink
    d.sources["virtual_out.monitor"] = MonitorOf("virtual_out");
    d.sources["orphan_copy"] = CopyOf("gone");   // its master has gone away
    d.sources["orphan_monitor"] = MonitorOf("gone");
    d.sources["loop_a"] = CopyOf("loop_b");
    d.sources["loop_b"] = CopyOf("loop_a");
    d.defaultSource = "mic_copy";
    return d;
}

struct Case {
    const char* source;
    std::string domain;
};

TEST(ClockDomain, FollowsCardsMonitorsCopiesAndNullSinks)
{
    const ClockDevices server = Server();
    const Case cases[] = {
        {"usb_mic", "card:1"},
        {"card_in", "card:2"},
        {"card_out.monitor", "card:2"},     // a monitor of a card's output: the card's clock
        {"card_out_eq.monitor", "card:2"},  // through a filter sink to the card
        {"mic_copy", "card:1"},             // a copy runs on its master's clock
        {"mic_copy_of_copy", "card:1"},     // followed to the root
        {"echo_cancelled", "card:1"},
        {"tone_feed.monitor", platform::SystemClockDomain},
        {"tone", platform::SystemClockDomain}, // a copy of a null sink's monitor
        {"playback.monitor", platform::SystemClockDomain}, // every null sink: one clock
        {"pipe", "source:pipe"},            // a clock of its own
        {"virtual_out.monitor", "sink:virtual_out"},
        {"orphan_copy", "source:orphan_copy"},
        {"orphan_monitor", "source:orphan_monitor"},
        {"not_listed", "source:not_listed"},
        {"", "card:1"},                     // the default source
        {"loop_a", "source:loop_a"},        // ends where the loop closes
        {"loop_b", "source:loop_b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClockDomain(server, c.source), c.domain) << "source \"" << c.source << "\"";
}

TEST(ClockDomain, NoDefaultSourceHasNoDomain)
{
    ClockDevices server = Server();
    server.defaultSource.clear();
    EXPECT_EQ(ClockDomain(server, ""), "");
    EXPECT_EQ(ClockDomain(ClockDevices{}, ""), "");
    EXPECT_EQ(ClockDomain(ClockDevices{}, "pipe"), "source:pipe");
}

// A copy and its master, two inputs of one card: the same domain; devices of two cards, or a card
// and the system's clock: different ones.
TEST(ClockDomain, DevicesShareADomainOnlyOnOneClock)
{
    const ClockDevices server = Server();
    const auto same = [&](const char* a, const char* b) { return ClockDomain(server, a) == ClockDomain(server, b); };
    EXPECT_TRUE(same("echo_cancelled", "usb_mic"));
    EXPECT_TRUE(same("card_in", "card_out.monitor"));
    EXPECT_TRUE(same("tone", "playback.monitor"));
    EXPECT_FALSE(same("usb_mic", "card_in"));
    EXPECT_FALSE(same("tone", "card_in"));
    EXPECT_FALSE(same("pipe", "virtual_out.monitor"));
    EXPECT_FALSE(same("loop_a", "loop_b"));
}

} // namespace
