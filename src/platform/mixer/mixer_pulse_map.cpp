// The mixer device of one PulseAudio source, made from what the server tells of the source.

#include "mixer_pulse.h"

#include <pulse/pulseaudio.h>

#include <algorithm>

namespace platform {

namespace {

// Takes the port type as the plain integer that PulsePort stores. A value outside these cases
// still gets a type, so no port is left without a source line.
uint32_t ComponentTypeOf(uint32_t portType)
{
    switch (portType) {
    case PA_DEVICE_PORT_TYPE_MIC:
    case PA_DEVICE_PORT_TYPE_HEADSET:
    case PA_DEVICE_PORT_TYPE_HANDSET:
    case PA_DEVICE_PORT_TYPE_HANDSFREE:
        return MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE;
    case PA_DEVICE_PORT_TYPE_LINE:
        return MIXERLINE_COMPONENTTYPE_SRC_LINE;
    case PA_DEVICE_PORT_TYPE_AUX:
        return MIXERLINE_COMPONENTTYPE_SRC_AUXILIARY;
    case PA_DEVICE_PORT_TYPE_SPDIF:
    case PA_DEVICE_PORT_TYPE_HDMI:
        return MIXERLINE_COMPONENTTYPE_SRC_DIGITAL;
    case PA_DEVICE_PORT_TYPE_PHONE:
        return MIXERLINE_COMPONENTTYPE_SRC_TELEPHONE;
    default: // analog, unknown, and kinds a recording mixer has no type for
        return MIXERLINE_COMPONENTTYPE_SRC_ANALOG;
    }
}

// Leaves the line's ids, position and counts unset, because MixerTree fills them in when the line
// is added.
MixerLine LineOf(const std::string& name, uint32_t componentType, uint32_t channels)
{
    MixerLine line;
    line.szName = name;
    line.dwComponentType = componentType;
    line.cChannels = channels;
    return line;
}

} // namespace

uint32_t MixerVolume(uint32_t pulseVolume)
{
    // Clamps first, then scales in 64 bits because the product exceeds 32 bits; adding half the
    // divisor rounds to nearest. Half volume, 32768, gives 32768.
    return static_cast<uint32_t>((uint64_t(std::min<uint32_t>(pulseVolume, PA_VOLUME_NORM)) * 65535 + PA_VOLUME_NORM / 2) /
                                 PA_VOLUME_NORM);
}

uint32_t PulseVolume(uint32_t mixerVolume)
{
    // Rounds the same way, so a mixer value survives the trip out and back: 32768 becomes 32769
    // here, and MixerVolume turns that into 32768 again.
    return static_cast<uint32_t>((uint64_t(std::min<uint32_t>(mixerVolume, 65535)) * PA_VOLUME_NORM + 65535 / 2) / 65535);
}

MixerTree MapPulseSource(const PulseSource& source)
{
    MixerCaps caps;
    // Major version in the high byte, minor in the low one: 16.1 would read 0x1001.
    caps.vDriverVersion = PA_MAJOR << 8 | PA_MINOR;
    caps.szPname = source.description;
    MixerTree tree(caps);

    // At least one channel, so a source that lists no volumes still gets a VOLUME control with one
    // value, 0.
    const auto channels = static_cast<uint32_t>(std::max<std::size_t>(1, source.volume.size()));
    MixerLine recording = LineOf(source.description, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, channels);
    recording.Target.szPname = source.description;
    const uint32_t rec = tree.addDestination(recording);

    std::vector<uint32_t> volume(channels, 0);
    std::ranges::transform(source.volume, volume.begin(), MixerVolume);
    // The order of the addControl calls fixes the ids: the tree counts from 1, so VOLUME, MUTE and
    // the later MUX must stay in this order to match PulseVolumeControl, PulseMuteControl and
    // PulsePortControl.
    tree.addControl(rec, {0, MIXERCONTROL_CONTROLTYPE_VOLUME, 0, 0}, volume);
    tree.addControl(rec, {0, MIXERCONTROL_CONTROLTYPE_MUTE, MIXERCONTROL_CONTROLF_UNIFORM, 0}, {source.mute ? 1u : 0u});

    if (source.ports.empty()) {
        const uint32_t type = source.monitor ? MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT : MIXERLINE_COMPONENTTYPE_SRC_ANALOG;
        tree.addSource(rec, LineOf(source.description, type, channels));
        return tree;
    }
    std::vector<MixerListText> items;
    std::vector<uint32_t> selected;
    for (std::size_t p = 0; p < source.ports.size(); ++p) {
        const PulsePort& port = source.ports[p];
        const uint32_t line = tree.addSource(rec, LineOf(port.description, ComponentTypeOf(port.type), channels));
        // The item carries its source line's id, which ties a MUX choice to the line it selects.
        items.push_back({line, 0, port.description});
        // With three ports and activePort 1 this collects 0, 1, 0; with activePort -1 no entry is
        // set.
        selected.push_back(static_cast<int>(p) == source.activePort ? 1 : 0);
    }
    tree.addControl(rec, {0, MIXERCONTROL_CONTROLTYPE_MUX, MIXERCONTROL_CONTROLF_UNIFORM | MIXERCONTROL_CONTROLF_MULTIPLE, 0},
                    selected, items);
    return tree;
}

} // namespace platform
