#pragma once
// Test stand-ins for the window-facing services: a message target that queues what capture threads
// post, and a message-box service that records every box and answers at once.

#include "platform/system/msgbox.h"
#include "platform/system/post.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct PostedMessage {
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};

class MessageQueue : public platform::MessageTarget {
public:
    void post(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

    // Waits until a message that matches arrives (earlier non-matching ones are dropped); empty on
    // time-out.
    std::optional<PostedMessage> waitFor(std::function<bool(const PostedMessage&)> match,
                                         std::chrono::milliseconds timeout = std::chrono::seconds(5));
    std::optional<PostedMessage> waitFor(uint32_t message, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    std::vector<PostedMessage> take(); // everything queued so far
    void clear();

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<PostedMessage> queue_;
};

struct ShownBox {
    std::string text;
    std::string caption;
    unsigned flags;
    platform::WindowHandle owner;
};

// Installs itself as the message-box service for its lifetime.
class MessageBoxRecorder : public platform::MessageBoxService {
public:
    MessageBoxRecorder();
    ~MessageBoxRecorder() override;
    int show(const std::string& text, const std::string& caption, unsigned flags,
             platform::WindowHandle owner) override;
    std::vector<ShownBox> boxes(); // thread-safe copy

private:
    platform::MessageBoxService* previous_;
    std::mutex mutex_;
    std::vector<ShownBox> boxes_;
};

} // namespace testsupport
