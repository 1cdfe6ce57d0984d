#!/usr/bin/env python3
"""Writes the game's drawings (Art/<Set>/<Name>.svg) and the sprite and tile
lists that pack them (Art/<Set>.json), from the colours of Art/Palette.json.

The drawings are the sources: the data tool rasterises them with rsvg-convert
at 1x and 2x while it builds. Run this again after changing a look or the
palette; it writes the same files every time.

    python3 Content/Art/make_art.py
"""

import json
import math
import os
import re

HERE = os.path.dirname(os.path.abspath(__file__))


def load_palette():
    with open(os.path.join(HERE, "Palette.json"), encoding="utf-8") as f:
        text = re.sub(r"^\s*//.*$", "", f.read(), flags=re.M)
    return json.loads(text)["colours"]


P = load_palette()


def svg(width, height, body):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}">\n{body}</svg>\n')


def circle(cx, cy, r, fill, extra=""):
    return f'  <circle cx="{cx:g}" cy="{cy:g}" r="{r:g}" fill="{P[fill]}"{extra}/>\n'


def ring(cx, cy, r, stroke, width, extra=""):
    return f'  <circle cx="{cx:g}" cy="{cy:g}" r="{r:g}" fill="none" stroke="{P[stroke]}" stroke-width="{width:g}"{extra}/>\n'


def rect(x, y, w, h, fill, rx=0, extra=""):
    return f'  <rect x="{x:g}" y="{y:g}" width="{w:g}" height="{h:g}" rx="{rx:g}" fill="{P[fill]}"{extra}/>\n'


def ellipse(cx, cy, rx, ry, fill, extra=""):
    return f'  <ellipse cx="{cx:g}" cy="{cy:g}" rx="{rx:g}" ry="{ry:g}" fill="{P[fill]}"{extra}/>\n'


def path(d, fill, extra=""):
    return f'  <path d="{d}" fill="{P[fill]}"{extra}/>\n'


def stroke_path(d, stroke, width, extra=""):
    return (f'  <path d="{d}" fill="none" stroke="{P[stroke]}" stroke-width="{width:g}" '
            f'stroke-linecap="round" stroke-linejoin="round"{extra}/>\n')


def radial(id_, inner, outer, outer_opacity=0):
    return (f'  <defs><radialGradient id="{id_}">'
            f'<stop offset="0" stop-color="{P[inner]}"/>'
            f'<stop offset="1" stop-color="{P[outer]}" stop-opacity="{outer_opacity:g}"/>'
            f'</radialGradient></defs>\n')


def linear(id_, first, last, first_opacity=1, last_opacity=1, vertical=False):
    x2, y2 = ("0", "1") if vertical else ("1", "0")
    return (f'  <defs><linearGradient id="{id_}" x1="0" y1="0" x2="{x2}" y2="{y2}">'
            f'<stop offset="0" stop-color="{P[first]}" stop-opacity="{first_opacity:g}"/>'
            f'<stop offset="1" stop-color="{P[last]}" stop-opacity="{last_opacity:g}"/>'
            f'</linearGradient></defs>\n')


def arrow(cx, cy, size, angle, fill):
    """A chevron arrow pointing at angle degrees (0 up, clockwise)."""
    pts = [(0, -size), (size * 0.8, size * 0.1), (size * 0.3, size * 0.1), (size * 0.3, size * 0.8),
           (-size * 0.3, size * 0.8), (-size * 0.3, size * 0.1), (-size * 0.8, size * 0.1)]
    a = math.radians(angle)
    out = []
    for x, y in pts:
        out.append((cx + x * math.cos(a) - y * math.sin(a), cy + x * math.sin(a) + y * math.cos(a)))
    d = "M " + " L ".join(f"{x:.2f} {y:.2f}" for x, y in out) + " Z"
    return path(d, fill)


# ---------------------------------------------------------------- the sets

def marks():
    """Bounce marks, drawn white: the play level tints each ball's own."""
    out = {}
    for name, size in (("Mark", 24), ("MarkOld", 16)):
        out[name] = svg(size, size, ring(size / 2, size / 2, size / 2 - 3, "White", 3))
    moves = {"LowStraight": (180, False), "LowSide": (135, False), "HighStraight": (180, True), "HighSide": (135, True)}
    for name, (angle, high) in moves.items():
        for suffix, size in (("", 24), ("Old", 16)):
            body = arrow(size / 2, size / 2, size * 0.4, angle, "White")
            if high:
                body += rect(size * 0.2, 1, size * 0.6, max(2, size * 0.1), "White", 1)
            out[name + suffix] = svg(size, size, body)
    return out


def stage():
    out = {}
    out["BallMarker"] = svg(32, 32, ring(16, 16, 12, "White", 4) + circle(16, 16, 4, "White"))
    out["Shadow"] = svg(64, 16, radial("s", "Black", "Black") .replace('stop-opacity="0"', 'stop-opacity="0"')
                        + '  <ellipse cx="32" cy="8" rx="30" ry="7" fill="url(#s)" fill-opacity="0.5"/>\n')
    out["HintLeft"] = svg(48, 48, arrow(24, 24, 18, 270, "White"))
    out["HintRight"] = svg(48, 48, arrow(24, 24, 18, 90, "White"))
    out["LaneLine"] = svg(8, 64, rect(2, 0, 4, 64, "White", 2, ' fill-opacity="0.6"'))
    out["BeatPulse"] = svg(64, 64, ring(32, 32, 26, "White", 6))
    for i, (angle, combo) in enumerate(((0, 0), (270, 0), (90, 0), (180, 0), (315, 1), (45, 1)), start=1):
        body = rect(2, 2, 36, 36, "White", 8, ' fill-opacity="0.25"') + arrow(20, 20, 12, angle, "White")
        if combo:
            body += ring(20, 20, 17, "White", 2)
        out[f"Key{i}"] = svg(40, 40, body)
    # The player's ball on the left; the caption ("Join") is a label of the
    # stage to its right, in White on the player's colour.
    out["JoinOne"] = svg(96, 48, rect(2, 2, 92, 44, "PlayerOne", 14) + circle(22, 24, 10, "White"))
    out["JoinTwo"] = svg(96, 48, rect(2, 2, 92, 44, "PlayerTwo", 14) + circle(22, 24, 10, "White"))
    return out


def ui():
    out = {}
    # The On look (a toggle that is on, a button held down) is the light green
    # of the first player, where the Ink captions read at 6.5:1.
    out["ButtonOn"] = svg(160, 48, rect(1, 3, 158, 44, "PanelDarkEdge", 16) + rect(1, 1, 158, 42, "PlayerOneLight", 16))
    out["ButtonOff"] = svg(160, 48, rect(1, 3, 158, 44, "PanelEdge", 16) + rect(1, 1, 158, 42, "Panel", 16))
    out["Panel"] = svg(64, 64, rect(0, 0, 64, 64, "PanelEdge", 16) + rect(3, 3, 58, 58, "Panel", 13))
    out["PanelDark"] = svg(64, 64, rect(0, 0, 64, 64, "PanelDarkEdge", 16) + rect(3, 3, 58, 58, "PanelDark", 13))
    # A friends row: the list tints the frame by rank (drawn white, with a
    # solid tab at its left end, inside the slice border); the texts stand on
    # the untinted dark panel within it, where white text reads on every rank.
    out["RowBackground"] = svg(32, 32, path("M 8 0 L 24 0 A 8 8 0 0 1 32 8 L 32 24 A 8 8 0 0 1 24 32 L 8 32 "
                                            "A 8 8 0 0 1 0 24 L 0 8 A 8 8 0 0 1 8 0 Z "
                                            "M 8 3 L 24 3 A 5 5 0 0 1 29 8 L 29 24 A 5 5 0 0 1 24 29 L 8 29 Z",
                                            "White", ' fill-rule="evenodd"'))
    out["RowPanel"] = svg(32, 32, rect(0, 0, 32, 32, "PanelDark", 8))
    # The gallery list's cover above and below its window, in the screen's
    # own colour: rows that scroll out of the window pass under it.
    out["ListCover"] = svg(16, 16, rect(0, 0, 16, 16, "Ink"))
    # The play score's plate: the score is drawn in pure red, which reads at
    # 4.5:1 only on (near) black, whatever sky is behind.
    out["Plate"] = svg(32, 32, rect(0, 0, 32, 32, "Black", 8))
    out["Back"] = svg(48, 48, circle(24, 24, 22, "PanelDark") + arrow(24, 24, 13, 270, "White"))
    out["MusicOn"] = svg(48, 48, circle(24, 24, 22, "PanelDark")
                         + path("M 20 12 L 34 9 L 34 30 A 5 5 0 1 1 31 26 L 31 15 L 23 17 L 23 33 A 5 5 0 1 1 20 29 Z", "White"))
    out["MusicOff"] = svg(48, 48, circle(24, 24, 22, "InkSoft")
                          + path("M 20 12 L 34 9 L 34 30 A 5 5 0 1 1 31 26 L 31 15 L 23 17 L 23 33 A 5 5 0 1 1 20 29 Z", "Mist")
                          + stroke_path("M 10 38 L 38 10", "PlayerTwo", 4))
    out["SwitchOn"] = svg(64, 32, rect(1, 1, 62, 30, "PlayerOne", 15) + circle(47, 16, 12, "White"))
    out["SwitchOff"] = svg(64, 32, rect(1, 1, 62, 30, "Grey", 15) + circle(17, 16, 12, "White"))
    # Provider icons: generic pictures of what each service does, no marks of their own.
    out["ProviderFriends"] = svg(48, 48, rect(1, 1, 46, 46, "SkyDeep", 10) + circle(18, 18, 7, "White") + circle(32, 20, 6, "White")
                                 + path("M 6 40 Q 18 22 30 40 Z", "White") + path("M 22 40 Q 32 26 42 40 Z", "White"))
    out["ProviderChatter"] = svg(48, 48, rect(1, 1, 46, 46, "Sky", 10)
                                 + path("M 10 12 L 38 12 Q 42 12 42 16 L 42 30 Q 42 34 38 34 L 20 34 L 12 41 L 14 34 L 10 34 Q 6 34 6 30 L 6 16 Q 6 12 10 12 Z", "White"))
    out["ProviderScores"] = svg(48, 48, rect(1, 1, 46, 46, "SunDeep", 10)
                                + path("M 14 10 L 34 10 L 32 24 Q 24 32 16 24 Z", "Sun") + rect(21, 28, 6, 8, "Sun") + rect(15, 36, 18, 4, "Sun", 1))
    out["Star"] = svg(32, 32, path(star_path(16, 16, 15, 6.5, 5), "Sun"))
    out["Close"] = svg(32, 32, circle(16, 16, 15, "PanelDark") + stroke_path("M 10 10 L 22 22 M 22 10 L 10 22", "White", 3))
    out["Dot"] = svg(16, 16, circle(8, 8, 6, "White"))
    # No icon: the best score's place for it while nobody has a score.
    out["NoIcon"] = svg(16, 16, "")
    # The friends list marks the player's own row with it, the others with the dot.
    out["RowStar"] = svg(16, 16, path(star_path(8, 8, 7.5, 3.25, 5), "Sun"))
    return out


def star_path(cx, cy, r1, r2, n):
    pts = []
    for i in range(2 * n):
        r = r1 if i % 2 == 0 else r2
        a = math.pi * i / n - math.pi / 2
        pts.append(f"{cx + r * math.cos(a):.2f} {cy + r * math.sin(a):.2f}")
    return "M " + " L ".join(pts) + " Z"


def mascot():
    """The mascot: a round fellow; faces, mouths and the notifier's faces as
    frame strips (expression 9, mouth 8, notifier 4)."""
    out = {}
    out["Body"] = svg(128, 128, ellipse(64, 112, 40, 10, "Black", ' fill-opacity="0.2"') + circle(64, 64, 52, "Sun")
                      + circle(64, 64, 44, "Sun") + ellipse(40, 96, 12, 8, "SunDeep") + ellipse(88, 96, 12, 8, "SunDeep"))
    out["Arm"] = svg(32, 48, rect(8, 0, 16, 44, "SunDeep", 8))
    eyes = [
        ("M 18 28 A 5 5 0 1 1 28 28 A 5 5 0 1 1 18 28 Z", "M 36 28 A 5 5 0 1 1 46 28 A 5 5 0 1 1 36 28 Z"),  # open
    ]
    brows = ["", "M 16 18 L 28 20 M 36 20 L 48 18", "M 16 20 L 28 18 M 36 18 L 48 20", "M 16 16 Q 22 12 28 16 M 36 16 Q 42 12 48 16"]
    for i in range(9):
        body = ""
        if i in (5, 6):  # lost: crosses
            body += stroke_path("M 18 22 L 28 32 M 28 22 L 18 32 M 36 22 L 46 32 M 46 22 L 36 32", "Ink", 3)
        elif i == 4:  # happy: arcs
            body += stroke_path("M 17 30 Q 23 22 29 30 M 35 30 Q 41 22 47 30", "Ink", 3)
        elif i == 8:  # wink
            body += path(eyes[0][0], "Ink") + stroke_path("M 36 28 L 46 28", "Ink", 3)
        else:
            r = 5 + (i % 4)
            body += circle(23, 28, r, "White") + circle(41, 28, r, "White") + circle(23, 28, r / 2, "Ink") + circle(41, 28, r / 2, "Ink")
        if brows[i % 4]:
            body += stroke_path(brows[i % 4], "Ink", 2)
        if i in (1, 2, 3, 4):
            body += ellipse(12, 42, 6, 3, "Blush") + ellipse(52, 42, 6, 3, "Blush")
        out[f"Face{i}"] = svg(64, 64, body)
    for i in range(8):
        openness = [0, 2, 5, 8, 11, 8, 4, 1][i]
        w = 14 + (i % 3) * 3
        if openness == 0:
            body = stroke_path(f"M {24 - w} 16 Q 24 22 {24 + w} 16", "Ink", 3)
        else:
            body = ellipse(24, 16, w, openness + 1, "Ink") + ellipse(24, 16 + openness * 0.5, w * 0.6, openness * 0.5 + 0.5, "Blush")
        out[f"Mouth{i}"] = svg(48, 32, body)
    # The notifier: the mascot's head alone, for the title scene. Frame 0 is
    # at rest, 1 the blink (eyes shut), 3 the look up at the hint; 2 and 4
    # open the mouth for talking.
    notifier_eyes = {
        "open": circle(23, 28, 5, "White") + circle(41, 28, 5, "White") + circle(24, 29, 2.5, "Ink") + circle(42, 29, 2.5, "Ink"),
        "shut": stroke_path("M 18 29 Q 23 33 28 29 M 36 29 Q 41 33 46 29", "Ink", 2.5),
        "up": circle(23, 27, 6, "White") + circle(41, 27, 6, "White") + circle(25, 24, 2.5, "Ink") + circle(43, 24, 2.5, "Ink"),
    }
    notifier_mouths = {
        "rest": stroke_path("M 24 42 Q 32 48 40 42", "Ink", 2.5),
        "half": ellipse(32, 44, 6, 3, "Ink") + ellipse(32, 45.5, 3.5, 1.5, "Blush"),
        "round": ellipse(32, 44, 4, 4, "Ink"),
        "wide": ellipse(32, 44, 8, 6, "Ink") + ellipse(32, 47, 5, 2.5, "Blush"),
    }
    frames = [("open", "rest"), ("shut", "rest"), ("open", "half"), ("up", "round"), ("open", "wide")]
    for i, (eyes, mouth) in enumerate(frames):
        body = (circle(32, 33, 29, "SunDeep") + circle(32, 32, 28, "Sun") + ellipse(13, 40, 5, 3, "Blush") + ellipse(51, 40, 5, 3, "Blush")
                + notifier_eyes[eyes] + notifier_mouths[mouth])
        out[f"Notifier{i}"] = svg(64, 64, body)
    # The hint the notifier shows while it explains the swipe: a bubble with
    # a ball and the push that sends it up.
    out["NotifierHint"] = svg(64, 56, path("M 10 2 L 54 2 Q 62 2 62 10 L 62 38 Q 62 46 54 46 L 22 46 L 10 54 L 13 46 L 10 46 "
                                           "Q 2 46 2 38 L 2 10 Q 2 2 10 2 Z", "Cloud")
                              + circle(22, 32, 8, "PlayerOne") + circle(19.5, 29.5, 2.5, "PlayerOneLight") + arrow(44, 22, 12, 0, "SkyDeep"))
    # The twinkle that goes with a blink.
    out["NotifierTwinkle"] = svg(24, 24, path("M 12 1 Q 13.5 10.5 23 12 Q 13.5 13.5 12 23 Q 10.5 13.5 1 12 Q 10.5 10.5 12 1 Z", "White")
                                 + circle(12, 12, 3, "Sun"))
    return out


def intro():
    """The opening's two pictures (a morning over the meadow, then the game's
    emblem), which fade one after the other, and their small pieces."""
    out = {}
    out["IntroMeadow"] = svg(192, 96, rect(2, 2, 188, 92, "Sky", 24) + circle(146, 38, 18, "Sun")
                             + path("M 2 70 Q 60 44 120 62 Q 160 74 190 58 L 190 70 Q 190 94 166 94 L 26 94 Q 2 94 2 70 Z", "Grass")
                             + path("M 2 80 Q 70 64 190 78 L 190 70 Q 190 94 166 94 L 26 94 Q 2 94 2 80 Z", "GrassDark")
                             + circle(58, 34, 11, "PlayerOne") + circle(55, 31, 3.5, "PlayerOneLight")
                             + circle(92, 22, 11, "PlayerTwo") + circle(89, 19, 3.5, "PlayerTwoLight")
                             + stroke_path("M 40 62 Q 50 44 58 48 M 76 56 Q 84 34 92 36", "White", 2, ' stroke-opacity="0.7"'))
    out["Emblem"] = svg(192, 96, rect(2, 2, 188, 92, "PanelDark", 24) + circle(60, 48, 26, "PlayerOne") + circle(132, 48, 26, "PlayerTwo")
                        + stroke_path("M 34 80 Q 96 10 158 80", "Sun", 5))
    out["IntroBallOne"] = svg(64, 64, circle(32, 32, 30, "PlayerOne") + circle(24, 22, 8, "PlayerOneLight"))
    out["IntroBallTwo"] = svg(64, 64, circle(32, 32, 30, "PlayerTwo") + circle(24, 22, 8, "PlayerTwoLight"))
    out["IntroSun"] = svg(96, 96, "".join(
        stroke_path(f"M {48 + 34 * math.cos(a):.2f} {48 + 34 * math.sin(a):.2f} L {48 + 46 * math.cos(a):.2f} {48 + 46 * math.sin(a):.2f}", "SunDeep", 4)
        for a in (math.pi * k / 6 for k in range(12))) + circle(48, 48, 28, "Sun"))
    out["IntroStar"] = svg(32, 32, path(star_path(16, 16, 15, 6.5, 5), "White"))
    return out


def scenery():
    """Large scenery pieces: the tool meshes their alpha (opaque fill, blended edge)."""
    out = {}
    out["Tree"] = svg(128, 192, rect(54, 110, 20, 82, "Bark", 4) + circle(64, 70, 54, "Leaf") + circle(40, 92, 30, "Leaf")
                      + circle(90, 90, 32, "Leaf") + circle(52, 52, 16, "Grass", ' fill-opacity="0.6"'))
    out["Bush"] = svg(128, 64, ellipse(64, 44, 62, 20, "Leaf") + circle(40, 34, 22, "Leaf") + circle(80, 30, 26, "Leaf")
                      + circle(70, 26, 10, "Grass", ' fill-opacity="0.6"'))
    out["Cloud"] = svg(192, 96, ellipse(96, 64, 90, 28, "Cloud") + circle(70, 46, 34, "Cloud") + circle(118, 40, 38, "Cloud")
                       + ellipse(96, 80, 80, 10, "Mist", ' fill-opacity="0.5"'))
    out["Hill"] = svg(256, 128, path("M 0 128 Q 128 -40 256 128 Z", "GrassDark") + path("M 30 128 Q 128 0 226 128 Z", "Grass"))
    out["Rock"] = svg(96, 64, path("M 6 62 L 18 24 L 46 6 L 76 16 L 92 62 Z", "StoneDark") + path("M 18 58 L 26 28 L 46 14 L 68 22 L 80 58 Z", "Stone"))
    return out


def mover():
    """The side-view character's frames: idle, walk, run and jump."""
    out = {}

    def figure(lean, left_leg, right_leg, arms, crouch=0):
        body = ellipse(24, 62, 12, 2, "Black", ' fill-opacity="0.25"')
        body += stroke_path(f"M 24 {40 + crouch} L {24 + left_leg} 60", "InkSoft", 5)
        body += stroke_path(f"M 24 {40 + crouch} L {24 + right_leg} 60", "Ink", 5)
        body += rect(14 + lean, 20 + crouch, 20, 24, "SkyDeep", 8)
        body += stroke_path(f"M {24 + lean} {26 + crouch} L {24 + lean + arms} {38 + crouch}", "Skin", 4)
        body += circle(24 + lean, 12 + crouch, 10, "Skin") + circle(28 + lean, 10 + crouch, 2, "Ink")
        return svg(48, 64, body)

    out["MoverIdle0"] = figure(0, -4, 4, 3)
    out["MoverIdle1"] = figure(0, -4, 4, 2, 1)
    for i, (a, b) in enumerate(((-8, 8), (-3, 3), (8, -8), (3, -3))):
        out[f"MoverWalk{i}"] = figure(1, a, b, -a // 2)
        out[f"MoverRun{i}"] = figure(4, int(a * 1.5), int(b * 1.5), -a, 1)
    out["MoverJump0"] = figure(2, -6, 10, 8, -2)
    out["MoverJump1"] = figure(2, -2, 4, 10, 2)
    return out


def tiles(prefix, top, top_dark, fill, fill_dark):
    """One tile set: two fill variants, the top and bottom strips with their
    end caps, and the side strips."""
    out = {}
    speckles = [(6, 8), (20, 5), (12, 20), (26, 24), (4, 28)]
    for v in range(2):
        body = rect(0, 0, 32, 32, fill)
        for j, (x, y) in enumerate(speckles):
            if (j + v) % 2 == 0:
                body += circle((x + 9 * v) % 32, (y + 5 * v) % 32, 2, fill_dark)
        out[f"{prefix}Fill{v}"] = svg(32, 32, body)
    out[f"{prefix}Top"] = svg(32, 16, rect(0, 0, 32, 12, top) + rect(0, 10, 32, 6, top_dark)
                              + path("M 0 12 L 4 16 L 8 12 L 12 16 L 16 12 L 20 16 L 24 12 L 28 16 L 32 12 Z", top_dark))
    out[f"{prefix}TopLeftEnd"] = svg(16, 16, path("M 16 0 L 16 16 L 6 16 Q 0 16 0 10 L 0 6 Q 0 0 6 0 Z", top) + rect(4, 10, 12, 6, top_dark, 2))
    out[f"{prefix}TopRightEnd"] = svg(16, 16, path("M 0 0 L 0 16 L 10 16 Q 16 16 16 10 L 16 6 Q 16 0 10 0 Z", top) + rect(0, 10, 12, 6, top_dark, 2))
    out[f"{prefix}Bottom"] = svg(32, 8, rect(0, 0, 32, 8, fill_dark) + rect(0, 0, 32, 3, fill))
    out[f"{prefix}BottomLeftEnd"] = svg(8, 8, path("M 8 0 L 8 8 L 4 8 Q 0 8 0 4 L 0 0 Z", fill_dark))
    out[f"{prefix}BottomRightEnd"] = svg(8, 8, path("M 0 0 L 0 8 L 4 8 Q 8 8 8 4 L 8 0 Z", fill_dark))
    out[f"{prefix}Left"] = svg(8, 32, rect(0, 0, 8, 32, fill_dark) + rect(5, 0, 3, 32, fill))
    out[f"{prefix}Right"] = svg(8, 32, rect(0, 0, 8, 32, fill_dark) + rect(0, 0, 3, 32, fill))
    return out


def textures():
    """Single textures: the ball, particle, trail and the loading screen's card and bar (1x only)."""
    out = {}
    out["Ball"] = svg(64, 64, radial("b", "White", "Mist", 1).replace('<radialGradient id="b">', '<radialGradient id="b" cx="0.4" cy="0.35" r="0.7">')
                      + '  <circle cx="32" cy="32" r="30" fill="url(#b)"/>\n')
    out["Particle"] = svg(32, 32, radial("p", "White", "White") + '  <circle cx="16" cy="16" r="16" fill="url(#p)"/>\n')
    out["Trail"] = svg(32, 8, linear("t", "White", "White", 1, 0) + '  <rect x="0" y="0" width="32" height="8" fill="url(#t)"/>\n')
    card = rect(0, 0, 480, 320, "PanelDark") + rect(16, 16, 448, 288, "PanelDarkEdge", 24)
    card += circle(190, 140, 44, "PlayerOne") + circle(290, 140, 44, "PlayerTwo") + stroke_path("M 130 210 Q 240 60 350 210", "Sun", 8)
    card += "".join(circle(150 + 60 * k, 256, 6, "Mist") for k in range(4))
    out["LoadingCard"] = svg(480, 320, card)
    out["BarLeft"] = svg(8, 16, path("M 8 0 L 8 16 L 6 16 Q 0 16 0 10 L 0 6 Q 0 0 6 0 Z", "Sun"))
    out["BarFill"] = svg(4, 16, rect(0, 0, 4, 16, "Sun"))
    out["BarRight"] = svg(8, 16, path("M 0 0 L 0 16 L 2 16 Q 8 16 8 10 L 8 6 Q 8 0 2 0 Z", "Sun"))
    return out


SETS = {
    # set: (drawings, trim transparent edges, mesh the sprites)
    "Marks": (marks, True, False),
    "Stage": (stage, True, False),
    "Ui": (ui, False, False),
    "Mascot": (mascot, False, False),
    "Intro": (intro, True, False),
    "Scenery": (scenery, False, True),
    "Mover": (mover, False, False),
    "Meadow": (lambda: tiles("Meadow", "Grass", "GrassDark", "Soil", "SoilDark"), False, False),
    "Quarry": (lambda: tiles("Quarry", "Stone", "StoneDark", "StoneDark", "InkSoft"), False, False),
}


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def main():
    for set_name, (make, trim, mesh) in SETS.items():
        drawings = make()
        entries = []
        for name in sorted(drawings):
            write(os.path.join(HERE, set_name, name + ".svg"), drawings[name])
            entry = {"name": name, "source": f"Art/{set_name}/{name}.svg"}
            if mesh:
                entry["mesh"] = True
            entries.append(entry)
        pack = {"sprites": entries, "paddingX": 2, "paddingY": 2, "maxWidth": 1024, "maxHeight": 1024,
                "trimTransparent": trim, "trimAlignment": 1}
        write(os.path.join(HERE, set_name + ".json"), json.dumps({"pack": pack}, indent=4) + "\n")
    for name, text in textures().items():
        write(os.path.join(HERE, "Textures", name + ".svg"), text)


if __name__ == "__main__":
    main()
