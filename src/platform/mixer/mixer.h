#pragma once
// The mixer service: the system's mixer devices, each a tree of destination lines with their source
// lines, every line with its controls (volume, mute, the list of sources a destination records from).
// Lines and controls are read as records; control values are read and set by control id. Every call
// returns 0 (MMSYSERR_NOERROR) on success and a non-zero code on failure.
//
// The backend is process-wide and chosen at start: the program installs the PulseAudio one
// (mixer_pulse.h), tests a virtual one (mixer_virtual.h). Without a backend there is no mixer device.
//
// What the front end (mixer.cpp) does for every backend: it cuts the names a backend fills in to the
// record's length (31 characters for device and target names, 63 for line names and list texts, and
// at the first NUL), and it empties a capabilities record whose read failed. Everything else (handles,
// ids, flags, channel and item counts, buffer sizes) each backend checks itself; the backends share
// MixerTree (mixer_tree.h) for that.

#include "platform/capture/device_names.h" // CutName, MAXPNAMELEN
#include "platform/system/post.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace platform {

// Results.
enum : int {
    MMSYSERR_NOERROR = 0,
    MMSYSERR_ERROR = 1,
    MMSYSERR_BADDEVICEID = 2,
    MMSYSERR_INVALHANDLE = 5,
    MMSYSERR_NODRIVER = 6,
    MMSYSERR_INVALFLAG = 10,
    MMSYSERR_INVALPARAM = 11,
    MIXERR_INVALLINE = 1024,
    MIXERR_INVALCONTROL = 1025,
    MIXERR_INVALVALUE = 1026,
};

// mixerOpen: post change messages to the window passed.
constexpr uint32_t CALLBACK_WINDOW = 0x10000;

// Change messages posted to the callback window: wParam = the mixer handle, lParam = the id of the
// changed line or control.
constexpr uint32_t MM_MIXM_LINE_CHANGE = 0x3D0;
constexpr uint32_t MM_MIXM_CONTROL_CHANGE = 0x3D1;

// Manufacturer ids (MixerCaps::wMid).
constexpr uint16_t MM_MICROSOFT = 1;

// Flags of the reads and writes.
enum : uint32_t {
    MIXER_GETLINEINFOF_DESTINATION = 0,
    MIXER_GETLINEINFOF_SOURCE = 1,
    MIXER_GETLINECONTROLSF_ALL = 0,
    MIXER_GETLINECONTROLSF_ONEBYTYPE = 2,
    MIXER_GETCONTROLDETAILSF_VALUE = 0,
    MIXER_GETCONTROLDETAILSF_LISTTEXT = 1,
    MIXER_SETCONTROLDETAILSF_VALUE = 0,
};

// Component types of lines (MixerLine::dwComponentType).
enum : uint32_t {
    MIXERLINE_COMPONENTTYPE_DST_SPEAKERS = 4,
    MIXERLINE_COMPONENTTYPE_DST_WAVEIN = 7,
    MIXERLINE_COMPONENTTYPE_SRC_UNDEFINED = 0x1000,
    MIXERLINE_COMPONENTTYPE_SRC_DIGITAL = 0x1001,
    MIXERLINE_COMPONENTTYPE_SRC_LINE = 0x1002,
    MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE = 0x1003,
    MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER = 0x1004,
    MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC = 0x1005,
    MIXERLINE_COMPONENTTYPE_SRC_TELEPHONE = 0x1006,
    MIXERLINE_COMPONENTTYPE_SRC_PCSPEAKER = 0x1007,
    MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT = 0x1008,
    MIXERLINE_COMPONENTTYPE_SRC_AUXILIARY = 0x1009,
    MIXERLINE_COMPONENTTYPE_SRC_ANALOG = 0x100A,
};

// Control types (MixerControl::dwControlType).
enum : uint32_t {
    MIXERCONTROL_CONTROLTYPE_VOLUME = 0x50030001, // one unsigned value per channel, 0..65535
    MIXERCONTROL_CONTROLTYPE_MUTE = 0x20010002,   // 1 = muted
    MIXERCONTROL_CONTROLTYPE_MUX = 0x70010001,    // single-select list of source lines, 1 = selected
    MIXERCONTROL_CONTROLTYPE_MIXER = 0x71010001,  // multiple-select list of source lines
};

// Control flags (MixerControl::fdwControl).
enum : uint32_t {
    MIXERCONTROL_CONTROLF_UNIFORM = 0x1,        // one value for all channels
    MIXERCONTROL_CONTROLF_MULTIPLE = 0x2,       // one value per item (cMultipleItems)
    MIXERCONTROL_CONTROLF_DISABLED = 0x80000000,
};

// Longest line names and list texts, in characters (UTF-8 code points); device names: MAXPNAMELEN.
constexpr std::size_t MIXER_LONG_NAME_CHARS = 63;

using MixerHandle = int32_t; // 0: none

struct MixerCaps {
    uint16_t wMid = 0;            // manufacturer id
    uint16_t wPid = 0;            // product id
    uint32_t vDriverVersion = 0;  // major version in the high byte, minor in the low byte
    std::string szPname;          // product name
    uint32_t fdwSupport = 0;
    uint32_t cDestinations = 0;
};

struct MixerLineTarget {
    std::string szPname; // the name of the device the line belongs to
};

struct MixerLine {
    uint32_t dwDestination = 0; // destination index
    uint32_t dwSource = 0;      // source index within the destination (source lines)
    uint32_t dwLineID = 0;
    uint32_t dwComponentType = 0;
    uint32_t cChannels = 0;
    uint32_t cConnections = 0;  // source lines of a destination
    uint32_t cControls = 0;
    std::string szName;
    MixerLineTarget Target;
};

struct MixerControl {
    uint32_t dwControlID = 0;
    uint32_t dwControlType = 0;
    uint32_t fdwControl = 0;
    uint32_t cMultipleItems = 0; // items of a MULTIPLE control
};

// mixerGetLineControls: ALL fills one record per control of the line (controls.size() must be the
// line's cControls); ONEBYTYPE fills controls[0] with the line's first control of dwControlType.
struct MixerLineControls {
    uint32_t dwLineID = 0;
    uint32_t dwControlType = 0;
    std::span<MixerControl> controls;
};

// One item of a list control: dwParam1 is the id of the source line the item stands for.
struct MixerListText {
    uint32_t dwParam1 = 0;
    uint32_t dwParam2 = 0;
    std::string szName;
};

// The values (or list texts) of one control. cChannels is 1, or the owning line's channel count for
// a control without the UNIFORM flag; cMultipleItems is the control's item count for a MULTIPLE
// control, else 0. The buffer holds cChannels values (or texts) per item, item by item.
struct MixerControlDetails {
    uint32_t dwControlID = 0;
    uint32_t cChannels = 0;
    uint32_t cMultipleItems = 0;
    std::span<uint32_t> values;          // VALUE reads and writes
    std::span<MixerListText> listTexts;  // LISTTEXT reads
};

// What a backend does; the functions below call the installed one.
class MixerBackend {
public:
    virtual ~MixerBackend() = default;
    virtual unsigned numDevs() = 0;
    // callback null: no change messages.
    virtual int open(MixerHandle& handle, unsigned id, WindowHandle callback) = 0;
    virtual int devCaps(unsigned id, MixerCaps& caps) = 0;
    virtual int lineInfo(MixerHandle handle, MixerLine& line, uint32_t flags) = 0;
    virtual int lineControls(MixerHandle handle, MixerLineControls& controls, uint32_t flags) = 0;
    virtual int controlDetails(MixerHandle handle, MixerControlDetails& details, uint32_t flags) = 0;
    virtual int setControlDetails(MixerHandle handle, const MixerControlDetails& details, uint32_t flags) = 0;
    // After close returns, no change message for the handle is posted any more.
    virtual int close(MixerHandle handle) = 0;
};

// Installs the backend (null: none) and returns the one installed before. Install it before any mixer
// is used; not thread-safe.
std::shared_ptr<MixerBackend> SetMixerBackend(std::shared_ptr<MixerBackend> backend);

unsigned mixerGetNumDevs();
// flags: CALLBACK_WINDOW with a window to post change messages to, or 0 (window ignored).
int mixerOpen(MixerHandle* handle, unsigned id, WindowHandle window, uint32_t flags);
int mixerGetDevCaps(unsigned id, MixerCaps& caps);
int mixerGetLineInfo(MixerHandle handle, MixerLine& line, uint32_t flags);
int mixerGetLineControls(MixerHandle handle, MixerLineControls& controls, uint32_t flags);
int mixerGetControlDetails(MixerHandle handle, MixerControlDetails& details, uint32_t flags);
int mixerSetControlDetails(MixerHandle handle, const MixerControlDetails& details, uint32_t flags);
int mixerClose(MixerHandle handle);

} // namespace platform
