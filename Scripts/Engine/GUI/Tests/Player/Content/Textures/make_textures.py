#!/usr/bin/env python3
"""Draws the GUI pixel levels' images: a loading card, the three
progress bar pieces, a card whose sides are no powers of two and a white
square, small RGBA PNGs whose exact texels the pixel test's
hand-written drawing reads back. Run from this folder."""

import struct
import zlib


def write_png(path, width, height, texel):
    rows = b""
    for y in range(height):
        rows += b"\x00" + b"".join(bytes(texel(x, y)) for x in range(width))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def loading(x, y):
    # A card with a dark frame, a half-transparent band and a corner mark
    # that shows which way up it is.
    if x < 2 or y < 2 or x >= 62 or y >= 30:
        return (20, 30, 90, 255)
    if 12 <= y < 20:
        return (250, 200, 40, 128)
    if x < 10 and y < 10:
        return (220, 40, 40, 255)
    return (60, 160, 220, 255)


def bar_left(x, y):
    return (40, 200, 60, 255) if x >= 8 - (y if y < 8 else 15 - y) // 2 else (0, 0, 0, 0)


def bar_fill(x, y):
    return (40, 120 + 8 * y, 60, 255)


def bar_right(x, y):
    return (40, 200, 60, 255) if x < 8 - (y if y < 8 else 15 - y) // 2 else (0, 0, 0, 0)


def npot(x, y):
    # Checks of 6 x 6 texels, a light column at each end.
    if x == 0 or x == 47:
        return (240, 240, 240, 255)
    return (200, 60, 160, 255) if (x // 6 + y // 6) % 2 == 0 else (30, 40, 50, 200)


write_png("Npot.png", 48, 24, npot)
write_png("White.png", 8, 8, lambda x, y: (255, 255, 255, 255))
write_png("Loading.png", 64, 32, loading)
write_png("BarLeft.png", 8, 16, bar_left)
write_png("BarFill.png", 16, 16, bar_fill)
write_png("BarRight.png", 8, 16, bar_right)
