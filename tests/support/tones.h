#pragma once
// Test tones: a tone to write, which frequency a recording holds, and how two recordings of the same
// sound lie against each other.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace testsupport {

// `seconds` of a sine of hz at 44.1 kHz, a quarter of full scale.
inline std::vector<int16_t> Tone(double seconds, double hz = 440)
{
    std::vector<int16_t> samples(size_t(seconds * 44100));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(8000 * std::sin(2 * std::numbers::pi * hz * double(i) / 44100));
    return samples;
}

// The frequency (in 10 Hz steps, 50 to 5000 Hz) with the most energy in the first second (at rate).
inline double DominantFrequency(std::vector<int16_t> samples, double rate = 44100)
{
    samples.resize(std::min(samples.size(), size_t(rate)));
    double best = 0, bestPower = -1;
    for (double f = 50; f <= 5000; f += 10) {
        const double w = 2 * std::cos(2 * std::numbers::pi * f / rate);
        double s1 = 0, s2 = 0;
        for (int16_t x : samples) {
            const double s0 = x + w * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = s1 * s1 + s2 * s2 - w * s1 * s2;
        if (power > bestPower)
            bestPower = power, best = f;
    }
    return best;
}

// The share of the signal's power (at rate) within a few hertz of hz (Goertzel over tenths of a
// second, whose powers add up): about 1 for a pure tone of that frequency, 1/2 for each of two equal
// tones, near 0 for a tone elsewhere. A device on a clock of its own is resampled, and while its rate settles its
// tone can be a few hundred ppm off (half a hertz at 1 kHz): over whole seconds that already moves
// the tone out of the measure, over a tenth it does not.
inline double ToneShare(const std::vector<int16_t>& samples, double hz, double rate = 44100)
{
    const auto Window = size_t(rate / 10);
    const double coeff = 2 * std::cos(2 * std::numbers::pi * hz / rate);
    double power = 0, total = 0;
    for (size_t from = 0; from + Window <= samples.size(); from += Window) {
        double s1 = 0, s2 = 0;
        for (size_t i = from; i < from + Window; ++i) {
            const double s = samples[i] + coeff * s1 - s2;
            s2 = s1;
            s1 = s;
            total += double(samples[i]) * samples[i];
        }
        power += 2 * (s1 * s1 + s2 * s2 - coeff * s1 * s2) / double(Window);
    }
    return total > 0 ? power / total : 0;
}

// The longest run of samples that stay within a hair of silence (within ±8 of 0), and where it
// starts: sound lost and written as silence.
struct QuietRun {
    size_t length = 0, at = 0;
};
inline QuietRun LongestQuietRun(const std::vector<int16_t>& samples)
{
    QuietRun longest;
    size_t run = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        run = std::abs(samples[i]) <= 8 ? run + 1 : 0;
        if (run > longest.length)
            longest = {run, i + 1 - run};
    }
    return longest;
}

// The lag (in samples, within ±maxLag) at which b best matches a: b[i + lag] ≈ a[i], over a stretch
// in the middle of both.
inline int BestLag(const std::vector<int16_t>& a, const std::vector<int16_t>& b, int maxLag)
{
    const size_t length = std::min(a.size(), b.size());
    const size_t from = length / 4, to = length * 3 / 4;
    int best = 0;
    double bestSum = -1e300;
    for (int lag = -maxLag; lag <= maxLag; ++lag) {
        double sum = 0;
        for (size_t i = from; i < to; ++i)
            sum += double(a[i]) * b[size_t(int64_t(i) + lag)];
        if (sum > bestSum)
            bestSum = sum, best = lag;
    }
    return best;
}

} // namespace testsupport
