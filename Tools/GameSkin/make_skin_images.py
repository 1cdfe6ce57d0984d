#!/usr/bin/env python3
"""Draws the default GUI skin's images into Content/Builtin/GameSkin.

Every image is a small nine-slice source: a rounded panel whose corners the
skin's borders keep at their pixel size. Run it again after changing a look;
the PNGs are committed, so the build does not need it.
"""
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from png_rows import png_bytes  # noqa: E402



def inside_rounded(x, y, width, height, radius):
    """Whether pixel (x, y) lies in the rounded rectangle (pixel centres)."""
    cx = min(max(x + 0.5, radius), width - radius)
    cy = min(max(y + 0.5, radius), height - radius)
    dx = x + 0.5 - cx
    dy = y + 0.5 - cy
    return dx * dx + dy * dy <= radius * radius


def padded(pixels, right, bottom):
    """The image with transparent columns on the right and rows below: what
    a stretched border of width 0 samples, so the part of the control beyond
    the image stays clear."""
    width = len(pixels[0]) + right
    return [row + [(0, 0, 0, 0)] * right for row in pixels] + [[(0, 0, 0, 0)] * width for _ in range(bottom)]


def panel(width, height, top, bottom, outline, radius=3, mark=None):
    """A rounded panel with a one-pixel outline and a vertical gradient from
    top to bottom; mark, when given, is a colour for a check mark."""
    pixels = []
    for y in range(height):
        row = []
        t = y / max(height - 1, 1)
        fill = tuple(round(top[i] + (bottom[i] - top[i]) * t) for i in range(4))
        for x in range(width):
            if not inside_rounded(x, y, width, height, radius):
                row.append((0, 0, 0, 0))
            elif not inside_rounded(x - 1, y - 1, width - 2, height - 2, max(radius - 1, 0.5)) or x == 0 or y == 0 \
                    or x == width - 1 or y == height - 1:
                row.append(outline)
            else:
                row.append(fill)
        pixels.append(row)
    if mark is not None:
        # Two strokes of a tick, two pixels thick.
        points = [(3, 7), (4, 8), (5, 9), (6, 8), (7, 7), (8, 6), (9, 5), (10, 4)]
        for (x, y) in points:
            for (px, py) in ((x, y), (x, y + 1)):
                if 0 <= px < width and 0 <= py < height:
                    pixels[py][px] = mark
    return pixels


GREY_TOP = (96, 96, 100, 230)
GREY_BOTTOM = (64, 64, 68, 230)
OUTLINE = (24, 24, 28, 255)
LIGHT_TOP = (124, 124, 130, 240)
LIGHT_BOTTOM = (88, 88, 94, 240)
DARK_TOP = (44, 44, 48, 240)
DARK_BOTTOM = (60, 60, 64, 240)
BLUE_TOP = (70, 110, 170, 240)
BLUE_BOTTOM = (44, 78, 130, 240)
BLUE_LIGHT_TOP = (96, 138, 200, 245)
BLUE_LIGHT_BOTTOM = (66, 104, 160, 245)
TICK = (236, 236, 240, 255)

IMAGES = {
    "box.png": panel(12, 12, (40, 40, 44, 160), (28, 28, 32, 160), (16, 16, 20, 200)),
    "button.png": panel(12, 12, GREY_TOP, GREY_BOTTOM, OUTLINE),
    "button hover.png": panel(12, 12, LIGHT_TOP, LIGHT_BOTTOM, OUTLINE),
    "button active.png": panel(12, 12, DARK_TOP, DARK_BOTTOM, OUTLINE),
    "button on.png": panel(12, 12, BLUE_TOP, BLUE_BOTTOM, OUTLINE),
    "button on hover.png": panel(12, 12, BLUE_LIGHT_TOP, BLUE_LIGHT_BOTTOM, OUTLINE),
    "toggle.png": padded(panel(14, 14, GREY_TOP, GREY_BOTTOM, OUTLINE, 2), 2, 2),
    "toggle hover.png": padded(panel(14, 14, LIGHT_TOP, LIGHT_BOTTOM, OUTLINE, 2), 2, 2),
    "toggle active.png": padded(panel(14, 14, DARK_TOP, DARK_BOTTOM, OUTLINE, 2), 2, 2),
    "toggle on.png": padded(panel(14, 14, GREY_TOP, GREY_BOTTOM, OUTLINE, 2, TICK), 2, 2),
    "toggle on hover.png": padded(panel(14, 14, LIGHT_TOP, LIGHT_BOTTOM, OUTLINE, 2, TICK), 2, 2),
    "toggle on active.png": padded(panel(14, 14, DARK_TOP, DARK_BOTTOM, OUTLINE, 2, TICK), 2, 2),
    "horizontalslider.png": panel(12, 6, DARK_TOP, DARK_BOTTOM, OUTLINE, 2),
    "verticalslider.png": panel(6, 12, DARK_TOP, DARK_BOTTOM, OUTLINE, 2),
    "slider thumb.png": panel(10, 12, GREY_TOP, GREY_BOTTOM, OUTLINE, 2),
    "slidert humb hover.png": panel(10, 12, LIGHT_TOP, LIGHT_BOTTOM, OUTLINE, 2),
    "slider thumb active.png": panel(10, 12, DARK_TOP, DARK_BOTTOM, OUTLINE, 2),
    "horizontal scrollbar.png": panel(12, 12, DARK_TOP, DARK_BOTTOM, OUTLINE, 3),
    "horizontal scrollbar thumb.png": panel(12, 10, GREY_TOP, GREY_BOTTOM, OUTLINE, 3),
    "vertical scrollbar.png": panel(12, 12, DARK_TOP, DARK_BOTTOM, OUTLINE, 3),
    "vertical scrollbar thumb.png": panel(10, 12, GREY_TOP, GREY_BOTTOM, OUTLINE, 3),
    # Taller than the window style's top and bottom borders together (18 and
    # 8), so its middle rows are texels of their own to stretch.
    "window.png": panel(16, 28, (56, 56, 60, 235), (36, 36, 40, 235), OUTLINE, 4),
    "window on.png": panel(16, 28, (70, 70, 76, 245), (40, 40, 44, 245), OUTLINE, 4),
    "textfield.png": panel(12, 12, (24, 24, 26, 230), (34, 34, 36, 230), OUTLINE, 2),
    "textfield hover.png": panel(12, 12, (32, 32, 34, 235), (42, 42, 44, 235), OUTLINE, 2),
    "textfield on.png": panel(12, 12, (26, 30, 40, 240), (34, 40, 52, 240), (60, 90, 140, 255), 2),
}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "Content", "Builtin", "GameSkin")
    os.makedirs(out, exist_ok=True)
    for name, pixels in sorted(IMAGES.items()):
        with open(os.path.join(out, name), "wb") as f:
            f.write(png_bytes(pixels))
    print("wrote %d images to %s" % (len(IMAGES), os.path.normpath(out)))


if __name__ == "__main__":
    main()
