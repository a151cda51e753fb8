#pragma once
// The WAV file a capture thread writes: the header up to the "data" chunk when it is created, the
// captured blocks appended, the size fields written when it is finished. While it is open its two
// size fields are brought up to date after every write, so that a recording cut off by a killed
// process or a crash keeps everything written. A take longer than 4 GB (about 13.5 hours) goes on in
// the same file, which then takes the RF64 form (platform/rf64.h).

#include "platform/capture/capture.h"
#include "platform/files/mmio.h"
#include "platform/files/wavmeta.h"

#include <cstdint>
#include <string>
#include <vector>

class TCaptureFile {
public:
    TCaptureFile() = default;
    ~TCaptureFile() { Finish(); }
    TCaptureFile(const TCaptureFile&) = delete;
    TCaptureFile& operator=(const TCaptureFile&) = delete;

    // Creates the file anew (or truncates it) and writes "RIFF"/"WAVE", the placeholder for 64-bit
    // sizes, the broadcast extension (platform/files/wavmeta.h), the "fmt " chunk (the 18 bytes of a
    // PCM format, or the 40 of the extensible form that more than 16 bits take,
    // platform/files/wavfmt.h), and the header of the "data" chunk. False when it cannot be created
    // or its header cannot be written (a half-made file is removed again).
    bool Create(const std::string& path, const platform::WAVEFORMATEX& format,
                const platform::wav::Broadcast& broadcast = {});
    bool IsOpen() const { return FFile != nullptr; }
    // Appends to the "data" chunk and brings the sizes up to date; false when the write failed or
    // was short, or the sizes could not be written. A failed write leaves nothing of itself behind:
    // the file is cut back to the last whole write, and Error() tells why.
    bool Write(const void* data, uint32_t bytes);
    // Writes over the "data" chunk from its byte `at` on (at most DataBytes()) and makes the file end
    // after these bytes; the sizes change once they are all in place. False as for Write.
    bool Rewrite(uint64_t at, const void* data, uint32_t bytes);
    // The bytes the "data" chunk holds.
    uint64_t DataBytes() const { return FDataBytes; }
    // The errno of the last failure (ENOSPC: the disk is full); 0 when none failed.
    int Error() const { return FError; }
    // Ends the "data" chunk (with its pad byte when its size is odd), writes the markers after it
    // (those within the data), writes both size fields and closes the file; false when that failed
    // (Error() tells why; the file then ends with its data, sized right). Nothing (true) when none is
    // open.
    bool Finish(const std::vector<platform::wav::Marker>& markers = {});

private:
    platform::mmio::Handle FFile = nullptr;
    platform::mmio::ChunkInfo FRiff;
    platform::mmio::ChunkInfo FData;
    bool Failed();
    bool WriteSizes();

    uint16_t FBlockAlign = 0;
    uint64_t FDataBytes = 0;
    int FError = 0;
};
