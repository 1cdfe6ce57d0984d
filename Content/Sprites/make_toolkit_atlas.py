#!/usr/bin/env python3
"""Draws the sprite toolkit's atlas, Toolkit.png (256 x 128) and its double-size
Toolkit@2x.png, whose rectangles Toolkit.json lists. Run it after changing the
drawing; the PNGs are committed."""
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../..", "Tools"))
from png_rows import write_png  # noqa: E402

W, H = 256, 128
HERE = os.path.dirname(os.path.abspath(__file__))

# Seven-segment digits: segments a b c d e f g.
SEGMENTS = ["abcdef", "bc", "abdeg", "abcdg", "bcfg", "acdfg", "acdefg", "abc", "abcdefg", "abcdfg"]


def image():
    return [[(0, 0, 0, 0)] * W for _ in range(H)]


def fill(img, x, y, w, h, rgba):
    for row in range(y, y + h):
        for col in range(x, x + w):
            img[row][col] = rgba


def draw(img):
    # Panel, 40 x 40 at (0, 0): an 8-pixel dark border around a light face.
    fill(img, 0, 0, 40, 40, (30, 50, 110, 255))
    fill(img, 8, 8, 24, 24, (170, 200, 240, 255))
    # Ball0..Ball3, 16 x 16 at (48 + 16k, 0): a disc that changes colour.
    colours = [(230, 40, 40, 255), (240, 140, 20, 255), (240, 230, 30, 255), (40, 200, 60, 255)]
    for k, colour in enumerate(colours):
        for row in range(16):
            for col in range(16):
                if (col - 7.5) ** 2 + (row - 7.5) ** 2 <= 7.5 ** 2:
                    img[row][48 + 16 * k + col] = colour
    # Digit0..Digit9, 8 x 12 at (8d, 48); Minus at (80, 48).
    white = (255, 255, 255, 255)
    for d, segments in enumerate(SEGMENTS):
        x = 8 * d
        parts = {"a": (x + 1, 48, 6, 1), "g": (x + 1, 53, 6, 1), "d": (x + 1, 59, 6, 1),
                 "f": (x, 49, 1, 4), "b": (x + 7, 49, 1, 4), "e": (x, 54, 1, 5), "c": (x + 7, 54, 1, 5)}
        for s in segments:
            fill(img, *parts[s], white)
    fill(img, 81, 53, 6, 1, white)
    # ButtonOff and ButtonOn, 32 x 16 at (0, 64) and (32, 64).
    fill(img, 0, 64, 32, 16, (120, 120, 120, 255))
    fill(img, 32, 64, 32, 16, (40, 200, 60, 255))
    # The marks of a ball's trail: a light pill 16 x 10 at (0, 96) and its
    # older form 12 x 8 at (0, 112); beside each, the four pushes drawn on a
    # mark (low and high, straight and to the right) in the same two sizes.
    for x, y, w, h in ((0, 96, 16, 10), (0, 112, 12, 8)):
        fill(img, x + 1, y, w - 2, h, (235, 235, 235, 255))
        fill(img, x, y + 1, w, h - 2, (235, 235, 235, 255))
    dark = (25, 30, 70, 255)
    for k, (high, side) in enumerate(((False, False), (False, True), (True, False), (True, True))):
        for x, y, w, h in ((16 + 16 * k, 96, 16, 10), (16 + 16 * k, 112, 12, 8)):
            arrow(img, x, y, w, h, high, side, dark)


def arrow(img, x, y, w, h, high, side, rgba):
    # A stem rising from the bottom (the whole height when high, half when
    # low), leaning right for a push to the side, with a head on top.
    top = 1 if high else h // 2
    for row in range(top, h):
        t = (h - 1 - row) / max(1, h - 1 - top)
        col = w // 2 - 1 + (int(round(t * (w // 2 - 2))) if side else 0)
        fill(img, x + col, y + row, 2, 1, rgba)
        if row == top:
            fill(img, x + col - 2, y + row + 1, 6, 1, rgba)



def main():
    img = image()
    draw(img)
    write_png(os.path.join(HERE, "Toolkit.png"), img)
    double = [[p for p in row for _ in range(2)] for row in img for _ in range(2)]
    write_png(os.path.join(HERE, "Toolkit@2x.png"), double)


if __name__ == "__main__":
    main()
