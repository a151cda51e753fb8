#!/usr/bin/env python3
# The share of a recording's energy that lies near each test tone (440 Hz and 1000 Hz), over one
# second from a quarter of a second after the sound begins: 1.00 for a pure tone, about 0.5 each for
# the two summed, 0.00 for a tone that is absent. "Near": a band-pass filter around the tone (Q 8), so
# that a tone a few hertz off (a device's clock followed by a resampler) still counts as the tone.
# Prints "440=S 1000=S" for each 16-bit mono WAV file given.
#   tone_shares.py FILE.wav ...
import math
import struct
import sys
import wave

TONES = (440, 1000)
ONSET = 1000  # a sample louder than this begins the sound


def band_energy(x, f, rate, q=8.0):
    w0 = 2 * math.pi * f / rate
    alpha = math.sin(w0) / (2 * q)
    a0 = 1 + alpha
    b0, b2 = alpha / a0, -alpha / a0
    a1, a2 = -2 * math.cos(w0) / a0, (1 - alpha) / a0
    x1 = x2 = y1 = y2 = 0.0
    energy = 0.0
    for v in x:
        y = b0 * v + b2 * x2 - a1 * y1 - a2 * y2
        x2, x1, y2, y1 = x1, v, y1, y
        energy += y * y
    return energy


for path in sys.argv[1:]:
    with wave.open(path) as w:
        rate, frames = w.getframerate(), w.getnframes()
        data = w.readframes(frames)
    x = struct.unpack("<%dh" % (len(data) // 2), data)
    onset = next((i for i, v in enumerate(x) if abs(v) > ONSET), len(x))
    x = x[onset + rate // 4:onset + rate // 4 + rate]
    energy = sum(v * v for v in x) or 1
    print(" ".join("%d=%.2f" % (f, band_energy(x, f, rate) / energy) for f in TONES))
