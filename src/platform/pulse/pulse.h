#pragma once
// The process's one connection to the PulseAudio server: one threaded main loop and one context,
// shared by the capture and the mixer backends. The server is the one PULSE_SERVER names, else the
// user's; the connection is never autospawned.
//
// Everything that touches the context or its streams runs under the main loop's lock (pulse::Lock).
// The libpulse callbacks run on the main loop's thread with that lock held: they must not take it
// again, must not block, and must not call back into code that takes it.
//
// Usage:
//     if (!pulse::Connect()) ...;                // no server: the caller's feature is absent
//     std::vector<std::string> names;
//     pulse::Run([&](pa_context* c) {
//         return pa_context_get_source_info_list(c,
//             [](pa_context*, const pa_source_info* i, int eol, void* u) {
//                 if (eol == 0) static_cast<std::vector<std::string>*>(u)->push_back(i->name);
//             }, &names);
//     });
//
// After the server went away, the next Connect() makes a new context; a subscription made on the
// old one is gone then (compare Generation() to notice).

#include <pulse/pulseaudio.h>

#include <cstdint>
#include <functional>

namespace platform::pulse {

// Connects when not connected (waiting for the context to be ready at most timeoutMs) and tells
// whether the context is ready. Thread-safe; must not be called with the lock held.
bool Connect(int timeoutMs = 5000);

// The main loop and the current context; null before a successful Connect().
pa_threaded_mainloop* MainLoop();
pa_context* Context();

// Counts the contexts made so far: it changes when Connect() reconnected.
uint64_t Generation();

// The main loop's lock, for a scope. Nothing happens when there is no main loop yet.
class Lock {
public:
    Lock();
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    pa_threaded_mainloop* loop_;
};

// With the lock held: waits until the operation has ended, unrefs it, and tells whether it
// completed (false when it was cancelled, e.g. because the server went away). Null: false.
bool Wait(pa_operation* op);

// Takes the lock, starts an operation with start(context) and waits for it (see Wait). False when
// not connected or when the operation could not start or did not complete.
bool Run(const std::function<pa_operation*(pa_context*)>& start);

// Wakes every thread waiting in Wait(); for callbacks that end a wait of their own making.
void Signal();

} // namespace platform::pulse
