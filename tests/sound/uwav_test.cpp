// The WAV reader and writer: the layout byte for byte, the reader's failures on malformed files, and
// reads at and near the end of the data.
#include "UWAV.h"
#include "platform/files/wavmeta.h"
#include "platform/system/exception.h"
#include "support/wavfiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>

using namespace testsupport;

namespace {

std::vector<int16_t> Ramp(size_t count)
{
    std::vector<int16_t> samples(count);
    for (size_t i = 0; i < count; ++i)
        samples[i] = int16_t(i * 37 - 20000);
    return samples;
}

TEST(StrToFourCC, PadsWithBlanksAndKeepsFourCharacters)
{
    EXPECT_EQ(StrToFourCC("ab"), platform::mmio::MakeFourCC('a', 'b', ' ', ' '));
    EXPECT_EQ(StrToFourCC(""), platform::mmio::MakeFourCC(' ', ' ', ' ', ' '));
    EXPECT_EQ(StrToFourCC("WAVE"), 0x45564157u);
    EXPECT_EQ(StrToFourCC("datas"), StrToFourCC("data"));
}

TEST(TWAVFileWriter, WritesTheLayoutByteForByte)
{
    TempDir tmp;
    const std::vector<int16_t> samples = Ramp(88200); // two one-second blocks
    {
        TWAVFile out(tmp.path("out.wav"), 1, 44100, 16);
        ASSERT_NE(out.Handle, nullptr);
        EXPECT_TRUE(out.WriteData(samples.data(), 88200));
        EXPECT_TRUE(out.WriteData(samples.data() + 44100, 88200));
        EXPECT_TRUE(out.Finish());
    }
    EXPECT_EQ(ReadBytes(tmp.path("out.wav")), Riff({Chunk("JUNK", Bytes(28)), platform::wav::BextChunk({}),
                                                    FmtChunk({.withCbSize = false}), DataChunk(samples)}));
    const ParsedWav w = ParseWav(tmp.path("out.wav"));
    EXPECT_EQ(w.dataSize, 176400u);
    EXPECT_EQ(w.riffSize, 176400u + kMergedHeader - 8);
}

// A written file carries its take's time stamp before its format, and at each Finish its pad byte
// (24-bit mono data of an odd number of frames) and its markers after the data; data written after a
// Finish (the sum made while recording is finished every second) goes over them, and the next Finish
// writes them anew. The reader reads the data to its end and no further, the markers and the stamp.
// A damaged cue chunk gives no markers.
TEST(TWAVFileWriter, CarriesItsTimeStampAndMarkersAfterItsData)
{
    TempDir tmp;
    const std::string path = tmp.path("sum.wav");
    const platform::wav::Broadcast stamp{"Tone 440 Hz + Tone 1000 Hz", "2026-12-18", "07:30:05", 1296240000ull};
    const std::vector<platform::wav::Marker> first = {{0, "Метка 1"}, {2, "Метка 2"}};
    const std::vector<platform::wav::Marker> all = {{0, "Метка 1"}, {2, "Метка 2"}, {5, "Метка 3"}};
    const Bytes three = {1, 2, 3, 4, 5, 6, 7, 8, 9}; // three 24-bit frames
    {
        TWAVFile out(path, 1, 48000, 24, stamp);
        ASSERT_TRUE(out.WriteData(three.data(), 9));
        ASSERT_TRUE(out.Finish(first));
        ParsedWav w = ParseWav(path);
        EXPECT_EQ(w.dataSize, 9u);
        EXPECT_TRUE(w.padded);
        EXPECT_EQ(w.tail, platform::wav::MarkerChunks(first));
        EXPECT_EQ(w.riffSize, ReadBytes(path).size() - 8);
        const Bytes bext = platform::wav::BextChunk(stamp);
        EXPECT_EQ(w.bext, Bytes(bext.begin() + 8, bext.end()));

        ASSERT_TRUE(out.WriteData(three.data(), 9));
        ASSERT_TRUE(out.Finish(all));
        w = ParseWav(path);
        EXPECT_EQ(w.dataSize, 18u);
        EXPECT_FALSE(w.padded);
        Bytes twice = three;
        twice.insert(twice.end(), three.begin(), three.end());
        EXPECT_EQ(w.data, twice);
        EXPECT_EQ(w.tail, platform::wav::MarkerChunks(all));
        EXPECT_EQ(w.riffSize, ReadBytes(path).size() - 8);
    }
    TWAVFile in(path);
    EXPECT_EQ(in.DataSize(), 18);
    EXPECT_EQ(in.Markers(), all);
    platform::wav::Broadcast read;
    ASSERT_TRUE(platform::wav::ReadBroadcast(in.Handle, in.RiffChunk, read));
    EXPECT_EQ(read.description, stamp.description);
    EXPECT_EQ(read.date, stamp.date);
    EXPECT_EQ(read.time, stamp.time);
    EXPECT_EQ(read.timeReference, stamp.timeReference);

    Bytes cue(4 + 24, 0);
    cue[0] = 200; // 200 cue points claimed, one there
    WriteBytes(tmp.path("damaged.wav"), Riff({FmtChunk({}), Chunk("data", Bytes(4)), Chunk("cue ", cue)}));
    TWAVFile damaged(tmp.path("damaged.wav"));
    EXPECT_TRUE(damaged.Markers().empty());
}

TEST(TWAVFileWriter, FormatFollowsChannelsAndBits)
{
    struct Case {
        uint16_t channels;
        uint32_t rate;
        uint16_t bits;
        uint16_t blockAlign;
        uint32_t bytesPerSec;
    };
    const Case cases[] = {
        {1, 44100, 16, 2, 88200}, {2, 44100, 16, 4, 176400}, {1, 22050, 12, 2, 44100}, {2, 8000, 8, 2, 16000}};
    TempDir tmp;
    for (const Case& c : cases) {
        {
            TWAVFile out(tmp.path("f.wav"), c.channels, c.rate, c.bits);
            EXPECT_TRUE(out.Finish());
        }
        const ParsedWav w = ParseWav(tmp.path("f.wav"));
        EXPECT_EQ(w.formatTag, 1);
        EXPECT_EQ(w.fmtSize, 16u);
        EXPECT_EQ(w.channels, c.channels);
        EXPECT_EQ(w.rate, c.rate);
        EXPECT_EQ(w.bits, c.bits);
        EXPECT_EQ(w.blockAlign, c.blockAlign) << c.channels << "x" << c.bits;
        EXPECT_EQ(w.bytesPerSec, c.bytesPerSec) << c.channels << "x" << c.bits;
        EXPECT_EQ(w.dataSize, 0u);
        EXPECT_EQ(w.riffSize, kMergedHeader - 8);
    }
}

#ifndef _WIN32
// What `soxi -<option>` says of a file, without its line break.
std::string Soxi(const std::string& option, const std::string& path)
{
    FILE* soxi = popen(("soxi -" + option + " '" + path + "' 2>&1").c_str(), "r");
    char line[256] = {};
    if (!soxi)
        return {};
    if (!std::fgets(line, sizeof line, soxi))
        line[0] = 0;
    pclose(soxi);
    std::string text = line;
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}
#endif

// Every recording format: the header the writer gives (the plain record for 16 bits, the extensible
// form with its channel mask for 24), the samples as they were handed in, the reader's view of the
// file, and (on Linux) sox's.
TEST(TWAVFileFormats, WrittenReadAndUnderstoodByOtherTools)
{
    struct Case {
        uint16_t channels;
        uint32_t rate;
        uint16_t bits;
    };
    const Case cases[] = {{1, 44100, 16}, {2, 44100, 16}, {1, 48000, 16}, {2, 48000, 16},
                          {1, 44100, 24}, {2, 44100, 24}, {1, 48000, 24}, {2, 48000, 24}};
    TempDir tmp;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " ch " << c.rate << " Hz " << c.bits << " bits");
        const int32_t full = (1 << (c.bits - 1)) - 1;
        std::vector<int32_t> samples;
        for (int i = 0; i < 3000 * c.channels; ++i) // a ramp through the whole range, ends included
            samples.push_back(i == 0 ? -full - 1 : i == 1 ? full : int32_t((int64_t(i) * 7919 % (2 * full)) - full));
        const Bytes data = PackSamples(samples, c.bits);
        const std::string path = tmp.path("f.wav");
        {
            TWAVFile out(path, c.channels, c.rate, c.bits);
            ASSERT_TRUE(out.WriteData(data.data(), int32_t(data.size())));
            ASSERT_TRUE(out.Finish());
        }
        const WavFormat format{.channels = c.channels, .rate = c.rate, .bits = c.bits, .withCbSize = false};
        EXPECT_EQ(ReadBytes(path),
                  Riff({Chunk("JUNK", Bytes(28)), platform::wav::BextChunk({}), FmtChunk(format), Chunk("data", data)}));
        const ParsedWav w = ParseWav(path);
        EXPECT_EQ(w.formatTag, c.bits > 16 ? 0xFFFE : 1);
        EXPECT_EQ(w.channelMask, c.bits > 16 ? (c.channels == 1 ? 0x4u : 0x3u) : 0u);
        EXPECT_EQ(w.blockAlign, c.channels * c.bits / 8);

        TWAVFile in(path);
        ASSERT_NE(in.Handle, nullptr);
        EXPECT_EQ(in.Format.nChannels, c.channels);
        EXPECT_EQ(in.Format.nSamplesPerSec, c.rate);
        EXPECT_EQ(in.Format.wBitsPerSample, c.bits);
        EXPECT_EQ(in.Format.nBlockAlign, c.channels * c.bits / 8);
        ASSERT_EQ(in.DataSize(), int64_t(data.size()));
        Bytes back(data.size());
        EXPECT_EQ(in.ReadData(0, int32_t(back.size()), back.data()), int32_t(back.size()));
        EXPECT_EQ(UnpackSamples(back, c.bits), samples);
#ifndef _WIN32
        EXPECT_EQ(Soxi("c", path), std::to_string(c.channels));
        EXPECT_EQ(Soxi("r", path), std::to_string(c.rate));
        EXPECT_EQ(Soxi("b", path), std::to_string(c.bits));
        EXPECT_EQ(Soxi("s", path), "3000");
#endif
    }
}

TEST(TWAVFileWriter, WithoutFinishBothSizesStayZero)
{
    TempDir tmp;
    {
        TWAVFile out(tmp.path("open.wav"), 1, 44100, 16);
        const std::vector<int16_t> samples = Ramp(1000);
        EXPECT_TRUE(out.WriteData(samples.data(), 2000));
    }
    const ParsedWav w = ParseWav(tmp.path("open.wav"));
    EXPECT_EQ(w.riffSize, 0u);
    EXPECT_EQ(w.dataSize, 0u);
    EXPECT_EQ(w.samples.size(), 1000u);
}

TEST(TWAVFileWriter, WithoutAFileNothingIsWritten)
{
    TempDir tmp;
    TWAVFile out(tmp.path("no/such/folder/x.wav"), 1, 44100, 16);
    EXPECT_EQ(out.Handle, nullptr);
    const int16_t s = 1;
    EXPECT_FALSE(out.WriteData(&s, 2));
    EXPECT_FALSE(out.Finish());
    EXPECT_EQ(out.DataSize(), 0);
}

TEST(TWAVFileReader, OpensACaptureFile)
{
    TempDir tmp;
    const std::vector<int16_t> samples = Ramp(3000);
    WriteWav(tmp.path("cap.wav"), samples); // 18-byte fmt chunk
    TWAVFile in(tmp.path("cap.wav"));
    ASSERT_NE(in.Handle, nullptr);
    EXPECT_EQ(in.FileName, tmp.path("cap.wav"));
    EXPECT_EQ(in.Format.wFormatTag, 1);
    EXPECT_EQ(in.Format.nChannels, 1);
    EXPECT_EQ(in.Format.nSamplesPerSec, 44100u);
    EXPECT_EQ(in.Format.nAvgBytesPerSec, 88200u);
    EXPECT_EQ(in.Format.nBlockAlign, 2);
    EXPECT_EQ(in.Format.wBitsPerSample, 16);
    EXPECT_EQ(in.DataSize(), 6000);
    EXPECT_EQ(in.DataChunk.dwDataOffset, 46u);
    std::vector<int16_t> got(3000);
    EXPECT_EQ(in.ReadData(0, 6000, got.data()), 6000);
    EXPECT_EQ(got, samples);
}

// Each malformed file gives one of the four messages (behind the constructor's tag), or opens.
TEST(TWAVFileReader, MalformedFiles)
{
    const WavFormat f24{.bits = 24};
    const WavFormat f32{.bits = 32};
    const WavFormat f8{.bits = 8};
    const Bytes fmt = FmtChunk({});
    const Bytes data = DataChunk(Ramp(100));
    Bytes truncatedFmt = Riff({fmt});
    truncatedFmt.resize(20 + 10); // the file ends inside the fmt chunk
    Bytes oversizedData = Riff({fmt, Chunk("data", Bytes(100, 1))});
    oversizedData[42] = 0x40; // the data chunk claims 0x40000064 bytes
    oversizedData[45] = 0x40;

    struct Case {
        const char* name;
        Bytes bytes;
        const char* error; // null: opens
    };
    const Case cases[] = {
        {"0-byte file", {}, "TWAVFile: RIFF not found"},
        {"truncated RIFF header", {'R', 'I', 'F', 'F', 1}, "TWAVFile: RIFF not found"},
        {"not RIFF", Chunk("junk", Bytes(40)), "TWAVFile: RIFF not found"},
        {"RIFF without chunks", Riff({}), "TWAVFile: FMT not found"},
        {"no fmt chunk", Riff({data}), "TWAVFile: FMT not found"},
        {"fmt cut short by the end of the file", truncatedFmt, "TWAVFile.Create: Invalid BitsPerSample"},
        {"fmt chunk of 4 bytes", Riff({Chunk("fmt ", {1, 0, 1, 0}), data}), "TWAVFile.Create: Invalid BitsPerSample"},
        {"32 bits", Riff({FmtChunk(f32), data}), "TWAVFile.Create: Invalid BitsPerSample"},
        {"data before fmt", Riff({data, fmt}), "TWAVFile: DATA not found"},
        {"no data chunk", Riff({fmt}), "TWAVFile: DATA not found"},
        {"data header cut short", Riff({fmt, Bytes{'d', 'a', 't', 'a', 8}}), "TWAVFile: DATA not found"},
        {"8 bits", Riff({FmtChunk(f8), data}), nullptr},
        {"24 bits", Riff({FmtChunk(f24), data}), nullptr},
        {"odd chunk between fmt and data", Riff({fmt, Chunk("LIST", {'a', 'b', 'c'}), data}), nullptr},
        {"data larger than the file", oversizedData, nullptr},
    };
    TempDir tmp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(tmp.path("bad.wav"), c.bytes);
        std::optional<std::string> error;
        try {
            TWAVFile in(tmp.path("bad.wav"));
            EXPECT_NE(in.Handle, nullptr);
        } catch (const Exception& e) {
            error = e.message();
        }
        if (c.error)
            EXPECT_EQ(error, "UWAV.@137-551@: " + std::string(c.error));
        else
            EXPECT_EQ(error, std::nullopt);
    }
}

TEST(TWAVFileReader, WhatCannotBeOpenedHoldsNoFile)
{
    TempDir tmp;
    {
        TWAVFile missing(tmp.path("missing.wav"));
        EXPECT_EQ(missing.Handle, nullptr);
        EXPECT_EQ(missing.FileName, "");
        EXPECT_EQ(missing.DataSize(), 0);
    }
    std::filesystem::create_directory(tmp.path("folder.wav"));
    TWAVFile folder(tmp.path("folder.wav"));
    EXPECT_EQ(folder.Handle, nullptr);
    char buffer[16];
    EXPECT_EQ(folder.ReadData(0, 16, buffer), 0);
    EXPECT_EQ(folder.DataSize(), 0);
}

#ifndef _WIN32 // POSIX file permissions
TEST(TWAVFileReader, AFileWithoutReadPermissionHoldsNoFile)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "file permissions do not bind the superuser";
    TempDir tmp;
    WriteWav(tmp.path("locked.wav"), Ramp(10));
    ::chmod(tmp.path("locked.wav").c_str(), 0);
    TWAVFile locked(tmp.path("locked.wav"));
    EXPECT_EQ(locked.Handle, nullptr);
}
#endif

TEST(TWAVFileReader, ReadDataAtAndNearTheEnd)
{
    TempDir tmp;
    const std::vector<int16_t> samples = Ramp(44100 + 500); // 89200 bytes
    WriteWav(tmp.path("r.wav"), samples);
    TWAVFile in(tmp.path("r.wav"));
    const int64_t size = in.DataSize();
    ASSERT_EQ(size, 89200);
    std::vector<int16_t> block(44100);
    struct Case {
        int64_t offset;
        int32_t count;
        int32_t expected;
    };
    const Case cases[] = {
        {size, 88200, 0},         {size - 1000, 88200, 1000}, {size - 1, 88200, 1}, {0, 88200, 88200},
        {88200, 88200, 1000},     {-2, 10, 0},                {0, 0, 0},            {0, -5, 0},
        {size + 88200, 88200, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(in.ReadData(c.offset, c.count, block.data()), c.expected) << c.offset << " " << c.count;
    EXPECT_EQ(in.ReadData(0, 10, nullptr), 0);

    ASSERT_EQ(in.ReadData(size - 1000, 88200, block.data()), 1000);
    EXPECT_EQ(block[0], samples[44100 + 500 - 500]);
    EXPECT_EQ(block[499], samples.back());
}

// Data of more than 2 GB (a recording of about seven hours) reads to its end.
TEST(TWAVFileReader, DataBeyondTwoGigabytes)
{
    TempDir tmp;
    constexpr uint32_t kSize = 0xA0000000u;
    Bytes header = Riff({FmtChunk({}), Chunk("data", {})});
    for (int i = 0; i < 4; ++i)
        header[42 + i] = uint8_t(kSize >> (8 * i));
    WriteBytes(tmp.path("long.wav"), header);
    std::filesystem::resize_file(tmp.path("long.wav"), 46 + kSize); // sparse: no disk used
    {
        std::fstream f(tmp.path("long.wav"), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(std::streamoff(46) + kSize - 2);
        f.put(0x34).put(0x12);
        ASSERT_TRUE(f.good());
    }
    TWAVFile in(tmp.path("long.wav"));
    EXPECT_EQ(in.DataSize(), int64_t(kSize));
    int16_t last[4] = {};
    EXPECT_EQ(in.ReadData(int64_t(kSize) - 2, 8, last), 2);
    EXPECT_EQ(last[0], 0x1234);
}

// A take longer than 13.5 hours: past 4 GB the written file takes the RF64 form, with its sizes in
// the "ds64" chunk that replaced the placeholder, and it reads to its end (a sparse file: no 4 GB of
// disk are used). The sample count counts sample frames, in the 24-bit stereo format as in the
// default one.
TEST(TWAVFileWriter, PastFourGigabytesTheFileBecomesRF64AndReadsToItsEnd)
{
    struct Case {
        uint16_t channels;
        uint32_t rate;
        uint16_t bits;
        uint32_t header; // the bytes before the samples
    };
    for (const Case c : {Case{1, 44100, 16, kMergedHeader}, Case{2, 48000, 24, kMergedHeader + 24}}) {
        SCOPED_TRACE(c.bits);
        TempDir tmp;
        const std::string path = tmp.path("long.wav");
        constexpr uint64_t kData = 0x120000000ull; // 4.5 GB of samples
        const std::vector<int16_t> tail = Ramp(44100);
        {
            TWAVFile out(path, c.channels, c.rate, c.bits);
            ASSERT_NE(out.Handle, nullptr);
            std::filesystem::resize_file(path, c.header + kData - 88200); // the hours before
            EXPECT_TRUE(out.WriteData(tail.data(), 88200));
            EXPECT_TRUE(out.Finish());
            EXPECT_EQ(out.DataSize(), int64_t(kData));
        }
        Bytes head(c.header);
        std::ifstream(path, std::ios::binary).read(reinterpret_cast<char*>(head.data()), long(head.size()));
        const auto id = [&](size_t at) { return std::string(head.begin() + long(at), head.begin() + long(at) + 4); };
        const auto le64 = [&](size_t at) { return uint64_t(LE32(head, at)) | uint64_t(LE32(head, at + 4)) << 32; };
        EXPECT_EQ(id(0), "RF64");
        EXPECT_EQ(LE32(head, 4), 0xFFFFFFFFu);
        EXPECT_EQ(id(8), "WAVE");
        EXPECT_EQ(id(12), "ds64");
        EXPECT_EQ(LE32(head, 16), 28u);
        EXPECT_EQ(le64(20), c.header - 8 + kData) << "RIFF size";
        EXPECT_EQ(le64(28), kData) << "data size";
        EXPECT_EQ(le64(36), kData / (c.channels * c.bits / 8)) << "sample count";
        EXPECT_EQ(id(48), "bext");
        EXPECT_EQ(id(48 + kBextChunk), "fmt ");
        EXPECT_EQ(id(c.header - 8), "data");
        EXPECT_EQ(LE32(head, c.header - 4), 0xFFFFFFFFu);

        TWAVFile in(path);
        EXPECT_EQ(in.DataSize(), int64_t(kData));
        EXPECT_EQ(in.Format.wBitsPerSample, c.bits);
        std::vector<int16_t> last(44100);
        EXPECT_EQ(in.ReadData(int64_t(kData) - 88200, 88200, last.data()), 88200);
        EXPECT_EQ(last, tail);
        EXPECT_EQ(in.ReadData(int64_t(kData), 2, last.data()), 0);

#ifndef _WIN32 // sox is at hand on Linux
        // The usual tools read it as one take of 13.5 hours and more. soxi counts the samples by
        // reading all of them, a minute of one core: at the lowest priority, so that tests beside it
        // that play and record sound in real time keep theirs; the default format only.
        if (c.bits != 16)
            continue;
        FILE* soxi = popen(("nice -n 19 soxi -s '" + path + "' 2>&1").c_str(), "r");
        ASSERT_NE(soxi, nullptr);
        char line[128] = {};
        ASSERT_NE(std::fgets(line, sizeof line, soxi), nullptr);
        pclose(soxi);
        EXPECT_EQ(std::string(line), std::to_string(kData / 2) + "\n");
#endif
    }
}

} // namespace
