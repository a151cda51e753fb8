/*
 * Lets a WAV file outgrow 32-bit sizes by reserving space early and filling it in later. A writer
 * creates the RIFF chunk, calls createSizePlaceholder at once, and calls writeSizes when the
 * file's end is known; that rewrites the RIFF header, the placeholder and the data size in place.
 * A reader hands the RIFF chunk it descended into to readDataSize64. Both find the reserved chunk
 * by its fixed place, 4 bytes after riff.dwDataOffset, so nothing may come before it.
 */
#include "rf64.h"

#include <cstdio>

namespace platform::mmio {

namespace {

constexpr FourCC kRiff = MakeFourCC('R', 'I', 'F', 'F');
constexpr FourCC kJunk = MakeFourCC('J', 'U', 'N', 'K');
constexpr FourCC kDs64 = MakeFourCC('d', 's', '6', '4');
constexpr uint64_t kLimit = 0xFFFFFFFFu; // the largest 32-bit size

// Advances the caller's pointer, so successive calls lay fields one after another.
void put(unsigned char*& p, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        *p++ = static_cast<unsigned char>(v >> (8 * i));
}

uint64_t get(const unsigned char* p, int bytes)
{
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

// Writes count bytes at offset and comes back to the position it had.
bool writeAt(Handle h, int64_t offset, const unsigned char* bytes, int64_t count)
{
    const int64_t back = seek(h, 0, SEEK_CUR);
    const bool written = back >= 0 && seek(h, offset, SEEK_SET) == offset && write(h, bytes, count) == count;
    // Goes back even when the write failed, so that the caller's position survives an error.
    return seek(h, back, SEEK_SET) == back && written;
}

} // namespace

int createSizePlaceholder(Handle h)
{
    unsigned char chunk[8 + kDs64Size] = {};
    unsigned char* p = chunk;
    put(p, kJunk, 4);
    put(p, kDs64Size, 4);
    return write(h, chunk, sizeof chunk) == int64_t(sizeof chunk) ? 0 : MMIOERR_CANNOTWRITE;
}

int writeSizes(Handle h, const ChunkInfo& riff, ChunkInfo& data, uint32_t blockAlign, int64_t dataEnd)
{
    const int64_t end = seek(h, 0, SEEK_CUR);
    if (dataEnd < 0)
        dataEnd = end;
    // Keeps the unsigned subtraction for the data size from wrapping. A failed seek, which gives
    // -1, is caught here as well.
    if (dataEnd < int64_t(data.dwDataOffset) || end < dataEnd || riff.dwDataOffset < 8)
        return MMIOERR_INVALIDFILE;
    const uint64_t riffSize = uint64_t(end) - riff.dwDataOffset; // from the form type on
    const uint64_t dataSize = uint64_t(dataEnd) - data.dwDataOffset;
    // The RIFF size decides for both fields, as it also covers the data. With riff.dwDataOffset 8,
    // data at 82 and the end at 1082, the sizes are 1074 and 1000, and the plain form is written.
    const bool large = riffSize > kLimit;

    unsigned char head[8];
    unsigned char* p = head;
    put(p, large ? kRF64 : kRiff, 4);
    put(p, large ? kLimit : riffSize, 4);
    // Zeroed, so the table length stays 0 in the large form and the whole body stays 0 in the
    // small one.
    unsigned char sizes[8 + kDs64Size] = {};
    p = sizes;
    put(p, large ? kDs64 : kJunk, 4);
    put(p, kDs64Size, 4);
    if (large) {
        put(p, riffSize, 8);
        put(p, dataSize, 8);
        put(p, blockAlign ? dataSize / blockAlign : 0, 8);
    }
    unsigned char field[4];
    p = field;
    data.cksize = uint32_t(large ? kLimit : dataSize);
    put(p, data.cksize, 4);
    const int64_t placeholder = int64_t(riff.dwDataOffset) + 4;
    const bool written = writeAt(h, int64_t(riff.dwDataOffset) - 8, head, 8) &&
                         writeAt(h, placeholder, sizes, sizeof sizes) &&
                         writeAt(h, int64_t(data.dwDataOffset) - 4, field, 4);
    return written ? 0 : MMIOERR_CANNOTWRITE;
}

bool readDataSize64(Handle h, const ChunkInfo& riff, uint64_t& dataSize)
{
    if (riff.ckid != kRF64)
        return false;
    const int64_t back = seek(h, 0, SEEK_CUR);
    unsigned char chunk[8 + 16];
    const int64_t first = int64_t(riff.dwDataOffset) + 4;
    const bool found = seek(h, first, SEEK_SET) == first && read(h, chunk, sizeof chunk) == int64_t(sizeof chunk) &&
                       get(chunk, 4) == kDs64 && get(chunk + 4, 4) >= 16;
    seek(h, back, SEEK_SET);
    // After the 8-byte header come the RIFF size at 8 and the data size at 16. When nothing is
    // found, dataSize keeps the caller's value.
    if (found)
        dataSize = get(chunk + 16, 8);
    return found;
}

} // namespace platform::mmio
