// The capture file in every recording format: its header (the 18-byte record of 16 bits as ever, the
// extensible form of 24), sizes that are right after every write, and the rewrite of provisional
// sound. (Past 4 GB it shares the RF64 sizes with the WAV writer, tested there in both formats.)
#include "CaptureFile.h"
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
        ASSERT_TRUE(file.Create(path, Format(c.channels, c.rate, c.bits)));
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
        EXPECT_EQ(ReadBytes(path), Riff({Chunk("JUNK", Bytes(28)), FmtChunk(format), Chunk("data", first)}));
        w = ParseWav(path);
        EXPECT_EQ(w.fmtSize, c.bits > 16 ? 40u : 18u);
        EXPECT_EQ(w.validBits, c.bits > 16 ? c.bits : 0);
    }
}

} // namespace
