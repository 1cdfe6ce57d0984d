#!/usr/bin/env python3
"""Draws sky.png (the skybox's gradient) and floor-lightmap.png (the floor
tile's baked light) of this folder: 32 x 32 RGB PNGs, standard library only."""
import os
import struct
import zlib


def write_png(path, width, height, pixel):
    rows = b"".join(b"\x00" + bytes(c for x in range(width) for c in pixel(x, y)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def sky(x, y):
    # Deep blue in the top row to a pale horizon in the bottom one.
    t = y / 31
    return (int(40 + 150 * t), int(80 + 140 * t), int(170 + 70 * t))


def floor_lightmap(x, y):
    # A warm pool of light in the middle, a quarter of it at the corners' edges.
    dx, dy = (x - 15.5) / 16, (y - 15.5) / 16
    b = 0.25 + 0.75 * max(0.0, 1 - (dx * dx + dy * dy))
    return (int(255 * b), int(235 * b), int(200 * b))


here = os.path.dirname(os.path.abspath(__file__))
write_png(os.path.join(here, "sky.png"), 32, 32, sky)
write_png(os.path.join(here, "floor-lightmap.png"), 32, 32, floor_lightmap)
