#!/usr/bin/env python3
"""Computes a Monte Carlo draw from first principles, apart from the C++ code, to cross-check it.

SplitMix64 folding of the stream path into the seed, xoshiro256++ and the polar method. Prints
the standard normal deviate of seed 42 and stream path [7, 4, 2] (sample 7, motor impulse, third
motor) and that motor's impulse scale with a standard deviation of 0.05; the C++ test holds the
same two numbers.
"""
import math
import struct

MASK = (1 << 64) - 1
GAMMA = 0x9E3779B97F4A7C15


def mix(z):
    z ^= z >> 30
    z = (z * 0xBF58476D1CE4E5B9) & MASK
    z ^= z >> 27
    z = (z * 0x94D049BB133111EB) & MASK
    z ^= z >> 31
    return z


def state_for(seed, path):
    x = seed
    for p in path:
        x = mix(x ^ mix((p + GAMMA) & MASK))
    return [mix((x + (j + 1) * GAMMA) & MASK) for j in range(4)]


def rotl(x, k):
    return ((x << k) | (x >> (64 - k))) & MASK


def outputs(s):
    while True:
        result = (rotl((s[0] + s[3]) & MASK, 23) + s[0]) & MASK
        t = (s[1] << 17) & MASK
        s[2] ^= s[0]
        s[3] ^= s[1]
        s[1] ^= s[2]
        s[0] ^= s[3]
        s[2] ^= t
        s[3] = rotl(s[3], 45)
        yield result


def normal(seed, path):
    gen = outputs(state_for(seed, path))
    while True:
        u = 2.0 * ((next(gen) >> 11) * 2.0**-53) - 1.0
        v = 2.0 * ((next(gen) >> 11) * 2.0**-53) - 1.0
        s = u * u + v * v
        if 0.0 < s < 1.0:
            return u * math.sqrt(-2.0 * math.log(s) / s)


def hexbits(x):
    return struct.pack(">d", x).hex()


if __name__ == "__main__":
    n = normal(42, [7, 4, 2])
    scale = 1.0 + 0.05 * n
    print(repr(n), hexbits(n))
    print(repr(scale), hexbits(scale))
