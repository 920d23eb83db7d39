#!/usr/bin/env python3
"""Writes the short click played after a scan: 18 ms of a 2.4 kHz tone with a fast
attack and an exponential decay, 16-bit mono PCM at 44.1 kHz.

Usage: scripts/generate_scan_click.py assets/sounds/scan_click.wav
"""
import math
import struct
import sys
import wave

RATE = 44100
DURATION_S = 0.018
FREQUENCY_HZ = 2400.0
ATTACK_S = 0.0008
DECAY_PER_S = 260.0
PEAK = 0.55


def samples():
    count = int(RATE * DURATION_S)
    for n in range(count):
        t = n / RATE
        envelope = min(1.0, t / ATTACK_S) * math.exp(-DECAY_PER_S * t)
        # A touch of the octave gives the tone a drier, click-like edge.
        tone = math.sin(2 * math.pi * FREQUENCY_HZ * t) + 0.3 * math.sin(4 * math.pi * FREQUENCY_HZ * t)
        yield int(max(-1.0, min(1.0, PEAK * envelope * tone / 1.3)) * 32767)


def main(path):
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(b"".join(struct.pack("<h", s) for s in samples()))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "assets/sounds/scan_click.wav")
