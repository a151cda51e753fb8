/*
 * Reads, writes and seeks a file at a position kept in its handle, and builds or walks RIFF chunks
 * on top of that. Reads come straight from the file or through the read-ahead window. A writer
 * calls createChunk, writes the data and then calls ascend, which takes the chunk's size from the
 * position reached, so nested chunks must be ascended innermost first. A reader calls descend to
 * land on a chunk's data and ascend to step past it. Position and window are shared by these calls
 * without a lock.
 */
#include "mmio.h"
#include "files.h"
#include "rf64.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace platform::mmio {

using platform::FileAccess;
using platform::NativeFile;
using platform::NoFile;

namespace {
constexpr FourCC kRiff = MakeFourCC('R', 'I', 'F', 'F');
constexpr FourCC kList = MakeFourCC('L', 'I', 'S', 'T');
constexpr int64_t kBufferSize = 64 * 1024;

void putLE32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

uint32_t getLE32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
} // namespace

// The file keeps its own position; every transfer is a read or write at it. A buffered file keeps a
// read-ahead window; writes go straight to the file (so a failed write shows at once) and drop it.
struct File {
    NativeFile fd = NoFile;
    int64_t pos = 0;
    bool buffered = false;
    std::vector<char> buffer;
    // The window holds the file's bytes from bufferStart up to, but not including, bufferStart +
    // bufferLength. Length 0 marks it empty, whatever buffer still contains.
    int64_t bufferStart = 0;
    int64_t bufferLength = 0;
};

Handle open(const std::string& path, uint32_t flags)
{
    // MMIO_READ is 0 and cannot be tested as a bit, so reading is what remains when neither write
    // flag is set.
    const FileAccess access = flags & MMIO_READWRITE ? FileAccess::ReadWrite
                              : flags & MMIO_WRITE   ? FileAccess::Write
                                                     : FileAccess::Read;
    const NativeFile fd = OpenNativeFile(path, access, flags & MMIO_CREATE);
    if (fd == NoFile)
        return nullptr;
    auto* file = new File;
    file->fd = fd;
    if (flags & MMIO_ALLOCBUF) {
        file->buffered = true;
        file->buffer.resize(kBufferSize);
    }
    return file;
}

int close(Handle h)
{
    if (!h)
        return MMIOERR_INVALIDFILE;
    // The handle is freed whether or not closing succeeds, so it must not be used again after an
    // error.
    const bool closed = CloseFile(h->fd);
    delete h;
    return closed ? 0 : MMIOERR_CANNOTWRITE;
}

int64_t read(Handle h, void* buffer, int64_t count)
{
    if (!h || !buffer || count < 0)
        return -1;
    // A request as large as the window gains nothing from it and goes directly into the caller's
    // memory.
    if (!h->buffered || count >= kBufferSize) {
        const int64_t n = ReadAt(h->fd, buffer, count, h->pos);
        if (n > 0)
            h->pos += n;
        return n;
    }
    int64_t done = 0;
    while (done < count) {
        // Seeking leaves the window alone; it is refilled here once the position falls outside it.
        // With a window of 0 to 65536 and the position at 65530, a read of 10 copies 6 bytes,
        // refills at 65536 and copies 4.
        if (h->pos < h->bufferStart || h->pos >= h->bufferStart + h->bufferLength) {
            const int64_t n = ReadAt(h->fd, h->buffer.data(), kBufferSize, h->pos);
            // An error after some bytes were copied ends the loop instead, and the caller gets the
            // short count.
            if (n < 0 && done == 0)
                return -1;
            h->bufferStart = h->pos;
            h->bufferLength = std::max(n, int64_t{0});
            if (n <= 0)
                break;
        }
        const int64_t n = std::min(count - done, h->bufferStart + h->bufferLength - h->pos);
        std::memcpy(static_cast<char*>(buffer) + done, h->buffer.data() + (h->pos - h->bufferStart), size_t(n));
        done += n;
        h->pos += n;
    }
    return done;
}

int64_t write(Handle h, const void* buffer, int64_t count)
{
    if (!h || !buffer || count < 0)
        return -1;
    // The window may hold the bytes about to be overwritten, and a later read would return the old
    // ones.
    h->bufferLength = 0;
    const int64_t n = WriteAt(h->fd, buffer, count, h->pos);
    if (n > 0)
        h->pos += n;
    return n;
}

int64_t seek(Handle h, int64_t offset, int origin)
{
    if (!h)
        return -1;
    int64_t base = 0;
    if (origin == SEEK_CUR) {
        base = h->pos;
    } else if (origin == SEEK_END) {
        base = int64_t(SizeOf(h->fd));
        if (base < 0)
            return -1;
    } else if (origin != SEEK_SET) {
        return -1;
    }
    // Only positions before the start are refused; one beyond the end of the file is accepted.
    if (base + offset < 0)
        return -1;
    h->pos = base + offset;
    return h->pos;
}

int flush(Handle h, uint32_t flags)
{
    if (!h)
        return MMIOERR_INVALIDFILE;
    // No written bytes wait in memory, so flushing only discards read-ahead.
    if (flags & MMIO_EMPTYBUF)
        h->bufferLength = 0;
    return 0;
}

int truncate(Handle h)
{
    if (!h)
        return MMIOERR_INVALIDFILE;
    // The window could still hold bytes from beyond the cut.
    h->bufferLength = 0;
    return TruncateAt(h->fd, h->pos) ? 0 : MMIOERR_CANNOTWRITE;
}

int createChunk(Handle h, ChunkInfo& chunk, uint32_t flags)
{
    if (!h)
        return MMIOERR_INVALIDFILE;
    const bool riff = flags & MMIO_CREATERIFF;
    if (riff)
        chunk.ckid = kRiff;
    // The size written here is whatever the caller put in cksize; ascend replaces it when the real
    // one differs.
    unsigned char header[12];
    putLE32(header, chunk.ckid);
    putLE32(header + 4, chunk.cksize);
    putLE32(header + 8, chunk.fccType);
    const int64_t start = h->pos;
    const int64_t size = riff ? 12 : 8;
    // The data offset, start + 8, must fit the 32-bit dwDataOffset.
    if (start > int64_t(UINT32_MAX) - 8 || write(h, header, size) != size)
        return MMIOERR_CANNOTWRITE;
    chunk.dwDataOffset = uint32_t(start + 8);
    chunk.dwFlags = MMIO_DIRTY;
    return 0;
}

int descend(Handle h, ChunkInfo& chunk, const ChunkInfo* parent, uint32_t flags)
{
    if (!h)
        return MMIOERR_INVALIDFILE;
    // Without a parent the search stops at the last offset that dwDataOffset can express.
    const int64_t end = parent ? int64_t(parent->dwDataOffset) + int64_t(parent->cksize) : int64_t(UINT32_MAX);
    const bool findRiff = flags & MMIO_FINDRIFF;
    const bool findChunk = flags & MMIO_FINDCHUNK;
    for (;;) {
        const int64_t start = h->pos;
        if (start + 8 > end)
            return MMIOERR_CHUNKNOTFOUND;
        // Through the read-ahead window of a buffered file: a run of empty chunks (a file of zeros)
        // costs one system call per window, not one per chunk header.
        unsigned char header[12];
        h->pos = start;
        if (read(h, header, 8) != 8)
            return MMIOERR_CHUNKNOTFOUND;
        const FourCC id = getLE32(header);
        const uint32_t size = getLE32(header + 4);
        const bool riff = id == kRiff || id == kRF64; // a RIFF chunk in its form of less or more than 4 GB
        const bool hasForm = riff || id == kList;
        if (hasForm && read(h, header + 8, 4) != 4)
            return MMIOERR_CHUNKNOTFOUND;
        const FourCC form = hasForm ? getLE32(header + 8) : 0;
        // MMIO_FINDRIFF wins over MMIO_FINDCHUNK, and with neither flag the next chunk matches
        // whatever its id.
        const bool match = findRiff    ? riff && (chunk.fccType == 0 || form == chunk.fccType)
                           : findChunk ? id == chunk.ckid
                                       : true;
        if (match) {
            chunk.ckid = id;
            chunk.cksize = size;
            chunk.fccType = form;
            chunk.dwDataOffset = uint32_t(start + 8);
            chunk.dwFlags = 0;
            // For RIFF, RF64 and LIST the file stands after the form type, at the first inner
            // chunk, while dwDataOffset still points at the form type, which cksize counts.
            h->pos = start + (hasForm ? 12 : 8);
            return 0;
        }
        // A chunk that does not match is skipped whole, inner chunks included. Odd data is
        // followed by a pad byte that the size leaves out: a chunk at 100 with size 5 leads to 100
        // + 8 + 5 + 1 = 114.
        h->pos = start + 8 + int64_t(size) + int64_t(size & 1);
    }
}

int ascend(Handle h, ChunkInfo& chunk, uint32_t /*flags*/)
{
    if (!h)
        return MMIOERR_INVALIDFILE;
    if (chunk.dwFlags & MMIO_DIRTY) {
        if (chunk.dwDataOffset < 8) // never created in this file
            return MMIOERR_INVALIDFILE;
        // The data ends at the current position, so the caller must stand there. With data from 44
        // and the position at 51, the size is 7, goes into the header at 40, a pad byte lands at
        // 51 and the file ends up at 52.
        const int64_t size = std::clamp(h->pos - int64_t(chunk.dwDataOffset), int64_t{0}, int64_t(UINT32_MAX));
        if (uint32_t(size) != chunk.cksize) {
            unsigned char field[4];
            putLE32(field, uint32_t(size));
            h->bufferLength = 0;
            if (WriteAt(h->fd, field, 4, int64_t(chunk.dwDataOffset) - 4) != 4)
                return MMIOERR_CANNOTWRITE;
            chunk.cksize = uint32_t(size);
        }
        if (size & 1) {
            const char pad = 0;
            if (WriteAt(h->fd, &pad, 1, int64_t(chunk.dwDataOffset) + size) != 1)
                return MMIOERR_CANNOTWRITE;
        }
        // With the flag gone, a second ascend only moves the position and leaves the header as it
        // is.
        chunk.dwFlags &= ~uint32_t(MMIO_DIRTY);
    }
    h->pos = int64_t(chunk.dwDataOffset) + int64_t(chunk.cksize) + int64_t(chunk.cksize & 1);
    return 0;
}

} // namespace platform::mmio
