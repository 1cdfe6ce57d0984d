#!/usr/bin/env python3
"""The records a bake of the edge model's grid makes, for the grid player
test: the grid (every kind beside every kind) as the map
../Player/Content/Grids/Fixture.txt, the tile set of the test content's
tile list (../Player/Content/Tiles/Test.json, texture coordinates as the
data tool makes them) and random values as the builder's reseed gives them
(the runtime's System.Random of the seed, one Next(2147483647) per cell in
index order), in the builder's default chunks of 5. It writes the map and
../Player/BakedGridGoldens.h: per record its name, vertex count and the
64-bit FNV-1a hash of chunk_model.py. Run it after changing the rules; the
output is committed."""
import json
import os
import re

import chunk_model as cm
import edge_model as em

HERE = os.path.dirname(os.path.abspath(__file__))
CONTENT = os.path.join(HERE, "..", "Player", "Content")
SEED = 7
CHUNK_SIZE = 5


class SystemRandom:
    """The subtractive generator of the runtime's System.Random."""
    BIG = 2147483647

    def __init__(self, seed):
        s = [0] * 56
        mj = 161803398 - (self.BIG if seed == -2147483648 else abs(seed))
        s[55] = mj
        mk = 1
        for i in range(1, 55):
            ii = (21 * i) % 55
            s[ii] = mk
            mk = mj - mk
            if mk < 0:
                mk += self.BIG
            mj = s[ii]
        for _ in range(4):
            for i in range(1, 56):
                s[i] -= s[1 + (i + 30) % 55]
                if s[i] < 0:
                    s[i] += self.BIG
        self.s, self.inext, self.inextp = s, 0, 21

    def next(self, limit):
        self.inext = 1 if self.inext + 1 >= 56 else self.inext + 1
        self.inextp = 1 if self.inextp + 1 >= 56 else self.inextp + 1
        value = self.s[self.inext] - self.s[self.inextp]
        if value == self.BIG:
            value -= 1
        if value < 0:
            value += self.BIG
        self.s[self.inext] = value
        return int(value * (1.0 / self.BIG) * limit)


def tile_entries(path, atlas_width, atlas_height):
    """The entries the data tool makes of a tile list, as edge_model's ENTRIES."""
    with open(path) as f:
        text = re.sub(r"^\s*//.*$", "", f.read(), flags=re.M)
    entries = []
    for t in json.loads(text)["tiles"]:
        x, y, w, h = t["rect"]
        tl, tb, sw, sh = t.get("trim", [0, 0, w, h])
        dx, dy = t.get("offset", [0, 0])
        rect = (x / atlas_width, (atlas_height - y - h) / atlas_height, w / atlas_width, h / atlas_height)
        entries.append((em.KEYS.index(t["key"]), tuple(em.f32(v) for v in rect), w, h, sw, sh, tl, tb, em.f32(dx), em.f32(dy)))
    return entries


def map_text(kinds):
    rows = []
    for y in range(em.HEIGHT):
        rows.append("".join(str(k) if k else "." for k in kinds[y * em.WIDTH:(y + 1) * em.WIDTH]))
    return "\n".join(rows) + "\n"


def main():
    check = SystemRandom(1)
    assert [check.next(2147483647) for _ in range(5)] == [534011718, 237820880, 1002897798, 1657007234, 1412011072]
    kinds, anchors, _ = em.make_grid()
    em.HEIGHT = len(kinds) // em.WIDTH
    em.ENTRIES = tile_entries(os.path.join(CONTENT, "Tiles", "Test.json"), 64, 32)
    rng = SystemRandom(SEED)
    randoms = [rng.next(2147483647) for _ in range(em.WIDTH * em.HEIGHT)]
    recs = cm.records(kinds, anchors, randoms, CHUNK_SIZE)
    with open(os.path.join(CONTENT, "Grids", "Fixture.txt"), "w") as f:
        f.write(map_text(kinds))
    lines = ["// Written by Scripts/Game/Levels/Tests/Fixtures/baked_model.py; do not edit.",
             "#pragma once", "", "#include <cstdint>", "",
             "// The baked fixture grid (%d x %d, seed %d, chunks of %d): per record its name," % (em.WIDTH, em.HEIGHT, SEED, CHUNK_SIZE),
             "// vertex count and the hash of its vertices, texture coordinates and indices.",
             "struct BakedGridRecord", "{", "    const char* name;", "    uint32_t vertices;", "    uint64_t hash;", "};", "",
             "inline constexpr int kBakedGridWidth = %d;" % em.WIDTH,
             "inline constexpr int kBakedGridHeight = %d;" % em.HEIGHT,
             "inline constexpr BakedGridRecord kBakedGridRecords[] = {"]
    for name, c in recs:
        lines.append('    { "%s", %d, 0x%xULL },' % (name, len(c.v), cm.hashed(c)))
    lines.append("};")
    with open(os.path.join(HERE, "..", "Player", "BakedGridGoldens.h"), "w") as f:
        f.write("\n".join(lines) + "\n")
    print("%d x %d, %d records" % (em.WIDTH, em.HEIGHT, len(recs)))


if __name__ == "__main__":
    main()
