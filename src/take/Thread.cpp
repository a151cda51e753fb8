#include "Thread.h"

#include "platform/system/thread_priority.h"
#include "platform/system/thread_stop.h"

TThread::~TThread()
{
    Terminate();
    WaitFor();
}

void TThread::Resume()
{
    {
        std::lock_guard lock(FPauseLock);
        FPaused = false;
    }
    FPauseChanged.notify_all();
    std::lock_guard lock(FThreadLock);
    if (!FStarted) {
        FStarted = true;
        FThread = std::thread([this] {
            platform::SetThisThreadStopFlag(&FTerminated);
            try {
                Execute();
            } catch (...) {
                // An error outside a pass ends the thread; nobody is told.
            }
            FFinished = true;
        });
    }
}

void TThread::Suspend()
{
    std::lock_guard lock(FPauseLock);
    FPaused = true;
}

void TThread::Terminate()
{
    {
        // Under the pause lock, so that a thread about to wait in WaitWhilePaused sees the flag.
        std::lock_guard lock(FPauseLock);
        FTerminated = true;
    }
    FPauseChanged.notify_all();
}

void TThread::WaitFor()
{
    std::lock_guard lock(FThreadLock);
    if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id())
        FThread.join();
}

void TThread::WaitWhilePaused()
{
    std::unique_lock lock(FPauseLock);
    FPauseChanged.wait(lock, [this] { return !FPaused || FTerminated; });
}

void TThread::RaisePriority()
{
    platform::RaiseThreadPriority();
}
