/*
 * Turns sample blocks into per-channel magnitudes and gathers them between two readings.
 * BlockPeaks works on the caller's buffers alone and needs no lock; Add folds such magnitudes into
 * the slot, and Take copies the slot out and restarts it, both under lock_.
 */
#include "BlockMeter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

int32_t ClipLevel(uint16_t bits)
{
    // 32768 - 1 = 32767 at 16 bits, 8388608 - 256 = 8388352 at 24.
    return (int32_t(1) << (bits - 1)) - (int32_t(1) << (bits - 16));
}

int32_t QuietLevel(uint16_t bits)
{
    // -70 dBFS is 0.000316 of full scale: magnitudes of 10 at 16 bits, 2652 at 24.
    return int32_t(std::pow(10.0, -70.0 / 20.0) * double(int32_t(1) << (bits - 1)));
}

void BlockPeaks(const uint8_t* data, uint32_t length, uint16_t bits, std::span<int32_t> peaks)
{
    std::ranges::fill(peaks, 0);
    const size_t channels = peaks.size(), size = bits / 8;
    if (channels == 0)
        return;
    // Whole frames only: 10 bytes of 16-bit stereo give 10 / 4 * 2 = 4 samples.
    const size_t samples = length / (size * channels) * channels;
    for (size_t i = 0, c = 0; i < samples; ++i, c = c + 1 == channels ? 0 : c + 1) {
        peaks[c] = std::max(peaks[c], std::abs(SampleAt(data + i * size, bits)));
    }
}

void TMeterSlot::Add(std::span<const int32_t> peaks, uint16_t bits, uint32_t frames, uint32_t rate)
{
    const float scale = 1.0f / float(int32_t(1) << (bits - 1));
    const int32_t clip = ClipLevel(bits), quiet = QuietLevel(bits);
    std::lock_guard lock(lock_);
    // Growing keeps the maxima gathered since the last Take; only added channels start at zero.
    reading_.Peaks.resize(peaks.size(), 0.0f);
    reading_.Clips.resize(peaks.size(), 0);
    bool loud = false;
    for (size_t c = 0; c < peaks.size(); ++c) {
        reading_.Peaks[c] = std::max(reading_.Peaks[c], float(peaks[c]) * scale);
        reading_.Clips[c] |= peaks[c] >= clip ? 1 : 0;
        loud = loud || peaks[c] > quiet;
    }
    // One loud channel restarts the count for the whole device.
    quietFrames_ = loud ? 0 : quietFrames_ + frames;
    reading_.QuietSeconds = rate ? double(quietFrames_) / rate : 0;
    ++reading_.Blocks;
}

void TMeterSlot::SetLostMs(uint32_t ms)
{
    std::lock_guard lock(lock_);
    reading_.LostMs = ms;
}

TMeterReading TMeterSlot::Take()
{
    std::lock_guard lock(lock_);
    TMeterReading taken = reading_;
    // QuietSeconds and LostMs stay, as they run on across readings.
    reading_.Blocks = 0;
    std::ranges::fill(reading_.Peaks, 0.0f);
    std::ranges::fill(reading_.Clips, 0);
    return taken;
}
