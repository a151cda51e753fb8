/*
 * Moves captured bytes from a device's thread to a reader through a ring of fixed size. The
 * delivering side copies in and signals events; the reader, once woken, takes the bytes between
 * Lock and Unlock. One mutex guards it all and stays held from a successful Lock to Unlock, so a
 * delivery waits for the reader in between. Loss of the device is final: the flag is never
 * cleared.
 */
#include "capture_ring.h"

#include <algorithm>
#include <cstring>

namespace platform {

RingCaptureBuffer::RingCaptureBuffer(uint32_t bytes, bool withNotify) : ring_(bytes), withNotify_(withNotify) {}

int RingCaptureBuffer::CheckDesc(const CaptureBufferDesc& desc)
{
    const WAVEFORMATEX* f = desc.format;
    if (!f || desc.fxCount != 0)
        return DSERR_INVALIDPARAM;
    // The derived fields must agree with the basic ones: 16-bit stereo at 44100 Hz needs a block
    // of 2 * 16 / 8 = 4 bytes and 44100 * 4 = 176400 bytes per second.
    if (f->wFormatTag != WAVE_FORMAT_PCM || (f->wBitsPerSample != 8 && f->wBitsPerSample != 16) ||
        f->nChannels < 1 || f->nChannels > 2 || f->nSamplesPerSec < 8000 || f->nSamplesPerSec > 192000 ||
        f->nBlockAlign != f->nChannels * f->wBitsPerSample / 8 ||
        f->nAvgBytesPerSec != f->nSamplesPerSec * f->nBlockAlign)
        return DSERR_BADFORMAT;
    // With whole frames in the ring, its end falls between two frames and not inside one.
    if (desc.bufferBytes == 0 || desc.bufferBytes % f->nBlockAlign != 0)
        return DSERR_INVALIDPARAM;
    return DS_OK;
}

int RingCaptureBuffer::QueryNotify(CaptureNotify** notify)
{
    if (!notify)
        return DSERR_INVALIDPARAM;
    *notify = withNotify_ ? this : nullptr;
    return withNotify_ ? DS_OK : DSERR_NOINTERFACE;
}

// Replaces the whole list, and a count of 0 clears it. All entries are checked before the old list
// is touched, so a refused call changes nothing.
int RingCaptureBuffer::SetNotificationPositions(uint32_t count, const PositionNotify* positions)
{
    std::lock_guard lock(mutex_);
    if (started_)
        return DSERR_INVALIDCALL;
    if (count > 0 && !positions)
        return DSERR_INVALIDPARAM;
    for (uint32_t i = 0; i < count; ++i)
        if (positions[i].offset >= ring_.size() || !positions[i].event)
            return DSERR_INVALIDPARAM;
    positions_.assign(positions, positions + count);
    return DS_OK;
}

int RingCaptureBuffer::Lock(uint32_t offset, uint32_t bytes, void** ptr1, uint32_t* len1, void** ptr2,
                            uint32_t* len2, uint32_t /*flags*/)
{
    if (!ptr1 || !len1 || offset >= ring_.size() || bytes == 0 || bytes > ring_.size())
        return DSERR_INVALIDPARAM;
    // Locked by hand because the lock must outlast this call. Only DS_OK leaves it held, so Unlock
    // belongs after a success alone, and the holding thread must not call the other locking
    // methods before it.
    mutex_.lock();
    if (lost_) {
        mutex_.unlock();
        return DSERR_NODRIVER;
    }
    // In a ring of 1000 bytes, 300 bytes from offset 800 come as 200 at the end and 100 at the
    // start. A caller that passes no second pointer gets just the first part.
    const uint32_t first = std::min<uint32_t>(bytes, ring_.size() - offset);
    *ptr1 = ring_.data() + offset;
    *len1 = first;
    if (ptr2 && len2) {
        *ptr2 = first < bytes ? ring_.data() : nullptr;
        *len2 = bytes - first;
    }
    return DS_OK;
}

int RingCaptureBuffer::Unlock(void*, uint32_t, void*, uint32_t)
{
    mutex_.unlock();
    return DS_OK;
}

void RingCaptureBuffer::Deliver(const void* data, size_t bytes)
{
    std::lock_guard lock(mutex_);
    if (!started_)
        return;
    const auto* in = static_cast<const uint8_t*>(data);
    while (bytes > 0) {
        // One round fills at most up to the ring's end. With a ring of 1000 and the write position
        // at 900, 300 bytes go in as 100 and then 200.
        const size_t chunk = std::min(bytes, ring_.size() - writePos_);
        if (in)
            std::memcpy(ring_.data() + writePos_, in, chunk);
        else
            std::memset(ring_.data() + writePos_, 0, chunk);
        // A position is passed when the byte at its offset is written; one at the chunk's end
        // waits for the next chunk. Signalling follows the copy, so the bytes are there when the
        // reader gets the lock.
        for (const PositionNotify& p : positions_)
            if (p.offset >= writePos_ && p.offset < writePos_ + chunk)
                p.event->Set();
        writePos_ = (writePos_ + chunk) % ring_.size();
        if (in)
            in += chunk;
        bytes -= chunk;
    }
}

void RingCaptureBuffer::SetStarted(bool started)
{
    std::lock_guard lock(mutex_);
    // The write position stays as it is, so a restarted buffer goes on where it stopped.
    started_ = started;
}

void RingCaptureBuffer::SetLost()
{
    std::lock_guard lock(mutex_);
    lost_ = true;
    for (const PositionNotify& p : positions_)
        p.event->Set();
}

size_t RingCaptureBuffer::PositionCount()
{
    std::lock_guard lock(mutex_);
    return positions_.size();
}

} // namespace platform
