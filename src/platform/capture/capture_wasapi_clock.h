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
// The instant told for a ring frame comes from the lower envelope of the last 8 seconds' packet
// instants. A packet's instant is never early but can be late: Wine stamps a packet at the tick of
// its own timer (once a period, 10 ms) at which it takes the packet from the sound server, 0 to 20 ms
// after its sound was captured and, for a few seconds after a stream starts, sometimes far more.
// While a stream's ticks drift against the arrival of its sound, as they mostly do, the earliest
// instants are the true ones, to half a millisecond once the stream has run a few seconds. A stream
// whose ticks keep one phase behind the arrival of its sound has every instant late by that phase, up
// to a period, for as long as it runs, and no stamp shows it; nothing a program gets from Wine does
// (IAudioClock::GetPosition tells the frames handed out and the instant it was asked). On Windows the
// instants come from the device and are steady.
//
// A device's rate differs from its nominal one on the clock of QueryPerformanceCounter by up to a few
// hundred ppm either way, so the envelope is a line, not a level: its slope is that of the lower
// convex hull of the (frame's nominal time, instant less that time) points where the window's middle
// lies, at most 1000 ppm either way, and the line of that slope lies under every point and touches
// one. A level would follow a device that runs fast (its newest instants are its earliest) but lag
// one that runs slow by its deviation times the window (1 ms at 125 ppm), so that a discontinuity
// would seem to lose sound that was never lost. Until the points span 4 seconds the slope is 0.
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
    void FitEnvelope();

    const double rate_;
    bool started_ = false;
    int64_t shift_ = 0;   // ring frame = device position + shift_
    uint64_t frames_ = 0; // ring frames delivered
    uint64_t firstQpc_ = 0, lastQpc_ = 0; // the first and the latest packet instant
    // (time of the packet's first ring frame at the nominal rate, its instant less that time) of the
    // packets of the last 8 s, in ring order.
    std::deque<std::pair<double, double>> lows_;
    // The envelope: at nominal time x it lies at anchor_ + slope_ × (x - anchorAt_).
    double anchorAt_ = 0;
    double anchor_ = 0;
    double slope_ = 0;
};

} // namespace platform
