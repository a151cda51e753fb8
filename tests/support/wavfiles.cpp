/*
 * Builds RIFF/WAV files as bytes in memory and takes such files apart again for tests to check.
 * Building works from the inside out: samples and format become chunks, and an outer chunk wraps
 * them, so each size field is counted from bytes already assembled. Parsing walks forward from
 * offset 12, where each chunk's size gives the place of the next, and a shape it does not expect
 * fails the current test and returns what was read so far.
 */
#include "wavfiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace testsupport {

namespace fs = std::filesystem;

namespace {
void put16(Bytes& b, uint16_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

void put32(Bytes& b, uint32_t v)
{
    put16(b, uint16_t(v));
    put16(b, uint16_t(v >> 16));
}

// An id shorter than four characters is filled up with spaces and a longer one is cut, so the size
// field that follows stays at offset 4.
void putId(Bytes& b, const std::string& id)
{
    for (size_t i = 0; i < 4; ++i)
        b.push_back(uint8_t(i < id.size() ? id[i] : ' '));
}
} // namespace

namespace {
// Names are UTF-8 on every platform (on Windows a plain std::string path would be read in the ANSI
// code page).
fs::path Path(const std::string& name)
{
    return fs::path(std::u8string(name.begin(), name.end()));
}
} // namespace

TempDir::TempDir()
{
    std::random_device random;
    for (int attempt = 0; attempt < 100 && dir_.empty(); ++attempt) {
        const fs::path dir = fs::temp_directory_path() / ("norvane-test-" + std::to_string(random()));
        std::error_code error;
        // Creating a folder that already exists returns false, so a name already taken leads to
        // another random number instead of sharing that folder.
        if (fs::create_directory(dir, error)) {
            const std::u8string name = dir.u8string();
            dir_ = std::string(name.begin(), name.end()) + char(fs::path::preferred_separator);
        }
    }
    if (dir_.empty())
        throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    fs::remove_all(Path(dir_), ignored);
}

// A file that cannot be opened gives an empty result, the same as an empty file.
Bytes ReadBytes(const std::string& path)
{
    std::ifstream in(Path(path), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(Path(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

bool Exists(const std::string& path)
{
    std::error_code ignored;
    return fs::exists(Path(path), ignored);
}

Bytes Chunk(const std::string& id, const Bytes& data)
{
    Bytes b;
    putId(b, id);
    // The size leaves out the pad byte: 3 bytes of data store a size of 3 but make a chunk of 12
    // bytes.
    put32(b, uint32_t(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    if (data.size() % 2)
        b.push_back(0);
    return b;
}

Bytes FmtChunk(const WavFormat& f)
{
    Bytes d;
    // Bits are rounded up to whole bytes per sample, so 2 channels of 24 bits give 2 * 3 = 6.
    const uint16_t align = uint16_t(f.channels * ((f.bits + 7) / 8));
    const bool extensible = f.bits > 16 || f.channels > 2;
    put16(d, extensible ? 0xFFFE : 1);
    put16(d, f.channels);
    put32(d, f.rate);
    put32(d, f.rate * align);
    put16(d, align);
    put16(d, f.bits);
    if (extensible) {
        // Counts the bytes after this field: 2 for the valid bits, 4 for the channel mask and 16
        // for the sub-format.
        put16(d, 22);
        put16(d, f.bits);
        // Mono gets the front centre speaker, other layouts the lowest bits, one per channel: 4
        // channels give 0xF. From 32 channels on the mask is spelled out, because shifting a
        // 32-bit value by 32 is undefined.
        put32(d, f.channels == 1 ? 0x4 : f.channels >= 32 ? 0xFFFFFFFFu : (1u << f.channels) - 1);
        const uint8_t pcm[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
        d.insert(d.end(), std::begin(pcm), std::end(pcm));
    } else if (f.withCbSize) {
        put16(d, 0);
    }
    return Chunk("fmt ", d);
}

Bytes PackSamples(const std::vector<int32_t>& samples, uint16_t bits)
{
    Bytes d;
    for (int32_t s : samples) {
        // Samples of 8 bits are stored unsigned around 128, so -128 becomes 0 and 0 becomes 128.
        const uint32_t v = bits == 8 ? uint32_t(s + 128) : uint32_t(s);
        for (int i = 0; i < bits / 8; ++i)
            d.push_back(uint8_t(v >> (8 * i)));
    }
    return d;
}

std::vector<int32_t> UnpackSamples(const Bytes& data, uint16_t bits)
{
    const size_t size = bits / 8;
    std::vector<int32_t> samples;
    // An incomplete sample at the end is dropped.
    for (size_t at = 0; at + size <= data.size(); at += size) {
        uint32_t v = 0;
        for (size_t i = 0; i < size; ++i)
            v |= uint32_t(data[at + i]) << (8 * i);
        if (bits == 8)
            samples.push_back(int32_t(v) - 128);
        else
            samples.push_back(int32_t(v << (32 - bits)) >> (32 - bits));
    }
    return samples;
}

Bytes DataChunk(const std::vector<int16_t>& samples)
{
    Bytes d;
    for (int16_t s : samples)
        put16(d, uint16_t(s));
    return Chunk("data", d);
}

Bytes Riff(const std::vector<Bytes>& chunks, const std::string& form)
{
    Bytes body;
    putId(body, form);
    for (const Bytes& c : chunks)
        body.insert(body.end(), c.begin(), c.end());
    // The form type is part of the body, so the RIFF size is the length of the whole file less 8.
    return Chunk("RIFF", body);
}

Bytes Wav(const std::vector<int16_t>& samples, const WavFormat& format)
{
    return Riff({FmtChunk(format), DataChunk(samples)});
}

void WriteWav(const std::string& path, const std::vector<int16_t>& samples, const WavFormat& format)
{
    WriteBytes(path, Wav(samples, format));
}

uint32_t LE32(const Bytes& b, size_t at)
{
    return uint32_t(LE16(b, at)) | uint32_t(LE16(b, at + 2)) << 16;
}

uint16_t LE16(const Bytes& b, size_t at)
{
    // LE32 reads through here too, so a header field cut off by the end of the file throws instead
    // of reading past the buffer.
    if (at + 2 > b.size())
        throw std::out_of_range("read beyond the end of the file");
    return uint16_t(b[at] | b[at + 1] << 8);
}

ParsedWav ParseWav(const std::string& path)
{
    const Bytes b = ReadBytes(path);
    ParsedWav w;
    // Gives an empty string near the end of the file, so comparing with an id simply fails there.
    const auto id = [&](size_t at) { return at + 4 <= b.size() ? std::string(b.begin() + long(at), b.begin() + long(at) + 4) : ""; };
    if (b.size() < 44 || id(0) != "RIFF" || id(8) != "WAVE") {
        ADD_FAILURE() << path << " is not a canonical WAV file";
        return w;
    }
    size_t fmt = 12;
    if (id(fmt) == "JUNK") { // the room kept for the sizes of a file past 4 GB
        w.placeholder = LE32(b, fmt + 4);
        fmt += 8 + w.placeholder;
    }
    if (id(fmt) == "bext") {
        const uint32_t size = LE32(b, fmt + 4);
        w.bext.assign(b.begin() + long(fmt) + 8, b.begin() + long(std::min<size_t>(fmt + 8 + size, b.size())));
        // The pad byte is outside the stored size: a body of 603 bytes moves on by 8 + 603 + 1 =
        // 612.
        fmt += 8 + size + size % 2;
    }
    if (id(fmt) != "fmt ") {
        ADD_FAILURE() << path << ": no fmt chunk after the form type";
        return w;
    }
    w.riffSize = LE32(b, 4);
    w.fmtSize = LE32(b, fmt + 4);
    w.formatTag = LE16(b, fmt + 8);
    w.channels = LE16(b, fmt + 10);
    w.rate = LE32(b, fmt + 12);
    w.bytesPerSec = LE32(b, fmt + 16);
    w.blockAlign = LE16(b, fmt + 20);
    w.bits = LE16(b, fmt + 22);
    if (w.formatTag == 0xFFFE && w.fmtSize >= 40) {
        w.cbSize = LE16(b, fmt + 24);
        w.validBits = LE16(b, fmt + 26);
        w.channelMask = LE32(b, fmt + 28);
        w.subFormat.assign(b.begin() + long(fmt) + 32, b.begin() + long(fmt) + 48);
    }
    const size_t data = fmt + 8 + w.fmtSize;
    if (b.size() < data + 8 || id(data) != "data") {
        ADD_FAILURE() << path << ": no data chunk right after the fmt chunk";
        return w;
    }
    w.dataSize = LE32(b, data + 4);
    w.headerSize = uint32_t(data + 8);
    // Where the data ends: at the end of the file, unless its pad byte and chunks of markers follow.
    size_t end = b.size();
    const size_t claimed = w.headerSize + size_t(w.dataSize);
    const size_t after = claimed + w.dataSize % 2;
    // The header's size is believed only when the file ends there or a known chunk follows;
    // otherwise all the rest counts as data, and dataSize may differ from the length of data. With
    // headerSize 44 and dataSize 5, claimed is 49 and after is 50, so a file of 50 bytes is padded
    // and has an empty tail.
    if (claimed < b.size() && (after == b.size() || id(after) == "cue " || id(after) == "LIST")) {
        end = claimed;
        w.padded = after > claimed;
        w.tail.assign(b.begin() + long(after), b.end());
    }
    // Bytes are paired as 16-bit samples whatever the format says; an odd last byte appears only
    // in data.
    for (size_t at = data + 8; at + 2 <= end; at += 2)
        w.samples.push_back(int16_t(LE16(b, at)));
    w.data.assign(b.begin() + long(data) + 8, b.begin() + long(end));
    return w;
}

} // namespace testsupport
