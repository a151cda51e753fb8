#pragma once
// How the packets of a WASAPI capture stream map onto a capture ring and its capture instants: plain
// computation, fed by the backend's capture thread.
//
// Each packet tells the device position of its first frame and the instant (100-ns units on the
// clock of QueryPerformanceCounter) at which that frame was captured. Ring frames follow the device's
// frames one to one: a packet that starts past where the last one ended leaves a gap, sound the device
// lost, which goes into the ring as silence of the same length, so that the capture position keeps
// counting the device's frames. A packet marked as a discontinuity whose position shows no gap (the
// device lost sound without counting it) gets its gap from its instant instead.
//
// The instant told for a ring frame is the lower envelope of the last 8 seconds' packet instants,
// carried at the nominal rate. A packet's instant is never early but can be late: Wine stamps a packet
// at the tick of its own timer (once a period, 10 ms) at which it takes the packet from the sound
// server, 0 to 20 ms after its sound was captured and, for a few seconds after a stream starts,
// sometimes far more. While a stream's ticks drift against the arrival of its sound, as they mostly
// do, the earliest instants are the true ones, to half a millisecond once the stream has run a few
// seconds. A stream whose ticks keep one phase behind the arrival of its sound has every instant late
// by that phase, up to a period, for as long as it runs, and no stamp shows it; nothing a program
// gets from Wine does (IAudioClock::GetPosition tells the frames handed out and the instant it was
// asked). On Windows the instants come from the device and are steady anyway; there the envelope only
// makes a device that runs slower than the clock of QueryPerformanceCounter seem to capture a little
// early, by its deviation times the span (0.8 ms for a device 100 ppm slow), the same all the time.
//
// Under Wine the envelope of a stream's first 2 seconds can lie up to 10 ms late, and it falls as
// earlier stamps come; a take's clock fitted to such instants gets their fall as a rate 0.1 % off.
// So the instants are told only once the stream has run 3 seconds (Settled): a take that begins as
// a device opens holds its sound until then, and cuts it by instants within 3 ms of where they settle.

#include <cstdint>
#include <deque>

namespace platform {

class WasapiCaptureClock {
public:
    explicit WasapiCaptureClock(uint32_t samplesPerSec);

    // A packet of frames at devicePosition, captured at qpc (0: the device could not tell when).
    // Returns the frames of silence that go into the ring before the packet's own frames.
    uint64_t Packet(uint64_t devicePosition, uint32_t frames, bool discontinuity, uint64_t qpc);
    // The instant at which ring frame `frame` was captured; 0 before the first packet.
    uint64_t InstantOf(uint64_t frame) const;
    // Whether the instants have had the time to settle: the packets' instants span 3 s.
    bool Settled() const;
    // The ring frames so far, silence included.
    uint64_t Frames() const { return frames_; }

private:
    double TicksOf(double frames) const { return frames * 1e7 / rate_; }

    const double rate_;
    bool started_ = false;
    int64_t shift_ = 0;   // ring frame = device position + shift_
    uint64_t frames_ = 0; // ring frames delivered
    uint64_t firstQpc_ = 0, lastQpc_ = 0; // the first and the latest packet instant
    // (instant, packet instant less its ring frame's time at the nominal rate) of the recent packets,
    // the second rising from front to back: the lower envelope's candidates.
    std::deque<std::pair<uint64_t, double>> lows_;
};

} // namespace platform
