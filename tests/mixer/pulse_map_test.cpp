// The mixer device of a PulseAudio source, made from the source's facts: the tree itself, and the
// mixer object and the line operations over it (sources with ports, which the test server lacks).

#include "fixtures.h"

#include "mixer/AMixer.h"
#include "platform/mixer/mixer_pulse.h"

#include <pulse/pulseaudio.h>

using namespace mixertest;

namespace {

// Hand-built PulseSource values go through MapPulseSource, and the resulting tree is checked for
// its lines, controls and values. One builder gives a stereo source with three ports, the other a
// mono source without ports. The last test hands two mapped trees to the virtual backend and works
// on them through TAudioMixer, which picks a mixer by its place in the list, so the order of the
// addMixer calls matters there.
PulseSource CardWithPorts()
{
    PulseSource source;
    source.index = 7;
    source.name = "alsa_input.pci-0000_00_1f.3.analog-stereo";
    source.description = "Встроенное аудио Аналоговый стерео (вход с длинным именем)";
    // Half and full volume on PulseAudio's scale, where PA_VOLUME_NORM is 65536. The channels
    // differ so that swapped or merged channels would show.
    source.volume = {PA_VOLUME_NORM / 2, PA_VOLUME_NORM};
    source.ports = {{"analog-input-mic", "Микрофон", PA_DEVICE_PORT_TYPE_MIC},
                    {"analog-input-linein", "Линейный вход", PA_DEVICE_PORT_TYPE_LINE},
                    {"analog-input-headset-mic", "Микрофон гарнитуры", PA_DEVICE_PORT_TYPE_HEADSET}};
    // An index into ports, not a port number of the server: 1 is the line input, which gives the
    // MUX values {0, 1, 0}.
    source.activePort = 1;
    return source;
}

// The single volume entry makes the source mono. It is muted, unlike CardWithPorts, so the two
// builders cover both mute values, and it has no ports until a test adds some.
PulseSource Plain(std::string description, bool monitor)
{
    PulseSource source;
    source.description = std::move(description);
    source.volume = {PA_VOLUME_NORM};
    source.mute = true;
    source.monitor = monitor;
    return source;
}

TEST(PulseSourceMapping, SourceWithPortsHasAMuxOfItsPorts)
{
    const PulseSource source = CardWithPorts();
    const MixerTree tree = MapPulseSource(source);
    // The mapping keeps the whole description; the cut to 31 characters shows only in MixerList,
    // in the last test.
    EXPECT_EQ(tree.caps().szPname, source.description);
    ASSERT_EQ(tree.destinations().size(), 1u);
    const MixerTreeDestination& rec = tree.destinations()[0];
    EXPECT_EQ(rec.line.line.dwComponentType, MIXERLINE_COMPONENTTYPE_DST_WAVEIN);
    EXPECT_EQ(rec.line.line.Target.szPname, source.description);
    EXPECT_EQ(rec.line.line.cChannels, 2u);

    // Volume, mute and MUX. The ASSERT ends the test on a wrong count, before the lookups below
    // dereference their results.
    ASSERT_EQ(rec.line.controls.size(), 3u);
    EXPECT_EQ(tree.findControl(PulseVolumeControl)->control.dwControlType, MIXERCONTROL_CONTROLTYPE_VOLUME);
    // Half volume is 32768 * 65535 / 65536 = 32767.5 on the mixer's scale, and rounds up to 32768.
    EXPECT_EQ(tree.findControl(PulseVolumeControl)->values, (std::vector<uint32_t>{32768, 65535}));
    EXPECT_EQ(tree.findControl(PulseMuteControl)->values, std::vector<uint32_t>{0});
    const MixerTreeControl& ports = *tree.findControl(PulsePortControl);
    EXPECT_EQ(ports.control.dwControlType, MIXERCONTROL_CONTROLTYPE_MUX);
    EXPECT_EQ(ports.values, (std::vector<uint32_t>{0, 1, 0}));

    const std::pair<std::string, uint32_t> lines[] = {{"Микрофон", MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE},
                                                      {"Линейный вход", MIXERLINE_COMPONENTTYPE_SRC_LINE},
                                                      {"Микрофон гарнитуры", MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE}};
    ASSERT_EQ(rec.sources.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(rec.sources[i].line.szName, lines[i].first);
        EXPECT_EQ(rec.sources[i].line.dwComponentType, lines[i].second);
        EXPECT_TRUE(rec.sources[i].controls.empty());
        // A MUX item carries the ID of its port's line in dwParam1, which is how a selected item
        // is traced back to a source line.
        EXPECT_EQ(ports.items[i].dwParam1, rec.sources[i].line.dwLineID);
    }
}

TEST(PulseSourceMapping, SourceWithoutPortsHasOneLine)
{
    // Without a port there is no port type to go by, so the monitor flag alone decides between
    // WAVEOUT and ANALOG.
    const std::tuple<const char*, bool, uint32_t> cases[] = {
        {"Monitor of Speakers", true, MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT},
        {"Tone 440 Hz", false, MIXERLINE_COMPONENTTYPE_SRC_ANALOG},
    };
    for (const auto& [description, monitor, type] : cases) {
        SCOPED_TRACE(description);
        const MixerTree tree = MapPulseSource(Plain(description, monitor));
        const MixerTreeDestination& rec = tree.destinations()[0];
        EXPECT_EQ(rec.line.controls.size(), 2u) << "volume and mute, no MUX";
        EXPECT_EQ(tree.findControl(PulseMuteControl)->values, std::vector<uint32_t>{1});
        EXPECT_EQ(tree.findControl(PulseVolumeControl)->values, std::vector<uint32_t>{65535});
        ASSERT_EQ(rec.sources.size(), 1u);
        EXPECT_EQ(rec.sources[0].line.szName, description);
        EXPECT_EQ(rec.sources[0].line.dwComponentType, type);
        EXPECT_EQ(rec.sources[0].line.cChannels, 1u);
    }
}

TEST(PulseSourceMapping, PortKindsGiveComponentTypes)
{
    const std::pair<uint32_t, uint32_t> cases[] = {
        {PA_DEVICE_PORT_TYPE_MIC, MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE},
        {PA_DEVICE_PORT_TYPE_HEADSET, MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE},
        {PA_DEVICE_PORT_TYPE_LINE, MIXERLINE_COMPONENTTYPE_SRC_LINE},
        {PA_DEVICE_PORT_TYPE_AUX, MIXERLINE_COMPONENTTYPE_SRC_AUXILIARY},
        {PA_DEVICE_PORT_TYPE_SPDIF, MIXERLINE_COMPONENTTYPE_SRC_DIGITAL},
        {PA_DEVICE_PORT_TYPE_PHONE, MIXERLINE_COMPONENTTYPE_SRC_TELEPHONE},
        {PA_DEVICE_PORT_TYPE_ANALOG, MIXERLINE_COMPONENTTYPE_SRC_ANALOG},
        {PA_DEVICE_PORT_TYPE_UNKNOWN, MIXERLINE_COMPONENTTYPE_SRC_ANALOG},
    };
    for (const auto& [portType, componentType] : cases) {
        PulseSource source = Plain("x", false);
        // A single port is enough for the port type, not the monitor flag, to decide the line's
        // component type. An unknown type falls back to ANALOG, as a source without ports does.
        source.ports = {{"p", "Port", portType}};
        EXPECT_EQ(MapPulseSource(source).destinations()[0].sources[0].line.dwComponentType, componentType)
            << "port type " << portType;
    }
}

TEST(PulseSourceMapping, VolumesMapLinearlyAndRoundTrip)
{
    EXPECT_EQ(PulseVolume(0), PA_VOLUME_MUTED);
    EXPECT_EQ(PulseVolume(65535), PA_VOLUME_NORM);
    // PulseAudio allows amplification: 65536 * 3 / 2 = 98304 lies beyond the mixer's range and is
    // held at 65535 instead of wrapping.
    EXPECT_EQ(MixerVolume(PA_VOLUME_NORM * 3 / 2), 65535u) << "above 100 %";
    EXPECT_EQ(MixerVolume(PA_VOLUME_NORM / 4), 16384u);
    // Tries each mixer value, since a rounding error may hit only some of them. A value that came
    // back changed would make a volume drift when it is read and written again. ASSERT stops at
    // the first mismatch.
    for (uint32_t v = 0; v <= 65535; ++v)
        ASSERT_EQ(MixerVolume(PulseVolume(v)), v);
}

using PulseMappedMixer = VirtualMixers;

TEST_F(PulseMappedMixer, LineOperationsWorkOnTheMappedTree)
{
    // The plain source goes first, so the card gets index 1 and a call that wrongly used mixer 0
    // would be noticed.
    mixers->addMixer(MapPulseSource(Plain("Monitor of Speakers", true)));
    mixers->addMixer(MapPulseSource(CardWithPorts()));
    RefreshMixerList();
    ASSERT_EQ(MixerList.size(), 2u);
    // The cut counts characters, not bytes: these 28 Cyrillic letters and 3 spaces take 59 bytes
    // in UTF-8.
    EXPECT_EQ(MixerList[1].Name, "Встроенное аудио Аналоговый сте") << "31 characters";
    EXPECT_EQ(CardWithPorts().description.rfind(MixerList[1].Name, 0), 0u) << "a prefix of the capture device's name";

    TAudioMixer mixer;
    mixer.SetMixerId(1);
    const int rec = mixer.WaveInDestination();
    ASSERT_EQ(rec, 0);
    int left, right, selected;
    bool stereo, volumeDisabled, switchDisabled, listItem;
    // A port line has no controls of its own, so its selected state comes from the destination's
    // MUX: 1 for the active port, 0 for the others.
    for (int port = 0; port < 3; ++port) {
        ASSERT_TRUE(mixer.GetLineState(rec, port, left, right, selected, stereo, volumeDisabled, switchDisabled, listItem));
        EXPECT_TRUE(listItem);
        EXPECT_EQ(selected, port == 1 ? 1 : 0);
        EXPECT_TRUE(volumeDisabled) << "the window takes the volume from the destination line";
    }
    // Connection -1 means the destination line itself. Its switch is the mute control, so the 0 in
    // selected means not muted here.
    ASSERT_TRUE(mixer.GetLineState(rec, -1, left, right, selected, stereo, volumeDisabled, switchDisabled, listItem));
    EXPECT_EQ(std::tuple(left, right, selected, stereo, volumeDisabled, switchDisabled, listItem),
              std::tuple(32768, 65535, 0, true, false, false, false));

    // Selecting port 2 also clears port 1, as the MUX keeps one item set: {0, 1, 0} becomes {0, 0,
    // 1}.
    EXPECT_TRUE(mixer.SetLineSwitch(rec, 2, true));
    EXPECT_EQ(mixers->values(1, PulsePortControl), (std::vector<uint32_t>{0, 0, 1}));
    // A right volume of -1 gives both channels the left value, so the earlier difference between
    // the channels is lost.
    EXPECT_TRUE(mixer.SetLineState(rec, -1, 1000, -1, -1));
    EXPECT_EQ(mixers->values(1, PulseVolumeControl), (std::vector<uint32_t>{1000, 1000}));
}

} // namespace
