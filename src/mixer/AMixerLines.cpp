// The line operations of TAudioMixer: read and set a line's volume and its switch.

#include "AMixer.h"

#include <algorithm>
#include <array>
#include <span>

using namespace platform;

namespace {

// Room for the values of one read or write; a control that needs more cannot be read or written.
using ValueBuffer = std::array<uint32_t, 101>;

bool Has(const MixerControl& control, uint32_t flag)
{
    return (control.fdwControl & flag) != 0;
}

// The record of a read or write of a control's values; owner is the line the control belongs to.
MixerControlDetails Details(const MixerControl& control, const MixerLine& owner, ValueBuffer& values)
{
    // A UNIFORM control holds one value for the whole line, any other control one per channel of
    // owner, so a list control of a destination needs the destination's line here and not the
    // source's. The record refers to values instead of copying them: the callers change the buffer
    // after building the record, and the next write sends what it holds then.
    return {control.dwControlID, Has(control, MIXERCONTROL_CONTROLF_UNIFORM) ? 1 : owner.cChannels,
            Has(control, MIXERCONTROL_CONTROLF_MULTIPLE) ? control.cMultipleItems : 0, values, {}};
}

// The first count values of the buffer, as many as fit.
std::span<uint32_t> First(ValueBuffer& values, uint32_t count)
{
    // Keeps a channel count above the buffer's 101 values from reaching past its end; the fills
    // and loops over channels go through here.
    return std::span(values).first(std::min<std::size_t>(count, values.size()));
}

// The index of the source line's item among the values of a list control of the destination, or -1
// when the list does not hold the line or its texts cannot be read.
int FindListItem(MixerHandle handle, const MixerControl& list, const MixerLine& destination, uint32_t lineId)
{
    // Details needs a buffer to build the record, but this query delivers its answer through
    // listTexts, so nothing is read from this one.
    ValueBuffer unused;
    MixerControlDetails details = Details(list, destination, unused);
    // One text for each item on each channel: 1 channel and 3 items make 3 texts.
    std::vector<MixerListText> texts(std::size_t(details.cChannels) * details.cMultipleItems);
    details.listTexts = texts;
    if (mixerGetControlDetails(handle, details, MIXER_GETCONTROLDETAILSF_LISTTEXT) != MMSYSERR_NOERROR)
        return -1;
    // For a list with one channel, k runs 0, 1, 2 and so on, and is both the item's place among
    // the texts and its place among the values. The match is by line id, not by name, so two
    // sources with the same name stay apart.
    for (uint32_t k = details.cChannels - 1; k < details.cMultipleItems; k += details.cChannels)
        if (texts[k].dwParam1 == lineId)
            return static_cast<int>(k);
    return -1;
}

} // namespace

// Works in two passes over one set of results: the destination's MUX may supply the switch, then
// the line's own controls supply the volume and, if the switch is still open, the mute. The
// results are reset before the destination is looked up, so a missing destination leaves the
// defaults in them; with no Destinations object they are not touched.
bool TAudioMixer::GetLineState(int Destination, int Connection, int& LeftVolume, int& RightVolume,
                               int& SwitchValue, bool& Stereo, bool& VolumeDisabled, bool& SwitchDisabled,
                               bool& IsListItem)
try {
    if (!FDestinations)
        return false;
    // -1 means not found yet. The second pass uses it to decide what is still to be read, and the
    // caller sees it when the line has no such control.
    LeftVolume = RightVolume = SwitchValue = -1;
    Stereo = false;
    VolumeDisabled = SwitchDisabled = true;
    IsListItem = false;
    const TMixerDestination* destination = FDestinations->Items(Destination);
    if (!destination)
        return false;
    // Null here stands both for the destination line itself (Connection -1) and for an index past
    // the last source; the test after the MUX pass tells the two apart.
    const TMixerConnection* connection = Connection != -1 ? destination->Connections().Items(Connection) : nullptr;
    ValueBuffer values{};

    // The source line's item in the destination's MUX comes first.
    const TMixerControls& lists = destination->Controls();
    for (int i = 0; connection && i < lists.Count(); ++i) {
        const MixerControl& list = *lists.Items(i);
        if (list.dwControlType != MIXERCONTROL_CONTROLTYPE_MUX)
            continue;
        MixerControlDetails details = Details(list, destination->LineInfo(), values);
        if (mixerGetControlDetails(FMixerHandle, details, MIXER_GETCONTROLDETAILSF_VALUE) != MMSYSERR_NOERROR)
            continue;
        const int k = FindListItem(FMixerHandle, list, destination->LineInfo(), connection->LineInfo().dwLineID);
        // A MUX that does not hold the line is passed over and the next one tried, unlike in
        // SetLineState, where the first MUX ends the search.
        if (k < 0)
            continue;
        SwitchValue = static_cast<int>(values[k]);
        SwitchDisabled = Has(list, MIXERCONTROL_CONTROLF_DISABLED);
        IsListItem = true;
        break;
    }

    // Then the line's own volume and mute.
    if (Connection != -1 && !connection)
        return true;
    // Past the check above, a null connection can only mean Connection -1, so the destination's
    // own line and controls are the right ones.
    const MixerLine& line = connection ? connection->LineInfo() : destination->LineInfo();
    const TMixerControls& own = connection ? connection->Controls() : destination->Controls();
    // With the switch already taken from a MUX, only the volume keeps this loop going, and the
    // line's own mute is ignored.
    for (int i = 0; i < own.Count() && (LeftVolume == -1 || SwitchValue == -1); ++i) {
        const MixerControl* control = own.Items(i);
        // A MULTIPLE control holds several items per channel, so its first two values would not be
        // left and right.
        if (!control || Has(*control, MIXERCONTROL_CONTROLF_MULTIPLE))
            continue;
        const bool volume = control->dwControlType == MIXERCONTROL_CONTROLTYPE_VOLUME;
        const bool mute = control->dwControlType == MIXERCONTROL_CONTROLTYPE_MUTE && SwitchValue == -1;
        if (!volume && !mute)
            continue;
        MixerControlDetails details = Details(*control, line, values);
        if (mixerGetControlDetails(FMixerHandle, details, MIXER_GETCONTROLDETAILSF_VALUE) != MMSYSERR_NOERROR)
            continue;
        // Only the first volume that can be read counts. A failed read leaves LeftVolume at -1, so
        // a later VOLUME control gets its turn.
        if (volume && LeftVolume == -1) {
            VolumeDisabled = Has(*control, MIXERCONTROL_CONTROLF_DISABLED);
            LeftVolume = static_cast<int>(values[0]);
            Stereo = details.cChannels > 1;
            // A UNIFORM volume counts as mono even on a two-channel line: a single value of 40000
            // gives 40000 for both sides and Stereo false.
            RightVolume = Stereo ? static_cast<int>(values[1]) : LeftVolume;
        } else if (mute) {
            SwitchDisabled = Has(*control, MIXERCONTROL_CONTROLF_DISABLED);
            SwitchValue = values[0] != 0 ? 1 : 0;
        }
    }
    return true;
} NV_TRAIL("AMixer.@32-149@: ")

bool TAudioMixer::SetLineState(int Destination, int Connection, int LeftVolume, int RightVolume, int SwitchValue)
try {
    if (!FDestinations)
        return false;
    const TMixerDestination* destination = FDestinations->Items(Destination);
    if (!destination)
        return false;
    const TMixerConnection* connection = Connection != -1 ? destination->Connections().Items(Connection) : nullptr;
    // The flags mean asked for and not yet tried. They are cleared when a control is chosen,
    // whether or not its write succeeds, so at most one volume and one switch control are written.
    bool volumePending = LeftVolume != -1;
    bool switchPending = SwitchValue != -1;
    ValueBuffer values{};

    // The destination's first MUX settles a source line's switch, whether it lists the line or not;
    // the line ends up its only selected item.
    const TMixerControls& lists = destination->Controls();
    for (int i = 0; switchPending && connection && i < lists.Count(); ++i) {
        const MixerControl& list = *lists.Items(i);
        if (list.dwControlType != MIXERCONTROL_CONTROLTYPE_MUX)
            continue;
        // Cleared before the read, so that a failure below does not pass the value on to the
        // line's own mute, where 1 means muted and not selected.
        switchPending = false;
        MixerControlDetails details = Details(list, destination->LineInfo(), values);
        if (mixerGetControlDetails(FMixerHandle, details, MIXER_GETCONTROLDETAILSF_VALUE) != MMSYSERR_NOERROR)
            break;
        // Clears the whole list before setting the one item: values 0 1 0 with k = 2 and
        // SwitchValue 1 become 0 0 1. If the line is not in the list, nothing is written and the
        // device keeps its selection.
        std::fill_n(values.begin(), details.cMultipleItems, 0);
        const int k = FindListItem(FMixerHandle, list, destination->LineInfo(), connection->LineInfo().dwLineID);
        if (k >= 0) {
            values[k] = static_cast<uint32_t>(SwitchValue);
            mixerSetControlDetails(FMixerHandle, details, MIXER_SETCONTROLDETAILSF_VALUE);
        }
    }

    if (Connection != -1 && !connection)
        return true;
    const MixerLine& line = connection ? connection->LineInfo() : destination->LineInfo();
    const TMixerControls& own = connection ? connection->Controls() : destination->Controls();
    for (int i = 0; i < own.Count() && (volumePending || switchPending); ++i) {
        const MixerControl* control = own.Items(i);
        if (!control || Has(*control, MIXERCONTROL_CONTROLF_MULTIPLE))
            continue;
        MixerControlDetails details = Details(*control, line, values);
        if (control->dwControlType == MIXERCONTROL_CONTROLTYPE_VOLUME && volumePending) {
            // Channels past the second take the second's value.
            std::ranges::fill(First(values, details.cChannels),
                              static_cast<uint32_t>(RightVolume == -1 ? LeftVolume : RightVolume));
            // Must follow the fill, which covers the first value too. On four channels, left 100
            // and right 200 give 100 200 200 200; with RightVolume -1 all four are 100.
            values[0] = static_cast<uint32_t>(LeftVolume);
            volumePending = false;
        } else if (control->dwControlType == MIXERCONTROL_CONTROLTYPE_MUTE && switchPending) {
            std::ranges::fill(First(values, details.cChannels), static_cast<uint32_t>(SwitchValue));
            switchPending = false;
        } else {
            // Skips the write below, which would otherwise send a control values left over from
            // another one.
            continue;
        }
        mixerSetControlDetails(FMixerHandle, details, MIXER_SETCONTROLDETAILSF_VALUE);
    }
    return true;
} NV_TRAIL("AMixer.@33-874@: ")

bool TAudioMixer::SetLineSwitch(int Destination, int Connection, bool Value)
try {
    if (!FDestinations)
        return false;
    const TMixerDestination* destination = FDestinations->Items(Destination);
    if (!destination)
        return false;
    const TMixerConnection* connection = nullptr;
    if (Connection != -1) {
        connection = destination->Connections().Items(Connection);
        // A missing source line is a failure here, while GetLineState and SetLineState return true
        // for it.
        if (!connection)
            return false;
    }
    const MixerLine& line = connection ? connection->LineInfo() : destination->LineInfo();

    // The line's own mute, asked of the device.
    MixerControl mute;
    // The query has room for one control, which the call places in mute; its id is then used for
    // the write.
    MixerLineControls query{line.dwLineID, MIXERCONTROL_CONTROLTYPE_MUTE, std::span(&mute, 1)};
    if (mixerGetLineControls(FMixerHandle, query, MIXER_GETLINECONTROLSF_ONEBYTYPE) == MMSYSERR_NOERROR) {
        uint32_t muted = Value ? 1 : 0;
        const MixerControlDetails details{mute.dwControlID, 1, 0, std::span(&muted, 1), {}};
        // A line that has a mute is settled here: if the write fails, the list controls are not
        // tried.
        return mixerSetControlDetails(FMixerHandle, details, MIXER_SETCONTROLDETAILSF_VALUE) == MMSYSERR_NOERROR;
    }
    if (!connection)
        return false;

    // Else the line's item in the destination's list controls: true selects it (alone, in a MUX),
    // false deselects every source of a MUX. A list that does not hold the line is left alone when
    // the line is to be selected: clearing it would take every source out and still report success.
    ValueBuffer values{};
    const TMixerControls& lists = destination->Controls();
    for (int i = 0; i < lists.Count(); ++i) {
        const MixerControl& list = *lists.Items(i);
        const bool mux = list.dwControlType == MIXERCONTROL_CONTROLTYPE_MUX;
        if (!mux && list.dwControlType != MIXERCONTROL_CONTROLTYPE_MIXER)
            continue;
        MixerControlDetails details = Details(list, destination->LineInfo(), values);
        if (mixerGetControlDetails(FMixerHandle, details, MIXER_GETCONTROLDETAILSF_VALUE) != MMSYSERR_NOERROR)
            continue;
        // Only a MUX is cleared. In a MIXER list the other items keep the values just read, so 1 0
        // 0 with k = 2 becomes 1 0 1, where a MUX would become 0 0 1.
        if (mux)
            std::fill_n(values.begin(), details.cMultipleItems, 0);
        if (Value) {
            const int k = FindListItem(FMixerHandle, list, destination->LineInfo(), connection->LineInfo().dwLineID);
            if (k < 0)
                continue;
            values[k] = 1;
        }
        // The first list written successfully ends the search; after a failed write the next list
        // is tried.
        if (mixerSetControlDetails(FMixerHandle, details, MIXER_SETCONTROLDETAILSF_VALUE) == MMSYSERR_NOERROR)
            return true;
    }
    return false;
} NV_TRAIL("AMixer.@35-772@: ")

bool TAudioMixer::FindLine(int Destination, int Connection, const MixerLine*& Line, const TMixerControls*& Controls) const
{
    // Line and Controls are set only when the result is true. They point into objects owned by
    // FDestinations and must not be kept once those are replaced.
    const TMixerDestination* destination = FDestinations ? FDestinations->Items(Destination) : nullptr;
    if (!destination)
        return false;
    if (Connection == -1) {
        Line = &destination->LineInfo();
        Controls = &destination->Controls();
        return true;
    }
    const TMixerConnection* connection = destination->Connections().Items(Connection);
    if (!connection)
        return false;
    Line = &connection->LineInfo();
    Controls = &connection->Controls();
    return true;
}

namespace {

// The line's volume: its first VOLUME control of one value per channel, or null.
const MixerControl* VolumeOf(const TMixerControls& controls)
{
    for (int i = 0; i < controls.Count(); ++i) {
        const MixerControl* control = controls.Items(i);
        if (control && control->dwControlType == MIXERCONTROL_CONTROLTYPE_VOLUME && !Has(*control, MIXERCONTROL_CONTROLF_MULTIPLE))
            return control;
    }
    return nullptr;
}

} // namespace

bool TAudioMixer::GetLineVolumes(int Destination, int Connection, std::vector<int>& Volumes)
{
    Volumes.clear();
    // Tested apart from FindLine, whose false does not tell a missing destination from a missing
    // source line; only the former is reported as false here.
    if (!FDestinations || !FDestinations->Items(Destination))
        return false;
    const MixerLine* line = nullptr;
    const TMixerControls* controls = nullptr;
    const MixerControl* volume = FindLine(Destination, Connection, line, controls) ? VolumeOf(*controls) : nullptr;
    if (!volume)
        return true;
    ValueBuffer values{};
    MixerControlDetails details = Details(*volume, *line, values);
    // A failed read leaves Volumes empty and the result true, the same answer as for a line
    // without a volume.
    if (mixerGetControlDetails(FMixerHandle, details, MIXER_GETCONTROLDETAILSF_VALUE) == MMSYSERR_NOERROR)
        for (uint32_t value : First(values, details.cChannels))
            Volumes.push_back(static_cast<int>(value));
    return true;
}

bool TAudioMixer::SetLineVolume(int Destination, int Connection, int Channel, int Value)
{
    const MixerLine* line = nullptr;
    const TMixerControls* controls = nullptr;
    const MixerControl* volume = FindLine(Destination, Connection, line, controls) ? VolumeOf(*controls) : nullptr;
    if (!volume)
        return false;
    ValueBuffer values{};
    MixerControlDetails details = Details(*volume, *line, values);
    // A view of the buffer the record refers to, so changes made through it are what gets written.
    // A UNIFORM volume has one entry, so Channel 1 is refused even on a stereo line.
    const std::span<uint32_t> channels = First(values, details.cChannels);
    // Every channel is overwritten, so the present values need not be read first.
    if (Channel == -1) {
        std::ranges::fill(channels, static_cast<uint32_t>(Value));
    } else {
        // The other channels are written as they are now.
        if (Channel < 0 || std::size_t(Channel) >= channels.size() ||
            mixerGetControlDetails(FMixerHandle, details, MIXER_GETCONTROLDETAILSF_VALUE) != MMSYSERR_NOERROR)
            return false;
        // With 100 200 300 on the device, Channel 1 and Value 50 write back 100 50 300.
        channels[Channel] = static_cast<uint32_t>(Value);
    }
    return mixerSetControlDetails(FMixerHandle, details, MIXER_SETCONTROLDETAILSF_VALUE) == MMSYSERR_NOERROR;
}
