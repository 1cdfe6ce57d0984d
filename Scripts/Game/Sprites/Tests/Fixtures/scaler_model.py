#!/usr/bin/python3
# A separate model of the texture scaler, in numpy: writes ScalerCases.cs,
# the expected pixels of scaling the test image by 0.5 and by 2. Samples sit
# at the destination pixels' corners; a bilinear sample interpolates the four
# pixels round (width * u, height * v), wrapping (repeat) past the edges.
# Positions are stepped in 32-bit floats, as the scaler steps them.
#   /usr/bin/python3 scaler_model.py > ScalerCases.cs
import math
import numpy as np

W, H = 8, 6
f32 = np.float32


def source():
    img = np.zeros((H, W, 4), dtype=np.uint8)
    for y in range(H):
        for x in range(W):
            img[y, x] = ((x * 37 + y * 11) % 256, (x * 5 + y * 53) % 256, (x * y * 7) % 256, (255 - x * 20 - y * 9) % 256)
    return img


def bilinear(colours, u, v):
    x = f32(W) * f32(u)
    y = f32(H) * f32(v)
    x0, y0 = math.floor(x), math.floor(y)
    fx, fy = f32(x - f32(x0)), f32(y - f32(y0))

    def fetch(px, py):
        return colours[py % H, px % W]

    def lerp(a, b, t):
        return (a + (b - a) * t).astype(np.float32)

    return lerp(lerp(fetch(x0, y0), fetch(x0 + 1, y0), fx), lerp(fetch(x0, y0 + 1), fetch(x0 + 1, y0 + 1), fx), fy)


def scale(colours, factor):
    new_w, new_h = math.floor(W * factor), math.floor(H * factor)
    step_u = f32(f32(f32(W) / f32(new_w)) / f32(W))
    step_v = f32(f32(f32(H) / f32(new_h)) / f32(H))
    out = np.zeros((new_h, new_w, 4), dtype=np.float64)
    kx, ky = math.ceil(W / new_w), math.ceil(H / new_h)
    v = f32(0)
    for y in range(new_h):
        u = f32(0)
        for x in range(new_w):
            if factor > 1.001:
                out[y, x] = bilinear(colours, u, v)
            else:
                total = np.zeros(4, dtype=np.float64)
                for j in range(ky):
                    for i in range(kx):
                        total += bilinear(colours, f32(u + f32(f32(i) / f32(W))), f32(v + f32(f32(j) / f32(H))))
                out[y, x] = total / (kx * ky)
            u = f32(u + step_u)
        v = f32(v + step_v)
    return out


def emit(name, pixels):
    h, w, _ = pixels.shape
    print("    // %d x %d, row-major from the bottom row: r, g, b, a per pixel" % (w, h))
    print("    public static readonly float[] %s = {" % name)
    for row in pixels.reshape(-1, 4):
        print("        " + ", ".join("%.9ff" % c for c in row) + ",")
    print("    };")


colours = source().astype(np.float32) / f32(255)
print("// Written by Fixtures/scaler_model.py; do not edit.")
print("namespace SpriteTests")
print("{")
print("static class ScalerCases")
print("{")
emit("Half", scale(colours, 0.5))
emit("Double", scale(colours, 2.0))
print("}")
print("}")
