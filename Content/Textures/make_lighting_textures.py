#!/usr/bin/env python3
"""Draws sky.png (the skybox's gradient) and floor-lightmap.png (the floor
tile's baked light) of this folder: 32 x 32 RGB PNGs, standard library only."""
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../..", "Tools"))
from png_rows import write_png  # noqa: E402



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
write_png(os.path.join(here, "sky.png"), [[sky(x, y) for x in range(32)] for y in range(32)])
write_png(os.path.join(here, "floor-lightmap.png"), [[floor_lightmap(x, y) for x in range(32)] for y in range(32)])
