#include "CaptureFile.h"

#include "platform/files/files.h"
#include "platform/files/rf64.h"
#include "platform/files/wavfmt.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>

using namespace platform::mmio;

bool TCaptureFile::Create(const std::string& path, const platform::WAVEFORMATEX& format,
                          const platform::wav::Broadcast& broadcast)
{
    Finish();
    FFile = open(path, MMIO_CREATE | MMIO_WRITE);
    if (!FFile)
        return false;
    FRiff = ChunkInfo{};
    FRiff.fccType = MakeFourCC('W', 'A', 'V', 'E');
    ChunkInfo fmt;
    fmt.ckid = MakeFourCC('f', 'm', 't', ' ');
    FData = ChunkInfo{};
    FData.ckid = MakeFourCC('d', 'a', 't', 'a');
    const std::vector<uint8_t> body =
        platform::wav::FmtBody({format.nChannels, format.nSamplesPerSec, format.wBitsPerSample}, true);
    const std::vector<uint8_t> bext = platform::wav::BextChunk(broadcast);
    const bool written = createChunk(FFile, FRiff, MMIO_CREATERIFF) == 0 && createSizePlaceholder(FFile) == 0 &&
                         write(FFile, bext.data(), long(bext.size())) == long(bext.size()) &&
                         createChunk(FFile, fmt, 0) == 0 && write(FFile, body.data(), long(body.size())) == long(body.size()) &&
                         ascend(FFile, fmt, 0) == 0 && createChunk(FFile, FData, 0) == 0;
    if (!written) {
        close(FFile);
        FFile = nullptr;
        platform::RemoveFile(path);
        return false;
    }
    FBlockAlign = format.nBlockAlign;
    FDataBytes = 0;
    FError = 0;
    return true;
}

// Remembers why the last call failed; false.
bool TCaptureFile::Failed()
{
    FError = errno != 0 ? errno : EIO;
    return false;
}

// The sizes as finishing writes them, for the data up to the current position.
bool TCaptureFile::WriteSizes()
{
    errno = 0;
    return writeSizes(FFile, FRiff, FData, FBlockAlign) == 0 || Failed();
}

bool TCaptureFile::Write(const void* data, uint32_t bytes)
{
    if (!FFile)
        return false;
    if (write(FFile, data, long(bytes)) != long(bytes)) {
        Failed();
        truncate(FFile); // the part of the block that did fit: the file ends at its last whole block
        return false;
    }
    FDataBytes += bytes;
    return WriteSizes();
}

bool TCaptureFile::Rewrite(uint64_t at, const void* data, uint32_t bytes)
{
    if (!FFile || at > FDataBytes)
        return false;
    const long from = long(FData.dwDataOffset + at);
    errno = 0;
    if (seek(FFile, from, SEEK_SET) != from || write(FFile, data, long(bytes)) != long(bytes)) {
        Failed();
        seek(FFile, long(FData.dwDataOffset + FDataBytes), SEEK_SET); // writes go on at the end
        return false;
    }
    // The sizes before the cut: a file cut off meanwhile holds at least what its header says.
    const uint64_t before = FDataBytes;
    FDataBytes = at + bytes;
    if (!WriteSizes())
        return false;
    errno = 0;
    return FDataBytes >= before || truncate(FFile) == 0 || Failed();
}

bool TCaptureFile::Finish(const std::vector<platform::wav::Marker>& markers)
{
    if (!FFile)
        return true;
    // After the data: its pad byte, then the markers that lie within it.
    std::vector<uint8_t> tail(FDataBytes % 2, 0);
    std::vector<platform::wav::Marker> within;
    const uint64_t frames = FBlockAlign ? FDataBytes / FBlockAlign : 0;
    std::ranges::copy_if(markers, std::back_inserter(within), [&](const auto& m) { return m.frame <= frames; });
    const std::vector<uint8_t> chunks = platform::wav::MarkerChunks(within);
    tail.insert(tail.end(), chunks.begin(), chunks.end());
    const int64_t dataEnd = int64_t(FData.dwDataOffset + FDataBytes);
    errno = 0;
    bool finished = tail.empty() ? WriteSizes()
                    : (seek(FFile, dataEnd, SEEK_SET) == dataEnd && write(FFile, tail.data(), long(tail.size())) == long(tail.size()) &&
                       writeSizes(FFile, FRiff, FData, FBlockAlign, dataEnd) == 0) || Failed();
    if (!finished && !tail.empty()) { // the file keeps its data, sized right, without what follows it
        seek(FFile, dataEnd, SEEK_SET);
        truncate(FFile);
        WriteSizes();
    }
    errno = 0;
    if (close(FFile) != 0)
        finished = Failed();
    FFile = nullptr;
    return finished;
}
