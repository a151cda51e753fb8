#pragma once
// The WAV file: a reader of sample bytes by offset and a writer that appends them. Files are RIFF
// "WAVE" with a "fmt " chunk (16 bytes as written here, 18 as the capture thread writes it, 40 in
// the extensible form of 24 bits, platform/files/wavfmt.h) followed by the "data" chunk; samples of
// 8, 16 and 24 bits, numbers little-endian. Written files reserve room for 64-bit sizes right
// after "WAVE" and become RF64 files when they pass 4 GB (platform/rf64.h); both forms are read.

#include "platform/files/mmio.h"
#include "platform/files/wavmeta.h"

#include <cstdint>
#include <string>

// The 16-byte PCM format record as stored at the start of the fmt chunk (wFormatTag 0xFFFE: the
// extensible form, whose sub-format is PCM in every file written here).
struct PCMWAVEFORMAT {
    uint16_t wFormatTag;
    uint16_t nChannels;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;
    uint16_t nBlockAlign;
    uint16_t wBitsPerSample;
};
static_assert(sizeof(PCMWAVEFORMAT) == 16);

// The four-character code of S, padded with blanks to four characters (first character lowest).
platform::mmio::FourCC StrToFourCC(const std::string& S);

// A reader (first constructor) or a writer (second constructor) for its whole life.
// An object whose Handle is null holds no file: every operation does nothing and returns 0/false.
class TWAVFile {
public:
    // Opens an existing file for reading. A missing file leaves FileName empty; a file that cannot be
    // opened leaves Handle null; neither throws. A file that is not a usable WAV throws Exception
    // ("TWAVFile: RIFF not found", "... FMT not found", "... DATA not found",
    // "TWAVFile.Create: Invalid BitsPerSample" for samples of other than 8, 16 or 24 bits).
    explicit TWAVFile(const std::string& fileName);
    // Creates (or truncates) a file and writes its headers, the broadcast extension among them
    // (platform/files/wavmeta.h); the file then stands at its empty data.
    TWAVFile(const std::string& fileName, uint16_t channels, uint32_t samplesPerSec, uint16_t bitsPerSample,
             const platform::wav::Broadcast& broadcast = {});
    // Closes the file. A writer destroyed without Finish leaves both sizes at 0.
    ~TWAVFile();
    TWAVFile(const TWAVFile&) = delete;
    TWAVFile& operator=(const TWAVFile&) = delete;

    // Reads up to Count sample bytes from byte Offset of the data; the bytes read (fewer near the end
    // of the file), 0 when there is nothing to read, -1 on a read error. Offsets and sizes are 64-bit
    // so that data of 2 GB and more (the chunk size field holds up to 4 GB) reads like any other.
    int32_t ReadData(int64_t Offset, int32_t Count, void* Buffer);
    int64_t DataSize();
    // Appends Count bytes to the data (at the file's end, over what a Finish wrote after the data);
    // false when they could not all be written (disk full, I/O error, no file).
    bool WriteData(const void* Buffer, int32_t Count);
    // Ends the data (with its pad byte when its size is odd), writes the markers after it, writes the
    // chunk sizes and flushes; false when the file could not be finished. A writer may go on writing
    // after it: its data grows over what followed it, and the next Finish sizes what came since.
    bool Finish(const std::vector<platform::wav::Marker>& markers = {});
    // A reader's markers (platform/files/wavmeta.h), ordered by frame.
    std::vector<platform::wav::Marker> Markers();

    std::string FileName;
    PCMWAVEFORMAT Format;
    platform::mmio::ChunkInfo RiffChunk;
    platform::mmio::ChunkInfo FmtChunk;
    platform::mmio::ChunkInfo DataChunk;
    platform::mmio::Handle Handle;

private:
    TWAVFile();
    void Clear();

    int64_t FDataSize = 0; // the data chunk's size, from "ds64" for a file past 4 GB
    bool FTail = false;    // a writer's file holds more after its data (a pad byte, markers)
};
