#!/usr/bin/env python3
"""A model of the grid's edge decoration, written from the grid's rules
(exposure tests, corner flags, surface groups, the seven edge passes and the
tile rectangles), in float32 arithmetic. It makes a grid in which every kind
stands beside every other kind (and the empty cell) to its right and below
it, and writes ../EdgeGoldens.cs: the grid, its tile set and, per surface
group, the number of its edge quads and a 64-bit FNV-1a hash of their
corners and texture coordinates as float32 bits, in order. Run it after
changing the rules; the output is committed."""
import os
import random
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
WIDTH = 40
HEIGHT = 0  # set by make_grid


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def bits(x):
    return struct.unpack("<I", struct.pack("<f", x))[0]


TOP_FULL = {1, 6, 7, 8, 9}
BOTTOM_FULL = {1, 2, 3, 4, 5}
LEFT_FULL = {1, 3, 5, 6, 8}
RIGHT_FULL = {1, 2, 4, 7, 9}
PARTNER = {4: -1, 5: 1, 8: 1, 9: -1}

# key: list of (rect x, y, w, h as float32, width, height, sourceWidth,
# sourceHeight, offsetX, offsetY, offset x, offset y) in list order.
KEYS = ["Top", "TopLeftEnd", "TopRightEnd", "Fill", "Bottom", "BottomLeftEnd", "BottomRightEnd", "Left", "Right"]
ENTRIES = [
    (3, (0.0, 0.5, 0.25, 0.25), 16, 16, 16, 16, 0, 0, 0.0, 0.0),
    (0, (0.25, 0.875, 0.25, 0.0625), 16, 6, 16, 8, 0, 1, 0.0, 0.0),
    (3, (0.25, 0.5, 0.25, 0.25), 16, 16, 16, 16, 0, 0, 0.0, 0.0),
    (0, (0.5, 0.875, 0.2, 0.1), 14, 7, 16, 10, 1, 2, 0.0, 0.1),
    (1, (0.5, 0.75, 0.1, 0.1), 6, 6, 8, 8, 1, 1, 0.0, 0.0),
    (2, (0.625, 0.75, 0.1, 0.1), 7, 6, 8, 8, 0, 1, 0.05, 0.0),
    (4, (0.0, 0.25, 0.3, 0.05), 16, 5, 16, 7, 0, 1, 0.0, -0.1),
    (5, (0.75, 0.75, 0.1, 0.1), 8, 8, 8, 8, 0, 0, 0.0, 0.0),
    (6, (0.875, 0.75, 0.1, 0.1), 5, 8, 8, 8, 3, 0, 0.0, 0.0),
    (7, (0.0, 0.0, 0.05, 0.25), 5, 16, 8, 16, 2, 0, 0.0, 0.0),
    (8, (0.125, 0.0, 0.05, 0.25), 5, 16, 8, 16, 1, 0, -0.125, 0.0),
    (8, (0.25, 0.0, 0.05, 0.25), 6, 16, 8, 16, 0, 0, 0.0, 0.0),
]
ENTRIES = [(k, tuple(f32(v) for v in r), w, h, sw, sh, ox, oy, f32(dx), f32(dy))
           for (k, r, w, h, sw, sh, ox, oy, dx, dy) in ENTRIES]


def choose(key, n):
    count = sum(1 for e in ENTRIES if e[0] == key)
    if count == 0:
        return None
    k = abs(n) % count * (1 if n >= 0 else -1)
    for e in ENTRIES:
        if e[0] != key:
            continue
        if k <= 0:
            return e
        k -= 1
    return None


class Grid:
    def __init__(self, kinds, anchors, randoms):
        self.kind, self.anchor, self.rnd = kinds, anchors, randoms
        self.flags = [0] * (WIDTH * HEIGHT)

    def inside(self, x, y):
        return 0 <= x < WIDTH and 0 <= y < HEIGHT

    def cell(self, x, y):
        """The index of the cell holding the piece, or None outside."""
        if not self.inside(x, y):
            return None
        i = x + y * WIDTH
        return self.anchor[i] if self.anchor[i] >= 0 else i

    def k(self, x, y):
        c = self.cell(x, y)
        return None if c is None else self.kind[c]

    def occupied(self, x, y):
        c = self.cell(x, y)
        return c is not None and self.kind[c] != 0

    def top_exposed(self, x, y):
        if y - 1 < 0 or self.k(x, y) not in TOP_FULL:
            return False
        n = self.k(x, y - 1)
        return n is not None and n in {0, 6, 7, 8, 9}

    def bottom_exposed(self, x, y):
        if y + 1 >= HEIGHT or self.k(x, y) not in BOTTOM_FULL:
            return False
        n = self.k(x, y + 1)
        return n is not None and n in {0, 2, 3, 4, 5}

    def left_exposed(self, x, y):
        if x - 1 < 0 or self.k(x, y) not in LEFT_FULL:
            return False
        if self.cell(x - 1, y) == self.cell(x, y):
            return False
        return self.k(x - 1, y) in {0, 3, 5, 6, 8}

    def right_exposed(self, x, y):
        if x + 1 >= WIDTH or self.k(x, y) not in RIGHT_FULL:
            return False
        if self.cell(x + 1, y) == self.cell(x, y):
            return False
        return self.k(x + 1, y) in {0, 2, 4, 7, 9}

    def add(self, x, y, b):
        if self.inside(x, y):
            self.flags[x + y * WIDTH] |= b

    def has(self, x, y, b):
        return self.inside(x, y) and self.flags[x + y * WIDTH] & b != 0

    def corner_flags(self):
        for y in range(HEIGHT):
            for x in range(WIDTH):
                c = self.cell(x, y)
                kind = self.kind[c]
                if kind == 0:
                    continue
                anchor = c == x + y * WIDTH
                if kind == 2:
                    self.add(x, y + 1, 1); self.add(x, y, 2)
                elif kind == 4:
                    if anchor:
                        self.add(x - 1, y + 1, 1); self.add(x, y, 2)
                elif kind == 3:
                    self.add(x, y, 1); self.add(x, y + 1, 2)
                elif kind == 5:
                    if anchor:
                        self.add(x, y, 1); self.add(x + 1, y + 1, 2)
                elif self.top_exposed(x, y):
                    self.add(x, y, 3)
                if kind == 6:
                    self.add(x, y - 1, 4); self.add(x, y, 8)
                elif kind == 8:
                    if anchor:
                        self.add(x + 1, y - 1, 4); self.add(x, y, 8)
                elif kind == 7:
                    self.add(x, y - 1, 8); self.add(x, y, 4)
                elif kind == 9:
                    if anchor:
                        self.add(x - 1, y - 1, 8); self.add(x, y, 4)
                elif self.bottom_exposed(x, y):
                    self.add(x, y, 12)

    def groups(self):
        visits = [0] * (WIDTH * HEIGHT)
        found = []
        for y in range(HEIGHT):
            for x in range(WIDTH):
                if visits[x + y * WIDTH] != 0 or not self.occupied(x, y):
                    continue
                queue, group, head = [x + y * WIDTH], [], 0
                while head < len(queue):
                    i = queue[head]
                    head += 1
                    if visits[i]:
                        continue
                    visits[i] += 1
                    cx, cy = i % WIDTH, i // WIDTH
                    if self.kind[self.cell(cx, cy)] != 0:
                        group.append(i)
                    for dx, dy in ((0, 1), (1, 1), (1, 0), (1, -1), (0, -1), (-1, -1), (-1, 0), (-1, 1)):
                        nx, ny = cx + dx, cy + dy
                        if self.inside(nx, ny) and self.occupied(nx, ny):
                            queue.append(nx + ny * WIDTH)
                if group:
                    found.append(group)
        return found

    def tile(self, key, x, y, ax, ay):
        """left, right, top, bottom, uv rect of a piece, as float32."""
        seed = self.rnd[x + y * WIDTH] if self.inside(x, y) else 0
        ref = choose(3, 0)
        e = choose(key, seed)
        if e is None:
            raise SystemExit("the model's tile set misses key %d" % key)
        _, rect, w, h, sw, sh, ox, oy, dx, dy = e
        sx = f32(f32(w) / f32(ref[2]))
        sy = f32(f32(h) / f32(ref[3]))
        fx = f32(f32(sw) / f32(ref[2]))
        fy = f32(f32(sh) / f32(ref[3]))
        left = f32(x)
        right = f32(f32(x) + sx)
        top = f32(f32(y + 1) - sy)
        bottom = f32(y + 1)
        tx = f32(f32(ox) / f32(sw))
        ty = f32(f32(oy) / f32(sh))
        offx = f32(dx + f32(tx * fx))
        offy = f32(dy + f32(-f32(ty * fy)))
        offx = f32(offx + f32(f32(ax) * fx))
        offy = f32(offy + f32(-f32(f32(ay) * fy)))
        return f32(left + offx), f32(right + offx), f32(top + offy), f32(bottom + offy), rect

    def quad(self, out, piece, sl, sr):
        left, right, top, bottom, (rx, ry, rw, rh) = piece
        h = f32(HEIGHT)
        sl, sr = f32(sl), f32(sr)
        corners = [(left, f32(f32(h - top) + sl)), (left, f32(f32(h - bottom) + sl)),
                   (right, f32(f32(h - bottom) + sr)), (right, f32(f32(h - top) + sr))]
        uvs = [(rx, f32(ry + rh)), (rx, ry), (f32(rx + rw), ry), (f32(rx + rw), f32(ry + rh))]
        out.append([c for p in corners for c in p] + [c for p in uvs for c in p])

    def edges(self, group):
        out = []
        for p in range(1, 8):
            for i in group:
                x, y = i % WIDTH, i // WIDTH
                c = self.cell(x, y)
                kind = self.kind[c]
                anchor = c == i
                if p == 1:
                    if self.left_exposed(x, y):
                        self.quad(out, self.tile(7, x, y, -0.5, 0), 0, 0)
                    if self.right_exposed(x, y):
                        self.quad(out, self.tile(8, x + 1, y, -0.5, 0), 0, 0)
                elif p == 2:
                    strip = self.tile(4, x, y, 0, -0.5)
                    if kind == 6:
                        self.quad(out, strip, 0, 1)
                    elif kind == 7:
                        self.quad(out, strip, 1, 0)
                    elif kind == 8:
                        if anchor:
                            self.quad(out, strip, 0, 0.5)
                            self.quad(out, self.tile(4, x + 1, y, 0, -0.5), 0.5, 1)
                    elif kind == 9:
                        if anchor:
                            self.quad(out, strip, 0.5, 0)
                            self.quad(out, self.tile(4, x - 1, y, 0, -0.5), 1, 0.5)
                    elif self.bottom_exposed(x, y):
                        self.quad(out, strip, 0, 0)
                elif p == 3:
                    if self.has(x, y, 8) and not self.has(x - 1, y, 4):
                        self.quad(out, self.tile(5, x, y, -0.5, -0.5), 0, 0)
                elif p == 4:
                    if self.has(x, y, 4) and not self.has(x + 1, y, 8):
                        self.quad(out, self.tile(6, x + 1, y, -0.5, -0.5), 0, 0)
                elif p == 5:
                    strip = self.tile(0, x, y, 0, -0.5)
                    if kind == 2:
                        self.quad(out, strip, 0, 1)
                    elif kind == 3:
                        self.quad(out, strip, 1, 0)
                    elif kind == 4:
                        if anchor:
                            self.quad(out, strip, 0.5, 1)
                            self.quad(out, self.tile(0, x - 1, y, 0, -0.5), 0, 0.5)
                    elif kind == 5:
                        if anchor:
                            self.quad(out, strip, 1, 0.5)
                            self.quad(out, self.tile(0, x + 1, y, 0, -0.5), 0.5, 0)
                    elif self.top_exposed(x, y):
                        self.quad(out, strip, 1, 1)
                elif p == 6:
                    for k in (0, 1):
                        if self.has(x, y + k, 1) and not self.has(x - 1, y + k, 2):
                            self.quad(out, self.tile(1, x, y + k - 1, -0.5, -0.5), 0, 0)
                else:
                    for k in (0, 1):
                        if self.has(x, y + k, 2) and not self.has(x + 1, y + k, 1):
                            self.quad(out, self.tile(2, x + 1, y + k - 1, -0.5, -0.5), 0, 0)
        return out


def width_of(kind):
    return 2 if kind in PARTNER else 1


def make_grid():
    """Rows of "a b ." for every ordered pair (a left of b), then bands of
    "a over b" for every pair, each band and row of pairs framed by empty rows."""
    global HEIGHT
    placements = []  # (leftmost x, y, kind)
    y, x = 1, 1
    for a in range(10):
        for b in range(10):
            need = width_of(a) + width_of(b) + 1
            if x + need > WIDTH:
                y, x = y + 2, 1
            placements.append((x, y, a))
            placements.append((x + width_of(a), y, b))
            x += need
    y, x = y + 2, 1
    for a in range(10):
        for b in range(10):
            need = max(width_of(a), width_of(b)) + 1
            if x + need > WIDTH:
                y, x = y + 3, 1
            placements.append((x, y, a))
            placements.append((x, y + 1, b))
            x += need
    HEIGHT = y + 3
    kinds = [0] * (WIDTH * HEIGHT)
    anchors = [-1] * (WIDTH * HEIGHT)
    for left, row, kind in placements:
        if kind == 0:
            continue
        ax = left + 1 if PARTNER.get(kind) == -1 else left
        i = ax + row * WIDTH
        kinds[i] = kind
        if kind in PARTNER:
            anchors[ax + PARTNER[kind] + row * WIDTH] = i
    rng = random.Random(58)
    randoms = [rng.randrange(2147483647) for _ in range(WIDTH * HEIGHT)]
    return kinds, anchors, randoms


def coverage(kinds, anchors):
    """The (kind, neighbour kind, direction) triples present; a covered cell
    counts as its piece."""
    seen = set()
    for y in range(HEIGHT):
        for x in range(WIDTH):
            a = kinds[anchors[x + y * WIDTH] if anchors[x + y * WIDTH] >= 0 else x + y * WIDTH]
            for d, (dx, dy) in enumerate(((1, 0), (0, 1))):
                nx, ny = x + dx, y + dy
                if nx < WIDTH and ny < HEIGHT:
                    j = nx + ny * WIDTH
                    seen.add((a, kinds[anchors[j] if anchors[j] >= 0 else j], d))
    return seen


def fnv(words):
    h = 0xCBF29CE484222325
    for w in words:
        for shift in (0, 8, 16, 24):
            h ^= (w >> shift) & 0xFF
            h = (h * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return h


def main():
    kinds, anchors, randoms = make_grid()
    n = len(coverage(kinds, anchors))
    assert n == 200, n
    grid = Grid(kinds, anchors, randoms)
    grid.corner_flags()
    groups = grid.groups()
    lines = []
    lines.append("// Written by Fixtures/edge_model.py; do not edit.")
    lines.append("namespace LevelsTests")
    lines.append("{")
    lines.append("    static class EdgeGoldens")
    lines.append("    {")
    lines.append("        public const int Width = %d;" % WIDTH)
    lines.append("        public const int Height = %d;" % HEIGHT)
    lines.append("        public static readonly int[] Kinds = { %s };" % ", ".join(map(str, kinds)))
    lines.append("        public static readonly int[] Anchors = { %s };" % ", ".join(map(str, anchors)))
    lines.append("        public static readonly int[] Randoms = { %s };" % ", ".join(map(str, randoms)))
    lines.append("        // key, rect bits x y w h, width, height, sourceWidth, sourceHeight, offsetX, offsetY, offset bits x y")
    lines.append("        public static readonly uint[][] Entries =")
    lines.append("        {")
    for k, r, w, h, sw, sh, ox, oy, dx, dy in ENTRIES:
        vals = [k] + [bits(v) for v in r] + [w, h, sw, sh, ox, oy, bits(dx), bits(dy)]
        lines.append("            new uint[] { %s }," % ", ".join("0x%x" % v for v in vals))
    lines.append("        };")
    lines.append("        // Per group: its first cell, its quad count and the hash of its quads.")
    lines.append("        public static readonly ulong[][] Groups =")
    lines.append("        {")
    total = 0
    for group in groups:
        quads = grid.edges(group)
        total += len(quads)
        words = [bits(v) for q in quads for v in q]
        lines.append("            new ulong[] { %d, %d, 0x%x }," % (group[0], len(quads), fnv(words)))
    lines.append("        };")
    lines.append("    }")
    lines.append("}")
    with open(os.path.join(HERE, "..", "EdgeGoldens.cs"), "w") as f:
        f.write("\n".join(lines) + "\n")
    print("%d x %d, %d groups, %d quads" % (WIDTH, HEIGHT, len(groups), total))


if __name__ == "__main__":
    main()
