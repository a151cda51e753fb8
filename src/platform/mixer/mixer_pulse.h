#pragma once
// The PulseAudio mixer backend: one mixer device per source of the sound server, in the order of the
// sources' indexes as the last count (mixerGetNumDevs) listed them. Each device has one wave-in
// destination whose target name is the source's description (numbered, " (2)", when sources share
// one, as the capture backend numbers them), so that it pairs with the capture device of the same
// source. A handle opened before the server went away stays dead after a new connection. The destination's VOLUME
// and MUTE are the source's volume (0..65535 linear onto 0..100 %) and mute; a source with ports also
// gets a MUX of its ports with the active one selected, and one source line per port (its component
// type from the port's kind); a source without ports gets one source line, of type wave-out for a
// monitor (what the outputs play).
//
// The backend keeps the sources' state, follows the server's change events, and answers reads from
// that state without a round trip; a write waits for the server's answer. Counting the devices
// (mixerGetNumDevs) reads every source afresh. It owns the connection's subscription callback.

#include "mixer_tree.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {

// What the mixer tree of a source is made from.
struct PulsePort {
    std::string name;
    std::string description;
    uint32_t type = 0; // pa_device_port_type_t
};

struct PulseSource {
    uint32_t index = 0;
    std::string name;
    std::string description; // as the device lists show it: numbered when sources share one
    std::vector<uint32_t> volume; // pa_volume_t of each channel
    bool mute = false;
    bool monitor = false;
    std::vector<PulsePort> ports;
    int activePort = -1; // index into ports, -1 for none
};

// The control ids of every source's mixer device (the MUX only when the source has ports).
enum : uint32_t { PulseVolumeControl = 1, PulseMuteControl = 2, PulsePortControl = 3 };

// The mixer device of one source.
MixerTree MapPulseSource(const PulseSource& source);

// A source volume as a mixer value and back: PA_VOLUME_NORM (100 %) is 65535; above 100 % reads as
// 65535.
uint32_t MixerVolume(uint32_t pulseVolume);
uint32_t PulseVolume(uint32_t mixerVolume);

// The process's one PulseAudio mixer backend. It connects when the devices are counted; without a
// server there are none.
std::shared_ptr<MixerBackend> PulseMixerBackend();

} // namespace platform
