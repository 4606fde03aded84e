#!/usr/bin/env python3
"""Writes hslShiftTable.csv: reference results of the HSL colour change.

Every input is first rounded to single precision (what a float reader gets from the decimal text),
then the colour change is computed in double precision and printed with 9 significant digits.
Run from this folder: python3 makeHslShiftTable.py > hslShiftTable.csv
"""
import math
import random
import struct


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def clamp(x):
    return max(-1.0, min(x, 1.0))


def rgb_to_hsl(r, g, b):
    mx, mn = max(r, g, b), min(r, g, b)
    light = (mx + mn) / 2.0
    if mx == mn:
        return 0.0, 0.0, light
    d = mx - mn
    sat = d / (mx + mn) if light < 0.5 else d / (2.0 - mx - mn)
    if mx == r:
        hue = (g - b) / d
    elif mx == g:
        hue = (b - r) / d + 2.0
    else:
        hue = (r - g) / d + 4.0
    hue /= 6.0
    if hue < 0.0:
        hue += 1.0
    return hue, sat, light


def hue_to_rgb(p, q, t):
    t -= math.floor(t)
    if t < 1.0 / 6.0:
        return p + (q - p) * 6.0 * t
    if t < 0.5:
        return q
    if t < 2.0 / 3.0:
        return p + (q - p) * (2.0 / 3.0 - t) * 6.0
    return p


def hsl_to_rgb(hue, sat, light):
    if sat == 0.0:
        return light, light, light
    q = light * (1.0 + sat) if light <= 0.5 else light + sat - light * sat
    p = 2.0 * light - q
    return (hue_to_rgb(p, q, hue + 1.0 / 3.0), hue_to_rgb(p, q, hue),
            hue_to_rgb(p, q, hue - 1.0 / 3.0))


def change_color_hsl(r, g, b, h, s, l):
    h, s, l = clamp(h), clamp(s), clamp(l)
    hue, sat, light = rgb_to_hsl(r, g, b)
    hue = math.fmod(hue + h / 2.0, 1.0)
    if hue < 0.0:
        hue += 1.0
    sat = sat + s * (1.0 - sat) if s > 0.0 else sat + s * sat
    light = light + l * (1.0 - light) if l > 0.0 else light + l * light
    return hsl_to_rgb(hue, sat, light)


# Hand-picked rows: identity, hue turns and their clamp and wrap, saturation and lightness limits and
# clamps, greys, black, white, each channel as maximum (and ties), both lightness branches.
EDGE_ROWS = [
    # r, g, b, h, s, l
    (0.2, 0.4, 0.6, 0, 0, 0),
    (0.9, 0.1, 0.3, 0, 0, 0),
    (1.0, 0.47, 0.0, 0, 0, 0),
    (1, 0, 0, 1, 0, 0),
    (1, 0, 0, 2, 0, 0),
    (1, 0, 0, -1, 0, 0),
    (1, 0, 0, -2, 0, 0),
    (1, 0, 0, 0.5, 0, 0),
    (1, 0, 0, -0.5, 0, 0),
    (1, 0, 0.1, 0.1, 0, 0),
    (1, 0.1, 0, -0.1, 0, 0),
    (0.1, 0.2, 1.0, 0.8, 0, 0),
    (0.8, 0.2, 0.9, 0.9, 0, 0),
    (0.3, 0.6, 0.9, 0, 0, 1),
    (0.3, 0.6, 0.9, 0, 0, -1),
    (0.3, 0.6, 0.9, 0, 0, 5),
    (0.3, 0.6, 0.9, 0, 0, -5),
    (0.3, 0.6, 0.9, 0, 0, 0.5),
    (0.3, 0.6, 0.9, 0, 0, -0.5),
    (0.3, 0.6, 0.9, 0, -1, 0),
    (0.3, 0.6, 0.9, 0, -4, 0),
    (0.3, 0.6, 0.9, 0, 1, 0),
    (0.3, 0.6, 0.9, 0, 3, 0),
    (0.3, 0.6, 0.9, 0, 0.5, 0),
    (0.3, 0.6, 0.9, 0, -0.5, 0),
    (0.5, 0.5, 0.5, 0, 0.5, 0),
    (0.5, 0.5, 0.5, 1, 0.5, 0),
    (0.5, 0.5, 0.5, 0.7, 0, 0),
    (0.5, 0.5, 0.5, 0, -1, 0),
    (0.25, 0.25, 0.25, 0.3, 1, 0),
    (0.75, 0.75, 0.75, -0.3, 1, 0.2),
    (0, 0, 0, 0, 0, 0),
    (0, 0, 0, 0.5, 1, 0),
    (0, 0, 0, 0, 0, 0.5),
    (0, 0, 0, 0, 1, 0.5),
    (1, 1, 1, 0, 0, 0),
    (1, 1, 1, 0, 1, 0),
    (1, 1, 1, 0, 0, -0.5),
    (1, 1, 1, 0.4, 1, -0.5),
    (0.7, 0.7, 0.2, 0.2, 0, 0),
    (0.2, 0.7, 0.7, 0.2, 0, 0),
    (0.7, 0.2, 0.7, 0.2, 0, 0),
    (0.1, 0.9, 0.4, 0.3, 0.2, 0.1),
    (0.6, 0.3, 0.95, -0.6, -0.2, 0.3),
    (0.9, 0.8, 0.7, 0.25, 0.4, -0.2),
    (0.05, 0.1, 0.02, -0.25, 0.6, 0.4),
]


def main():
    rows = list(EDGE_ROWS)
    # Seeded rows: a few parameter sets (some beyond the clamp) applied to the same colours, so
    # that one parameter set can be evaluated over many shading points at once.
    rng = random.Random(20240611)
    colours = [tuple(round(rng.random(), 4) for _ in range(3)) for _ in range(8)]
    for _ in range(8):
        params = tuple(round(rng.uniform(-1.25, 1.25), 4) for _ in range(3))
        rows.extend(colour + params for colour in colours)

    print("r,g,b,h,s,l,outR,outG,outB")
    for row in rows:
        values = [f32(float(x)) for x in row]
        out = change_color_hsl(*values)
        fields = ["%.9g" % float(x) for x in row] + ["%.9g" % x for x in out]
        print(",".join(fields))


if __name__ == "__main__":
    main()
