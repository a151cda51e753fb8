#pragma once
// A worker thread that waits for the window (a message box it asked for) gives up waiting once its
// owner asks it to stop. The window's thread may itself be waiting for that worker to end, and
// neither may wait for the other forever.

#include <atomic>

namespace platform {

// Names the flag that tells the calling thread to stop (null: none). Set once when the thread starts.
void SetThisThreadStopFlag(const std::atomic<bool>* flag);

// Whether the calling thread has been asked to stop.
bool ThisThreadStopRequested();

} // namespace platform
