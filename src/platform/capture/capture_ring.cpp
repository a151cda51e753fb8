/*
 * Keeps captured sound in a ring that a device thread fills and a reader empties, with a running
 * byte count beside it that gives the capture position. SetStarted opens the ring to Deliver,
 * which writes through Write and then sets the events of the positions passed. The reader takes
 * the bytes between Lock and Unlock. One non-recursive mutex guards this state, so a delivery
 * waits for as long as the reader holds the ring.
 */
#include "capture_ring.h"

#include <algorithm>
#include <cstring>

namespace platform {

RingCaptureBuffer::RingCaptureBuffer(uint32_t bytes, bool withNotify, uint32_t bytesPerSec)
    : ring_(bytes), withNotify_(withNotify), bytesPerSec_(bytesPerSec)
{
}

int RingCaptureBuffer::CheckDesc(const CaptureBufferDesc& desc)
{
    const WAVEFORMATEX* f = desc.format;
    if (!f || desc.fxCount != 0)
        return DSERR_INVALIDPARAM;
    if (f->wFormatTag != WAVE_FORMAT_PCM ||
        (f->wBitsPerSample != 8 && f->wBitsPerSample != 16 && f->wBitsPerSample != 24) || f->nChannels < 1 ||
        f->nChannels > MostChannels || f->nSamplesPerSec < 8000 || f->nSamplesPerSec > 192000 ||
        f->nBlockAlign != f->nChannels * f->wBitsPerSample / 8 ||
        f->nAvgBytesPerSec != f->nSamplesPerSec * f->nBlockAlign)
        return DSERR_BADFORMAT;
    // The checks above leave nBlockAlign at least 1, so this remainder cannot divide by zero;
    // 24-bit stereo needs a multiple of 6 bytes.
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

int RingCaptureBuffer::SetNotificationPositions(uint32_t count, const PositionNotify* positions)
{
    std::lock_guard lock(mutex_);
    if (started_)
        return DSERR_INVALIDCALL;
    if (count > 0 && !positions)
        return DSERR_INVALIDPARAM;
    // Everything is checked before the list is replaced, so a refused call leaves the old
    // positions in force. A count of 0 clears them.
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
    // Success keeps the mutex held on return: the same thread must call Unlock, and must not call
    // GetCapturePosition before that, or it deadlocks. A failure holds nothing and needs no
    // Unlock.
    mutex_.lock();
    if (lost_) {
        mutex_.unlock();
        return DSERR_NODRIVER;
    }
    // In a ring of 1000 bytes, offset 900 and 300 bytes give 100 bytes here and 200 from the
    // ring's start.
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

void RingCaptureBuffer::Deliver(size_t silence, const void* data, size_t bytes, uint64_t qpcAfter)
{
    // The events are set once the ring is unlocked: the reader they wake locks it first thing.
    std::vector<Event*> reached;
    std::unique_lock lock(mutex_);
    if (!started_)
        return;
    if (qpcAfter != 0) {
        // Taken before Write advances written_, so the sum is the position after both pieces.
        clockPosition_ = written_ + silence + bytes;
        clockQpc_ = qpcAfter;
    }
    Write(nullptr, silence, reached);
    Write(static_cast<const uint8_t*>(data), bytes, reached);
    lock.unlock();
    for (Event* event : reached)
        event->Set();
}

void RingCaptureBuffer::Write(const uint8_t* in, size_t bytes, std::vector<Event*>& reached)
{
    while (bytes > 0) {
        // A chunk stops at the ring's end, so the offset test below needs no wrap-around case.
        const size_t chunk = std::min(bytes, ring_.size() - writePos_);
        if (in)
            std::memcpy(ring_.data() + writePos_, in, chunk);
        else
            std::memset(ring_.data() + writePos_, 0, chunk);
        const size_t stride = stride_.load(std::memory_order_relaxed);
        // With a stride of 2 and 8 positions, indices 1, 3, 5 and 7 are looked at.
        for (size_t i = stride - 1; i < positions_.size(); i += stride) {
            const PositionNotify& p = positions_[i];
            if (p.offset >= writePos_ && p.offset < writePos_ + chunk &&
                std::find(reached.begin(), reached.end(), p.event) == reached.end())
                reached.push_back(p.event);
        }
        writePos_ = (writePos_ + chunk) % ring_.size();
        written_ += chunk;
        if (in)
            in += chunk;
        bytes -= chunk;
    }
}

int RingCaptureBuffer::GetCapturePosition(uint64_t* position, uint64_t* qpcPosition)
{
    if (!position || !qpcPosition)
        return DSERR_INVALIDPARAM;
    std::lock_guard lock(mutex_);
    if (lost_)
        return DSERR_NODRIVER;
    if (!started_)
        return DSERR_INVALIDCALL;
    *position = written_;
    *qpcPosition = 0;
    if (clockQpc_ != 0) {
        // The difference may be negative, hence the doubles. At 176400 bytes per second, 17640
        // bytes past the clock position add 1000000 ticks of 100 ns, or 0.1 s. The floor of 1
        // keeps a result from reading as 0, which means no instant.
        const double ticks = (double(written_) - double(clockPosition_)) * 1e7 / bytesPerSec_;
        *qpcPosition = uint64_t(std::max(1.0, double(clockQpc_) + ticks));
    }
    return DS_OK;
}

void RingCaptureBuffer::SetCaptureClock(uint64_t position, uint64_t qpc)
{
    std::lock_guard lock(mutex_);
    clockPosition_ = position;
    clockQpc_ = qpc;
}

void RingCaptureBuffer::SetStarted(bool started)
{
    std::lock_guard lock(mutex_);
    // Starting twice keeps the position running, and stopping leaves the ring's bytes readable.
    if (started && !started_) {
        writePos_ = 0;
        written_ = 0;
        clockPosition_ = clockQpc_ = 0;
    }
    started_ = started;
}

void RingCaptureBuffer::SetLost()
{
    std::lock_guard lock(mutex_);
    lost_ = true;
    for (const PositionNotify& p : positions_)
        p.event->Set();
}

void RingCaptureBuffer::SetNotifyStride(size_t stride)
{
    // A stride of 0 would wrap stride - 1 in Write, and no event would be signalled.
    stride_.store(std::max<size_t>(stride, 1), std::memory_order_relaxed);
}

size_t RingCaptureBuffer::PositionCount()
{
    std::lock_guard lock(mutex_);
    return positions_.size();
}

} // namespace platform
