/*
 * Sets the calling thread one step above normal within its process's priority class; failure is
 * ignored.
 */
#include "thread_priority.h"

#include <windows.h>

namespace platform {

void RaiseThreadPriority()
{
    ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
}

} // namespace platform
