#!/usr/bin/env python3
# The share of a recording's energy that each test tone holds (440 Hz and 1000 Hz), over one second
# from half a second in: 1.00 for a pure tone, about 0.5 each for the two summed, 0.00 for a tone that
# is absent. Prints "440=S 1000=S" for each 16-bit mono WAV file given.
#   tone_shares.py FILE.wav ...
import math
import struct
import sys
import wave

TONES = (440, 1000)

for path in sys.argv[1:]:
    with wave.open(path) as w:
        rate, frames = w.getframerate(), w.getnframes()
        w.setpos(min(frames, rate // 2))
        data = w.readframes(rate)
    x = struct.unpack("<%dh" % (len(data) // 2), data)
    energy = sum(v * v for v in x) or 1
    shares = []
    for f in TONES:  # Goertzel: the power at f, against that of a pure tone of the same energy
        c = 2 * math.cos(2 * math.pi * f / rate)
        s1 = s2 = 0.0
        for v in x:
            s1, s2 = v + c * s1 - s2, s1
        shares.append(2 * (s1 * s1 + s2 * s2 - c * s1 * s2) / (max(len(x), 1) * energy))
    print(" ".join("%d=%.2f" % (f, s) for f, s in zip(TONES, shares)))
