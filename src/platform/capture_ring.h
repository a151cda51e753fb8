#pragma once
// The part every backend's capture buffer shares: the ring, its notification positions, Lock/Unlock
// and the delivery of captured bytes. A backend derives from it, implements Start and Stop, and
// calls Deliver from whatever thread its device delivers on.

#include "capture.h"

#include <cstddef>
#include <mutex>
#include <vector>

namespace platform {

class RingCaptureBuffer : public CaptureBuffer, public CaptureNotify {
public:
    // bytes: the ring's size; withNotify: whether QueryNotify offers the notification interface.
    RingCaptureBuffer(uint32_t bytes, bool withNotify);

    int QueryNotify(CaptureNotify** notify) override;
    int SetNotificationPositions(uint32_t count, const PositionNotify* positions) override;
    int Lock(uint32_t offset, uint32_t bytes, void** ptr1, uint32_t* len1, void** ptr2, uint32_t* len2,
             uint32_t flags) override;
    int Unlock(void* ptr1, uint32_t len1, void* ptr2, uint32_t len2) override;

    // Checks a buffer description as every backend must: a PCM format of whole samples, a ring of
    // whole frames, no effects. DS_OK or the failure code.
    static int CheckDesc(const CaptureBufferDesc& desc);

protected:
    // Appends captured bytes at the write position (null: silence), wrapping around the ring, and
    // signals every notification position passed. Ignored while the buffer is not started.
    void Deliver(const void* data, size_t bytes);
    void SetStarted(bool started);
    size_t PositionCount();
    // The device is gone (its stream failed, its sound server went away): every notification event is
    // signalled, so that a waiting reader wakes, and Lock fails with DSERR_NODRIVER from now on.
    void SetLost();

private:
    std::mutex mutex_; // the ring, the positions and the started flag; held from Lock to Unlock
    std::vector<uint8_t> ring_;
    std::vector<PositionNotify> positions_;
    size_t writePos_ = 0;
    bool started_ = false;
    bool lost_ = false;
    bool withNotify_;
};

} // namespace platform
