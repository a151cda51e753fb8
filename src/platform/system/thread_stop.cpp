/*
 * Each thread holds its own pointer to a stop flag owned elsewhere, which must outlive the
 * thread's checks.
 */
#include "thread_stop.h"

namespace platform {

namespace {
thread_local const std::atomic<bool>* t_stopFlag = nullptr;
} // namespace

void SetThisThreadStopFlag(const std::atomic<bool>* flag)
{
    t_stopFlag = flag;
}

bool ThisThreadStopRequested()
{
    return t_stopFlag && t_stopFlag->load();
}

} // namespace platform
