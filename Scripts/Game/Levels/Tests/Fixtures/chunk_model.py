#!/usr/bin/env python3
"""The grid construction's records, modelled from the construction's rules
(fill chunks and their shapes, one edge chunk per surface group, chunks
carried on into further records before the engine's vertex limit) on top
of edge_model.py's edge decoration, in float32. For the edge model's grid in
chunks of 7, and for a 100 x 50 checkerboard of Full cells in chunks of 128,
it writes ../ChunkGoldens.cs: per record its name, vertex count and a 64-bit
FNV-1a hash of its vertices, texture coordinates (float32 bits) and indices.
Run it after changing the rules; the output is committed."""
import os

import edge_model as em

f32 = em.f32
LIMIT = 65535
EDGE_DEPTH = f32(-0.01)


class Chunk:
    def __init__(self, depth=0.0):
        self.v, self.uv, self.tri, self.depth = [], [], [], depth

    def add(self, corners, uvs):
        base = len(self.v)
        for (x, y) in corners:
            self.v.append((x, y, f32(0.0 + self.depth)))
        self.uv.extend(uvs)
        if len(corners) == 4:
            self.tri += [base + 2, base + 1, base, base + 2, base, base + 3]
        else:
            self.tri += [base + 2, base + 1, base]


def fill_uv(r, left, bottom, p):
    rx, ry, rw, rh = r
    return (f32(rx + f32(rw * f32(p[0] - left))), f32(ry + f32(rh * f32(p[1] - bottom))))


def fill_shapes(chunk, x, y, kind, r, height):
    T, B, M = f32(height - y), f32(height - y - 1), f32(f32(height - y) - 0.5)
    shapes = {
        2: [(x, [(x, B), (x + 1, B), (x + 1, T)])],
        3: [(x, [(x, T), (x, B), (x + 1, B)])],
        4: [(x - 1, [(x - 1, B), (x, B), (x, M)]), (x, [(x, M), (x, B), (x + 1, B), (x + 1, T)])],
        5: [(x + 1, [(x + 1, M), (x + 1, B), (x + 2, B)]), (x, [(x, B), (x + 1, B), (x + 1, M), (x, T)])],
        6: [(x, [(x, T), (x, B), (x + 1, T)])],
        7: [(x, [(x, T), (x + 1, B), (x + 1, T)])],
        8: [(x, [(x, T), (x, B), (x + 1, M), (x + 1, T)]), (x + 1, [(x + 1, T), (x + 1, M), (x + 2, T)])],
        9: [(x - 1, [(x - 1, T), (x, M), (x, T)]), (x, [(x, T), (x, M), (x + 1, B), (x + 1, T)])],
    }
    if kind == 1:
        rx, ry, rw, rh = r
        chunk.add([(f32(x), T), (f32(x), B), (f32(x + 1), B), (f32(x + 1), T)],
                  [(rx, f32(ry + rh)), (rx, ry), (f32(rx + rw), ry), (f32(rx + rw), f32(ry + rh))])
        return
    for left, corners in shapes.get(kind, []):
        pts = [(f32(px), f32(py)) for px, py in corners]
        chunk.add(pts, [fill_uv(r, f32(left), B, p) for p in pts])


def split(chunk):
    """Parts of at most LIMIT vertices, cut between shapes."""
    if len(chunk.v) <= LIMIT:
        return [chunk]
    parts, sv, si, shape_v, shape_i, highest = [], 0, 0, 0, 0, -1
    t = chunk.tri
    for i in range(0, len(t), 3):
        lo, hi = min(t[i:i + 3]), max(t[i:i + 3])
        if lo > highest:
            shape_v, shape_i = lo, i
        if hi - sv + 1 > LIMIT and shape_v > sv:
            parts.append(slice_chunk(chunk, sv, shape_v, si, shape_i))
            sv, si = shape_v, shape_i
        highest = max(highest, hi)
    parts.append(slice_chunk(chunk, sv, len(chunk.v), si, len(t)))
    return parts


def slice_chunk(chunk, v0, v1, i0, i1):
    part = Chunk(chunk.depth)
    part.v, part.uv = chunk.v[v0:v1], chunk.uv[v0:v1]
    part.tri = [k - v0 for k in chunk.tri[i0:i1]]
    return part


def records(kinds, anchors, randoms, size):
    grid = em.Grid(kinds, anchors, randoms)
    grid.corner_flags()
    out = []

    def emit(chunk, name):
        if not chunk.tri:
            return
        for p, part in enumerate(split(chunk)):
            out.append((name if p == 0 else "%s_%d" % (name, p), part))

    w, h = em.WIDTH, em.HEIGHT
    for cy in range((h + size - 1) // size):
        for cx in range((w + size - 1) // size):
            chunk = Chunk()
            for y in range(cy * size, min(cy * size + size, h)):
                for x in range(cx * size, min(cx * size + size, w)):
                    k = kinds[x + y * w]
                    if k != 0:
                        fill_shapes(chunk, x, y, k, em.choose(3, randoms[x + y * w])[1], h)
            emit(chunk, "Chunk %d_%d" % (cx, cy))
    for g, group in enumerate(grid.groups()):
        chunk = Chunk(EDGE_DEPTH)
        for q in grid.edges(group):
            chunk.add([(q[0], q[1]), (q[2], q[3]), (q[4], q[5]), (q[6], q[7])],
                      [(q[8], q[9]), (q[10], q[11]), (q[12], q[13]), (q[14], q[15])])
        emit(chunk, "Chunk %d" % g)
    return out


def hashed(chunk):
    words = [em.bits(c) for p in chunk.v for c in p] + [em.bits(c) for p in chunk.uv for c in p] + chunk.tri
    return em.fnv(words)


def table(name, recs):
    lines = ["        public static readonly string[] %sNames = { %s };" % (name, ", ".join('"%s"' % n for n, _ in recs)),
             "        // Per record: vertex count, hash of vertices, texture coordinates and indices.",
             "        public static readonly ulong[][] %s =" % name, "        {"]
    for _, c in recs:
        lines.append("            new ulong[] { %d, 0x%x }," % (len(c.v), hashed(c)))
    lines.append("        };")
    return lines


def main():
    kinds, anchors, randoms = em.make_grid()
    em.HEIGHT = len(kinds) // em.WIDTH
    golden = records(kinds, anchors, randoms, 7)
    em.WIDTH, em.HEIGHT = 100, 50
    board = [1 if (x + y) % 2 == 0 else 0 for y in range(50) for x in range(100)]
    checker = records(board, [-1] * 5000, [0] * 5000, 128)
    lines = ["// Written by Fixtures/chunk_model.py; do not edit.", "namespace LevelsTests", "{",
             "    static class ChunkGoldens", "    {", "        // The edge model's grid (EdgeGoldens) in chunks of 7."]
    lines += table("Golden", golden)
    lines.append("        // A 100 x 50 checkerboard of Full cells, all random values 0, in chunks of 128.")
    lines += table("Checker", checker)
    lines += ["    }", "}"]
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "ChunkGoldens.cs"), "w") as f:
        f.write("\n".join(lines) + "\n")
    print("%d golden records, %d checkerboard records (%s)" % (len(golden), len(checker), ", ".join(str(len(c.v)) for _, c in checker)))


if __name__ == "__main__":
    main()
