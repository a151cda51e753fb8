#include "UWAV.h"

#include "naming.h"
#include "platform/system/exception.h"
#include "platform/files/rf64.h"
#include "platform/files/wavfmt.h"

#include <algorithm>
#include <bit>
#include <cstdio>

using namespace platform::mmio;

static_assert(std::endian::native == std::endian::little, "the format record is read and written as stored");

FourCC StrToFourCC(const std::string& S)
try {
    std::string s = S;
    if (s.size() < 4)
        s.resize(4, ' ');
    return MakeFourCC(s[0], s[1], s[2], s[3]);
} NV_TRAIL("UWAV.@134-296@: ")

// Both constructors start from a cleared object and run their body after it; when the body throws,
// the destructor closes the file that was opened.
TWAVFile::TWAVFile() { Clear(); }

void TWAVFile::Clear()
try {
    FileName.clear();
    Format = {};
    RiffChunk = {};
    FmtChunk = {};
    DataChunk = {};
    Handle = nullptr;
    FDataSize = 0;
} NV_TRAIL("UWAV.@144-112@: ")

TWAVFile::TWAVFile(const std::string& fileName)
try : TWAVFile() {
    if (!FileExists(fileName))
        return;
    FileName = fileName;
    Handle = open(fileName, MMIO_READWRITE | MMIO_ALLOCBUF);
    if (!Handle)
        return;
    if (descend(Handle, RiffChunk, nullptr, MMIO_FINDRIFF) != 0)
        throw Exception("TWAVFile: RIFF not found");
    uint64_t largeDataSize = 0;
    const bool rf64 = readDataSize64(Handle, RiffChunk, largeDataSize);
    FmtChunk.ckid = StrToFourCC("fmt ");
    if (descend(Handle, FmtChunk, nullptr, MMIO_FINDCHUNK) != 0)
        throw Exception("TWAVFile: FMT not found");
    read(Handle, &Format, std::min<long>(sizeof Format, FmtChunk.cksize));
    ascend(Handle, FmtChunk, 0);
    if (Format.wBitsPerSample != 8 && Format.wBitsPerSample != 16 && Format.wBitsPerSample != 24)
        throw Exception("TWAVFile.Create: Invalid BitsPerSample");
    DataChunk.ckid = StrToFourCC("data");
    if (descend(Handle, DataChunk, nullptr, MMIO_FINDCHUNK) != 0)
        throw Exception("TWAVFile: DATA not found");
    FDataSize = DataChunk.cksize;
    // Past 4 GB the data chunk's own size field reads 0xFFFFFFFF and the "ds64" chunk holds the size
    // (kept within what a file offset can reach, whatever a damaged file claims).
    if (rf64 && DataChunk.cksize == 0xFFFFFFFFu)
        FDataSize = int64_t(std::min<uint64_t>(largeDataSize, uint64_t(INT64_MAX / 2)));
} NV_TRAIL("UWAV.@137-551@: ")

TWAVFile::TWAVFile(const std::string& fileName, uint16_t channels, uint32_t samplesPerSec, uint16_t bitsPerSample,
                   const platform::wav::Broadcast& broadcast)
try : TWAVFile() {
    FileName = fileName;
    Handle = open(fileName, MMIO_CREATE | MMIO_WRITE);
    if (!Handle)
        return;
    RiffChunk.fccType = StrToFourCC("WAVE");
    createChunk(Handle, RiffChunk, MMIO_CREATERIFF);
    createSizePlaceholder(Handle); // room for the sizes of a file past 4 GB
    const std::vector<uint8_t> bext = platform::wav::BextChunk(broadcast);
    write(Handle, bext.data(), int64_t(bext.size()));
    FmtChunk.ckid = StrToFourCC("fmt ");
    createChunk(Handle, FmtChunk, 0);
    const std::vector<uint8_t> body = platform::wav::FmtBody({channels, samplesPerSec, bitsPerSample}, false);
    std::copy_n(body.data(), sizeof Format, reinterpret_cast<uint8_t*>(&Format));
    write(Handle, body.data(), int64_t(body.size()));
    ascend(Handle, FmtChunk, 0);
    DataChunk = {};
    DataChunk.ckid = StrToFourCC("data");
    createChunk(Handle, DataChunk, 0);
} NV_TRAIL("UWAV.@138-723@: ")

TWAVFile::~TWAVFile()
{
    if (Handle)
        close(Handle);
}

int32_t TWAVFile::ReadData(int64_t Offset, int32_t Count, void* Buffer)
try {
    if (!Handle || Offset < 0 || Count <= 0 || !Buffer)
        return 0;
    if (Offset >= DataSize())
        return 0;
    if (seek(Handle, long(DataChunk.dwDataOffset) + Offset, SEEK_SET) < 0)
        return -1;
    return int32_t(read(Handle, Buffer, Count));
} NV_TRAIL("UWAV.@140-542@: ")

int64_t TWAVFile::DataSize()
try {
    return Handle ? FDataSize : 0;
} NV_TRAIL("UWAV.@142-880@: ")

bool TWAVFile::WriteData(const void* Buffer, int32_t Count)
try {
    if (!Buffer || Count <= 0)
        return true;
    if (!Handle)
        return false;
    DataChunk.dwFlags |= MMIO_DIRTY;
    // The data grows at the file's end, over what a Finish wrote after it.
    if (FTail) {
        const int64_t end = int64_t(DataChunk.dwDataOffset) + FDataSize;
        if (seek(Handle, end, SEEK_SET) != end || truncate(Handle) != 0)
            return false;
        FTail = false;
    }
    return seek(Handle, 0, SEEK_END) >= 0 && write(Handle, Buffer, Count) == Count;
} NV_TRAIL("UWAV.@136-740@: ")

bool TWAVFile::Finish(const std::vector<platform::wav::Marker>& markers)
try {
    if (!Handle || FileName.empty() || !FileExists(FileName))
        return false;
    // After the data: its pad byte and the markers; both sizes are measured to the file's end and
    // the data's.
    if (!FTail) // the data is all the file holds after its header
        FDataSize = seek(Handle, 0, SEEK_END) - int64_t(DataChunk.dwDataOffset);
    std::vector<uint8_t> tail(size_t(FDataSize % 2), 0);
    const std::vector<uint8_t> chunks = platform::wav::MarkerChunks(markers);
    tail.insert(tail.end(), chunks.begin(), chunks.end());
    const int64_t dataEnd = int64_t(DataChunk.dwDataOffset) + FDataSize;
    bool sized = FDataSize >= 0 && seek(Handle, dataEnd, SEEK_SET) == dataEnd && (!FTail || truncate(Handle) == 0);
    FTail = false;
    if (sized && !tail.empty()) {
        FTail = true;
        sized = write(Handle, tail.data(), int64_t(tail.size())) == int64_t(tail.size());
    }
    sized = sized && writeSizes(Handle, RiffChunk, DataChunk, Format.nBlockAlign, dataEnd) == 0;
    return flush(Handle, MMIO_EMPTYBUF) == 0 && sized;
} NV_TRAIL("UWAV.@145-471@: ")

std::vector<platform::wav::Marker> TWAVFile::Markers()
{
    return Handle ? platform::wav::ReadMarkers(Handle, RiffChunk) : std::vector<platform::wav::Marker>{};
}
