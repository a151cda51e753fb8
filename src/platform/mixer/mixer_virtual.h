#pragma once
// The virtual mixer backend: mixer devices that a test builds destination by destination, line by
// line and control by control (a MixerTree each), failures on demand, and changes of control values
// from outside, as another program would make them.
//
//     auto mixers = std::make_shared<platform::VirtualMixerBackend>();
//     platform::MixerTree& card = mixers->addMixer(caps);
//     uint32_t rec = card.addDestination(waveInLine);           // returns the line id
//     card.addControl(rec, volumeControl, {30000, 40000});      // returns the control id
//     platform::SetMixerBackend(mixers);
//
// Build the trees before the mixers are used; everything else is thread-safe. Every change of a
// control's values (a write or change()) posts MM_MIXM_CONTROL_CHANGE to the callback window of every
// handle open on that mixer, on the calling thread.

#include "mixer_tree.h"

#include <climits>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace platform {

enum class MixerFault {
    LineInfo,     // mixerGetLineInfo of the line with the id
    LineControls, // mixerGetLineControls of the line with the id
    Values,       // value reads of the control with the id
    ListTexts,    // list-text reads of the control with the id
    Write,        // writes of the control with the id
};

class VirtualMixerBackend : public MixerBackend {
public:
    // Adds a mixer device (given as its capabilities, or as a whole tree); ids count from 0 in the
    // order of adding. Gives the tree to build on.
    MixerTree& addMixer(MixerTree tree);
    MixerTree& mixer(unsigned id);

    // The next `count` opens of the mixer fail (by default, every one).
    void failOpens(unsigned id, unsigned count = UINT_MAX);
    // From now on, the read or write that the fault names fails for the line or control with the id.
    void fail(unsigned id, MixerFault fault, uint32_t lineOrControlId);
    // Sets a control's values from outside, as another program would.
    // values: as a read of every channel and item gives them.
    void change(unsigned id, uint32_t controlId, std::vector<uint32_t> values);
    std::vector<uint32_t> values(unsigned id, uint32_t controlId);
    int openHandles();

    unsigned numDevs() override;
    int open(MixerHandle& handle, unsigned id, WindowHandle callback) override;
    int devCaps(unsigned id, MixerCaps& caps) override;
    int lineInfo(MixerHandle handle, MixerLine& line, uint32_t flags) override;
    int lineControls(MixerHandle handle, MixerLineControls& controls, uint32_t flags) override;
    int controlDetails(MixerHandle handle, MixerControlDetails& details, uint32_t flags) override;
    int setControlDetails(MixerHandle handle, const MixerControlDetails& details, uint32_t flags) override;
    int close(MixerHandle handle) override;

private:
    struct Device {
        MixerTree tree;
        unsigned failingOpens = 0;
        std::set<std::pair<MixerFault, uint32_t>> faults;
    };
    struct Open {
        unsigned id;
        WindowHandle callback;
    };

    // With the lock held: the device of an open handle, or null.
    Device* deviceOf(MixerHandle handle);
    bool failing(const Device& device, MixerFault fault, uint32_t id) const;
    // With the lock held: posts the change to every handle open on mixer id with a callback window.
    void notify(unsigned id, uint32_t controlId);

    // Recursive: a callback window's handler, called while the change is posted, may use the mixer.
    std::recursive_mutex mutex_;
    std::deque<Device> devices_; // a deque: the trees handed out stay where they are
    std::map<MixerHandle, Open> opens_;
    MixerHandle nextHandle_ = 1;
};

} // namespace platform
