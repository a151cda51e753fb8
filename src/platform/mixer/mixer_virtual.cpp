/*
 * Serves mixer devices from trees held in memory, with hooks to change values and to make chosen
 * calls fail. A device's id is its position in the order of adding, and open ties a new handle to
 * that id and a callback window. Calls on a handle look up its device, check for a planted fault
 * and then pass to the device's MixerTree. Successful writes, and changes made through the test
 * hook, post a message to the open handles of that device. The public methods lock mutex_, while
 * the private helpers rely on the caller holding it.
 */
#include "mixer_virtual.h"

#include <stdexcept>

namespace platform {

MixerTree& VirtualMixerBackend::addMixer(MixerTree tree)
{
    std::lock_guard lock(mutex_);
    devices_.push_back({std::move(tree), 0, {}});
    return devices_.back().tree;
}

MixerTree& VirtualMixerBackend::mixer(unsigned id)
{
    std::lock_guard lock(mutex_);
    return devices_.at(id).tree;
}

// Sets the number of coming opens that fail, replacing what was left of an earlier count; 0 lets
// opens succeed again.
void VirtualMixerBackend::failOpens(unsigned id, unsigned count)
{
    std::lock_guard lock(mutex_);
    devices_.at(id).failingOpens = count;
}

// The id is a line's for LineInfo and LineControls and a control's for the other faults. Unlike
// the open count, a fault is not used up when it strikes.
void VirtualMixerBackend::fail(unsigned id, MixerFault fault, uint32_t lineOrControlId)
{
    std::lock_guard lock(mutex_);
    devices_.at(id).faults.insert({fault, lineOrControlId});
}

// Acts as a change from outside any handle: it skips the planted faults, yet notifies open handles
// as a write does.
void VirtualMixerBackend::change(unsigned id, uint32_t controlId, std::vector<uint32_t> values)
{
    std::lock_guard lock(mutex_);
    MixerTree& tree = devices_.at(id).tree;
    const MixerTreeControl* c = tree.findControl(controlId);
    if (!c)
        throw std::invalid_argument("no control " + std::to_string(controlId));
    // Makes the list fit the control, as the write below needs a value for each channel of each
    // item: for a stereo volume, {5} becomes {5, 0}.
    values.resize(c->values.size());
    const MixerControlDetails all{controlId, c->channels, c->control.cMultipleItems, values, {}};
    if (tree.setControlDetails(all, MIXER_SETCONTROLDETAILSF_VALUE) != MMSYSERR_NOERROR)
        throw std::invalid_argument("control " + std::to_string(controlId) + " cannot take these values");
    notify(id, controlId);
}

std::vector<uint32_t> VirtualMixerBackend::values(unsigned id, uint32_t controlId)
{
    std::lock_guard lock(mutex_);
    const MixerTreeControl* c = devices_.at(id).tree.findControl(controlId);
    if (!c)
        throw std::invalid_argument("no control " + std::to_string(controlId));
    return c->values;
}

int VirtualMixerBackend::openHandles()
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(opens_.size());
}

unsigned VirtualMixerBackend::numDevs()
{
    std::lock_guard lock(mutex_);
    return static_cast<unsigned>(devices_.size());
}

int VirtualMixerBackend::open(MixerHandle& handle, unsigned id, WindowHandle callback)
{
    std::lock_guard lock(mutex_);
    if (id >= devices_.size())
        return MMSYSERR_BADDEVICEID;
    // Counted down per attempt, whoever makes it. The caller's handle is not touched on failure.
    if (devices_[id].failingOpens > 0) {
        --devices_[id].failingOpens;
        return MMSYSERR_ERROR;
    }
    handle = nextHandle_++;
    opens_[handle] = {id, callback};
    return MMSYSERR_NOERROR;
}

int VirtualMixerBackend::devCaps(unsigned id, MixerCaps& caps)
{
    std::lock_guard lock(mutex_);
    if (id >= devices_.size())
        return MMSYSERR_BADDEVICEID;
    caps = devices_[id].tree.caps();
    return MMSYSERR_NOERROR;
}

int VirtualMixerBackend::lineInfo(MixerHandle handle, MixerLine& line, uint32_t flags)
{
    std::lock_guard lock(mutex_);
    Device* device = deviceOf(handle);
    if (!device)
        return MMSYSERR_INVALHANDLE;
    // Works on a copy because the fault is keyed by line id, which is known only once the tree has
    // resolved the destination and source numbers. A planted fault then leaves the caller's line
    // unchanged, and a line that does not exist reports its own error first.
    MixerLine read = line;
    const int result = device->tree.lineInfo(read, flags);
    if (result == MMSYSERR_NOERROR && failing(*device, MixerFault::LineInfo, read.dwLineID))
        return MMSYSERR_ERROR;
    if (result == MMSYSERR_NOERROR)
        line = read;
    return result;
}

int VirtualMixerBackend::lineControls(MixerHandle handle, MixerLineControls& controls, uint32_t flags)
{
    std::lock_guard lock(mutex_);
    Device* device = deviceOf(handle);
    if (!device)
        return MMSYSERR_INVALHANDLE;
    // Checked before the tree sees the call, so a planted fault takes precedence over a bad flag
    // or array size.
    if (failing(*device, MixerFault::LineControls, controls.dwLineID))
        return MMSYSERR_ERROR;
    return device->tree.lineControls(controls, flags);
}

int VirtualMixerBackend::controlDetails(MixerHandle handle, MixerControlDetails& details, uint32_t flags)
{
    std::lock_guard lock(mutex_);
    Device* device = deviceOf(handle);
    if (!device)
        return MMSYSERR_INVALHANDLE;
    // Reading texts and reading values can fail separately for the same control; flags other than
    // LISTTEXT count as a value read.
    const MixerFault fault = flags == MIXER_GETCONTROLDETAILSF_LISTTEXT ? MixerFault::ListTexts : MixerFault::Values;
    if (failing(*device, fault, details.dwControlID))
        return MMSYSERR_ERROR;
    return device->tree.controlDetails(details, flags);
}

int VirtualMixerBackend::setControlDetails(MixerHandle handle, const MixerControlDetails& details, uint32_t flags)
{
    std::lock_guard lock(mutex_);
    Device* device = deviceOf(handle);
    if (!device)
        return MMSYSERR_INVALHANDLE;
    if (failing(*device, MixerFault::Write, details.dwControlID))
        return MMSYSERR_ERROR;
    // A refused write returns here, so no change message goes out for it.
    if (int result = device->tree.setControlDetails(details, flags))
        return result;
    // at cannot throw, since deviceOf found the handle under the same lock. The writing handle is
    // notified too.
    notify(opens_.at(handle).id, details.dwControlID);
    return MMSYSERR_NOERROR;
}

int VirtualMixerBackend::close(MixerHandle handle)
{
    std::lock_guard lock(mutex_);
    return opens_.erase(handle) ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
}

// Null for a handle that was not opened or is closed already. The index needs no check: open
// verified the id, and devices are not removed here.
VirtualMixerBackend::Device* VirtualMixerBackend::deviceOf(MixerHandle handle)
{
    const auto open = opens_.find(handle);
    return open == opens_.end() ? nullptr : &devices_[open->second.id];
}

bool VirtualMixerBackend::failing(const Device& device, MixerFault fault, uint32_t id) const
{
    return device.faults.count({fault, id}) > 0;
}

// Posts once per open handle, so two handles on one device with the same window bring it two
// messages, told apart by the handle in the first parameter.
void VirtualMixerBackend::notify(unsigned id, uint32_t controlId)
{
    for (const auto& [handle, open] : opens_)
        if (open.id == id)
            PostMessage(open.callback, MM_MIXM_CONTROL_CHANGE, static_cast<uintptr_t>(handle), controlId);
}

} // namespace platform
