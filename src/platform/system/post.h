#pragma once
// Posting to the main window. A capture thread posts (message, wParam, lParam) to its target and never
// waits. The window implements the target with Qt's event queue; tests use a queue of their own.

#include <cstdint>

namespace platform {

constexpr uint32_t WM_USER = 0x0400;

class MessageTarget {
public:
    virtual ~MessageTarget() = default;
    // Thread-safe; returns at once.
    virtual void post(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
};

// The window handle of the engine: the target of a thread's messages, or null for none.
using WindowHandle = MessageTarget*;

inline void PostMessage(WindowHandle target, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (target)
        target->post(message, wParam, lParam);
}

} // namespace platform
