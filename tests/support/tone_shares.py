#!/usr/bin/env python3
# The share of a recording's energy that lies near each test tone (440 Hz and 1000 Hz), over one
# second from a quarter of a second after the sound begins: 1.00 for a pure tone, about 0.5 each for
# the two summed, 0.00 for a tone that is absent. "Near": a band-pass filter around the tone (Q 20),
# so that a tone a few hertz off (a device's clock followed by a resampler) still counts as the tone,
# while the other tone, pure, lets less than 0.1 % through.
#
# Beside the shares, the longest run of samples that are exactly zero within the sound (from its
# first loud sample to its last sample that is not zero): a tone crosses zero in one sample, so a
# longer run is sound the recorder left out; and the zeros after the sound, up to the file's end.
#
# Prints one line per WAV file given (PCM of 16 or 24 bits, plain or extensible, any channels): for
# each channel "440=S 1000=S zeros=N tail=N", the channels apart by " | ".
#   tone_shares.py FILE.wav ...
import math
import struct
import sys

TONES = (440, 1000)
ONSET = 1000  # a sample louder than this (in 16-bit units) begins the sound


def read_wav(path):
    """The rate and each channel's samples (scaled to 16 bits) of a PCM WAV file."""
    with open(path, "rb") as f:
        data = f.read()
    if data[0:4] not in (b"RIFF", b"RF64") or data[8:12] != b"WAVE":
        sys.exit("%s: not a WAV file" % path)
    at, fmt, samples = 12, None, None
    while at + 8 <= len(data):
        chunk, size = data[at:at + 4], struct.unpack_from("<I", data, at + 4)[0]
        body = data[at + 8:at + 8 + size]
        if chunk == b"fmt ":
            fmt = struct.unpack_from("<HHIIHH", body)
        elif chunk == b"data":
            samples = body
            break
        at += 8 + size + (size & 1)
    if fmt is None or samples is None:
        sys.exit("%s: no fmt or data chunk" % path)
    tag, channels, rate, _, _, bits = fmt
    if tag not in (1, 0xFFFE) or bits not in (16, 24):
        sys.exit("%s: not 16- or 24-bit PCM (format %d, %d bits)" % (path, tag, bits))
    width = bits // 8
    count = len(samples) // width
    if bits == 16:
        values = struct.unpack("<%dh" % count, samples[:count * 2])
    else:
        values = [int.from_bytes(samples[i:i + 3], "little", signed=True) >> 8
                  for i in range(0, count * 3, 3)]
    return rate, [values[c::channels] for c in range(channels)]


def band_energy(x, f, rate, q=20.0):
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


def longest_zeros(x):
    longest = run = 0
    for v in x:
        run = run + 1 if v == 0 else 0
        longest = max(longest, run)
    return longest


def channel_line(x, rate):
    onset = next((i for i, v in enumerate(x) if abs(v) > ONSET), len(x))
    second = x[onset + rate // 4:onset + rate // 4 + rate]
    energy = sum(v * v for v in second) or 1
    shares = " ".join("%d=%.3f" % (f, band_energy(second, f, rate) / energy) for f in TONES)
    end = len(x)
    while end > onset and x[end - 1] == 0:
        end -= 1
    return "%s zeros=%d tail=%d" % (shares, longest_zeros(x[onset:end]), len(x) - end)


for path in sys.argv[1:]:
    rate, channels = read_wav(path)
    print(" | ".join(channel_line(x, rate) for x in channels))
