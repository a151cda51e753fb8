#pragma once
// WAV files past 4 GB: the RF64 form (EBU Tech 3306). A 32-bit RIFF size ends at 4 GB, about 13.5
// hours of the capture format, so a writer reserves room for 64-bit sizes with a "JUNK" chunk of 28
// bytes right after the form type "WAVE". Below 4 GB the file stays a plain RIFF file (readers skip
// the "JUNK" chunk); past 4 GB "RIFF" becomes "RF64", the placeholder becomes the "ds64" chunk that
// holds the RIFF size, the data size and the sample count in 64 bits, and the 32-bit size fields of
// "RF64" and "data" read 0xFFFFFFFF.

#include "mmio.h"

#include <cstdint>

namespace platform::mmio {

constexpr FourCC kRF64 = MakeFourCC('R', 'F', '6', '4');
constexpr uint32_t kDs64Size = 28; // RIFF size, data size, sample count (64 bits each), table length

// Writes the placeholder chunk; call it right after creating the RIFF chunk.
int createSizePlaceholder(Handle h);

// Writes the sizes of a file whose RIFF chunk is riff (created with its placeholder) and ends at the
// current position, and whose data chunk ends at dataEnd (-1: it is the last one, ending there too;
// otherwise its pad byte and the chunks after it lie between): the RIFF form below 4 GB, the RF64
// form past it. data.cksize becomes the 32-bit size field written. The position stays where it was.
int writeSizes(Handle h, const ChunkInfo& riff, ChunkInfo& data, uint32_t blockAlign, int64_t dataEnd = -1);

// The 64-bit data size of an RF64 file (riff.ckid == kRF64) from its "ds64" chunk, the first chunk
// after the form type; false when the file has none. The position is left unchanged.
bool readDataSize64(Handle h, const ChunkInfo& riff, uint64_t& dataSize);

} // namespace platform::mmio
