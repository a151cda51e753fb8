#pragma once
// Multimedia file I/O: RIFF-aware file access in the shape the WAV writer, the WAV reader and the
// capture thread use. One portable implementation (mmio.cpp) over the platform's file calls
// (files.h); positions and counts are 64-bit on every platform.
//
// Results follow the classic interface: open returns a handle or null; read returns the bytes read,
// 0 at the end of the file, -1 on error; write returns the bytes written or -1; seek returns the new
// position or -1; the chunk calls and close return 0 on success and a non-zero code on failure.

#include <cstdint>
#include <string>

namespace platform::mmio {

using FourCC = uint32_t;

constexpr FourCC MakeFourCC(char c0, char c1, char c2, char c3)
{
    return uint32_t(uint8_t(c0)) | uint32_t(uint8_t(c1)) << 8 | uint32_t(uint8_t(c2)) << 16 |
           uint32_t(uint8_t(c3)) << 24;
}

// Open flags.
enum : uint32_t {
    MMIO_READ = 0x0,
    MMIO_WRITE = 0x1,
    MMIO_READWRITE = 0x2,
    MMIO_CREATE = 0x1000,   // create the file anew, or truncate it
    MMIO_ALLOCBUF = 0x10000 // buffered I/O
};

// Chunk flags: descend searches, createChunk kinds, chunk state, flush.
enum : uint32_t {
    MMIO_FINDCHUNK = 0x10,
    MMIO_FINDRIFF = 0x20,
    MMIO_CREATERIFF = 0x20,
    MMIO_DIRTY = 0x10000000, // set in ChunkInfo::dwFlags: ascend rewrites the chunk's size
    MMIO_EMPTYBUF = 0x10,
};

// Failure codes of the chunk calls.
enum : int {
    MMIOERR_CHUNKNOTFOUND = 265,
    MMIOERR_CANNOTREAD = 259,
    MMIOERR_CANNOTWRITE = 260,
    MMIOERR_CANNOTSEEK = 261,
    MMIOERR_INVALIDFILE = 267,
};

struct ChunkInfo {
    FourCC ckid = 0;          // chunk id
    uint32_t cksize = 0;      // size of the chunk's data
    FourCC fccType = 0;       // form type of a RIFF chunk
    uint32_t dwDataOffset = 0; // file offset of the chunk's data
    uint32_t dwFlags = 0;     // MMIO_DIRTY
};

struct File;
using Handle = File*;

Handle open(const std::string& path, uint32_t flags);
int close(Handle h);
int64_t read(Handle h, void* buffer, int64_t count);
// Writes all count bytes at the current position or fails with -1, errno telling why (ENOSPC: the
// disk is full); a failed write leaves the position where it was.
int64_t write(Handle h, const void* buffer, int64_t count);
int64_t seek(Handle h, int64_t offset, int origin); // origin: SEEK_SET, SEEK_CUR or SEEK_END
int flush(Handle h, uint32_t flags);
// Cuts the file at the current position: whatever lies beyond it (a partly written block) goes.
int truncate(Handle h);

// Writes a chunk header at the current position (a RIFF chunk with its form type when flags holds
// MMIO_CREATERIFF) and remembers where its data starts; ascend later writes its real size.
int createChunk(Handle h, ChunkInfo& chunk, uint32_t flags);
// Finds a chunk from the current position: MMIO_FINDRIFF a RIFF chunk (or its form past 4 GB,
// "RF64", see rf64.h) of form type chunk.fccType (0: any), MMIO_FINDCHUNK a chunk with id chunk.ckid. Searches to the end of parent, or of the file
// when parent is null. On success the file stands at the chunk's data.
int descend(Handle h, ChunkInfo& chunk, const ChunkInfo* parent, uint32_t flags);
// Moves past the end of the chunk; a created or dirty chunk first gets its real size written into its
// header, and an odd chunk a pad byte.
int ascend(Handle h, ChunkInfo& chunk, uint32_t flags);

} // namespace platform::mmio
