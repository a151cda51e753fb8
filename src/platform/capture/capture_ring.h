#pragma once
// The part every backend's capture buffer shares: the ring, its notification positions, Lock/Unlock,
// the delivery of captured bytes and the capture position. A backend derives from it, implements
// Start, Stop and ClockDomain, calls Deliver from whatever thread its device delivers on, and tells
// the capture instants it learns with SetCaptureClock.

#include "capture.h"

#include <atomic>
#include <cstddef>
#include <mutex>
#include <vector>

namespace platform {

class RingCaptureBuffer : public CaptureBuffer, public CaptureNotify {
public:
    // bytes: the ring's size; withNotify: whether QueryNotify offers the notification interface;
    // bytesPerSec: the format's nominal rate, which carries a capture instant to later positions.
    RingCaptureBuffer(uint32_t bytes, bool withNotify, uint32_t bytesPerSec);

    int QueryNotify(CaptureNotify** notify) override;
    int SetNotificationPositions(uint32_t count, const PositionNotify* positions) override;
    int Lock(uint32_t offset, uint32_t bytes, void** ptr1, uint32_t* len1, void** ptr2, uint32_t* len2,
             uint32_t flags) override;
    int Unlock(void* ptr1, uint32_t len1, void* ptr2, uint32_t len2) override;
    // The position with the instant of the latest SetCaptureClock carried to it at the nominal rate;
    // instant 0 until the backend has told one.
    int GetCapturePosition(uint64_t* position, uint64_t* qpcPosition) override;

    // Checks a buffer description as every backend must: a PCM format of 8, 16 or 24 bits and 1 to
    // MostChannels channels, a ring of whole frames, no effects. DS_OK or the failure code.
    static constexpr uint16_t MostChannels = 32;
    static int CheckDesc(const CaptureBufferDesc& desc);

protected:
    // Appends captured bytes at the write position (null: silence), wrapping around the ring, and
    // signals every notification position passed. Ignored while the buffer is not started.
    // qpcAfter, when not 0: the instant at which the byte after them is captured (SetCaptureClock).
    void Deliver(const void* data, size_t bytes, uint64_t qpcAfter = 0) { Deliver(0, data, bytes, qpcAfter); }
    // The same after `silence` bytes of silence, in one piece.
    void Deliver(size_t silence, const void* data, size_t bytes, uint64_t qpcAfter);
    // The byte at capture position `position` was (or will be) captured at monotonic instant qpc.
    void SetCaptureClock(uint64_t position, uint64_t qpc);
    // Starting counts the capture position from 0 again, at ring offset 0.
    void SetStarted(bool started);
    size_t PositionCount();
    // Only every stride-th notification position, in the ring's order, is signalled from now on (1:
    // each, as at first): a reader that only shows the level handles the blocks all the same, several
    // at a wake-up.
    void SetNotifyStride(size_t stride);
    // The device is gone (its stream failed, its sound server went away): every notification event is
    // signalled, so that a waiting reader wakes, and GetCapturePosition and Lock fail with
    // DSERR_NODRIVER from now on.
    void SetLost();

private:
    // Into the ring (null: silence), with mutex_ held; the events of the positions passed go to `reached`.
    void Write(const uint8_t* in, size_t bytes, std::vector<Event*>& reached);

    std::mutex mutex_; // the ring, the positions and the started flag; held from Lock to Unlock
    std::vector<uint8_t> ring_;
    std::vector<PositionNotify> positions_;
    size_t writePos_ = 0;
    uint64_t written_ = 0; // the capture position
    uint64_t clockPosition_ = 0, clockQpc_ = 0; // the latest capture instant told; qpc 0: none yet
    // Every stride_-th position is signalled; set without the mutex, since the reader tells it at every
    // wake-up.
    std::atomic<size_t> stride_{1};
    bool started_ = false;
    bool lost_ = false;
    bool withNotify_;
    const uint32_t bytesPerSec_;
};

} // namespace platform
