#pragma once
// Which sources of the PulseAudio server run on one sample clock.

#include <string>

namespace platform::pulse {

// The clock domain of a source (empty name: the server's default source): a copy the server makes
// of another source (a remap or filter source, whose "device.master_device" names its master) has
// the domain of its master, followed to the root; a monitor has its sink's domain; a source or sink
// of a card has the card's; every null sink plays by the system's clock, one domain; anything else is
// a clock of its own, named after it. Empty when the
// server cannot be asked. Must not be called with the main loop's lock held.
std::string ClockDomainOfSource(const std::string& source);

} // namespace platform::pulse
