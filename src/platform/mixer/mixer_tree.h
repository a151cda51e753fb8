#pragma once
// One mixer device as data: its capabilities, destination lines, source lines and controls with their
// current values. Both backends answer the mixer service's reads and check its writes with it: the
// virtual one keeps trees that tests build, the PulseAudio one maps each source onto a tree.
//
// Ids are given out as lines and controls are added: destination d has line id 0xFFFF0000 | d, source
// s of destination d has (s << 16) | d; control ids count from 1 in the order of adding.

#include "mixer.h"

#include <vector>

namespace platform {

struct MixerTreeControl {
    MixerControl control;
    uint32_t channels = 1;               // values per item: 1 for a UNIFORM control, else the line's
    std::vector<uint32_t> values;        // channels values per item, item by item
    std::vector<MixerListText> items;    // the items of a MULTIPLE control
};

struct MixerTreeLine {
    MixerLine line;
    std::vector<MixerTreeControl> controls;
};

struct MixerTreeDestination {
    MixerTreeLine line;
    std::vector<MixerTreeLine> sources;
};

class MixerTree {
public:
    MixerTree(MixerCaps caps = {}); // a device starts as its capabilities alone

    // Building. The line's dwDestination, dwSource, dwLineID, cConnections and cControls are filled
    // in; each returns the new line's id. Adding to an unknown line throws std::invalid_argument.
    uint32_t addDestination(MixerLine line);
    uint32_t addSource(uint32_t destinationLineId, MixerLine line);
    // dwControlID, and cMultipleItems of a MULTIPLE control (= items.size()), are filled in. values:
    // as a read of every channel gives them, zeros for those left out. Returns the control id.
    uint32_t addControl(uint32_t lineId, MixerControl control, std::vector<uint32_t> values = {},
                        std::vector<MixerListText> items = {});

    const MixerCaps& caps() const { return caps_; }
    const std::vector<MixerTreeDestination>& destinations() const { return destinations_; }
    MixerTreeLine* findLine(uint32_t lineId);
    MixerTreeControl* findControl(uint32_t controlId);
    const MixerTreeControl* findControl(uint32_t controlId) const;

    // The service's reads and writes on this device (results as mixer.h gives them).
    int lineInfo(MixerLine& line, uint32_t flags) const;
    int lineControls(MixerLineControls& controls, uint32_t flags) const;
    int controlDetails(MixerControlDetails& details, uint32_t flags) const;
    int setControlDetails(const MixerControlDetails& details, uint32_t flags);

private:
    const MixerTreeLine* line(uint32_t lineId) const;

    MixerCaps caps_;
    std::vector<MixerTreeDestination> destinations_;
    uint32_t nextControlId_ = 1;
};

} // namespace platform
