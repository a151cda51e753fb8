#pragma once
// The system's sound output for one stream of PCM samples: a thread of the output pulls the samples
// from a source as the device asks for them, until the source ends or the output is stopped.

#include <cstdint>
#include <functional>

namespace platform {

struct PcmFormat {
    uint16_t channels = 1;
    uint32_t rate = 44100;
    uint16_t bits = 16;      // 8, 16, 24 or 32 bits a sample
    uint16_t blockAlign = 2; // bytes of one frame (a sample of every channel)
};

class PcmOutput {
public:
    // Fills the buffer with whole frames; the bytes given, 0 at the source's end. Runs on the
    // output's thread.
    using Source = std::function<int64_t(void* buffer, int64_t bytes)>;

    virtual ~PcmOutput() = default;
    // Starts playing what the source gives (stopping what played before); throws Exception with the
    // system's text when the device refuses the format.
    virtual void Start(const PcmFormat& format, Source source) = 0;
    // Stops at once and lets go of the device and the source; the frames heard since Start.
    virtual int64_t Stop() = 0;
    // The frames heard since Start.
    virtual int64_t FramesPlayed() const = 0;
    // Whether everything the source gave until its end has been heard.
    virtual bool Finished() const = 0;
};

} // namespace platform
