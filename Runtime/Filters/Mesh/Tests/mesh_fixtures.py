#!/usr/bin/python3
"""Writes the stored form of meshes, byte by byte from the field list of the
mesh's serialized layout (an independent writer of the format), into
Fixtures/: two valid meshes and one damaged file per fault the reader must
refuse or contain. MeshSerializationTests.cpp reads them.

    cd Runtime/Filters/Mesh/Tests && /usr/bin/python3 mesh_fixtures.py
"""

import copy
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "Fixtures")


def align(b):
    return b + b"\0" * (-len(b) % 4)


def i32(v):
    return struct.pack("<i", v)


def u32(v):
    return struct.pack("<I", v)


def f32(v):
    return struct.pack("<f", v)


def string(s):
    data = s.encode()
    return align(i32(len(data)) + data)


def array(items, pack):
    return i32(len(items)) + b"".join(pack(x) for x in items)


def pack_codes(codes, bits):
    value = 0
    for i, c in enumerate(codes):
        value |= (c & ((1 << bits) - 1)) << (i * bits)
    nbytes = (len(codes) * bits + 7) // 8
    return value.to_bytes(nbytes, "little") if nbytes else b""


def int_vector(codes, bits=None, num_items=None, data=None):
    if bits is None:
        bits = max(codes).bit_length() if codes else 0
    if data is None:
        data = pack_codes(codes, bits)
    count = len(codes) if num_items is None else num_items
    return u32(count) + align(i32(len(data)) + data) + align(bytes([bits]))


def float_vector(values=(), bits=0, num_items=None, data=None):
    """Values quantised as the packer does for ranges that are exact."""
    values = list(values)
    if values:
        start = min(values)
        rng = max(values) - start
        mask = (1 << bits) - 1
        codes = [int(mask * ((v - start) / rng)) if rng else 0 for v in values]
    else:
        start = rng = 0.0
        codes = []
    if data is None:
        data = pack_codes(codes, bits) if bits else b""
    count = len(values) if num_items is None else num_items
    return u32(count) + f32(rng) + f32(start) + align(i32(len(data)) + data) + align(bytes([bits]))


EMPTY_FLOAT = float_vector()
EMPTY_INT = int_vector([], 0)


def submesh_record(s):
    return b"".join(u32(s[k]) for k in ("firstByte", "indexCount", "isTriStrip", "triangleCount", "firstVertex", "vertexCount")) + \
        b"".join(f32(v) for v in s["center"] + s["extent"])


def matrix_rows(m):
    # m is given row by row already.
    return b"".join(f32(v) for v in m)


def box(points):
    lo = [min(p[i] for p in points) for i in range(3)]
    hi = [max(p[i] for p in points) for i in range(3)]
    return [(lo[i] + hi[i]) * 0.5 for i in range(3)], [(hi[i] - lo[i]) * 0.5 for i in range(3)]


def strip_triangles(strip):
    return sum(1 for i in range(len(strip) - 2) if len({strip[i], strip[i + 1], strip[i + 2]}) == 3)


def strip_as_list(strip):
    out = []
    for i in range(len(strip) - 2):
        a, b, c = strip[i:i + 3]
        if len({a, b, c}) < 3:
            continue
        out += [a, b, c] if i % 2 == 0 else [b, a, c]
    return out


def base_mesh():
    vertices = [(0, 0, 0), (1, 0, 0), (0, 1, 0), (1, 1, 0), (0, 2, 1), (1, 2, 1)]
    m = {
        "name": "Valid",
        "use16": 1,
        "compression": 0,
        "lists": [([0, 1, 2, 2, 1, 3], False), ([2, 3, 4, 5], True)],
        "vertices": vertices,
        "normals": [(0, 0, -1)] * 6,
        "uv": [(v[0], v[1] * 0.5) for v in vertices],
        "uv1": [],
        "tangents": [],
        "colors": [0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF, 0x80808080, 0x00000000],
        "skin": [((0.5, 0.5, 0, 0), (0, 1, 0, 0))] * 6,
        "bindposes": [[1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1], [1, 0, 0, 2, 0, 1, 0, 3, 0, 0, 1, 4, 0, 0, 0, 1]],
        "usage": 0,
        "compressed": None,
    }
    derive(m)
    return m


def derive(m):
    """The fields the engine computes: submesh records, bounds, collision."""
    width = 2 if m["use16"] else 4
    first = 0
    m["submeshes"] = []
    collision = []
    for indices, strip in m["lists"]:
        used = [m["vertices"][i] for i in indices]
        center, extent = box(used)
        m["submeshes"].append({
            "firstByte": first, "indexCount": len(indices), "isTriStrip": 2 if strip else 0,
            "triangleCount": strip_triangles(indices) if strip else len(indices) // 3,
            "firstVertex": min(indices), "vertexCount": max(indices) - min(indices) + 1,
            "center": center, "extent": extent})
        first += len(indices) * width
        collision += strip_as_list(indices) if strip else indices
    m["indices"] = [i for indices, _ in m["lists"] for i in indices]
    m["aabb"] = box(m["vertices"])
    m["collision"] = collision
    m["collision_count"] = max(collision) + 1


def write(m):
    width = 2 if m["use16"] else 4
    out = string(m["name"]) + i32(m["use16"])
    out += array(m["submeshes"], submesh_record)
    out += align(bytes([m["compression"]]))
    plain = m["compression"] == 0
    index_bytes = b"".join(struct.pack("<H" if width == 2 else "<I", i) for i in m["indices"]) if plain else b""
    out += align(i32(len(index_bytes)) + index_bytes)
    out += array(m["vertices"] if plain else [], lambda v: b"".join(f32(x) for x in v))
    out += array(m["skin"] if plain else [], lambda s: b"".join(f32(w) for w in s[0]) + b"".join(i32(b) for b in s[1]))
    out += array(m["bindposes"], matrix_rows)
    out += array(m["uv"] if plain else [], lambda v: f32(v[0]) + f32(v[1]))
    out += array(m["uv1"] if plain else [], lambda v: f32(v[0]) + f32(v[1]))
    out += array(m["tangents"] if plain else [], lambda v: b"".join(f32(x) for x in v))
    out += array(m["normals"] if plain else [], lambda v: b"".join(f32(x) for x in v))
    if plain or m["compressed"] is None:
        out += EMPTY_FLOAT * 5 + EMPTY_INT * 5
    else:
        c = m["compressed"]
        for key in ("vertices", "uv", "bindposes", "normals", "tangents"):
            out += c.get(key, EMPTY_FLOAT)
        for key in ("weights", "normalsigns", "tangentsigns", "boneindices", "triangles"):
            out += c.get(key, EMPTY_INT)
    center, extent = m["aabb"]
    out += b"".join(f32(v) for v in center + extent)
    out += array(m["colors"], u32)
    out += array(m["collision"], u32)
    out += i32(m["collision_count"]) + i32(m["usage"])
    return out


def compressed_mesh(m):
    """m stored at level 1 with vectors given by hand (exact quantisation)."""
    m = copy.deepcopy(m)
    m["compression"] = 1
    flat = [x for v in m["vertices"] for x in v]
    m["compressed"] = {
        "vertices": float_vector(flat, 20),
        "triangles": int_vector(m["indices"]),
        "normals": float_vector([0.0] * (2 * len(m["vertices"])), 8),
        "normalsigns": int_vector([0] * len(m["vertices"])),
    }
    m["uv"] = []
    m["skin"] = []
    m["bindposes"] = []
    return m


def save(name, data):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)


def main():
    os.makedirs(OUT, exist_ok=True)
    valid = base_mesh()
    save("valid-16bit.mesh", write(valid))

    wide = copy.deepcopy(valid)
    wide["use16"] = 0
    derive(wide)
    save("valid-32bit.mesh", write(wide))

    def damaged(name, change):
        m = copy.deepcopy(valid)
        change(m)
        save(name, write(m))

    damaged("normals-shorter-than-positions.mesh", lambda m: m["normals"].pop())
    damaged("colors-longer-than-positions.mesh", lambda m: m["colors"].append(0xFFFFFFFF))
    damaged("skin-shorter-than-positions.mesh", lambda m: m["skin"].pop())
    damaged("submesh-run-past-index-buffer.mesh", lambda m: m["submeshes"][1].update(indexCount=5))
    damaged("submesh-run-misaligned.mesh", lambda m: m["submeshes"][1].update(firstByte=11))
    damaged("submesh-vertices-past-last.mesh", lambda m: m["submeshes"][1].update(vertexCount=9))
    damaged("index-past-last-vertex.mesh", lambda m: m["indices"].__setitem__(4, 6))
    damaged("collision-index-past-last-vertex.mesh", lambda m: m["collision"].__setitem__(0, 40))
    damaged("collision-vertex-count-past-last.mesh", lambda m: m.update(collision_count=7))
    damaged("bone-index-past-bind-poses.mesh", lambda m: m["skin"].__setitem__(3, ((1, 0, 0, 0), (2, 0, 0, 0))))
    damaged("negative-bone-index.mesh", lambda m: m["skin"].__setitem__(3, ((1, 0, 0, 0), (-1, 0, 0, 0))))
    save("truncated-in-positions.mesh", write(valid)[:150])

    packed = compressed_mesh(valid)
    save("valid-compressed.mesh", write(packed))
    bad_index = copy.deepcopy(packed)
    bad_index["compressed"]["triangles"] = int_vector(packed["indices"][:-1] + [9])
    save("compressed-index-past-last-vertex.mesh", write(bad_index))
    # Counts that disagree with each other and with the vertex count: more
    # normals and signs claimed than stored, weights for more vertices than
    # there are, texture coordinates neither 2 nor 4 per vertex.
    disagree = copy.deepcopy(packed)
    c = disagree["compressed"]
    c["normals"] = float_vector([0.0] * 4, 8, num_items=500)
    c["normalsigns"] = int_vector([1, 0], num_items=900)
    c["uv"] = float_vector([0.0, 1.0, 0.5], 16)
    c["weights"] = int_vector([31] * 40)
    c["boneindices"] = int_vector([0] * 3)
    disagree["bindposes"] = valid["bindposes"]
    save("compressed-counts-disagree.mesh", write(disagree))


main()
