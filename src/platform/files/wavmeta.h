#pragma once
// What a WAV file tells of its take beside its sound: the broadcast extension ("bext", EBU Tech 3285:
// the take's start as samples since local midnight, its date and time, the originator and a
// description), which editors place files at their recorded time by; and markers as cue points with
// labels (a "cue " chunk and a "LIST" of type "adtl" holding a "labl" per cue), which editors show as
// markers. The broadcast extension goes before "fmt ", the markers after "data".

#include "mmio.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform::wav {

struct Broadcast {
    std::string description; // the device (and channel): at most 256 bytes are kept
    std::string date;        // "yyyy-mm-dd", local
    std::string time;        // "hh:mm:ss", local
    uint64_t timeReference = 0; // the first sample's time: samples since local midnight
};

struct Marker {
    uint32_t frame = 0; // from the file's first frame
    std::string label;
    bool operator==(const Marker&) const = default;
};

constexpr const char* kOriginator = "Norvane";

// The whole "bext" chunk (header and body).
std::vector<uint8_t> BextChunk(const Broadcast& broadcast);
// The whole "cue " and "LIST" chunks for these markers, in their order; nothing for none.
std::vector<uint8_t> MarkerChunks(const std::vector<Marker>& markers);
// The markers of a file whose RIFF chunk is riff, ordered by frame, each with its label ("" without
// one); none when it has no "cue " chunk or a damaged one. The position is left unchanged.
std::vector<Marker> ReadMarkers(mmio::Handle h, const mmio::ChunkInfo& riff);
// The broadcast extension of such a file; false when it has none.
bool ReadBroadcast(mmio::Handle h, const mmio::ChunkInfo& riff, Broadcast& broadcast);

} // namespace platform::wav
