#pragma once
// WAV fixtures: a temporary folder, raw file bytes, a builder of RIFF/WAV files (well-formed or not)
// and a parser independent of the program's own reader, for checking what the program wrote.

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

using Bytes = std::vector<uint8_t>;

// A fresh folder (under the system's temporary folder), removed with its contents at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& dir() const { return dir_; } // with a trailing "/"
    std::string path(const std::string& name) const { return dir_ + name; }

private:
    std::string dir_;
};

Bytes ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const Bytes& bytes);
bool Exists(const std::string& path);

struct WavFormat {
    uint16_t channels = 1;
    uint32_t rate = 44100;
    uint16_t bits = 16;
    bool withCbSize = true; // an 18-byte fmt chunk as the capture thread writes it; false: 16 bytes
    // More than 16 bits or two channels: the 40-byte extensible form (channel mask, PCM sub-format),
    // whatever withCbSize says.
};

// Building blocks for files of any shape: a chunk (id, size, data, pad byte when odd), a fmt chunk, a
// data chunk of 16-bit samples, and a RIFF file of form "WAVE" around chunks.
Bytes Chunk(const std::string& id, const Bytes& data);
Bytes FmtChunk(const WavFormat& format);
Bytes DataChunk(const std::vector<int16_t>& samples);
// Samples (interleaved, in the range of `bits`) as the data of a file of 8 (unsigned), 16 or 24 bits.
Bytes PackSamples(const std::vector<int32_t>& samples, uint16_t bits);
std::vector<int32_t> UnpackSamples(const Bytes& data, uint16_t bits);
Bytes Riff(const std::vector<Bytes>& chunks, const std::string& form = "WAVE");
// A complete mono/stereo 16-bit WAV file.
Bytes Wav(const std::vector<int16_t>& samples, const WavFormat& format = {});
void WriteWav(const std::string& path, const std::vector<int16_t>& samples, const WavFormat& format = {});

// The bytes before the samples in the files the program writes: "RIFF", size, "WAVE", the "JUNK"
// chunk that keeps room for the sizes of a file past 4 GB (8 + 28 bytes), the fmt chunk (18 bytes in
// a capture file, 16 in a merged one) and the data chunk's header.
constexpr uint32_t kBextChunk = 8 + 602; // the broadcast extension every written file carries
constexpr uint32_t kCaptureHeader = 12 + 36 + kBextChunk + 26 + 8;
constexpr uint32_t kMergedHeader = 12 + 36 + kBextChunk + 24 + 8;

// Parsed canonical WAV file (RIFF, an optional "JUNK" chunk, an optional "bext" chunk, "fmt " then
// "data", and after it an optional pad byte and "cue " and "LIST" chunks); fails the current test
// when the shape is not.
struct ParsedWav {
    uint32_t placeholder = 0; // the size of the "JUNK" chunk before the fmt chunk, 0 when none
    Bytes bext;               // the broadcast extension's body, empty when none
    Bytes tail;               // what follows the data and its pad byte: the markers' chunks
    uint32_t headerSize = 0;  // the offset of the first sample
    uint32_t riffSize = 0;
    uint32_t fmtSize = 0;
    uint16_t formatTag = 0, channels = 0, blockAlign = 0, bits = 0;
    uint32_t rate = 0, bytesPerSec = 0;
    uint32_t dataSize = 0;
    uint16_t cbSize = 0, validBits = 0; // the extensible form's fields, 0 in a plain one
    uint32_t channelMask = 0;
    Bytes subFormat;
    std::vector<int16_t> samples; // the 16-bit samples actually in the file after the data header
    Bytes data;                   // the bytes actually in the file after the data header, up to the tail
    bool padded = false;          // a pad byte follows data of odd size
};
ParsedWav ParseWav(const std::string& path);

uint32_t LE32(const Bytes& bytes, size_t at);
uint16_t LE16(const Bytes& bytes, size_t at);

} // namespace testsupport
