// The take's time keeping on simulated devices: each device has a sample clock of its own against true
// time (a skew in ppm, a start phase), hands its samples over in blocks or bursts of blocks, stalls,
// loses sound, and reports its capture position with a stamp that may jitter. The files of one take
// must start and end together, stay together for an hour, keep shared clocks bit-exact, fill losses
// with silence of the right length, and keep a corrected tone clean.

#include "TakeTimeline.h"

#include "support/peak_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <ctime>
#include <numbers>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <tuple>
#include <vector>

// The tables below leave a case's trailing fields at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

constexpr double Rate = 44100;
constexpr uint64_t QpcBase = 5'000'000'000'000; // some days of uptime, in 100-ns ticks
uint64_t Qpc(double seconds) { return QpcBase + uint64_t(std::llround(seconds * 1e7)); }

// What every device hears: a ramp that tells each sample's index (for bit-exact checks), or a tone
// in true time (for alignment and quality checks).
struct Sound {
    bool tone = false;
    double hz = 440;
    double amplitude = 0.9 * 32767;
};

struct SimDevice {
    TimelineRole role = TimelineRole::Master;
    double skewPpm = 0;  // its sample clock against true time
    double phase = 0;    // its sample 0 is captured this many of its samples after true time -0.5 s
    int block = 4096;    // samples per block read from the ring
    int burst = 1;       // blocks its thread hands over at once
    double jitterMs = 0; // the stamps' jitter (uniform, ±)
    std::vector<std::pair<double, double>> stalls;  // the thread sleeps: (from, seconds), true time
    std::vector<std::pair<double, int64_t>> losses; // the ring overruns: (at, samples lost)
    double nominal = Rate; // its nominal sample rate (the take's)
    double unplugAt = 1e9; // its thread finishes the take at this true time: the device is gone
    bool systemClock = false; // it runs by the system's clock, exactly at its nominal rate
    // Its stamps tell a capture this many ms too early: (from, seconds, ms), true time.
    std::vector<std::tuple<double, double, double>> earlyStamps;

    double SampleRate() const { return nominal * (1 + skewPpm * 1e-6); }
    double FirstSampleAt() const { return -0.5 + phase / SampleRate(); } // true time of sample 0
    double CapturedAt(double index) const { return FirstSampleAt() + index / SampleRate(); }
};

// A device's frames in a take's format, made from one 16-bit sample each: channel 0 holds the sample
// (with 24 bits, in the top 16 and `detail` below), every odd channel its negation, every even one a
// copy, so that a file's channels can be checked against each other.
std::vector<uint8_t> Frames(std::span<const int16_t> samples, std::span<const uint8_t> details, TFrameFormat frame)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(samples.size() * frame.Bytes());
    for (size_t i = 0; i < samples.size(); ++i) {
        const int32_t value = frame.bits == 16 ? samples[i] : samples[i] * 256 + details[i];
        for (int c = 0; c < frame.channels; ++c) {
            const auto v = uint32_t(c % 2 ? -value : value);
            for (int b = 0; b < frame.bits / 8; ++b)
                bytes.push_back(uint8_t(v >> (8 * b)));
        }
    }
    return bytes;
}

int32_t SampleAt(const uint8_t* at, uint16_t bits)
{
    return bits == 16 ? int16_t(uint16_t(at[0] | at[1] << 8))
                      : int32_t(uint32_t(at[0]) << 8 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 24) >> 8;
}

// The detail a ramp's 24-bit sample carries below its top 16 bits.
uint8_t RampDetail(int16_t sample) { return uint8_t(sample * 7); }

// One file as the take hands it out: every sample, or only a few windows of a long one.
struct Track {
    TFrameFormat frame;
    bool keepAll = true;
    std::vector<int16_t> samples;
    uint64_t count = 0;
    size_t windowLength = 0;
    std::vector<uint64_t> windowStarts;
    std::vector<std::vector<int16_t>> windows;
    uint32_t lostMs = 0;
    double doneAt = 0; // true time at which its timeline was done
    int rewrites = 0;  // times the file was written anew from an earlier sample
    double mostBehind = 0; // the most its file lagged behind the sound captured since the start, seconds
    // Frames whose channels do not mirror channel 0; 24-bit ramp samples whose detail is not theirs.
    uint64_t unmirrored = 0;
    uint64_t detailLost = 0;

    // What the take handed out, written over the file from out.at on, as a capture thread writes it.
    // Channel 0's top 16 bits are kept.
    void Append(TTakeOutput& out)
    {
        const uint64_t at = out.at / frame.Bytes();
        if (at < count) { // the start was settled: written anew from there
            if (keepAll)
                samples.resize(size_t(at));
            for (size_t w = 0; w < windows.size(); ++w)
                windows[w].resize(std::min(windows[w].size(), size_t(std::max(at, windowStarts[w]) - windowStarts[w])));
            count = at;
            ++rewrites;
        }
        std::vector<int16_t> block(out.bytes.size() / frame.Bytes());
        const size_t sampleBytes = frame.bits / 8;
        for (size_t i = 0; i < block.size(); ++i) {
            const uint8_t* f = out.bytes.data() + i * frame.Bytes();
            const int32_t first = SampleAt(f, frame.bits);
            for (int c = 1; c < frame.channels; ++c)
                unmirrored += SampleAt(f + c * sampleBytes, frame.bits) != (c % 2 ? -first : first);
            block[i] = int16_t(frame.bits == 16 ? first : first >> 8);
            detailLost += frame.bits == 24 && uint8_t(first) != RampDetail(block[i]);
        }
        if (keepAll)
            samples.insert(samples.end(), block.begin(), block.end());
        for (size_t w = 0; w < windowStarts.size(); ++w) {
            windows.resize(windowStarts.size());
            const uint64_t from = std::max(count, windowStarts[w]);
            const uint64_t to = std::min(count + block.size(), windowStarts[w] + windowLength);
            for (uint64_t k = from; k < to; ++k)
                windows[w].push_back(block[size_t(k - count)]);
        }
        count += block.size();
        out.Written();
    }
};

struct Options {
    double start = 0;     // the take's start instant, true time
    double end = 2;       // its end instant
    double step = 0.01;   // how often the threads wake, true seconds
    bool keepAll = true;
    std::vector<uint64_t> windowStarts;
    size_t windowLength = 44100;
    TFrameFormat frame;   // the take's format
};

// Runs the take: each device's thread in turn, waking every `step`, feeding every complete block (or
// waiting for a whole burst), until every timeline is done; then finishes them.
std::vector<Track> Record(const std::vector<SimDevice>& devices, const Sound& sound, const Options& o)
{
    auto take = std::make_shared<TTake>(Qpc(o.start));
    struct State {
        std::unique_ptr<TTakeTimeline> timeline;
        int64_t next = 0; // the next sample its thread reads
        size_t losses = 0;
        std::complex<double> phasor, turn;
        std::mt19937 random{7};
    };
    std::vector<State> states(devices.size());
    std::vector<Track> tracks(devices.size());
    for (size_t i = 0; i < devices.size(); ++i) {
        const SimDevice& d = devices[i];
        states[i].timeline = std::make_unique<TTakeTimeline>(take, d.role, uint32_t(d.nominal), d.systemClock, o.frame);
        // The thread begins with the block in which the start instant falls, as a thread would.
        states[i].next = std::max<int64_t>(0, int64_t((o.start - d.FirstSampleAt()) * d.SampleRate()) - d.block);
        const double w = 2 * std::numbers::pi * sound.hz;
        states[i].phasor = std::polar(sound.amplitude, w * d.CapturedAt(double(states[i].next)));
        states[i].turn = std::polar(1.0, w / d.SampleRate());
        tracks[i].frame = o.frame;
        tracks[i].keepAll = o.keepAll;
        tracks[i].windowStarts = o.windowStarts;
        tracks[i].windowLength = o.windowLength;
    }

    std::vector<int16_t> block;
    std::vector<uint8_t> details;
    std::vector<TTakeOutput> outs(devices.size());
    bool ended = false;
    const auto steps = int64_t((o.end + 5 - o.start) / o.step);
    for (int64_t s = 0; s <= steps; ++s) {
        const double now = o.start + double(s) * o.step;
        if (!ended && now >= o.end) {
            take->End(Qpc(o.end));
            ended = true;
        }
        bool allDone = true;
        for (size_t i = 0; i < devices.size(); ++i) {
            const SimDevice& d = devices[i];
            State& st = states[i];
            if (st.timeline->Done())
                continue;
            allDone = false;
            if (!ended) // what the file holds at this moment, before the thread wakes
                tracks[i].mostBehind = std::max(tracks[i].mostBehind, now - o.start - double(tracks[i].count) / d.nominal);
            if (now >= d.unplugAt) {
                st.timeline->Finish(outs[i]);
                tracks[i].Append(outs[i]);
                tracks[i].lostMs = st.timeline->LostMs();
                tracks[i].doneAt = now;
                continue;
            }
            const bool stalled = std::any_of(d.stalls.begin(), d.stalls.end(),
                                             [&](auto stall) { return now >= stall.first && now < stall.first + stall.second; });
            if (stalled)
                continue;
            const auto captured = int64_t(std::floor((now - d.FirstSampleAt()) * d.SampleRate())) + 1;
            for (; st.losses < d.losses.size() && d.losses[st.losses].first <= now; ++st.losses) {
                const int64_t lost = d.losses[st.losses].second;
                for (int64_t k = 0; k < lost; ++k) // the ring overwrote them
                    st.phasor *= st.turn;
                st.next += lost;
            }
            if (captured - st.next < int64_t(d.block) * d.burst)
                continue;
            std::uniform_real_distribution<double> jitter(-d.jitterMs * 1e-3, d.jitterMs * 1e-3);
            double early = 0;
            for (const auto& [from, seconds, ms] : d.earlyStamps)
                if (now >= from && now < from + seconds)
                    early = ms * 1e-3;
            const uint64_t stampQpc = Qpc(d.CapturedAt(double(captured)) + jitter(st.random) - early);
            while (captured - st.next >= d.block) {
                block.resize(size_t(d.block));
                details.resize(size_t(d.block));
                for (int k = 0; k < d.block; ++k) {
                    const int64_t index = st.next + k;
                    // A tone's 24-bit sample carries the fraction its 16 bits drop.
                    const double value = std::floor(st.phasor.imag() * 256 + 0.5);
                    block[size_t(k)] = sound.tone ? int16_t(std::floor(value / 256)) : int16_t(index & 0x7fff);
                    details[size_t(k)] = sound.tone ? uint8_t(int64_t(value) & 0xff) : RampDetail(block[size_t(k)]);
                    if (sound.tone && o.frame.bits == 16)
                        block[size_t(k)] = int16_t(std::lrint(st.phasor.imag()));
                    st.phasor *= st.turn;
                }
                st.phasor *= sound.amplitude / std::abs(st.phasor);
                const uint64_t frameBytes = o.frame.Bytes();
                st.timeline->Feed(uint64_t(st.next) * frameBytes, Frames(block, details, o.frame),
                                  uint64_t(captured) * frameBytes, stampQpc, outs[i]);
                tracks[i].Append(outs[i]);
                st.next += d.block;
            }
            tracks[i].lostMs = st.timeline->LostMs();
            if (st.timeline->Done())
                tracks[i].doneAt = now;
        }
        if (ended && allDone)
            break;
    }
    for (size_t i = 0; i < devices.size(); ++i) {
        if (states[i].timeline->Done())
            continue;
        tracks[i].doneAt = o.end + 5;
        states[i].timeline->Finish(outs[i]);
        tracks[i].Append(outs[i]);
        tracks[i].lostMs = states[i].timeline->LostMs();
    }
    return tracks;
}

// The first sample of device d captured at or after `instant`.
int64_t FirstAtOrAfter(const SimDevice& d, double instant)
{
    return int64_t(std::ceil((instant - d.FirstSampleAt()) * d.SampleRate() - 1e-9));
}

// The phase of a tone of `hz` in a window (Hann-weighted), in radians.
double Phase(const std::vector<int16_t>& window, double hz, double rate)
{
    std::complex<double> sum;
    const double w = 2 * std::numbers::pi * hz / rate;
    const auto n = double(window.size());
    for (size_t k = 0; k < window.size(); ++k) {
        const double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(k) / n);
        sum += hann * double(window[k]) * std::polar(1.0, -w * double(k));
    }
    return std::arg(sum);
}

// How many samples track b's tone lags track a's in window w.
double LagSamples(const Track& a, const Track& b, size_t w, double hz, double rate = Rate)
{
    double d = Phase(a.windows[w], hz, rate) - Phase(b.windows[w], hz, rate);
    d = std::remainder(d, 2 * std::numbers::pi);
    return d / (2 * std::numbers::pi * hz / rate);
}

// The harmonics and noise of a tone against the tone, in dB: the residual of a fitted sine (its
// amplitude, phase, offset and frequency found by least squares).
double ResidualDb(const std::vector<int16_t>& x, double hz)
{
    double w = 2 * std::numbers::pi * hz / Rate;
    double a = 0, b = 0, c = 0;
    for (int iteration = 0; iteration < 6; ++iteration) {
        // Normal equations of x[n] ≈ a cos(wn) + b sin(wn) + c + dw·n·(−a sin(wn) + b cos(wn)).
        double m[4][5] = {};
        for (size_t n = 0; n < x.size(); ++n) {
            const double t = double(n) - double(x.size()) / 2;
            const double cs = std::cos(w * t), sn = std::sin(w * t);
            const double row[4] = {cs, sn, 1, iteration == 0 ? 0 : t * (-a * sn + b * cs)};
            for (int i = 0; i < 4; ++i) {
                for (int j = 0; j < 4; ++j)
                    m[i][j] += row[i] * row[j];
                m[i][4] += row[i] * double(x[n]);
            }
        }
        if (iteration == 0)
            m[3][3] = 1; // the first pass fits a, b, c only
        for (int i = 0; i < 4; ++i) // Gauss-Jordan
            for (int r = 0; r < 4; ++r)
                if (r != i) {
                    const double f = m[r][i] / m[i][i];
                    for (int j = 0; j < 5; ++j)
                        m[r][j] -= f * m[i][j];
                }
        a = m[0][4] / m[0][0];
        b = m[1][4] / m[1][1];
        c = m[2][4] / m[2][2];
        w += m[3][4] / m[3][3];
    }
    double residual = 0, tone = 0;
    for (size_t n = 0; n < x.size(); ++n) {
        const double t = double(n) - double(x.size()) / 2;
        const double fit = a * std::cos(w * t) + b * std::sin(w * t) + c;
        residual += (double(x[n]) - fit) * (double(x[n]) - fit);
        tone += (fit - c) * (fit - c);
    }
    return 10 * std::log10(residual / tone);
}

constexpr auto Master = TimelineRole::Master;
constexpr auto Shares = TimelineRole::SharesMasterClock;
constexpr auto Own = TimelineRole::OwnClock;

} // namespace

namespace {

// The ramp's sample index nearest to `expected` whose low 15 bits are `value`.
int64_t RampIndex(int16_t value, int64_t expected)
{
    return expected + std::remainder(double(value - (expected & 0x7fff)), 32768.0);
}

struct AlignCase {
    const char* name;
    std::vector<SimDevice> devices;
    int64_t tolerance; // samples
};

// Devices on the master's clock: each file is an untouched run of the device's samples, from the
// first captured at or after the start instant, as long as the master's, which ends with its last
// sample captured before the end instant.
TEST(TakeTimeline, SharedClocksStartAndEndTogetherBitExact)
{
    const AlignCase cases[] = {
        {"two inputs of one card", {{Master, 0, 0.3}, {Shares, 0, 12345.3}}, 0},
        {"fast card, the second device in bursts of three blocks",
         {{Master, 300, 0.7}, {Shares, 300, 777.7, 4096, 3}}, 0},
        {"master in small blocks, the other read first",
         {{Shares, -250, 5000.1}, {Master, -250, 0.1, 1024}}, 0},
        {"a thread stalls half a second just after the start",
         {{Master, 0, 0.5}, {Shares, 0, 100.5, 4096, 1, 0, {{0.05, 0.5}}}}, 0},
        {"stamps jitter by a millisecond", {{Master, 50, 0.2, 4096, 1, 1}, {Shares, 50, 3000.2, 4096, 2, 1}}, 22},
        {"the master in bursts of three blocks", {{Master, 0, 0.3, 4096, 3}, {Shares, 0, 500.3}}, 0},
        {"the master in bursts of three blocks, stalled at the end",
         {{Master, 0, 0.3, 4096, 3, 0, {{2.9, 0.3}}}, {Shares, 0, 500.3, 1024}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Options o{.start = 0, .end = 3};
        const auto tracks = Record(c.devices, {}, o);
        const size_t m = size_t(std::find_if(c.devices.begin(), c.devices.end(),
                                             [](auto& d) { return d.role == Master; }) - c.devices.begin());
        const SimDevice& master = c.devices[m];
        const int64_t masterLength = FirstAtOrAfter(master, o.end) - FirstAtOrAfter(master, o.start);
        EXPECT_NEAR(double(tracks[m].count), double(masterLength), double(c.tolerance));
        for (size_t i = 0; i < c.devices.size(); ++i) {
            SCOPED_TRACE(i);
            const auto& t = tracks[i].samples;
            ASSERT_EQ(t.size(), tracks[m].count) << "every file of the take holds the same number of samples";
            const int64_t expected = FirstAtOrAfter(c.devices[i], o.start);
            const int64_t first = RampIndex(t[0], expected);
            EXPECT_NEAR(double(first), double(expected), double(c.tolerance)) << "the first sample at the start";
            size_t breaks = 0;
            for (size_t k = 0; k < t.size(); ++k)
                breaks += t[k] != int16_t((first + int64_t(k)) & 0x7fff);
            EXPECT_EQ(breaks, 0u) << "written exactly as captured";
            EXPECT_EQ(tracks[i].lostMs, 0u);
        }
    }
}

// Every format a take records in keeps the same time: a take of 16 or 24 bits and of one channel or
// more cuts, fills and resamples each device's frames as it does the 16-bit mono samples, every
// channel alike; copied frames keep the 24-bit detail below the top 16 bits, and resampled ones
// differ from the 16-bit take's by the rounding only.
TEST(TakeTimeline, EveryFormatKeepsTheSameTime)
{
    struct Case {
        const char* name;
        std::vector<SimDevice> devices;
        Sound sound;
    };
    const Case cases[] = {
        {"shared clocks, a loss, a stall",
         {{.role = Master, .phase = 0.3, .losses = {{1.5, 2205}}}, {Shares, 0, 12345.3, 4096, 1, 0, {{0.05, 0.5}}}},
         {}},
        {"a device 300 ppm fast, resampled", {{Master, 0, 0.25}, {Own, 300, 0.8, 1024}}, {.tone = true}},
    };
    const TFrameFormat formats[] = {{2, 16}, {1, 24}, {2, 24}, {3, 24}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto mono = Record(c.devices, c.sound, {.start = 0, .end = 4});
        for (const TFrameFormat frame : formats) {
            SCOPED_TRACE(std::to_string(frame.channels) + " x " + std::to_string(frame.bits));
            const auto tracks = Record(c.devices, c.sound, {.start = 0, .end = 4, .frame = frame});
            for (size_t i = 0; i < tracks.size(); ++i) {
                SCOPED_TRACE(i);
                const auto& t = tracks[i];
                ASSERT_EQ(t.samples.size(), mono[i].samples.size());
                EXPECT_EQ(t.lostMs, mono[i].lostMs);
                EXPECT_EQ(t.unmirrored, 0u) << "every channel alike";
                if (!c.sound.tone) { // a ramp: copied bit for bit
                    EXPECT_EQ(t.samples, mono[i].samples);
                    if (frame.bits == 24) {
                        EXPECT_EQ(t.detailLost, 0u);
                    }
                    continue;
                }
                // A tone: a 24-bit file's top 16 bits are its sample rounded down, the 16-bit file's
                // rounded to nearest; resampling rounds once more.
                int most = 0;
                for (size_t k = 0; k < t.samples.size(); ++k)
                    most = std::max(most, std::abs(t.samples[k] - mono[i].samples[k]));
                EXPECT_LE(most, c.devices[i].role == Own ? 2 : frame.bits == 24 ? 1 : 0);
            }
        }
    }
}

// A device on a clock of its own, resampled to follow the master: its tone stays in phase with the
// master's from the first sample to the last (within a sample for exact stamps; stamps that jitter
// leave the estimates, and so the alignment, a little less sure), and its file has the master's length.
TEST(TakeTimeline, OwnClockFollowsTheMaster)
{
    const AlignCase cases[] = {
        {"300 ppm fast", {{Master, 0, 0.25}, {Own, 300, 0.8}}, 1},
        {"300 ppm slow, read first, in bursts", {{Own, -300, 0.5, 4096, 3}, {Master, 0, 0}}, 1},
        {"both off, the master too", {{Master, 120, 0.9}, {Own, -180, 0.1, 2048}}, 1},
        {"stamps jitter by 0.1 ms", {{Master, 0, 0.3, 4096, 1, 0.1}, {Own, 300, 0.6, 4096, 2, 0.1}}, 2},
        {"stamps jitter by 0.5 ms", {{Master, 0, 0.3, 4096, 1, 0.5}, {Own, 300, 0.6, 4096, 2, 0.5}}, 10},
        {"the master in bursts of three blocks", {{Master, 0, 0.25, 4096, 3}, {Own, 300, 0.8, 1024}}, 1},
    };
    const Sound tone{.tone = true, .hz = 440};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Options o{.start = 0, .end = 30, .keepAll = false, .windowStarts = {0, 15 * 44100, 29 * 44100},
                        .windowLength = 44100};
        const auto tracks = Record(c.devices, tone, o);
        const size_t m = c.devices[0].role == Master ? 0 : 1;
        EXPECT_EQ(tracks[0].count, tracks[1].count);
        for (size_t w = 0; w < o.windowStarts.size(); ++w)
            EXPECT_LE(std::abs(LagSamples(tracks[m], tracks[1 - m], w, tone.hz)), double(c.tolerance)) << "window " << w;
        EXPECT_EQ(tracks[1 - m].lostMs, 0u);
    }
}

// A master on the system's clock (a null sink's monitor) whose stamps tell its captures tens of
// milliseconds too early for seconds at a time, as that server's stamps do, while its sound keeps
// the nominal rate: it is taken at that rate, and a device 300 ppm fast stays within 0.1 ms of it (as
// close as the stamps' jitter lets it) instead of following the stamps by milliseconds, also when the
// wrong ones come first, before the start is settled.
TEST(TakeTimeline, OwnClockFollowsASystemClockMasterWhoseStampsWander)
{
    const struct {
        const char* name;
        std::vector<std::tuple<double, double, double>> earlyStamps;
    } cases[] = {
        {"now and then during the take", {{8, 6, 25}, {30, 2, 10}, {60, 8, 30}, {100, 4, 5}}},
        {"in the take's first second", {{-1, 1.2, 25}}},
        {"in its first second and later", {{-1, 1.5, 30}, {40, 8, 20}}},
        // Most of the stamps a follower could start by are wrong: the master's line moves by 8 ms
        // while its first ten seconds come in.
        {"for its first two and a half seconds", {{-1, 2.5, 8}}},
    };
    const Sound tone{.tone = true, .hz = 10}; // a slow tone, so that a lag of tens of ms shows as such
    const Options o{.start = 0, .end = 120, .keepAll = false, .windowStarts = {5 * 44100, 65 * 44100, 118 * 44100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<SimDevice> devices = {
            {.role = Master, .phase = 0.3, .jitterMs = 0.1, .systemClock = true, .earlyStamps = c.earlyStamps},
            {.role = Own, .skewPpm = 300, .phase = 0.6, .burst = 2, .jitterMs = 0.1},
        };
        const auto tracks = Record(devices, tone, o);
        EXPECT_EQ(tracks[0].count, tracks[1].count);
        for (size_t w = 0; w < o.windowStarts.size(); ++w)
            EXPECT_LE(std::abs(LagSamples(tracks[0], tracks[1], w, tone.hz)), 4.0) << "window " << w;
    }
}

// Two devices on the system's clock (monitors of two null sinks: one domain), whose stamps tell their
// captures tens of milliseconds too early for seconds at a time, each at other times: the other
// device is cut where the master's settled timeline puts the master's first sample, not by its own
// stamps of the first second (which put it up to 30 ms off), so it starts within two samples (45 µs,
// as close as the stamps' jitter lets the held lines be) of the master and stays there, written
// exactly as captured.
TEST(TakeTimeline, SystemClockCopiesOfTheMasterStartWithIt)
{
    const struct {
        const char* name;
        std::vector<std::tuple<double, double, double>> masterEarly, otherEarly;
    } cases[] = {
        {"the other's stamps early in the first second", {}, {{-1, 1.5, 25}}},
        {"the master's early in the first second", {{-1, 1.5, 30}}, {}},
        {"both, at other times", {{-1, 2.5, 8}, {6, 3, 20}}, {{0.5, 2, 30}, {12, 4, 10}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<SimDevice> devices = {
            {.role = Master, .phase = 0.3, .jitterMs = 0.1, .systemClock = true, .earlyStamps = c.masterEarly},
            {.role = Shares, .phase = 5000.7, .burst = 2, .jitterMs = 0.1, .systemClock = true, .earlyStamps = c.otherEarly},
        };
        const Options o{.start = 0, .end = 20};
        const auto tracks = Record(devices, {}, o);
        ASSERT_EQ(tracks[1].samples.size(), tracks[0].samples.size());
        double firstAt[2];
        for (size_t i = 0; i < 2; ++i) {
            const auto& t = tracks[i].samples;
            const int64_t first = RampIndex(t[0], FirstAtOrAfter(devices[i], o.start));
            firstAt[i] = devices[i].CapturedAt(double(first));
            size_t breaks = 0;
            for (size_t k = 0; k < t.size(); ++k)
                breaks += t[k] != int16_t((first + int64_t(k)) & 0x7fff);
            EXPECT_EQ(breaks, 0u) << i << " written exactly as captured";
            EXPECT_EQ(tracks[i].lostMs, 0u);
        }
        EXPECT_LE(std::abs(firstAt[1] - firstAt[0]) * Rate, 2.0) << "samples apart at the start";
    }
}

// A device on its own clock whose master publishes nothing for the take's first fourteen seconds
// (its thread stalls): after holding twelve seconds it starts on the take's nominal clock and moves
// over to the master's once that is known; it stays resampled, in step with the master.
TEST(TakeTimeline, OwnClockStaysCorrectedWhenTheMasterIsLate)
{
    const std::vector<SimDevice> devices = {
        {.role = Master, .phase = 0.3, .stalls = {{0, 14}}},
        {.role = Own, .skewPpm = 300, .phase = 0.6},
    };
    const Sound tone{.tone = true, .hz = 440};
    const Options o{.start = 0, .end = 40, .keepAll = false, .windowStarts = {20 * 44100, 38 * 44100}};
    const auto tracks = Record(devices, tone, o);
    EXPECT_EQ(tracks[0].count, tracks[1].count);
    for (size_t w = 0; w < o.windowStarts.size(); ++w)
        EXPECT_LE(std::abs(LagSamples(tracks[0], tracks[1], w, tone.hz)), 1.0) << "window " << w;
}

// What each device captured is handed out within 0.3 s from the take's first block on, also while
// its start and its rate settle (a killed program loses no more), and the file is written anew from
// its first sample at most once, when the start is settled.
TEST(TakeTimeline, WhatWasCapturedIsHandedOutWithinThreeTenthsOfASecond)
{
    const struct {
        const char* name;
        std::vector<SimDevice> devices;
    } cases[] = {
        {"exact stamps", {{Master, 0, 0.3}, {Shares, 0, 1000.3}, {Own, 300, 0.6}}},
        {"stamps that jitter", {{Master, 0, 0.3, 4096, 1, 0.5}, {Shares, 0, 77.3, 2048, 1, 0.5}, {Own, -200, 0.1, 4096, 1, 0.5}}},
        {"a system clock's stamps early at first",
         {{.role = Master, .phase = 0.3, .systemClock = true, .earlyStamps = {{-1, 1.5, 25}}}, {Own, 300, 0.6}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto tracks = Record(c.devices, {.tone = true}, {.start = 0, .end = 8});
        for (size_t i = 0; i < c.devices.size(); ++i) {
            std::printf("%s, device %zu: at most %.3f s behind, written anew %d times\n", c.name, i,
                        tracks[i].mostBehind, tracks[i].rewrites);
            EXPECT_LE(tracks[i].mostBehind, 0.3) << i;
            EXPECT_LE(tracks[i].rewrites, 1) << i;
            EXPECT_EQ(tracks[i].count, tracks[0].count) << i;
        }
    }
}

// The correction is inaudible: a 1 kHz tone through a corrected device keeps its harmonics and noise
// 90 dB below the tone, early in the take (while the estimate still moves) and later. The master's
// own file, only quantised, shows the floor of the measure.
TEST(TakeTimeline, CorrectedToneStaysClean)
{
    const Sound tone{.tone = true, .hz = 1000};
    const std::vector<uint64_t> at = {44100, 5 * 44100, 15 * 44100, 28 * 44100};
    const Options o{.start = 0, .end = 30, .keepAll = false, .windowStarts = at, .windowLength = 8192};
    for (const double skew : {300.0, -300.0}) {
        const auto tracks = Record({{Master, 0, 0, 4096, 1, 0.1}, {Own, skew, 0.4, 4096, 2, 0.1}}, tone, o);
        for (size_t w = 0; w < at.size(); ++w) {
            const double master = ResidualDb(tracks[0].windows[w], tone.hz);
            const double corrected = ResidualDb(tracks[1].windows[w], tone.hz);
            std::printf("skew %+.0f ppm, %2.0f s: residual %.1f dB (master %.1f dB)\n", skew, double(at[w]) / Rate,
                        corrected, master);
            EXPECT_LT(corrected, -90) << "skew " << skew << ", window " << w;
        }
    }
}

// Over an hour, devices 300 ppm fast and slow stay within one sample (at 44.1 kHz: 22.7 µs) of the
// master, their stamps jittering by 0.1 ms and one of them handing over bursts. The take runs at
// 2000 samples a second so that the hour passes in seconds; the clocks' time constants are in seconds,
// so they behave as at 44.1 kHz.
TEST(TakeTimeline, OwnClocksStayWithinOneSampleForAnHour)
{
    constexpr double rate = 2000, hz = 50, oneSample = 1e6 / Rate;
    const std::vector<SimDevice> devices = {
        {.role = Master, .phase = 0.3, .block = 256, .jitterMs = 0.1, .nominal = rate},
        {.role = Own, .skewPpm = 300, .phase = 0.7, .block = 256, .burst = 2, .jitterMs = 0.1, .nominal = rate},
        {.role = Own, .skewPpm = -300, .phase = 0.1, .block = 192, .jitterMs = 0.1, .nominal = rate},
    };
    Options o{.start = 0, .end = 3600, .step = 0.05, .keepAll = false, .windowLength = size_t(rate)};
    for (double at = 60; at < 3600; at += 300)
        o.windowStarts.push_back(uint64_t(at * rate));
    const auto tracks = Record(devices, {.tone = true, .hz = hz}, o);
    double worst = 0;
    for (size_t d = 1; d < devices.size(); ++d) {
        EXPECT_EQ(tracks[d].count, tracks[0].count);
        for (size_t w = 0; w < o.windowStarts.size(); ++w) {
            const double lagUs = LagSamples(tracks[0], tracks[d], w, hz, rate) / rate * 1e6;
            worst = std::max(worst, std::abs(lagUs));
            EXPECT_LE(std::abs(lagUs), oneSample) << "device " << d << " at " << o.windowStarts[w] / rate << " s";
        }
    }
    std::printf("an hour: the corrected devices stay within %.1f µs (%.2f samples at 44.1 kHz) of the master\n",
                worst, worst / oneSample);
}

// Sound a device lost (its position jumped: the ring overran) becomes silence of the same length in
// its place, the rest of the file stays where it belongs, and the loss is reported in milliseconds.
TEST(TakeTimeline, LostSoundBecomesSilenceOfTheSameLength)
{
    const std::vector<SimDevice> devices = {
        {.role = Master, .phase = 0.5, .losses = {{1.2, 1000}}},
        {.role = Shares, .phase = 4000.5, .burst = 2, .losses = {{2.0, 4410}, {2.5, 1}}},
    };
    const uint32_t lostMs[] = {23, 101}; // 1000 samples are 22.7 ms; 4410 are 100 ms, and 1 more
    const size_t lostSamples[] = {1000, 4411};
    const Options o{.start = 0, .end = 3};
    const auto tracks = Record(devices, {}, o);
    for (size_t i = 0; i < devices.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& t = tracks[i].samples;
        EXPECT_EQ(t.size(), tracks[0].count);
        const int64_t first = FirstAtOrAfter(devices[i], o.start);
        EXPECT_EQ(RampIndex(t[0], first), first);
        size_t silent = 0, wrong = 0;
        for (size_t k = 0; k < t.size(); ++k) {
            const auto expected = int16_t((first + int64_t(k)) & 0x7fff);
            if (t[k] != expected)
                ++(t[k] == 0 ? silent : wrong);
        }
        EXPECT_EQ(silent, lostSamples[i]);
        EXPECT_EQ(wrong, 0u);
        EXPECT_EQ(tracks[i].lostMs, lostMs[i]);
    }

    // A resampled device that loses sound stays in step with the master after the loss.
    const Sound tone{.tone = true, .hz = 440};
    const Options later{.start = 0, .end = 12, .keepAll = false, .windowStarts = {11 * 44100}};
    const auto followed = Record({{Master, 0, 0.25}, {.role = Own, .skewPpm = 300, .phase = 0.8, .losses = {{6, 2205}}}},
                                 tone, later);
    EXPECT_LE(std::abs(LagSamples(followed[0], followed[1], 0, tone.hz)), 1.0);
    EXPECT_EQ(followed[1].lostMs, 50u);
}

// A device that falls silent before the end instant and is finished after it (the stop found it
// silent) is owed the rest of the take: silence up to the master's length, reported as lost.
TEST(TakeTimeline, ADeviceSilentAtTheEndIsOwedTheRestAsSilence)
{
    const std::vector<SimDevice> devices = {
        {.role = Master, .phase = 0.5},
        {.role = Shares, .phase = 4000.5, .stalls = {{2.0, 10}}, .unplugAt = 3.5},
    };
    const auto tracks = Record(devices, {}, {.start = 0, .end = 3});
    const auto& t = tracks[1].samples;
    ASSERT_EQ(t.size(), tracks[0].count);
    const int64_t first = FirstAtOrAfter(devices[1], 0);
    size_t heard = 0;
    while (heard < t.size() && t[heard] == int16_t((first + int64_t(heard)) & 0x7fff))
        ++heard;
    EXPECT_NEAR(double(heard), 2 * Rate, 4096) << "what it captured before it fell silent";
    EXPECT_EQ(size_t(std::count(t.begin() + ptrdiff_t(heard), t.end(), 0)), t.size() - heard);
    EXPECT_NEAR(tracks[1].lostMs, double(t.size() - heard) * 1000 / Rate, 1);
}

// A master unplugged during the take holds nobody up: the others end the take by their own estimate
// of the end instant, as soon as their sound reaches it, with files of the same length.
TEST(TakeTimeline, OthersEndTheTakeWithoutAMasterThatWentAway)
{
    const std::vector<SimDevice> devices = {
        {.role = Master, .phase = 0.5, .unplugAt = 1.5},
        {.role = Shares, .phase = 200.5},
        {.role = Own, .skewPpm = 250, .phase = 0.9, .burst = 2},
    };
    const Options o{.start = 0, .end = 4};
    const auto tracks = Record(devices, {.tone = true}, o);
    EXPECT_LT(tracks[0].count, uint64_t(1.6 * Rate)) << "the master's file ends where its sound did";
    for (size_t i = 1; i < devices.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(double(tracks[i].count), 4 * Rate, 1);
        EXPECT_LT(tracks[i].doneAt, o.end + 0.5);
    }
}

// A loss of twenty minutes (a device that stalled and came back; hours do the same), for the master, a
// device on its clock and a resampled one: its silence is handed out piece by piece as it is made,
// never more than a piece and a block at once and with memory flat, where it had been built whole;
// the file holds the loss in its place and the sound after it.
TEST(TakeTimeline, ALongLossIsHandedOutInPieces)
{
    const TimelineRole roles[] = {Master, Shares, Own};
    constexpr int64_t Lost = 1200 * 44100, Block = 4096;
    for (const TimelineRole role : roles) {
        SCOPED_TRACE(int(role));
        auto take = std::make_shared<TTake>(Qpc(0));
        if (role != Master)
            take->PublishClock({0, 0, 1e7 / Rate}, true);
        TTakeTimeline timeline(take, role);
        uint64_t written = 0;
        size_t mostAtOnce = 0;
        TTakeOutput out;
        out.full = [&](TTakeOutput& o) {
            mostAtOnce = std::max(mostAtOnce, o.bytes.size());
            written = o.End();
            o.Written();
        };
        const auto feed = [&](int64_t index) {
            const std::vector<int16_t> block(Block, 1000);
            const double at = double(index + Block) / Rate;
            timeline.Feed(uint64_t(index) * 2, Frames(block, {}, {}), uint64_t(index + Block) * 2, Qpc(at), out);
            out.full(out);
        };
        testsupport::PeakMemory memory;
        for (int64_t index = 0; index < 5 * 44100; index += Block) // five seconds: the start is settled
            feed(index);
        mostAtOnce = 0; // the take's first seconds, written anew once the start is settled, go out at once
        const int64_t back = (5 * 44100 / Block + 1) * Block + Lost;
        for (int64_t index = back; index < back + 44100; index += Block)
            feed(index);
        if (const auto peak = memory.Peak()) {
            std::printf("role %d: at most %.1f MB held\n", int(role), double(*peak) / (1 << 20));
            EXPECT_LT(*peak, 16 << 20) << "bytes at most";
        }
        EXPECT_LE(mostAtOnce, TTakeOutput::PieceBytes + 2 * 2 * Block);
        EXPECT_GT(written, uint64_t(2 * (Lost + 5 * 44100))) << "the loss and the sound after it";
        EXPECT_NEAR(timeline.LostMs(), 1200e3, 1);
    }
}

// A take without a start instant (0) writes from the first sample fed on, at once, stamps or not;
// finished without an end, it keeps everything fed.
TEST(TakeTimeline, TakeWithoutStartInstantBeginsWithTheFirstSampleFed)
{
    for (const uint64_t stampQpc : {uint64_t(0), Qpc(1)}) {
        SCOPED_TRACE(stampQpc);
        TTakeTimeline timeline(std::make_shared<TTake>(0), Master);
        std::vector<int16_t> block(4096);
        TTakeOutput out;
        for (size_t k = 0; k < block.size(); ++k)
            block[k] = int16_t(k + 1);
        const auto frames = Frames(block, {}, {});
        timeline.Feed(2 * 1000, frames, 2 * 5096, stampQpc, out);
        EXPECT_EQ(out.bytes, frames);
        timeline.Feed(2 * 5096, frames, 2 * 9192, stampQpc, out);
        timeline.Finish(out);
        EXPECT_EQ(out.at, 0u);
        EXPECT_EQ(out.bytes.size(), 2 * frames.size());
        EXPECT_TRUE(timeline.Done());
        EXPECT_EQ(timeline.LostMs(), 0u);
    }
}

// Markers lie where the take's clock puts them in every file: by the master's clock once it publishes
// one (a device 100 ppm fast has 100 ppm more frames by then), by the rate before; labelled in the
// order they were placed. The time stamp: the take's start as samples since midnight at the file's rate.
TEST(TakeMarkers, LieWhereTheTakesClockPutsThem)
{
    constexpr uint64_t Start = 50'000'000, Second = 10'000'000;
    const struct {
        const char* name;
        std::optional<TClockLine> master;
        uint32_t rate;
        std::vector<uint32_t> frames; // of the markers at 1 s and 60 s
    } cases[] = {
        {"by the rate", std::nullopt, 48000, {48000, 2880000}},
        {"by the rate, 44.1 kHz", std::nullopt, 44100, {44100, 2646000}},
        {"by a master 100 ppm fast", TClockLine{0, double(Start), 1e7 / 48000 / 1.0001}, 48000, {48005, 2880288}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTake take;
        take.Begin(Start);
        if (c.master)
            take.PublishClock(*c.master, true);
        EXPECT_EQ(take.Mark(Start + Second), 1u);
        EXPECT_EQ(take.Mark(Start + 60 * Second), 2u);
        const auto markers = take.Markers(c.rate);
        ASSERT_EQ(markers.size(), 2u);
        EXPECT_EQ(markers[0], (platform::wav::Marker{c.frames[0], "Метка 1"}));
        EXPECT_EQ(markers[1], (platform::wav::Marker{c.frames[1], "Метка 2"}));
    }

    TTake take;
    std::tm local{};
    local.tm_year = 126, local.tm_mon = 11, local.tm_mday = 18, local.tm_hour = 7, local.tm_min = 30, local.tm_sec = 5;
    take.SetLocalStart(local, 7 * 3600 + 30 * 60 + 5.25);
    const auto stamp = take.Stamp(48000, "Tone 440 Hz (L)");
    EXPECT_EQ(stamp.description, "Tone 440 Hz (L)");
    EXPECT_EQ(stamp.date, "2026-12-18");
    EXPECT_EQ(stamp.time, "07:30:05");
    EXPECT_EQ(stamp.timeReference, uint64_t((7 * 3600 + 30 * 60 + 5.25) * 48000));
}

} // namespace
