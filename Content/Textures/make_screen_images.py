#!/usr/bin/env python3
"""Draws the screen fader's images in this folder: loading.png (a 96 x 32
"loading" plate with three dots), bar-left.png and bar-right.png (6 x 12 rounded
caps) and bar-fill.png (2 x 12, stretched) of the progress bar. RGBA PNGs,
standard library only."""
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../..", "Tools"))
from png_rows import write_png  # noqa: E402

BAR = (250, 170, 40)
EDGE = (120, 70, 10)


def loading(x, y):
    # A dark rounded plate; three orange dots in a row.
    inside = 2 <= x <= 93 and 2 <= y <= 29 or 4 <= x <= 91 and 0 <= y <= 31
    if not inside:
        return (0, 0, 0, 0)
    for cx in (32, 48, 64):
        if (x - cx) ** 2 + (y - 16) ** 2 <= 16:
            return BAR + (255,)
    return (40, 40, 60, 230)


def bar_row(y, width, x, left):
    # Lit in the middle rows, the outline at the top and bottom; the caps are
    # rounded on their outer side.
    edge = y in (0, 11)
    outer = x == 0 if left else x == width - 1
    if outer and y in (0, 1, 10, 11):
        return (0, 0, 0, 0)
    colour = EDGE if edge or outer else BAR
    return colour + (255,)


here = os.path.dirname(os.path.abspath(__file__))
write_png(os.path.join(here, "loading.png"), [[loading(x, y) for x in range(96)] for y in range(32)])
write_png(os.path.join(here, "bar-left.png"), [[bar_row(y, 6, x, True) for x in range(6)] for y in range(12)])
write_png(os.path.join(here, "bar-right.png"), [[bar_row(y, 6, x, False) for x in range(6)] for y in range(12)])
write_png(os.path.join(here, "bar-fill.png"), [[(EDGE if y in (0, 11) else BAR) + (255,) for x in range(2)] for y in range(12)])
