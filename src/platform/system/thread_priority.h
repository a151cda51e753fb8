#pragma once
// The priority of the calling thread.

namespace platform {

// Raises the calling thread above normal priority where the system allows it.
void RaiseThreadPriority();

} // namespace platform
