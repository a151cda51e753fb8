/*
 * Collects what other threads post or show in mutex-guarded containers for the test to read.
 * Waiting consumes the queue from its front, so messages ahead of the match are gone for later
 * waits, while those behind it stay.
 */
#include "recorders.h"

namespace testsupport {

void MessageQueue::post(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    {
        std::lock_guard lock(mutex_);
        queue_.push_back({message, wParam, lParam});
    }
    arrived_.notify_all();
}

std::optional<PostedMessage> MessageQueue::waitFor(std::function<bool(const PostedMessage&)> match,
                                                   std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        while (!queue_.empty()) {
            PostedMessage m = queue_.front();
            queue_.pop_front();
            // The match runs with the mutex held, so it must not call back into this queue.
            if (match(m))
                return m;
        }
        // The deadline is fixed once, so non-matching messages don't prolong the wait. A message
        // that arrives just at the time-out is still examined, because the queue is then not
        // empty.
        if (arrived_.wait_until(lock, deadline) == std::cv_status::timeout && queue_.empty())
            return std::nullopt;
    }
}

std::optional<PostedMessage> MessageQueue::waitFor(uint32_t message, std::chrono::milliseconds timeout)
{
    return waitFor([message](const PostedMessage& m) { return m.message == message; }, timeout);
}

std::vector<PostedMessage> MessageQueue::take()
{
    std::lock_guard lock(mutex_);
    std::vector<PostedMessage> all(queue_.begin(), queue_.end());
    queue_.clear();
    return all;
}

void MessageQueue::clear()
{
    std::lock_guard lock(mutex_);
    queue_.clear();
}

MessageBoxRecorder::MessageBoxRecorder() : previous_(platform::SetMessageBoxService(this)) {}

// Puts back the service found at construction, so nested recorders must end in reverse order.
MessageBoxRecorder::~MessageBoxRecorder() { platform::SetMessageBoxService(previous_); }

int MessageBoxRecorder::show(const std::string& text, const std::string& caption, unsigned flags,
                             platform::WindowHandle owner)
{
    std::lock_guard lock(mutex_);
    boxes_.push_back({text, caption, flags, owner});
    // The answer is OK whichever buttons the flags ask for.
    return platform::IDOK;
}

std::vector<ShownBox> MessageBoxRecorder::boxes()
{
    std::lock_guard lock(mutex_);
    return boxes_;
}

} // namespace testsupport
