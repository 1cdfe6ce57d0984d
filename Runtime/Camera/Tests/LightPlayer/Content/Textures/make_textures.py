#!/usr/bin/env python3
"""Draws the light player's 2 x 2 checker textures (RGB PNGs, standard library
only): the quad's lightmap and texture, the six faces of the cube sky and the
one-pass sky's backdrop. The pixel test's table holds the same colours."""
import os
import sys
here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "../../../../../..", "Tools"))
from png_rows import write_png  # noqa: E402

# name: (colour of the top-left and bottom-right texels, of the other two)
CHECKERS = {
    "lightmap": ((200, 180, 120), (60, 90, 150)),
    "main": ((255, 255, 255), (40, 200, 170)),
    "sky-front": ((250, 40, 40), (120, 20, 20)),
    "sky-back": ((40, 250, 40), (20, 120, 20)),
    "sky-left": ((40, 40, 250), (20, 20, 120)),
    "sky-right": ((250, 250, 40), (120, 120, 20)),
    "sky-up": ((40, 250, 250), (20, 120, 120)),
    "sky-down": ((250, 40, 250), (120, 20, 120)),
    "backdrop": ((230, 200, 90), (70, 60, 140)),
}

for name, (a, b) in CHECKERS.items():
    write_png(os.path.join(here, name + ".png"), [[a, b], [b, a]])
