/*
 * Builds and parses the metadata chunks of a WAV file. The writers, BextChunk and MarkerChunks,
 * touch no file: they append little-endian fields to a byte vector through put and putText and
 * return finished chunks. The readers, ReadMarkers and ReadBroadcast, list the chunks with Chunks,
 * fetch the ones they want with Body and decode them with get and getText. Both sides rely on the
 * same field offsets, so a change to a layout in a writer has to be matched in its reader.
 */
#include "wavmeta.h"

#include "rf64.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace platform::wav {

using namespace mmio;

namespace {

constexpr FourCC kBext = MakeFourCC('b', 'e', 'x', 't'), kCue = MakeFourCC('c', 'u', 'e', ' '),
                 kList = MakeFourCC('L', 'I', 'S', 'T'), kAdtl = MakeFourCC('a', 'd', 't', 'l'),
                 kLabl = MakeFourCC('l', 'a', 'b', 'l'), kData = MakeFourCC('d', 'a', 't', 'a');
constexpr uint32_t kBextBody = 602;   // without a coding history
constexpr uint32_t kMostRead = 1 << 20; // a chunk of markers read whole at most this large

// Appends the low `bytes` bytes of v, lowest first: 0x1234 in 2 bytes becomes 34 12. Higher bits
// are dropped silently.
void put(std::vector<uint8_t>& out, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// Inverse of put. It starts at the last byte, so the first one ends up lowest; the caller must
// have checked that `bytes` bytes are there.
uint64_t get(const uint8_t* p, int bytes)
{
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

// A text in a field of `size` bytes, cut at a character's start (UTF-8) and padded with zeros.
void putText(std::vector<uint8_t>& out, const std::string& text, size_t size)
{
    size_t n = std::min(text.size(), size);
    // text[n] is the first byte left out. While it is a continuation byte the cut would split a
    // character, so n moves back: 9 ASCII letters and a 2-byte character in a field of 10 keep 9
    // bytes and get one zero.
    while (n > 0 && n < text.size() && (uint8_t(text[n]) & 0xC0) == 0x80)
        --n;
    out.insert(out.end(), text.begin(), text.begin() + long(n));
    out.resize(out.size() + size - n, 0);
}

std::string getText(const uint8_t* p, size_t size)
{
    // A text that fills its field has no terminator; the search then ends at p + size.
    return std::string(reinterpret_cast<const char*>(p), std::find(p, p + size, 0) - p);
}

// Every chunk of the file after the form type: its id, where its data starts and its size (the data
// chunk's from "ds64" past 4 GB). The position is left unchanged.
struct Chunk {
    FourCC id;
    int64_t at;
    uint64_t size;
};
std::vector<Chunk> Chunks(Handle h, const ChunkInfo& riff)
{
    std::vector<Chunk> chunks;
    const int64_t back = seek(h, 0, SEEK_CUR);
    const int64_t end = seek(h, 0, SEEK_END);
    uint64_t largeData = 0;
    const bool large = readDataSize64(h, riff, largeData);
    for (int64_t at = int64_t(riff.dwDataOffset) + 4; at + 8 <= end;) {
        uint8_t head[8];
        if (seek(h, at, SEEK_SET) != at || read(h, head, 8) != 8)
            break;
        Chunk c{FourCC(get(head, 4)), at + 8, get(head + 4, 4)};
        // A data chunk of 4 GB or more doesn't fit the 32-bit size field, which then holds all
        // ones as a marker for the size read from "ds64".
        if (c.id == kData && large && c.size == 0xFFFFFFFFu)
            c.size = largeData;
        // Listed before the size check, so a last chunk that claims more than the file holds is
        // still reported; the walk can't go on beyond it. The check also keeps the sum below from
        // overflowing.
        chunks.push_back(c);
        if (c.size > uint64_t(end - c.at))
            break;
        // Chunks start at even offsets, and the pad byte isn't counted in the size: 7 bytes of
        // data are followed by the next header 8 bytes on.
        at = c.at + int64_t(c.size + (c.size & 1));
    }
    seek(h, back, SEEK_SET);
    return chunks;
}

// Reads at most the first kMostRead bytes of a chunk's data. A failed or short read gives an empty
// vector, so callers must check the size before they decode.
std::vector<uint8_t> Body(Handle h, const Chunk& c)
{
    std::vector<uint8_t> body(std::min<uint64_t>(c.size, kMostRead));
    const int64_t back = seek(h, 0, SEEK_CUR);
    if (seek(h, c.at, SEEK_SET) != c.at || read(h, body.data(), int64_t(body.size())) != int64_t(body.size()))
        body.clear();
    seek(h, back, SEEK_SET);
    return body;
}

} // namespace

std::vector<uint8_t> BextChunk(const Broadcast& b)
{
    std::vector<uint8_t> chunk;
    put(chunk, kBext, 4);
    put(chunk, kBextBody, 4);
    // These widths fix the offsets ReadBroadcast uses: 256 + 32 + 32 puts the date at 320, the
    // time at 330 and the time reference at 338.
    putText(chunk, b.description, 256);
    putText(chunk, kOriginator, 32);
    putText(chunk, "", 32); // originator's reference
    putText(chunk, b.date, 10);
    putText(chunk, b.time, 8);
    put(chunk, b.timeReference, 8); // low and high 32 bits
    put(chunk, 1, 2);               // version
    chunk.resize(8 + kBextBody, 0); // the UMID and the reserved bytes; no coding history
    return chunk;
}

std::vector<uint8_t> MarkerChunks(const std::vector<Marker>& markers)
{
    std::vector<uint8_t> chunks;
    if (markers.empty())
        return chunks;
    put(chunks, kCue, 4);
    // The count plus 24 bytes per cue point: 2 markers give 52.
    put(chunks, 4 + 24 * markers.size(), 4);
    put(chunks, markers.size(), 4);
    for (size_t i = 0; i < markers.size(); ++i) {
        put(chunks, i + 1, 4);              // the cue point's id
        put(chunks, markers[i].frame, 4);   // its position in play order
        put(chunks, kData, 4);              // in the data chunk,
        put(chunks, 0, 4);                  // at no chunk
        put(chunks, 0, 4);                  // nor block start,
        put(chunks, markers[i].frame, 4);   // at this frame of it
    }
    // Collected apart because the LIST header needs their total size first.
    std::vector<uint8_t> labels;
    put(labels, kAdtl, 4);
    for (size_t i = 0; i < markers.size(); ++i) {
        const std::string& text = markers[i].label;
        put(labels, kLabl, 4);
        // The size covers the cue id, the text and its terminator, but not the pad byte: "Hi"
        // gives 7, and the entry takes 16 bytes with its header.
        put(labels, 4 + text.size() + 1, 4);
        put(labels, i + 1, 4);
        labels.insert(labels.end(), text.begin(), text.end());
        labels.push_back(0);
        if (labels.size() % 2)
            labels.push_back(0);
    }
    put(chunks, kList, 4);
    put(chunks, labels.size(), 4);
    chunks.insert(chunks.end(), labels.begin(), labels.end());
    return chunks;
}

std::vector<Marker> ReadMarkers(Handle h, const ChunkInfo& riff)
{
    // Cues and labels are gathered separately by cue id and joined after the walk, so either chunk
    // may come first. If an id occurs twice, the later entry wins.
    std::map<uint32_t, Marker> byId;
    std::map<uint32_t, std::string> labels;
    for (const Chunk& c : Chunks(h, riff)) {
        if (c.id == kCue) {
            const std::vector<uint8_t> body = Body(h, c);
            const uint64_t count = body.size() >= 4 ? get(body.data(), 4) : 0;
            // Dividing the space there is, rather than multiplying the count, keeps a huge count
            // from overflowing. For a body under 4 bytes the subtraction wraps, but count is 0
            // then and the test stays false.
            if (count > (body.size() - 4) / 24)
                return {}; // damaged
            for (uint64_t i = 0; i < count; ++i) {
                const uint8_t* p = body.data() + 4 + 24 * i;
                byId[uint32_t(get(p, 4))].frame = uint32_t(get(p + 20, 4));
            }
        } else if (c.id == kList) {
            const std::vector<uint8_t> body = Body(h, c);
            if (body.size() < 4 || get(body.data(), 4) != kAdtl)
                continue;
            // Each entry needs 12 bytes: id, size and cue id. A size under 4 would make the text
            // length wrap, and one beyond the body would read past it; either ends this list but
            // keeps the labels found so far.
            for (size_t at = 4; at + 12 <= body.size();) {
                const uint64_t size = get(body.data() + at + 4, 4);
                if (size < 4 || size > body.size() - at - 8)
                    break;
                if (get(body.data() + at, 4) == kLabl)
                    labels[uint32_t(get(body.data() + at + 8, 4))] = getText(body.data() + at + 12, size_t(size - 4));
                at += 8 + size + (size & 1);
            }
        }
    }
    std::vector<Marker> markers;
    for (auto& [id, marker] : byId) {
        // A cue without a label gets the empty string that the lookup creates; a label without a
        // cue is dropped.
        marker.label = labels[id];
        markers.push_back(marker);
    }
    // Stable, so markers on the same frame stay in the order of their cue ids.
    std::ranges::stable_sort(markers, {}, &Marker::frame);
    return markers;
}

bool ReadBroadcast(Handle h, const ChunkInfo& riff, Broadcast& b)
{
    for (const Chunk& c : Chunks(h, riff)) {
        if (c.id != kBext)
            continue;
        const std::vector<uint8_t> body = Body(h, c);
        // 346 is the end of the time reference (338 + 8), the last field read. The first "bext"
        // chunk decides: if it is too short the search stops, with b untouched.
        if (body.size() < 346)
            return false;
        b.description = getText(body.data(), 256);
        b.date = getText(body.data() + 320, 10);
        b.time = getText(body.data() + 330, 8);
        b.timeReference = get(body.data() + 338, 8);
        return true;
    }
    return false;
}

} // namespace platform::wav
