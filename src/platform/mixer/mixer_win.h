#pragma once
// The Windows mixer backend: one mixer device per active capture endpoint, in the order Windows listed
// them at the last count (mixerGetNumDevs), named as the capture backend names the endpoint, so that
// each pairs with its capture device. Each device has one wave-in destination with VOLUME (the
// endpoint's volume, whose scalar 0..1 maps linearly onto 0..65535: one value per channel where the
// endpoint tells its channels' volumes, else its master volume) and MUTE, and one source line of the
// endpoint's kind (its form factor: microphone, line, digital, ...).
//
// The controls are the endpoint volume (IAudioEndpointVolume), the capture device's own volume and
// mute as the Windows sound settings show them. Nothing is written to find out whether a control can be
// set (that would overwrite a change made meanwhile, and tell every program of a change): a control
// whose first write Windows refuses (Wine's volume answers E_NOTIMPL) is DISABLED in every mixer of
// that endpoint opened from then on (the window reads the controls' flags when it builds its panels;
// until then the refused control keeps showing the endpoint's value).
// Every read asks the endpoint afresh. No change messages are posted: the window reads the mixers
// back on a timer.

#include "mixer_tree.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct IAudioEndpointVolume;

namespace platform {

// What the mixer device of an endpoint is made from.
struct EndpointMixerFacts {
    std::string name;        // as the device lists show it
    uint32_t formFactor = 0; // EndpointFormFactor
    float level = 0;         // master volume scalar, 0..1
    bool mute = false;
    bool levelRefused = false; // Windows refuses to set the volume
    bool muteRefused = false;
    std::vector<float> channels = {}; // each channel's volume scalar, when the endpoint tells two or more
};

// The control ids of every endpoint's mixer device.
enum : uint32_t { EndpointVolumeControl = 1, EndpointMuteControl = 2 };

MixerTree MapCaptureEndpoint(const EndpointMixerFacts& facts);

// Hands out the endpoint volume of an endpoint id (with a reference for the caller), or null.
using EndpointVolumeSource = std::function<IAudioEndpointVolume*(const std::wstring& endpointId)>;

// The backend on the endpoints' volumes; tests may give a source of their own volumes, since Wine
// implements none that can be set.
std::shared_ptr<MixerBackend> WinMixerBackend(EndpointVolumeSource volumes = {});

} // namespace platform
