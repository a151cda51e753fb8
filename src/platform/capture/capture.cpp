/*
 * Implements the auto-reset event and routes clock and library requests to the one installed
 * backend, with fallbacks when there is none.
 */
#include "capture.h"

#include <chrono>
#include <ctime>
#include <utility>

namespace platform {

namespace {
CaptureBackend* g_backend = nullptr;
} // namespace

void Event::Set()
{
    {
        std::lock_guard lock(mutex_);
        set_ = true;
    }
    // Notified after the lock is released, so the woken thread need not block on it.
    cv_.notify_one();
}

bool Event::Wait(uint32_t timeoutMs)
{
    std::unique_lock lock(mutex_);
    // The predicate returns at once for an earlier Set and ignores spurious wake-ups.
    if (!cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return set_; }))
        return false;
    set_ = false;
    return true;
}

CaptureBackend* SetCaptureBackend(CaptureBackend* backend)
{
    return std::exchange(g_backend, backend);
}

uint64_t CaptureBackend::Now() { return SystemMonotonicQpc(); }

uint64_t SystemMonotonicQpc()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // 2 s and 500 ns give 20,000,005 units.
    return uint64_t(now.tv_sec) * 10'000'000 + uint64_t(now.tv_nsec) / 100;
}

uint64_t MonotonicQpc() { return g_backend ? g_backend->Now() : SystemMonotonicQpc(); }

CaptureLibrary LoadCaptureLibrary()
{
    return g_backend ? g_backend->Load() : CaptureLibrary{};
}

} // namespace platform
