#pragma once
// Which sources of the PulseAudio server run on one sample clock.

#include <cstdint>
#include <map>
#include <string>

namespace platform::pulse {

// A source or a sink of the server as far as its clock goes.
struct ClockDevice {
    static constexpr uint32_t NoCard = UINT32_MAX;

    std::string master;    // "device.master_device": the device of the same kind it copies, if any
    uint32_t card = NoCard; // the card it belongs to
    std::string monitorOf; // sources: the sink it monitors, if any
    bool nullSink = false; // sinks: a null sink, which plays by the system's clock
};

// The sources and sinks of a server, by name.
struct ClockDevices {
    std::map<std::string, ClockDevice> sources;
    std::map<std::string, ClockDevice> sinks;
    std::string defaultSource;
};

// The clock domain of a source (empty name: the default source): a copy the server makes of another
// device (a remap or filter source, whose "device.master_device" names its master) has the domain of
// its master, followed to the root; a monitor has its sink's domain; a source or sink of a card has
// the card's ("card:N"); every null sink plays by the system's clock, one domain (SystemClockDomain);
// anything else (a pipe source, a device whose master is not listed) is a clock of its own, named
// after it ("source:NAME", "sink:NAME"). A loop of masters (which the server should not allow) ends
// at the device where it closes. Empty when there is no such default source.
std::string ClockDomain(const ClockDevices& devices, const std::string& source);

// ClockDomain of a source of the connected server. Empty when the server cannot be asked. Must not
// be called with the main loop's lock held.
std::string ClockDomainOfSource(const std::string& source);

} // namespace platform::pulse
