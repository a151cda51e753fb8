#pragma once
// Letting the window process its pending messages during a long operation on its thread (the merge,
// the wait for the encoder). Without a window the call does nothing.

#include <functional>

namespace platform {

// Installs the hook that ProcessMessages() calls (empty: none). Returns the hook installed before.
std::function<void()> SetMessagePump(std::function<void()> pump);

void ProcessMessages();

} // namespace platform
