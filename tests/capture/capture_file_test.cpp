// The capture file in every recording format: its header (the broadcast extension, the 18-byte
// record of 16 bits as ever, the extensible form of 24), sizes that are right after every write, the
// rewrite of provisional sound, and how a finished file ends (pad byte, markers). (Past 4 GB it
// shares the RF64 sizes with the WAV writer, tested there in both formats.)
#include "CaptureFile.h"
#include "platform/files/mmio.h"
#include "platform/files/wavmeta.h"
#include "support/wavfiles.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

platform::WAVEFORMATEX Format(uint16_t channels, uint32_t rate, uint16_t bits)
{
    platform::WAVEFORMATEX f;
    f.wFormatTag = platform::WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    f.nBlockAlign = uint16_t(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    return f;
}

struct Case {
    uint16_t channels;
    uint32_t rate;
    uint16_t bits;
};
constexpr Case kCases[] = {{1, 44100, 16}, {2, 44100, 16}, {1, 48000, 24}, {2, 48000, 24}, {2, 44100, 24}};

Bytes Pattern(size_t size, uint8_t seed)
{
    Bytes b(size);
    for (size_t i = 0; i < size; ++i)
        b[i] = uint8_t(i * 31 + seed);
    return b;
}

TEST(CaptureFile, EveryFormatsHeaderSizesAndRewrite)
{
    TempDir tmp;
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.channels << " ch " << c.rate << " Hz " << c.bits << " bits");
        const std::string path = tmp.path("cap.wav");
        const WavFormat format{.channels = c.channels, .rate = c.rate, .bits = c.bits};
        const uint32_t block = 8192 / (c.channels * c.bits / 8) * (c.channels * c.bits / 8);
        Bytes first = Pattern(block, 1), second = Pattern(block, 2);
        const Bytes fix = Pattern(block / 2, 3);

        TCaptureFile file;
        const platform::wav::Broadcast stamp{"Tone 440 Hz (L)", "2026-12-18", "07:30:00", 27000ull * c.rate};
        ASSERT_TRUE(file.Create(path, Format(c.channels, c.rate, c.bits), stamp));
        ASSERT_TRUE(file.Write(first.data(), block));
        ASSERT_TRUE(file.Write(second.data(), block));
        // Before it is finished, a file cut off here holds both blocks by its own header.
        ParsedWav w = ParseWav(path);
        EXPECT_EQ(w.dataSize, 2 * block);
        EXPECT_EQ(w.riffSize, uint32_t(ReadBytes(path).size() - 8));
        // The provisional second half of the first block is written over, and the file ends there.
        ASSERT_TRUE(file.Rewrite(block / 2, fix.data(), uint32_t(fix.size())));
        EXPECT_EQ(file.DataBytes(), block);
        ASSERT_TRUE(file.Finish());

        std::copy(fix.begin(), fix.end(), first.begin() + block / 2);
        EXPECT_EQ(ReadBytes(path),
                  Riff({Chunk("JUNK", Bytes(28)), platform::wav::BextChunk(stamp), FmtChunk(format), Chunk("data", first)}));
        w = ParseWav(path);
        EXPECT_EQ(w.fmtSize, c.bits > 16 ? 40u : 18u);
        EXPECT_EQ(w.validBits, c.bits > 16 ? c.bits : 0);
    }
}

// How a finished file ends, in every format: data of odd size (a 24-bit mono file of an odd number of
// frames) gets its pad byte; the markers within the data follow as cue points, each at its frame with
// its label, and those past the data are left out; a file cut off before it is finished (a killed
// program) ends with its data. Every size field counts what follows the data.
TEST(CaptureFile, AFinishedFileEndsWithItsPadByteAndItsMarkers)
{
    TempDir tmp;
    const std::vector<platform::wav::Marker> markers = {{0, "Метка 1"}, {1000, "Метка 2"}, {3001, "Метка 3"}};
    const struct {
        const char* name;
        uint16_t channels, bits;
        uint32_t frames;
        std::vector<platform::wav::Marker> markers, kept;
    } cases[] = {
        {"24-bit mono, odd frames", 1, 24, 3001, markers, markers},
        {"24-bit mono, odd frames, no markers", 1, 24, 3001, {}, {}},
        {"16-bit mono", 1, 16, 3001, markers, markers},
        {"24-bit stereo, a marker past the end", 2, 24, 2000, markers, {markers[0], markers[1]}},
        {"16-bit stereo, no markers", 2, 16, 2000, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tmp.path("cap.wav");
        TCaptureFile file;
        ASSERT_TRUE(file.Create(path, Format(c.channels, 48000, c.bits)));
        const Bytes sound = Pattern(size_t(c.frames) * c.channels * c.bits / 8, 5);
        ASSERT_TRUE(file.Write(sound.data(), uint32_t(sound.size())));
        ASSERT_TRUE(file.Finish(c.markers));

        const ParsedWav w = ParseWav(path);
        EXPECT_EQ(w.data, sound);
        EXPECT_EQ(w.dataSize, sound.size());
        EXPECT_EQ(w.padded, sound.size() % 2 == 1);
        EXPECT_EQ(w.tail, platform::wav::MarkerChunks(c.kept));
        EXPECT_EQ(w.riffSize, ReadBytes(path).size() - 8);
        EXPECT_EQ(ReadBytes(path).size() % 2, 0u) << "every chunk starts at an even offset";
        const auto handle = platform::mmio::open(path, platform::mmio::MMIO_READ);
        platform::mmio::ChunkInfo riff;
        ASSERT_EQ(platform::mmio::descend(handle, riff, nullptr, platform::mmio::MMIO_FINDRIFF), 0);
        EXPECT_EQ(platform::wav::ReadMarkers(handle, riff), c.kept);
        platform::mmio::close(handle);
    }
}

} // namespace
