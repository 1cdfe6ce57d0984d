#!/usr/bin/env python3
"""Draws the gem sprites that the data tool packs into an atlas (Gems.json):
each gem as Gems/<Name>.png and, at twice the size, Gems/<Name>@2x.png, on a
transparent border that packing trims away. Run it after changing the
drawing; the PNGs are committed."""
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../..", "Tools"))
from png_rows import write_png  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))

# name: (width, height, border, colour, shape) at 1x
GEMS = {
    "Ruby": (24, 24, 3, (220, 30, 60), "disc"),
    "Topaz": (20, 28, 2, (240, 170, 30), "diamond"),
    "Emerald": (30, 16, 4, (30, 190, 90), "bar"),
    "Sapphire": (14, 14, 1, (40, 90, 230), "disc"),
}


def inside(shape, u, v):
    """Whether (u, v), from -1 to 1 across the gem's face, is on the gem."""
    if shape == "disc":
        return u * u + v * v <= 1.0
    if shape == "diamond":
        return abs(u) + abs(v) <= 1.0
    return abs(v) <= 0.6 and abs(u) <= 1.0


def draw(width, height, border, colour, shape, scale):
    w, h, b = width * scale, height * scale, border * scale
    rows = []
    for y in range(h):
        row = []
        for x in range(w):
            fw, fh = w - 2 * b, h - 2 * b
            u = ((x + 0.5) - b) / fw * 2 - 1
            v = ((y + 0.5) - b) / fh * 2 - 1
            if b <= x < w - b and b <= y < h - b and inside(shape, u, v):
                # Lighter towards the top left.
                shade = 1.0 - 0.25 * (u + v + 2) / 4
                row.append(tuple(min(255, int(c * shade + 40 * (1 - shade))) for c in colour) + (255,))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows



def main():
    os.makedirs(os.path.join(HERE, "Gems"), exist_ok=True)
    for name, (w, h, b, colour, shape) in GEMS.items():
        write_png(os.path.join(HERE, "Gems", name + ".png"), draw(w, h, b, colour, shape, 1))
        write_png(os.path.join(HERE, "Gems", name + "@2x.png"), draw(w, h, b, colour, shape, 2))


if __name__ == "__main__":
    main()
