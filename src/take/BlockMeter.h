#pragma once
// A device's meter, fed by its capture thread with every block it captures, idle or recording, and
// read by the window on its timer: each recorded channel's peak and whether it touched full scale
// since the window last looked, how long the device has stayed quiet, and how much sound its file
// has lost. The thread never waits for the window: the slot keeps only what a reading needs.

#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

// The magnitude from which a sample of `bits` bits (16 or 24) counts as clipped: full scale less one
// step of 16 bits, so that a 16-bit source's clipped samples count as clipped when recorded at 24.
int32_t ClipLevel(uint16_t bits);
// The largest magnitude of a quiet sample of `bits` bits: below -70 dBFS.
int32_t QuietLevel(uint16_t bits);

// The little-endian sample of `bits` bits (16 or 24) at b.
inline int32_t SampleAt(const uint8_t* b, uint16_t bits)
{
    return bits == 16 ? int16_t(uint16_t(b[0] | b[1] << 8))
                      : int32_t(uint32_t(b[0]) << 8 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 24) >> 8;
}

// Each channel's largest magnitude in a block of interleaved little-endian frames of `bits` bits;
// `peaks` has one entry per channel and a frame cut short at the end is left out.
void BlockPeaks(const uint8_t* data, uint32_t length, uint16_t bits, std::span<int32_t> peaks);

// What the meter of a device shows of the blocks since it was last read.
struct TMeterReading {
    uint64_t Blocks = 0;        // how many came; nothing else counts when none did
    std::vector<float> Peaks;   // each recorded channel's largest magnitude, a share of full scale
    std::vector<uint8_t> Clips; // each recorded channel: whether a sample clipped
    double QuietSeconds = 0;    // how long every recorded channel has stayed quiet, up to the latest block
    uint32_t LostMs = 0;        // sound lost in the device's file of the take, so far (0 without one)
};

class TMeterSlot {
public:
    // The capture thread's side: a block of `frames` frames at `rate`, with each recorded channel's
    // largest magnitude of `bits` bits.
    void Add(std::span<const int32_t> peaks, uint16_t bits, uint32_t frames, uint32_t rate);
    void SetLostMs(uint32_t ms);
    // The window's side: what came since the last call; the peaks and clips start anew.
    TMeterReading Take();

private:
    std::mutex lock_;
    TMeterReading reading_;
    uint64_t quietFrames_ = 0;
};
