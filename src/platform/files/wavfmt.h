#pragma once
// The sound format of a PCM WAV file and its "fmt " chunk. 16 bits and up to two channels take the
// plain PCM record (16 bytes, or 18 with a zero cbSize as capture files have it); more bits or more
// channels take the extensible form (40 bytes: the plain record, cbSize 22, the valid bits, the
// channel mask and the PCM sub-format), as players, editors and encoders expect of such files.

#include <cstdint>
#include <vector>

namespace platform::wav {

constexpr uint16_t kFormatPCM = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;

struct SoundFormat {
    uint16_t channels = 1;
    uint32_t rate = 44100;
    uint16_t bits = 16;

    uint16_t sampleBytes() const { return uint16_t((bits + 7) / 8); }
    uint16_t blockAlign() const { return uint16_t(channels * sampleBytes()); }
    uint32_t bytesPerSecond() const { return rate * blockAlign(); }
    bool extensible() const { return bits > 16 || channels > 2; }
    bool operator==(const SoundFormat&) const = default;
};

// The speakers of a file's channels: the front centre for one, front left and right for two, then
// the usual order of the extensible form.
uint32_t ChannelMask(uint16_t channels);

// The body of the "fmt " chunk for format: the plain record (withCbSize adds the zero cbSize) or the
// extensible one.
std::vector<uint8_t> FmtBody(const SoundFormat& format, bool withCbSize);

} // namespace platform::wav
