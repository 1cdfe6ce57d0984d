#!/usr/bin/env python3
"""Draws the test tile atlas Test.png (64 x 32) whose tiles Test.json lists:
two earth fill tiles, grass strips and caps on top, dark strips and caps
below, and stone side strips. Run it after changing the drawing; the PNG is
committed."""
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../..", "Tools"))
from png_rows import write_png  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
WIDTH, HEIGHT = 64, 32

EARTH = (150, 100, 55)
EARTH_DARK = (120, 78, 40)
GRASS = (70, 170, 60)
GRASS_LIGHT = (120, 210, 90)
UNDER = (70, 50, 35)
STONE = (140, 140, 150)
STONE_DARK = (100, 100, 112)


def fill(pixels, x0, y0, w, h, colour_at):
    for y in range(y0, y0 + h):
        for x in range(x0, x0 + w):
            pixels[y][x] = colour_at(x - x0, y - y0)


def earth(seed):
    def colour(x, y):
        # A few darker pebbles, placed differently in each variant.
        return EARTH_DARK + (255,) if (x * 7 + y * 3 + seed) % 11 == 0 else EARTH + (255,)
    return colour


def strip(main, light, rounded):
    def colour(x, y):
        if rounded and (x in (0, 7)) and y in (0, 7):
            return (0, 0, 0, 0)
        return (light if y < 2 else main) + (255,)
    return colour


def side(x, y):
    return (STONE_DARK if (y // 4 + x // 3) % 2 else STONE) + (255,)


def draw():
    pixels = [[(0, 0, 0, 0)] * WIDTH for _ in range(HEIGHT)]
    fill(pixels, 0, 0, 16, 16, earth(0))                       # Fill
    fill(pixels, 16, 0, 16, 16, earth(5))                      # Fill, second variant
    fill(pixels, 32, 0, 16, 8, strip(GRASS, GRASS_LIGHT, False))   # Top
    fill(pixels, 48, 0, 8, 8, strip(GRASS, GRASS_LIGHT, True))     # TopLeftEnd
    fill(pixels, 56, 0, 8, 8, strip(GRASS, GRASS_LIGHT, True))     # TopRightEnd
    fill(pixels, 32, 8, 16, 8, strip(UNDER, UNDER, False))         # Bottom
    fill(pixels, 48, 8, 8, 8, strip(UNDER, UNDER, True))           # BottomLeftEnd
    fill(pixels, 56, 8, 8, 8, strip(UNDER, UNDER, True))           # BottomRightEnd
    fill(pixels, 0, 16, 8, 16, side)                               # Left
    fill(pixels, 8, 16, 6, 16, side)                               # Right, trimmed to 6 columns
    return pixels



if __name__ == "__main__":
    write_png(os.path.join(HERE, "Test.png"), draw())
