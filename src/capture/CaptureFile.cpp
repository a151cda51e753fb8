#include "CaptureFile.h"

#include "platform/files.h"
#include "platform/rf64.h"

#include <bit>
#include <cerrno>
#include <cstdio>

// The format and the size fields go to the file as they lie in memory.
static_assert(std::endian::native == std::endian::little);

using namespace platform::mmio;

bool TCaptureFile::Create(const std::string& path, const platform::WAVEFORMATEX& format)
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
    const bool written = createChunk(FFile, FRiff, MMIO_CREATERIFF) == 0 && createSizePlaceholder(FFile) == 0 &&
                         createChunk(FFile, fmt, 0) == 0 &&
                         write(FFile, &format, sizeof format) == long(sizeof format) && ascend(FFile, fmt, 0) == 0 &&
                         createChunk(FFile, FData, 0) == 0;
    if (!written) {
        close(FFile);
        FFile = nullptr;
        platform::RemoveFile(path);
        return false;
    }
    FBytesPerSecond = format.nAvgBytesPerSec;
    FBlockAlign = format.nBlockAlign;
    FUnsized = 0;
    FError = 0;
    return true;
}

bool TCaptureFile::Write(const void* data, uint32_t bytes)
{
    if (!FFile)
        return false;
    if (write(FFile, data, long(bytes)) != long(bytes)) {
        FError = errno;
        truncate(FFile); // the part of the block that did fit: the file ends at its last whole block
        return false;
    }
    FUnsized += bytes;
    if (FUnsized >= FBytesPerSecond) {
        writeSizes(FFile, FRiff, FData, FBlockAlign); // the sizes as finishing writes them
        FUnsized = 0;
    }
    return true;
}

void TCaptureFile::Finish()
{
    if (!FFile)
        return;
    writeSizes(FFile, FRiff, FData, FBlockAlign);
    close(FFile);
    FFile = nullptr;
}
