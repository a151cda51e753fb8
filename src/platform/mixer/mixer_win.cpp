// The Windows mixer backend over the capture endpoints' volumes.

#include "mixer_win.h"

#include "platform/capture/capture_wasapi_endpoints.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <vector>

#include <windows.h>
#include <endpointvolume.h>
#include <mmdeviceapi.h>

namespace platform {

namespace {

// Form factors not listed here fall to the analog type, among them 0 (RemoteNetworkDevice), which
// is also what EndpointMixerFacts holds by default.
uint32_t ComponentTypeOf(uint32_t formFactor)
{
    switch (formFactor) {
    case Microphone:
    case Headset:
    case Handset:
        return MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE;
    case LineLevel:
        return MIXERLINE_COMPONENTTYPE_SRC_LINE;
    case SPDIF:
    case DigitalAudioDisplayDevice:
    case UnknownDigitalPassthrough:
        return MIXERLINE_COMPONENTTYPE_SRC_DIGITAL;
    default:
        return MIXERLINE_COMPONENTTYPE_SRC_ANALOG;
    }
}

// Starts every line at one channel; MapCaptureEndpoint widens only the recording destination, so
// the source line stays at one.
MixerLine LineOf(const std::string& name, uint32_t componentType)
{
    MixerLine line;
    line.szName = name;
    line.dwComponentType = componentType;
    line.cChannels = 1;
    return line;
}

uint32_t MixerLevel(float scalar)
{
    return uint32_t(std::lround(std::clamp(scalar, 0.0f, 1.0f) * 65535.0f));
}

// The reference that Activate adds goes to the caller, who must release it; the device itself is
// released on return. Null stands for both a missing endpoint and a failed activation.
IAudioEndpointVolume* WindowsVolume(const std::wstring& endpointId)
{
    ComPtr<IMMDevice> device = OpenCaptureEndpoint(endpointId);
    IAudioEndpointVolume* volume = nullptr;
    if (!device || FAILED(device->Activate(__uuidof(IAudioEndpointVolume), CLSCTX_ALL, nullptr,
                                           reinterpret_cast<void**>(&volume))))
        return nullptr;
    return volume;
}

// Keeps no levels between calls: a handle leads to a copy of its endpoint, and each line or
// control call builds a fresh tree from the endpoint's current volume, uses it once and drops it.
// What lasts is the endpoint list, the open handles and the refusals, all guarded by mutex_.
class Backend : public MixerBackend {
public:
    explicit Backend(EndpointVolumeSource volumes) : volumes_(volumes ? std::move(volumes) : WindowsVolume) {}

    unsigned numDevs() override
    {
        // Listed before the lock is taken, so a slow enumeration does not hold up calls on open
        // handles. Until this has run once the list is empty, and open and devCaps answer
        // MMSYSERR_BADDEVICEID for every id.
        std::vector<CaptureEndpoint> endpoints = ListCaptureEndpoints();
        std::lock_guard lock(mutex_);
        endpoints_ = std::move(endpoints);
        return unsigned(endpoints_.size());
    }

    int open(MixerHandle& handle, unsigned id, WindowHandle /*callback*/) override
    {
        ComScope com;
        std::lock_guard lock(mutex_);
        if (id >= endpoints_.size())
            return MMSYSERR_BADDEVICEID;
        // Copies the endpoint, so a later numDevs that reorders or shortens the list does not
        // change what this handle refers to.
        Open open{endpoints_[id]};
        if (!Volume(open))
            return MMSYSERR_NODRIVER;
        handle = nextHandle_++;
        opens_[handle] = std::move(open);
        return MMSYSERR_NOERROR;
    }

    int devCaps(unsigned id, MixerCaps& caps) override
    {
        std::lock_guard lock(mutex_);
        if (id >= endpoints_.size())
            return MMSYSERR_BADDEVICEID;
        // Name and form factor are enough here, because the mapping takes nothing for the
        // capabilities from level or mute; the endpoint's volume is not opened.
        caps = MapCaptureEndpoint({.name = endpoints_[id].name, .formFactor = endpoints_[id].formFactor}).caps();
        return MMSYSERR_NOERROR;
    }

    int lineInfo(MixerHandle handle, MixerLine& line, uint32_t flags) override
    {
        return WithTree(handle, [&](MixerTree& tree, IAudioEndpointVolume&) { return tree.lineInfo(line, flags); });
    }

    int lineControls(MixerHandle handle, MixerLineControls& controls, uint32_t flags) override
    {
        return WithTree(handle, [&](MixerTree& tree, IAudioEndpointVolume&) { return tree.lineControls(controls, flags); });
    }

    int controlDetails(MixerHandle handle, MixerControlDetails& details, uint32_t flags) override
    {
        return WithTree(handle,
                        [&](MixerTree& tree, IAudioEndpointVolume&) { return tree.controlDetails(details, flags); });
    }

    // Applies the write to the temporary tree first, then carries the resulting values to Windows.
    // A write that the tree rejects returns its error before the endpoint is touched.
    int setControlDetails(MixerHandle handle, const MixerControlDetails& details, uint32_t flags) override
    {
        return WithTree(handle, [&](MixerTree& tree, IAudioEndpointVolume& volume) {
            // The tree checks the write and works out the control's new value.
            const MixerTreeControl* control = tree.findControl(details.dwControlID);
            // A copy, since the tree's write changes the values behind the control pointer.
            // Comparing with it limits the write to channels that differ: from {30000, 40000} to
            // {30000, 50000} only channel 1 is set, to about 0.763.
            const std::vector<uint32_t> was = control ? control->values : std::vector<uint32_t>{};
            if (int result = tree.setControlDetails(details, flags))
                return result;
            // The flag comes from an earlier refusal, so Windows is not asked again.
            if (control->control.fdwControl & MIXERCONTROL_CONTROLF_DISABLED)
                return int(MMSYSERR_ERROR);
            const uint32_t value = control->values[0];
            // The tree has just two controls, so whatever is not the volume is the mute.
            const bool level = details.dwControlID == EndpointVolumeControl;
            HRESULT hr = S_OK;
            if (!level)
                hr = volume.SetMute(value != 0, nullptr);
            else if (control->values.size() == 1)
                hr = volume.SetMasterVolumeLevelScalar(float(value) / 65535.0f, nullptr);
            else // each channel the write changes
                for (UINT c = 0; c < control->values.size() && SUCCEEDED(hr); ++c)
                    if (control->values[c] != was[c])
                        hr = volume.SetChannelVolumeLevelScalar(c, float(control->values[c]) / 65535.0f, nullptr);
            if (SUCCEEDED(hr))
                return int(MMSYSERR_NOERROR);
            // Refused once, refused for good: the control reads as disabled from now on.
            Refusals& refused = refused_[opens_.at(handle).endpoint.id];
            (level ? refused.level : refused.mute) = true;
            return int(MMSYSERR_ERROR);
        });
    }

    int close(MixerHandle handle) override
    {
        std::lock_guard lock(mutex_);
        return opens_.erase(handle) ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
    }

private:
    struct Open {
        CaptureEndpoint endpoint;
    };
    // The controls of an endpoint that Windows refused to set.
    struct Refusals {
        bool level = false;
        bool mute = false;
    };

    // The source's pointer already carries a reference for the caller, which the ComPtr takes over
    // through Out() and later releases.
    ComPtr<IAudioEndpointVolume> Volume(const Open& open)
    {
        ComPtr<IAudioEndpointVolume> volume;
        *volume.Out() = volumes_(open.endpoint.id);
        return volume;
    }

    bool Read(const Open& open, IAudioEndpointVolume& volume, EndpointMixerFacts& facts)
    {
        BOOL mute = FALSE;
        // Looked up by endpoint and not by handle, so a refusal met through one handle disables
        // the control in the next tree of every handle on that endpoint. An endpoint not seen
        // before gets an entry with both flags false.
        const Refusals refused = refused_[open.endpoint.id];
        facts = {.name = open.endpoint.name, .formFactor = open.endpoint.formFactor, .levelRefused = refused.level,
                 .muteRefused = refused.mute};
        // Master level and mute are both required; if either fails, the whole call ends as
        // MMSYSERR_NODRIVER.
        if (FAILED(volume.GetMasterVolumeLevelScalar(&facts.level)) || FAILED(volume.GetMute(&mute)))
            return false;
        facts.mute = mute != FALSE;
        // The channels' volumes where the endpoint tells them all.
        UINT count = 0;
        // With a count of one, or when the count cannot be read, channels stays empty and the
        // mapping uses the master level.
        if (SUCCEEDED(volume.GetChannelCount(&count)) && count > 1) {
            facts.channels.resize(count);
            for (UINT c = 0; c < count; ++c)
                if (FAILED(volume.GetChannelVolumeLevelScalar(c, &facts.channels[c]))) {
                    // One unreadable channel discards them all, so a made-up zero never stands
                    // beside real levels.
                    facts.channels.clear();
                    break;
                }
        }
        return true;
    }

    // The endpoint's tree as it is now and its volume, for one read or write; MMSYSERR_NODRIVER when
    // the endpoint has gone.
    template <class Use>
    int WithTree(MixerHandle handle, Use use)
    {
        // Declared first so that it is destroyed last, after the ComPtr below has released the
        // volume.
        ComScope com;
        // Held while use runs, which lets the callback reach opens_ and refused_ directly. The
        // mutex is not recursive, so a callback must not call a method that locks it.
        std::lock_guard lock(mutex_);
        const auto open = opens_.find(handle);
        if (open == opens_.end())
            return MMSYSERR_INVALHANDLE;
        ComPtr<IAudioEndpointVolume> volume = Volume(open->second);
        EndpointMixerFacts facts;
        if (!volume || !Read(open->second, *volume.Get(), facts))
            return MMSYSERR_NODRIVER;
        MixerTree tree = MapCaptureEndpoint(facts);
        return use(tree, *volume.Get());
    }

    const EndpointVolumeSource volumes_;
    std::mutex mutex_;
    std::vector<CaptureEndpoint> endpoints_; // as the last count listed them
    std::map<MixerHandle, Open> opens_;
    std::map<std::wstring, Refusals> refused_; // by endpoint id, for as long as the program runs
    MixerHandle nextHandle_ = 1;
};

} // namespace

MixerTree MapCaptureEndpoint(const EndpointMixerFacts& facts)
{
    MixerCaps caps;
    caps.wMid = MM_MICROSOFT;
    caps.szPname = facts.name;
    MixerTree tree(caps);

    MixerLine recording = LineOf(facts.name, MIXERLINE_COMPONENTTYPE_DST_WAVEIN);
    recording.Target.szPname = facts.name;
    // Two channels at 0.5 and 1.0 give the values {32768, 65535}; with fewer than two entries the
    // master level gives one uniform value.
    const bool perChannel = facts.channels.size() > 1;
    if (perChannel)
        recording.cChannels = uint32_t(facts.channels.size());
    const uint32_t rec = tree.addDestination(recording);
    const auto disabled = [](bool refused) { return refused ? uint32_t(MIXERCONTROL_CONTROLF_DISABLED) : 0u; };
    // Sized beforehand because the transform writes through begin() and does not grow the vector.
    std::vector<uint32_t> levels(perChannel ? facts.channels.size() : 1);
    std::ranges::transform(perChannel ? facts.channels : std::vector<float>{facts.level}, levels.begin(), MixerLevel);
    // Volume goes in before mute, and the ids that addControl returns are not checked here. They
    // have to agree with EndpointVolumeControl and EndpointMuteControl, by which setControlDetails
    // tells the two apart.
    tree.addControl(rec,
                    {0, MIXERCONTROL_CONTROLTYPE_VOLUME,
                     (perChannel ? 0u : uint32_t(MIXERCONTROL_CONTROLF_UNIFORM)) | disabled(facts.levelRefused), 0},
                    levels);
    tree.addControl(rec, {0, MIXERCONTROL_CONTROLTYPE_MUTE, MIXERCONTROL_CONTROLF_UNIFORM | disabled(facts.muteRefused), 0},
                    {facts.mute ? 1u : 0u});
    tree.addSource(rec, LineOf(facts.name, ComponentTypeOf(facts.formFactor)));
    return tree;
}

std::shared_ptr<MixerBackend> WinMixerBackend(EndpointVolumeSource volumes)
{
    return std::make_shared<Backend>(std::move(volumes));
}

} // namespace platform
