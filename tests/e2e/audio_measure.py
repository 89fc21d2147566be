#!/usr/bin/env python3
"""Measures a stretch of 16-bit stereo 22,050 Hz audio (a WAV file, or the raw bytes that SDL's
disk audio driver writes) and checks it: its frequency, its peak level, or silence.

Times are seconds from the first non-zero sample (the onset), so that the latency of a device
does not matter. Exit status 0 when every check holds, 1 otherwise, with the measurements printed.
"""
import argparse
import math
import struct
import sys
import wave

RATE = 22050


def read_samples(path, raw):
    if raw:
        with open(path, "rb") as f:
            data = f.read()
    else:
        with wave.open(path, "rb") as w:
            if (w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getcomptype()) != (2, 2, RATE, "NONE"):
                sys.exit(f"{path}: not 16-bit stereo PCM at {RATE} Hz")
            data = w.readframes(w.getnframes())
    count = len(data) // 4
    values = struct.unpack(f"<{count * 2}h", data[: count * 4])
    return list(values[0::2]), list(values[1::2])


def goertzel(samples, frequency):
    k = 2 * math.cos(2 * math.pi * frequency / RATE)
    s1 = s2 = 0.0
    for x in samples:
        s1, s2 = x + k * s1 - s2, s1
    return s1 * s1 + s2 * s2 - k * s1 * s2


def rising_crossings_frequency(samples):
    rises = [i for i in range(1, len(samples)) if samples[i - 1] < 0 <= samples[i]]
    if len(rises) < 2:
        return 0.0
    return (len(rises) - 1) * RATE / (rises[-1] - rises[0])


def main():
    p = argparse.ArgumentParser()
    p.add_argument("file")
    p.add_argument("--raw", action="store_true", help="raw signed 16-bit little-endian stereo")
    p.add_argument("--from", dest="start", type=float, default=0.0, help="seconds after the onset")
    p.add_argument("--to", dest="end", type=float, required=True, help="seconds after the onset")
    p.add_argument("--frequency", type=float, help="expected frequency in Hz (within 1%%)")
    p.add_argument("--peak", type=int, help="expected largest absolute sample of both channels")
    p.add_argument("--peak-tolerance", type=int, default=0, help="how far the peak may fall short")
    p.add_argument("--silent", action="store_true", help="every sample of the stretch is 0")
    p.add_argument("--min-seconds", type=float, default=0.0, help="the file is at least this long")
    p.add_argument("--skip", type=float, default=0.0,
                   help="the onset is the first sound at least this many seconds after the first")
    args = p.parse_args()

    left, right = read_samples(args.file, args.raw)
    length = len(left) / RATE
    ok = True
    if length < args.min_seconds:
        print(f"FAIL: {length:.3f} s of audio, expected at least {args.min_seconds}")
        ok = False
    onset = next((i for i in range(len(left)) if left[i] or right[i]), None)
    if onset is None:
        print("FAIL: the audio is silent throughout")
        return 1
    if args.skip:
        first = onset
        onset = next((i for i in range(first + int(args.skip * RATE), len(left)) if left[i] or right[i]), None)
        if onset is None:
            print(f"FAIL: no sound {args.skip} s or more after the first at {first / RATE:.3f} s")
            return 1
    a = onset + int(args.start * RATE)
    b = onset + int(args.end * RATE)
    if b > len(left):
        print(f"FAIL: the stretch ends at {b / RATE:.3f} s, after the audio ({length:.3f} s)")
        return 1
    seg_l, seg_r = left[a:b], right[a:b]
    print(f"onset {onset / RATE:.3f} s, stretch {a / RATE:.3f}..{b / RATE:.3f} s of {length:.3f} s")

    if args.silent:
        loud = max(max(map(abs, seg_l)), max(map(abs, seg_r)))
        print(f"largest sample {loud}")
        ok &= loud == 0
    if args.peak is not None:
        peak = max(max(map(abs, seg_l)), max(map(abs, seg_r)))
        print(f"peak {peak}, expected {args.peak} (less at most {args.peak_tolerance})")
        ok &= args.peak - args.peak_tolerance <= peak <= args.peak
    if args.frequency:
        f = rising_crossings_frequency(seg_l)
        here = goertzel(seg_l, args.frequency)
        below = goertzel(seg_l, args.frequency * 0.97)
        above = goertzel(seg_l, args.frequency * 1.03)
        print(f"frequency {f:.2f} Hz, expected {args.frequency} Hz; energy there {here:.3g}, "
              f"3% off {below:.3g} / {above:.3g}")
        ok &= abs(f - args.frequency) <= 0.01 * args.frequency and here > 10 * max(below, above)
    print("ok" if ok else "FAIL")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
