/*
 * Holds one mixer device as a tree of destinations, their sources and the controls on both, and
 * answers queries and writes against it. Building goes top down: a destination must exist before
 * its sources, and a line before its controls, since each add looks up its parent by id and
 * updates the parent's count. Queries check flags first, then the line or control, then the
 * caller's buffer sizes, and copy data only after that, so a refused call changes nothing. Control
 * values lie in one flat array, item by item with the channels of an item side by side, and the
 * index arithmetic in reads and writes depends on that layout.
 */
#include "mixer_tree.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace platform {

namespace {

constexpr uint32_t DestinationLineId(uint32_t d) { return 0xFFFF0000u | d; }
// The low 16 bits name the destination in both kinds of id: source 2 of destination 1 is
// 0x00020001, while destination 1 itself is 0xFFFF0001.
constexpr uint32_t SourceLineId(uint32_t d, uint32_t s) { return s << 16 | d; }

// The line or the control with the id, in a const tree or not.
template <class Line, class Destinations>
Line* LineIn(Destinations& destinations, uint32_t lineId)
{
    for (auto& d : destinations) {
        if (d.line.line.dwLineID == lineId)
            return &d.line;
        for (auto& s : d.sources)
            if (s.line.dwLineID == lineId)
                return &s;
    }
    return nullptr;
}

// Searches a destination's own controls before those of its sources. Control ids are unique across
// the whole device, so no line id is needed.
template <class Control, class Destinations>
Control* ControlIn(Destinations& destinations, uint32_t controlId)
{
    auto find = [controlId](auto& line) -> Control* {
        for (auto& c : line.controls)
            if (c.control.dwControlID == controlId)
                return &c;
        return nullptr;
    };
    for (auto& d : destinations) {
        if (Control* c = find(d.line))
            return c;
        for (auto& s : d.sources)
            if (Control* c = find(s))
                return c;
    }
    return nullptr;
}

// The item count that callers must pass: cMultipleItems counts only when the MULTIPLE flag is set,
// and is taken as 0 otherwise.
uint32_t ItemCount(const MixerControl& control)
{
    return control.fdwControl & MIXERCONTROL_CONTROLF_MULTIPLE ? control.cMultipleItems : 0;
}

// Checks the channel and item counts of a read or write and gives the number of entries it moves.
int CheckDetails(const MixerTreeControl& c, const MixerControlDetails& details, std::size_t& count)
{
    // A caller may address one channel or the control's full number, nothing in between: a
    // four-channel control accepts 1 or 4, not 2.
    if (details.cChannels != 1 && details.cChannels != c.channels)
        return MMSYSERR_INVALPARAM;
    if (details.cMultipleItems != ItemCount(c.control))
        return MMSYSERR_INVALPARAM;
    // A control without items still moves one entry per channel, hence the minimum of 1. Two
    // channels and three items give 6, two channels and no items give 2.
    count = std::size_t(details.cChannels) * std::max<uint32_t>(1, details.cMultipleItems);
    return MMSYSERR_NOERROR;
}

} // namespace

MixerTree::MixerTree(MixerCaps caps) : caps_(std::move(caps))
{
    // Drops any count the caller put in the capabilities; addDestination keeps it equal to the
    // number of destinations held.
    caps_.cDestinations = 0;
}

uint32_t MixerTree::addDestination(MixerLine line)
{
    const auto d = static_cast<uint32_t>(destinations_.size());
    line.dwDestination = d;
    line.dwSource = 0;
    line.dwLineID = DestinationLineId(d);
    line.cConnections = 0;
    line.cControls = 0;
    destinations_.push_back({{std::move(line), {}}, {}});
    caps_.cDestinations = d + 1;
    return DestinationLineId(d);
}

uint32_t MixerTree::addSource(uint32_t destinationLineId, MixerLine line)
{
    const auto d = destinationLineId & 0xFFFF;
    // The low bits alone would also accept a source's id: 0x00020001 masks to destination 1, and
    // only the comparison with the stored id rejects it.
    if (d >= destinations_.size() || destinations_[d].line.line.dwLineID != destinationLineId)
        throw std::invalid_argument("no destination line " + std::to_string(destinationLineId));
    MixerTreeDestination& destination = destinations_[d];
    const auto s = static_cast<uint32_t>(destination.sources.size());
    line.dwDestination = d;
    line.dwSource = s;
    line.dwLineID = SourceLineId(d, s);
    line.cConnections = 0;
    line.cControls = 0;
    destination.sources.push_back({std::move(line), {}});
    destination.line.line.cConnections = s + 1;
    // Computed afresh because line has been moved from by now.
    return SourceLineId(d, s);
}

uint32_t MixerTree::addControl(uint32_t lineId, MixerControl control, std::vector<uint32_t> values,
                               std::vector<MixerListText> items)
{
    MixerTreeLine* owner = findLine(lineId);
    if (!owner)
        throw std::invalid_argument("no line " + std::to_string(lineId));
    // Ids come from one counter for the whole tree, so the order of addControl calls decides them,
    // whichever line the controls go to.
    control.dwControlID = nextControlId_++;
    // Must be set before the control is copied into c and before ItemCount sizes the values below.
    if (control.fdwControl & MIXERCONTROL_CONTROLF_MULTIPLE)
        control.cMultipleItems = static_cast<uint32_t>(items.size());
    MixerTreeControl c{control, 1, std::move(values), std::move(items)};
    if (!(control.fdwControl & MIXERCONTROL_CONTROLF_UNIFORM))
        c.channels = owner->line.cChannels;
    // Pads missing values with zeros and cuts surplus ones, so the array has exactly the size that
    // reads and writes index. A UNIFORM control with three items holds 3 values, a stereo one
    // without items 2.
    c.values.resize(std::size_t(c.channels) * std::max<uint32_t>(1, ItemCount(control)));
    owner->controls.push_back(std::move(c));
    owner->line.cControls = static_cast<uint32_t>(owner->controls.size());
    return control.dwControlID;
}

// The pointer leads into the tree's vectors, so adding lines later can invalidate it.
MixerTreeLine* MixerTree::findLine(uint32_t lineId)
{
    return LineIn<MixerTreeLine>(destinations_, lineId);
}

const MixerTreeLine* MixerTree::line(uint32_t lineId) const
{
    return LineIn<const MixerTreeLine>(destinations_, lineId);
}

MixerTreeControl* MixerTree::findControl(uint32_t controlId)
{
    return ControlIn<MixerTreeControl>(destinations_, controlId);
}

const MixerTreeControl* MixerTree::findControl(uint32_t controlId) const
{
    return ControlIn<const MixerTreeControl>(destinations_, controlId);
}

// The line is both query and answer: dwDestination, and dwSource for a source, select the entry,
// which then overwrites the whole struct. On an error it stays as it was.
int MixerTree::lineInfo(MixerLine& line, uint32_t flags) const
{
    if (flags != MIXER_GETLINEINFOF_DESTINATION && flags != MIXER_GETLINEINFOF_SOURCE)
        return MMSYSERR_INVALFLAG;
    if (line.dwDestination >= destinations_.size())
        return MIXERR_INVALLINE;
    const MixerTreeDestination& destination = destinations_[line.dwDestination];
    if (flags == MIXER_GETLINEINFOF_DESTINATION) {
        line = destination.line.line;
        return MMSYSERR_NOERROR;
    }
    if (line.dwSource >= destination.sources.size())
        return MIXERR_INVALLINE;
    line = destination.sources[line.dwSource].line;
    return MMSYSERR_NOERROR;
}

int MixerTree::lineControls(MixerLineControls& controls, uint32_t flags) const
{
    if (flags != MIXER_GETLINECONTROLSF_ALL && flags != MIXER_GETLINECONTROLSF_ONEBYTYPE)
        return MMSYSERR_INVALFLAG;
    const MixerTreeLine* owner = line(controls.dwLineID);
    if (!owner)
        return MIXERR_INVALLINE;
    if (flags == MIXER_GETLINECONTROLSF_ALL) {
        // The caller sizes the array beforehand from the line's cControls, and the match must be
        // exact. A line without controls therefore gives MMSYSERR_INVALPARAM, not an empty
        // success.
        if (controls.controls.empty() || controls.controls.size() != owner->controls.size())
            return MMSYSERR_INVALPARAM;
        for (std::size_t i = 0; i < owner->controls.size(); ++i)
            controls.controls[i] = owner->controls[i].control;
        return MMSYSERR_NOERROR;
    }
    if (controls.controls.empty())
        return MMSYSERR_INVALPARAM;
    // The first control of the type in order of adding wins, and only element 0 of the caller's
    // array is written.
    for (const MixerTreeControl& c : owner->controls)
        if (c.control.dwControlType == controls.dwControlType) {
            controls.controls[0] = c.control;
            return MMSYSERR_NOERROR;
        }
    return MIXERR_INVALCONTROL;
}

int MixerTree::controlDetails(MixerControlDetails& details, uint32_t flags) const
{
    if (flags != MIXER_GETCONTROLDETAILSF_VALUE && flags != MIXER_GETCONTROLDETAILSF_LISTTEXT)
        return MMSYSERR_INVALFLAG;
    const MixerTreeControl* c = findControl(details.dwControlID);
    if (!c)
        return MIXERR_INVALCONTROL;
    std::size_t count = 0;
    if (int result = CheckDetails(*c, details, count))
        return result;
    const uint32_t n = details.cChannels;
    if (flags == MIXER_GETCONTROLDETAILSF_LISTTEXT) {
        if (c->items.empty() || details.listTexts.size() < count)
            return MMSYSERR_INVALPARAM;
        // An item's text is repeated for each requested channel: with n = 2, entries 0 and 1 both
        // get item 0 and entries 2 and 3 get item 1.
        for (std::size_t i = 0; i < count; ++i)
            details.listTexts[i] = c->items[i / n];
        return MMSYSERR_NOERROR;
    }
    if (details.values.size() < count)
        return MMSYSERR_INVALPARAM;
    // i / n is the item and i % n the channel. Reading one channel of a stereo control with items
    // gives values[0], values[2] and so on, the first channel of each item; reading both channels
    // copies straight through.
    for (std::size_t i = 0; i < count; ++i)
        details.values[i] = c->values[i / n * c->channels + i % n];
    return MMSYSERR_NOERROR;
}

int MixerTree::setControlDetails(const MixerControlDetails& details, uint32_t flags)
{
    if (flags != MIXER_SETCONTROLDETAILSF_VALUE)
        return MMSYSERR_INVALFLAG;
    MixerTreeControl* c = findControl(details.dwControlID);
    if (!c)
        return MIXERR_INVALCONTROL;
    std::size_t count = 0;
    if (int result = CheckDetails(*c, details, count))
        return result;
    if (details.values.size() < count)
        return MMSYSERR_INVALPARAM;
    // One value for every channel of an item when it is given for one channel only.
    const uint32_t n = details.cChannels;
    // Walks the stored values, not the given ones, so every channel is written. For a stereo
    // control with two items, one-channel input {a, b} is stored as a, a, b, b; with n = 2 the
    // index is simply i.
    for (std::size_t i = 0; i < c->values.size(); ++i)
        c->values[i] = details.values[i / c->channels * n + (n == 1 ? 0 : i % c->channels)];
    return MMSYSERR_NOERROR;
}

} // namespace platform
