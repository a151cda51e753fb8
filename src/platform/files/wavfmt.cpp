/*
 * Builds the body of a "fmt " chunk field by field in little-endian order, without the chunk's id
 * and size. SoundFormat::extensible picks the record, and the extensible one takes its speaker
 * bits from ChannelMask.
 */
#include "wavfmt.h"

namespace platform::wav {

namespace {

void put(std::vector<uint8_t>& out, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// KSDATAFORMAT_SUBTYPE_PCM: 00000001-0000-0010-8000-00AA00389B71 as stored.
constexpr uint8_t kSubFormatPCM[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                       0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

} // namespace

uint32_t ChannelMask(uint16_t channels)
{
    if (channels == 1)
        return 0x4; // SPEAKER_FRONT_CENTER
    // One low bit per channel: 2 give 0x3, 6 give 0x3F. Shifting a 32-bit value by 32 is
    // undefined, hence the separate case.
    return channels >= 32 ? 0xFFFFFFFFu : (1u << channels) - 1;
}

std::vector<uint8_t> FmtBody(const SoundFormat& f, bool withCbSize)
{
    std::vector<uint8_t> body;
    put(body, f.extensible() ? kFormatExtensible : kFormatPCM, 2);
    put(body, f.channels, 2);
    put(body, f.rate, 4);
    put(body, f.bytesPerSecond(), 4);
    put(body, f.blockAlign(), 2);
    put(body, f.bits, 2);
    if (f.extensible()) {
        // The 22 bytes that follow: 2 + 4 + 16. withCbSize has no effect in this form.
        put(body, 22, 2);
        put(body, f.bits, 2); // valid bits: all of them
        put(body, ChannelMask(f.channels), 4);
        body.insert(body.end(), std::begin(kSubFormatPCM), std::end(kSubFormatPCM));
    } else if (withCbSize) {
        put(body, 0, 2);
    }
    return body;
}

} // namespace platform::wav
