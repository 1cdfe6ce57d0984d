#!/usr/bin/python3
"""Writes ../ReferenceGoldens.cs, the values the tween tests check against.

Easing: the published easing equations (the classic (t, b, c, d) forms with
d = 1), transcribed here in double precision, at interior fractions for
several start and end pairs. Where this engine departs from them the curve
is left out or its parameter overridden, and the tests use sample values:
Spring is no published curve, and ElasticInOut swings with the one-sided
curves' period 0.3 instead of the published 0.45.

Paths: uniform Catmull-Rom curves written in Hermite form (tangents half the
difference of the neighbours) over random point lists whose ends are
extended by mirroring, or joined when the list closes on itself; and each
list's length summed over 20 straight pieces per point.

Looks: the world Euler angles (degrees, each in [0, 360)) of an object at a
position after it turns to look at a point, its z axis toward the point and
its y axis toward an up vector, built here as an orthonormal frame (z the
direction, x = up cross z, y = z cross x) and taken apart as the engine's
angles are composed: R = Ry(y) Rx(x) Rz(z), z applied first.

Run with the system python3 and its numpy (Debian's python3-numpy):
    /usr/bin/python3 make_goldens.py
"""
import math
import os

import numpy as np


def quad_in(t, b, c): return c * t * t + b
def quad_out(t, b, c): return -c * t * (t - 2) + b
def quad_in_out(t, b, c):
    t *= 2
    if t < 1: return c / 2 * t * t + b
    t -= 1
    return -c / 2 * (t * (t - 2) - 1) + b
def cubic_in(t, b, c): return c * t ** 3 + b
def cubic_out(t, b, c): return c * ((t - 1) ** 3 + 1) + b
def cubic_in_out(t, b, c):
    t *= 2
    if t < 1: return c / 2 * t ** 3 + b
    t -= 2
    return c / 2 * (t ** 3 + 2) + b
def quart_in(t, b, c): return c * t ** 4 + b
def quart_out(t, b, c): return -c * ((t - 1) ** 4 - 1) + b
def quart_in_out(t, b, c):
    t *= 2
    if t < 1: return c / 2 * t ** 4 + b
    t -= 2
    return -c / 2 * (t ** 4 - 2) + b
def quint_in(t, b, c): return c * t ** 5 + b
def quint_out(t, b, c): return c * ((t - 1) ** 5 + 1) + b
def quint_in_out(t, b, c):
    t *= 2
    if t < 1: return c / 2 * t ** 5 + b
    t -= 2
    return c / 2 * (t ** 5 + 2) + b
def sine_in(t, b, c): return -c * np.cos(t * (np.pi / 2)) + c + b
def sine_out(t, b, c): return c * np.sin(t * (np.pi / 2)) + b
def sine_in_out(t, b, c): return -c / 2 * (np.cos(np.pi * t) - 1) + b
def expo_in(t, b, c): return b if t == 0 else c * 2 ** (10 * (t - 1)) + b
def expo_out(t, b, c): return b + c if t == 1 else c * (-(2 ** (-10 * t)) + 1) + b
def expo_in_out(t, b, c):
    if t == 0: return b
    if t == 1: return b + c
    t *= 2
    if t < 1: return c / 2 * 2 ** (10 * (t - 1)) + b
    t -= 1
    return c / 2 * (-(2 ** (-10 * t)) + 2) + b
def circ_in(t, b, c): return -c * (np.sqrt(1 - t * t) - 1) + b
def circ_out(t, b, c): return c * np.sqrt(1 - (t - 1) ** 2) + b
def circ_in_out(t, b, c):
    t *= 2
    if t < 1: return -c / 2 * (np.sqrt(1 - t * t) - 1) + b
    t -= 2
    return c / 2 * (np.sqrt(1 - t * t) + 1) + b
def linear(t, b, c): return c * t + b
def bounce_out(t, b, c):
    if t < 1 / 2.75: return c * (7.5625 * t * t) + b
    if t < 2 / 2.75:
        t -= 1.5 / 2.75
        return c * (7.5625 * t * t + .75) + b
    if t < 2.5 / 2.75:
        t -= 2.25 / 2.75
        return c * (7.5625 * t * t + .9375) + b
    t -= 2.625 / 2.75
    return c * (7.5625 * t * t + .984375) + b
def bounce_in(t, b, c): return c - bounce_out(1 - t, 0, c) + b
def bounce_in_out(t, b, c):
    if t < 0.5: return bounce_in(t * 2, 0, c) * .5 + b
    return bounce_out(t * 2 - 1, 0, c) * .5 + c * .5 + b
S = 1.70158
def back_in(t, b, c, s=S): return c * t * t * ((s + 1) * t - s) + b
def back_out(t, b, c, s=S):
    t -= 1
    return c * (t * t * ((s + 1) * t + s) + 1) + b
def back_in_out(t, b, c, s=S):
    s *= 1.525
    t *= 2
    if t < 1: return c / 2 * (t * t * ((s + 1) * t - s)) + b
    t -= 2
    return c / 2 * (t * t * ((s + 1) * t + s) + 2) + b
def _elastic_shift(c, p):
    # The published form with the amplitude left at its default (|c|).
    a = abs(c)
    return a, p / (2 * np.pi) * math.asin(c / a) if a else p / 4
def elastic_in(t, b, c, p=0.3):
    if t == 0: return b
    if t == 1: return b + c
    a, s = _elastic_shift(c, p)
    t -= 1
    return -(a * 2 ** (10 * t) * np.sin((t - s) * (2 * np.pi) / p)) + b
def elastic_out(t, b, c, p=0.3):
    if t == 0: return b
    if t == 1: return b + c
    a, s = _elastic_shift(c, p)
    return a * 2 ** (-10 * t) * np.sin((t - s) * (2 * np.pi) / p) + c + b
def elastic_in_out(t, b, c, p=0.3 * 1.5):
    if t == 0: return b
    t *= 2
    if t == 2: return b + c
    a, s = _elastic_shift(c, p)
    if t < 1:
        t -= 1
        return -.5 * (a * 2 ** (10 * t) * np.sin((t - s) * (2 * np.pi) / p)) + b
    t -= 1
    return a * 2 ** (-10 * t) * np.sin((t - s) * (2 * np.pi) / p) * .5 + c + b

# EaseType value -> reference; None where the tests use sample values instead.
CURVES = [
    quad_in, quad_out, quad_in_out, cubic_in, cubic_out, cubic_in_out,
    quart_in, quart_out, quart_in_out, quint_in, quint_out, quint_in_out,
    sine_in, sine_out, sine_in_out, expo_in, expo_out, expo_in_out,
    circ_in, circ_out, circ_in_out, linear, None, bounce_in, bounce_out,
    bounce_in_out, back_in, back_out, back_in_out, elastic_in, elastic_out,
    lambda t, b, c: elastic_in_out(t, b, c, p=0.3),
]
PAIRS = [(0.0, 1.0), (2.0, 5.0), (-3.0, 7.0), (10.0, -4.0), (0.5, 0.25)]
FRACTIONS = [float(np.float32(k / 20)) for k in range(1, 20)]


def catmull_rom(points, t):
    """Uniform Catmull-Rom through points (n >= 2) at fraction t of the whole."""
    p = np.asarray(points, dtype=np.float64)
    n = len(p)
    if np.sum((p[0] - p[-1]) ** 2) < 9.9999994e-11:
        before, after = p[-2], p[1]
    else:
        before, after = 2 * p[0] - p[1], 2 * p[-1] - p[-2]
    ext = np.vstack([before, p, after])
    segments = n - 1
    i = min(int(math.floor(t * segments)), segments - 1)
    u = t * segments - i
    p0, p1, p2, p3 = ext[i], ext[i + 1], ext[i + 2], ext[i + 3]
    m1, m2 = (p2 - p0) / 2, (p3 - p1) / 2
    h00 = 2 * u ** 3 - 3 * u ** 2 + 1
    h10 = u ** 3 - 2 * u ** 2 + u
    h01 = -2 * u ** 3 + 3 * u ** 2
    h11 = u ** 3 - u ** 2
    return h00 * p1 + h10 * m1 + h01 * p2 + h11 * m2


def path_length(points):
    steps = len(points) * 20
    samples = [catmull_rom(points, i / steps) for i in range(steps + 1)]
    return float(sum(np.linalg.norm(samples[i + 1] - samples[i]) for i in range(steps)))


def look_euler(position, target, up):
    """Degrees in [0, 360) of the rotation looking from position at target."""
    forward = np.asarray(target, dtype=np.float64) - np.asarray(position, dtype=np.float64)
    forward /= np.linalg.norm(forward)
    right = np.cross(np.asarray(up, dtype=np.float64), forward)
    right /= np.linalg.norm(right)
    upward = np.cross(forward, right)
    m = np.column_stack([right, upward, forward])
    x = math.asin(max(-1.0, min(1.0, -m[1][2])))
    y = math.atan2(m[0][2], m[2][2])
    z = math.atan2(m[1][0], m[1][1])
    return [math.degrees(a) % 360.0 for a in (x, y, z)]


# (position, start angles, point looked at, up vector; None for the default (0, 1, 0))
LOOKS = [
    ((0, 0, 0), (0, 0, 0), (3, 0, 4), None),             # a turn about y only
    ((2, 1, -1), (0, 10, 0), (-3, 1, -3), None),         # about y, the other way round past 0
    ((0, 0, 0), (0, 0, 0), (0, 3, 4), None),             # a pitch only, up
    ((1, 0, 2), (10, 0, 0), (1, -2, 6), None),           # a pitch only, down
    ((1, 1, 1), (20, 200, 0), (3, -2, -4), None),        # both
    ((0, 0, 0), (0, 0, 0), (0, 0, 5), (1, 1, 0)),        # a roll from the up vector alone
    ((-1, 2, 0), (0, 90, 30), (4, 4, 3), (0, 0.5, 1)),   # all three with another up
]


def f(x):
    return repr(float(x)) + "f" if np.isfinite(x) else "float.NaN"


def vec(v):
    return "new Vector3(%s, %s, %s)" % tuple(f(np.float32(c)) for c in v)


def main():
    rng = np.random.default_rng(20240517)
    lines = [
        "// Generated by Reference/make_goldens.py; do not edit.",
        "using QuarnEngine;",
        "",
        "static class ReferenceGoldens",
        "{",
        "    // (curve, start, end, t, value)",
        "    public static readonly float[][] easing = {",
    ]
    for curve, ref in enumerate(CURVES):
        if ref is None:
            continue
        for b, e in PAIRS:
            for t in FRACTIONS:
                lines.append("        new float[] { %d, %s, %s, %s, %s }," % (curve, f(b), f(e), f(t), f(ref(t, b, e - b))))
    lines.append("    };")
    lines.append("")
    lines.append("    public class Path")
    lines.append("    {")
    lines.append("        public Vector3[] points;")
    lines.append("        public float[] t;")
    lines.append("        public Vector3[] expected;")
    lines.append("        public float length;")
    lines.append("    }")
    lines.append("")
    lines.append("    public static readonly Path[] paths = {")
    ts = [float(np.float32(k / 20)) for k in range(21)] + [float(np.float32(1 / 3)), float(np.float32(0.999))]
    point_sets = []
    for count in (2, 3, 4, 5, 7):
        point_sets.append(rng.uniform(-10, 10, size=(count, 3)).astype(np.float32))
    loop = rng.uniform(-5, 5, size=(5, 3)).astype(np.float32)
    loop[-1] = loop[0]
    point_sets.append(loop)
    for pts in point_sets:
        pts64 = pts.astype(np.float64)
        lines.append("        new Path {")
        lines.append("            points = new Vector3[] { %s }," % ", ".join(vec(p) for p in pts))
        lines.append("            t = new float[] { %s }," % ", ".join(f(t) for t in ts))
        lines.append("            expected = new Vector3[] { %s }," % ", ".join(vec(catmull_rom(pts64, t)) for t in ts))
        lines.append("            length = %s," % f(path_length(pts64)))
        lines.append("        },")
    lines.append("    };")
    lines.append("")
    lines.append("    public class Look")
    lines.append("    {")
    lines.append("        public Vector3 position, start, target;")
    lines.append("        public bool defaultUp;")
    lines.append("        public Vector3 up;")
    lines.append("        public Vector3 expected;")
    lines.append("    }")
    lines.append("")
    lines.append("    public static readonly Look[] looks = {")
    for position, start, target, up in LOOKS:
        lines.append("        new Look { position = %s, start = %s, target = %s, defaultUp = %s, up = %s, expected = %s }," % (
            vec(position), vec(start), vec(target), "true" if up is None else "false", vec(up or (0, 1, 0)),
            vec(look_euler(position, target, up or (0, 1, 0)))))
    lines.append("    };")
    lines.append("}")
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "ReferenceGoldens.cs")
    with open(out, "w") as handle:
        handle.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
