#include "thread_priority.h"

#include <sys/resource.h>
#include <unistd.h>

namespace platform {

void RaiseThreadPriority()
{
    // Only a privileged process may lower a thread's nice value; elsewhere the thread stays at normal.
    setpriority(PRIO_PROCESS, gettid(), -5);
}

} // namespace platform
