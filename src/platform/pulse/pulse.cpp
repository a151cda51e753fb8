/*
 * Keeps one process-wide PulseAudio connection and gives other code locked access to it. Connect()
 * starts the main loop once and keeps it, while a context that is no longer ready is replaced by a
 * new one on the same loop. Run() takes the lock, starts an operation on the current context and
 * sleeps in Wait() until a callback on the loop's thread signals it.
 */
#include "pulse.h"

#include <atomic>
#include <mutex>

namespace platform::pulse {

namespace {

struct Connection {
    std::mutex connectMutex; // one Connect() at a time
    std::atomic<pa_threaded_mainloop*> loop{nullptr};
    std::atomic<pa_context*> context{nullptr};
    std::atomic<uint64_t> generation{0};

    // The lock must be released before the stop, which waits for the loop's thread to end: that
    // thread needs the lock to get there.
    ~Connection()
    {
        if (!loop)
            return;
        pa_threaded_mainloop_lock(loop);
        dropContext();
        pa_threaded_mainloop_unlock(loop);
        pa_threaded_mainloop_stop(loop);
        pa_threaded_mainloop_free(loop);
    }

    // With the lock held.
    void dropContext()
    {
        // The exchange leaves null behind, so a second call does nothing. The callback goes first,
        // so that the disconnect signals nobody.
        if (pa_context* c = context.exchange(nullptr)) {
            pa_context_set_state_callback(c, nullptr, nullptr);
            pa_context_disconnect(c);
            pa_context_unref(c);
        }
    }
};

Connection& TheConnection()
{
    static Connection connection;
    return connection;
}

void SignalLoop(void* loop)
{
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
}

bool Settled(pa_context_state_t s)
{
    return s == PA_CONTEXT_READY || s == PA_CONTEXT_FAILED || s == PA_CONTEXT_TERMINATED;
}

} // namespace

bool Connect(int timeoutMs)
{
    Connection& k = TheConnection();
    std::lock_guard serial(k.connectMutex);
    if (!k.loop.load()) {
        pa_threaded_mainloop* loop = pa_threaded_mainloop_new();
        if (!loop)
            return false;
        if (pa_threaded_mainloop_start(loop) < 0) {
            pa_threaded_mainloop_free(loop);
            return false;
        }
        k.loop = loop;
    }
    // Taken only now because Lock reads the main loop when constructed: before the loop is stored
    // it would lock nothing.
    Lock lock;
    if (pa_context* c = k.context.load(); c && pa_context_get_state(c) == PA_CONTEXT_READY)
        return true;
    k.dropContext();

    pa_context* c = pa_context_new(pa_threaded_mainloop_get_api(k.loop), "Norvane");
    if (!c)
        return false;
    pa_context_set_state_callback(c, [](pa_context*, void* loop) { SignalLoop(loop); }, k.loop);
    if (pa_context_connect(c, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        pa_context_unref(c);
        return false;
    }
    // A timer ends the wait when the server does not answer in time.
    bool timedOut = false;
    // Lives on this stack frame, so the timer that points to it is freed before the function
    // returns.
    struct TimerData { pa_threaded_mainloop* loop; bool* timedOut; } data{k.loop, &timedOut};
    pa_time_event* timer = pa_context_rttime_new(
        c, pa_rtclock_now() + pa_usec_t(timeoutMs) * PA_USEC_PER_MSEC,
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* u) {
            auto* d = static_cast<TimerData*>(u);
            *d->timedOut = true;
            SignalLoop(d->loop);
        },
        &data);
    // The wait gives up the lock while it sleeps, and any signal on the loop can end it, so the
    // conditions are checked again each time.
    while (!timedOut && !Settled(pa_context_get_state(c)))
        pa_threaded_mainloop_wait(k.loop);
    if (timer)
        pa_threaded_mainloop_get_api(k.loop)->time_free(timer);

    // Stored even when it failed, so that dropContext() can clean it up.
    k.context = c;
    if (pa_context_get_state(c) != PA_CONTEXT_READY) {
        k.dropContext();
        return false;
    }
    ++k.generation;
    return true;
}

pa_threaded_mainloop* MainLoop() { return TheConnection().loop.load(); }

pa_context* Context() { return TheConnection().context.load(); }

uint64_t Generation() { return TheConnection().generation.load(); }

Lock::Lock() : loop_(MainLoop())
{
    if (loop_)
        pa_threaded_mainloop_lock(loop_);
}

Lock::~Lock()
{
    if (loop_)
        pa_threaded_mainloop_unlock(loop_);
}

bool Wait(pa_operation* op)
{
    if (!op)
        return false;
    pa_threaded_mainloop* loop = MainLoop();
    pa_operation_set_state_callback(op, [](pa_operation*, void* l) { SignalLoop(l); }, loop);
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING)
        pa_threaded_mainloop_wait(loop);
    const bool done = pa_operation_get_state(op) == PA_OPERATION_DONE;
    pa_operation_unref(op);
    return done;
}

bool Run(const std::function<pa_operation*(pa_context*)>& start)
{
    // Connect() replaces the context under this same lock, so the one read here stays current
    // while start() uses it.
    Lock lock;
    pa_context* c = Context();
    return c && Wait(start(c));
}

void Signal()
{
    if (pa_threaded_mainloop* loop = MainLoop())
        pa_threaded_mainloop_signal(loop, 0);
}

} // namespace platform::pulse
