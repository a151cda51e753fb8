#pragma once
// The thread base class of the capture threads. A thread is created suspended; the first Resume
// starts Execute on a thread of its own. After that Suspend and Resume are a pause switch, not a
// counter: Execute honours it between its passes by calling WaitWhilePaused(). Terminate sets a flag
// that Execute looks at; WaitFor returns once Execute has returned (at once when it never started);
// Finished tells whether it has.
//
// A derived class whose Execute uses the derived object's members must end the thread in its own
// destructor (Terminate, WaitFor), since they are gone before the base destructor runs.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class TThread {
public:
    TThread() = default;
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    void Resume();
    void Suspend();
    void Terminate();
    void WaitFor();
    bool Terminated() const { return FTerminated; }
    // Execute has returned (or left with an exception).
    bool Finished() const { return FFinished; }

protected:
    // The thread's body. An exception that leaves it ends the thread, unreported.
    virtual void Execute() = 0;
    // Between passes: returns at once unless paused, else when resumed or terminated.
    void WaitWhilePaused();
    // Raises the calling thread above normal priority where the system allows it.
    static void RaisePriority();

private:
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FFinished{false};
    std::mutex FPauseLock;
    std::condition_variable FPauseChanged;
    bool FPaused = false;
    std::mutex FThreadLock; // the thread object: Resume and WaitFor may come from different threads
    std::thread FThread;
    bool FStarted = false; // Execute runs once
};
