// The multimedia file I/O layer: chunk writing and sizes, chunk search, buffered reads, failures.
#include "platform/files/mmio.h"
#include "support/wavfiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

using namespace platform::mmio;
using namespace testsupport;

namespace {

// Each test runs the chunk calls on a real file in a temporary folder and compares the result with
// bytes that the support helpers build or read. Writing goes open, createChunk, write, ascend,
// close, with inner chunks closed before the RIFF chunk around them; reading goes open, descend,
// read or seek, ascend. A ChunkInfo carries the state between these calls: the caller sets the id
// or form type, the calls fill in size and data offset, and a parent's record bounds the search
// for its children. The later tests cover the read-ahead buffer and the values that failures
// return.
constexpr FourCC kWave = MakeFourCC('W', 'A', 'V', 'E');
constexpr FourCC kFmt = MakeFourCC('f', 'm', 't', ' ');
constexpr FourCC kData = MakeFourCC('d', 'a', 't', 'a');

TEST(Mmio, CreatedChunksGetTheirSizesAndAPadByteOnAscend)
{
    TempDir tmp;
    const std::string path = tmp.path("a.riff");
    Handle h = open(path, MMIO_CREATE | MMIO_WRITE);
    ASSERT_NE(h, nullptr);
    ChunkInfo riff{.fccType = kWave};
    ASSERT_EQ(createChunk(h, riff, MMIO_CREATERIFF), 0);
    // The data of a RIFF chunk starts right after its 8-byte id and size, so the form type "WAVE"
    // counts as the first four bytes of that data.
    EXPECT_EQ(riff.dwDataOffset, 8u);
    ChunkInfo odd{.ckid = kFmt};
    ASSERT_EQ(createChunk(h, odd, 0), 0);
    ASSERT_EQ(write(h, "abc", 3), 3);
    ASSERT_EQ(ascend(h, odd, 0), 0);
    // The size stays at the 3 bytes written. The pad byte only brings the next header to an even
    // offset and is not part of the chunk's size.
    EXPECT_EQ(odd.cksize, 3u);
    ChunkInfo data{.ckid = kData};
    ASSERT_EQ(createChunk(h, data, 0), 0);
    ASSERT_EQ(write(h, "0123", 4), 4);
    ASSERT_EQ(ascend(h, data, 0), 0);
    // The RIFF chunk is closed last because its size spans the chunks inside it.
    ASSERT_EQ(ascend(h, riff, 0), 0);
    ASSERT_EQ(close(h), 0);

    const Bytes expected = Riff({Chunk("fmt ", {'a', 'b', 'c'}), Chunk("data", {'0', '1', '2', '3'})});
    EXPECT_EQ(ReadBytes(path), expected);
}

// The capture thread's sequence: RIFF, an 18-byte fmt chunk, then the data in blocks; sizes on ascend.
TEST(Mmio, WritesTheCaptureLayoutByteForByte)
{
    TempDir tmp;
    const std::string path = tmp.path("capture.wav");
    std::vector<int16_t> samples(5000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(i * 13);
    const Bytes fmt = FmtChunk({}); // header and the 18 bytes of the format record

    Handle h = open(path, MMIO_CREATE | MMIO_WRITE);
    ASSERT_NE(h, nullptr);
    ChunkInfo riff{.fccType = kWave}, fmtChunk{.ckid = kFmt}, data{.ckid = kData};
    ASSERT_EQ(createChunk(h, riff, MMIO_CREATERIFF), 0);
    ASSERT_EQ(createChunk(h, fmtChunk, 0), 0);
    // The helper's bytes begin with an 8-byte chunk header, which createChunk has already written,
    // so only the 18 bytes behind it go in.
    ASSERT_EQ(write(h, fmt.data() + 8, 18), 18);
    ASSERT_EQ(ascend(h, fmtChunk, 0), 0);
    ASSERT_EQ(createChunk(h, data, 0), 0);
    ASSERT_EQ(write(h, samples.data(), 8192), 8192);
    // 4096 samples of 2 bytes are the 8192 bytes already written; the remaining 1808 bring the
    // data to 10000.
    ASSERT_EQ(write(h, samples.data() + 4096, 10000 - 8192), 10000 - 8192);
    ASSERT_EQ(ascend(h, data, 0), 0);
    ASSERT_EQ(ascend(h, riff, 0), 0);
    ASSERT_EQ(close(h), 0);

    EXPECT_EQ(ReadBytes(path), Wav(samples));
    // The 38 bytes are 4 for "WAVE", 8 + 18 for the fmt chunk and 8 for the data header.
    EXPECT_EQ(ParseWav(path).riffSize, 10000u + 38u);
}

TEST(Mmio, DescendFindsChunksPastOddOnesAndStopsAtTheParentsEnd)
{
    TempDir tmp;
    const std::string path = tmp.path("b.wav");
    Bytes file = Riff({Chunk("junk", {1, 2, 3}), Chunk("fmt ", {9, 8}), Chunk("data", {7, 7, 7, 7})});
    // This chunk lies behind the end that the RIFF size gives, so a search bounded by the parent
    // must miss it and an unbounded one must reach it.
    const Bytes trailer = Chunk("tail", {5, 5});
    file.insert(file.end(), trailer.begin(), trailer.end());
    WriteBytes(path, file);

    Handle h = open(path, MMIO_READ | MMIO_ALLOCBUF);
    ASSERT_NE(h, nullptr);
    ChunkInfo riff{};
    ASSERT_EQ(descend(h, riff, nullptr, MMIO_FINDRIFF), 0);
    EXPECT_EQ(riff.fccType, kWave);
    EXPECT_EQ(riff.dwDataOffset, 8u);
    // Descending into a RIFF chunk leaves the position behind the form type, 8 + 4 = 12, where the
    // first child's header begins.
    EXPECT_EQ(seek(h, 0, SEEK_CUR), 12);

    ChunkInfo fmt{.ckid = kFmt};
    ASSERT_EQ(descend(h, fmt, &riff, MMIO_FINDCHUNK), 0);
    EXPECT_EQ(fmt.cksize, 2u);
    EXPECT_EQ(fmt.dwDataOffset, 12u + 12u + 8u); // past "junk" (3 bytes and a pad byte)
    unsigned char two[2];
    EXPECT_EQ(read(h, two, 2), 2);
    EXPECT_EQ(two[0], 9);
    // Ascending goes to the end of the chunk, which is where the next descend starts looking for a
    // header.
    ASSERT_EQ(ascend(h, fmt, 0), 0);

    ChunkInfo data{.ckid = kData};
    ASSERT_EQ(descend(h, data, &riff, MMIO_FINDCHUNK), 0);
    EXPECT_EQ(data.cksize, 4u);

    ChunkInfo tail{.ckid = MakeFourCC('t', 'a', 'i', 'l')};
    // A search runs forward from the current position, so both searches for "tail" first go back
    // to the first child at 12.
    ASSERT_EQ(seek(h, 12, SEEK_SET), 12);
    EXPECT_EQ(descend(h, tail, &riff, MMIO_FINDCHUNK), MMIOERR_CHUNKNOTFOUND);
    ASSERT_EQ(seek(h, 12, SEEK_SET), 12);
    EXPECT_EQ(descend(h, tail, nullptr, MMIO_FINDCHUNK), 0); // no parent: to the end of the file
    EXPECT_EQ(close(h), 0);
}

TEST(Mmio, DescendFailsCleanlyOnTruncatedAndOversizedChunks)
{
    TempDir tmp;
    const Bytes cases[] = {
        {},                                                  // empty file
        {'R', 'I', 'F'},                                     // truncated header
        {'R', 'I', 'F', 'F', 0xff, 0xff, 0xff, 0xff, 'W'},   // form type cut off
        Chunk("junk", Bytes(10)),                            // no RIFF at all
    };
    for (const Bytes& bytes : cases) {
        WriteBytes(tmp.path("c"), bytes);
        Handle h = open(tmp.path("c"), MMIO_READ | MMIO_ALLOCBUF);
        ASSERT_NE(h, nullptr);
        ChunkInfo riff{};
        // The byte count in the message (0, 3, 9 or 18) tells which case failed.
        EXPECT_EQ(descend(h, riff, nullptr, MMIO_FINDRIFF), MMIOERR_CHUNKNOTFOUND) << bytes.size();
        close(h);
    }
    // A chunk claiming 4 GB is skipped past the end of the file; the search ends there.
    Bytes huge = {'R', 'I', 'F', 'F', 40, 0, 0, 0, 'W', 'A', 'V', 'E', 'b', 'i', 'g', ' ', 0xff, 0xff, 0xff, 0xff};
    WriteBytes(tmp.path("c"), huge);
    Handle h = open(tmp.path("c"), MMIO_READ);
    ChunkInfo riff{};
    ASSERT_EQ(descend(h, riff, nullptr, MMIO_FINDRIFF), 0);
    ChunkInfo data{.ckid = kData};
    EXPECT_EQ(descend(h, data, nullptr, MMIO_FINDCHUNK), MMIOERR_CHUNKNOTFOUND);
    close(h);
}

// The read system calls this process has made so far.
long ReadCalls()
{
    // The file holds pairs such as "syscr: 123", so each step takes a key with its colon and a
    // number. The count covers the whole process, reads of this file included, so only the
    // difference of two results is of use.
    std::ifstream io("/proc/self/io");
    std::string key;
    long value = 0;
    while (io >> key >> value)
        if (key == "syscr:")
            return value;
    ADD_FAILURE() << "no read count in /proc/self/io";
    return 0;
}

// A file of zeros is a run of empty chunks of 8 bytes each: the search walks it in whole windows of
// the read-ahead buffer, not one system call per chunk header.
TEST(Mmio, EmptyChunksAreSearchedThroughTheReadAheadBuffer)
{
    TempDir tmp;
    const std::string path = tmp.path("zeros.wav");
    // These zeros make 131072 chunk headers of 8 bytes, each with a size of 0, so the search
    // advances by nothing but the headers.
    constexpr size_t kZeros = 1 << 20;
    Bytes file = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    file.resize(file.size() + kZeros);
    const Bytes fmt = Chunk("fmt ", {1, 2});
    file.insert(file.end(), fmt.begin(), fmt.end());
    WriteBytes(path, file);

    Handle h = open(path, MMIO_READ | MMIO_ALLOCBUF);
    ASSERT_NE(h, nullptr);
    ChunkInfo riff{};
    ASSERT_EQ(descend(h, riff, nullptr, MMIO_FINDRIFF), 0);
    const long before = ReadCalls();
    ChunkInfo chunk{.ckid = kFmt};
    // The RIFF size in this file is 0, so no parent is passed: a search bounded by it would end
    // before the first chunk.
    ASSERT_EQ(descend(h, chunk, nullptr, MMIO_FINDCHUNK), 0);
    const long calls = ReadCalls() - before;
    EXPECT_EQ(chunk.dwDataOffset, 12 + kZeros + 8);
    // 16 windows cover the megabyte; the limit of 100 leaves room for other reads, such as those
    // ReadCalls makes itself.
    EXPECT_LT(calls, 100) << "a megabyte in windows of 64 KB; one call per header would be " << kZeros / 8;
    close(h);
}

TEST(Mmio, BufferedReadsFollowSeeksAndWrites)
{
    TempDir tmp;
    const std::string path = tmp.path("d");
    Bytes bytes(200000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7);
    WriteBytes(path, bytes);

    Handle h = open(path, MMIO_READWRITE | MMIO_ALLOCBUF);
    ASSERT_NE(h, nullptr);
    Bytes got(100);
    ASSERT_EQ(seek(h, 70000, SEEK_SET), 70000);
    ASSERT_EQ(read(h, got.data(), 100), 100);
    EXPECT_EQ(got[0], bytes[70000]);
    EXPECT_EQ(got[99], bytes[70099]);
    // A write inside the buffered window is seen by the next read.
    ASSERT_EQ(seek(h, 70010, SEEK_SET), 70010);
    // Offset 70010 held uint8_t(70010 * 7) = 0x56, so the 0x55 read back below must come from this
    // write and not from a stale buffer.
    ASSERT_EQ(write(h, "\x55", 1), 1);
    ASSERT_EQ(seek(h, 70000, SEEK_SET), 70000);
    ASSERT_EQ(read(h, got.data(), 100), 100);
    EXPECT_EQ(got[10], 0x55);
    // Near and at the end: short reads, then 0.
    Bytes big(88200);
    ASSERT_EQ(seek(h, -1000, SEEK_END), 199000);
    EXPECT_EQ(read(h, big.data(), 88200), 1000);
    EXPECT_EQ(read(h, big.data(), 88200), 0);
    EXPECT_EQ(read(h, got.data(), 10), 0);
    // A target before the start of the file is refused with -1, not clamped to 0.
    EXPECT_EQ(seek(h, -1, SEEK_SET), -1);
    EXPECT_EQ(close(h), 0);
}

TEST(Mmio, FailuresAreReported)
{
    TempDir tmp;
    EXPECT_EQ(open(tmp.path("missing"), MMIO_READWRITE | MMIO_ALLOCBUF), nullptr);
    EXPECT_EQ(open(tmp.dir(), MMIO_READWRITE | MMIO_ALLOCBUF), nullptr); // a folder
    EXPECT_EQ(open(tmp.path("no/such/folder"), MMIO_CREATE | MMIO_WRITE), nullptr);

    // Linux lets /dev/full be opened but fails writes to it as on a full disk. So the open
    // succeeds, and the error shows in write and in createChunk, which has a header to write.
    Handle full = open("/dev/full", MMIO_WRITE);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(write(full, "x", 1), -1);
    ChunkInfo chunk{.ckid = kData};
    EXPECT_EQ(createChunk(full, chunk, 0), MMIOERR_CANNOTWRITE);
    close(full);

    char c;
    EXPECT_EQ(read(nullptr, &c, 1), -1);
    EXPECT_EQ(close(nullptr), MMIOERR_INVALIDFILE);
}

} // namespace
