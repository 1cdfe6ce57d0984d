#!/usr/bin/python3
"""Independent reference for the vertex kernels and CPU skinning, written with
numpy float32 alone: every product and every sum is one float32 operation,
performed in the order the engine's kernels use (the kernels add a point's
translation first, the portable skinning loop and MultiplyPoint3 last).
Writes the golden tables that VertexKernelTests.cpp compares against, bit for
bit:

    /usr/bin/python3 vertex_kernel_reference.py > VertexKernelGolden.inc
"""

import numpy as np

np.seterr(all="ignore")
F = np.float32
rng = np.random.default_rng(20240907)

SENTINEL = 0xDEADBEEF
# Words that must arrive bit for bit: a quiet NaN with payload, a signalling
# NaN, negative zero, all ones.
ODD_WORDS = [0x7FC00001, 0x7F800001, 0x80000000, 0xFFFFFFFF]


def bits(values):
    return [int(v) for v in np.asarray(values, dtype=np.float32).reshape(-1).view(np.uint32)]


def f32(word):
    return np.array([word], dtype=np.uint32).view(np.float32)[0]


def random_floats(count, low=-4.0, high=4.0):
    return rng.uniform(low, high, count).astype(np.float32)


def random_affine(translation=20.0):
    m = np.zeros(16, dtype=np.float32)
    m[0:3] = random_floats(3, -2, 2)
    m[4:7] = random_floats(3, -2, 2)
    m[8:11] = random_floats(3, -2, 2)
    m[12:15] = random_floats(3, -translation, translation)
    m[15] = F(1)
    return m


def product(a, b):
    """a x b, column-major: out[4c + r] = ((a[r] b[4c] + a[4+r] b[4c+1]) + a[8+r] b[4c+2]) + a[12+r] b[4c+3]."""
    out = np.zeros(16, dtype=np.float32)
    for c in range(4):
        for r in range(4):
            s = a[r] * b[4 * c]
            s = s + a[4 + r] * b[4 * c + 1]
            s = s + a[8 + r] * b[4 * c + 2]
            s = s + a[12 + r] * b[4 * c + 3]
            out[4 * c + r] = s
    return out


def point_first(m, p):
    return [((m[12 + r] + m[r] * p[0]) + m[4 + r] * p[1]) + m[8 + r] * p[2] for r in range(3)]


def point_last(m, p):
    return [((m[r] * p[0] + m[4 + r] * p[1]) + m[8 + r] * p[2]) + m[12 + r] for r in range(3)]


def direction(m, d):
    return [(m[r] * d[0] + m[4 + r] * d[1]) + m[8 + r] * d[2] for r in range(3)]


def blend(skins, influence, bones):
    """The blended matrix over rows 0..2 of the four columns (row 3 left 0)."""
    if bones == 1:
        return skins[influence["index"][0]]
    m = np.zeros(16, dtype=np.float32)
    w = influence["weight"]
    i = influence["index"]
    for k in (0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14):
        s = skins[i[0]][k] * w[0] + skins[i[1]][k] * w[1]
        if bones == 4:
            s = s + skins[i[2]][k] * w[2]
            s = s + skins[i[3]][k] * w[3]
        m[k] = s
    return m


def random_influence(bones, bone_count):
    index = [int(x) for x in rng.integers(0, bone_count, 4)]
    if bones == 1:
        return {"index": index[:1], "weight": [F(1)]}
    if bones == 2:
        w = random_floats(2, 0.1, 1.0)
        total = F(1) / (w[0] + w[1])
        return {"index": index[:2], "weight": [w[0] * total, w[1] * total]}
    # Used as stored: these do not add up to 1.
    return {"index": index, "weight": list(random_floats(4, 0.0, 0.6))}


def influence_words(influences, bones):
    out = []
    for inf in influences:
        if bones == 1:
            out += inf["index"]
        else:
            out += bits(inf["weight"]) + inf["index"]
    return out


def vertex_floats(count, size):
    """count vertices of size floats; vertex 0's position is the origin."""
    v = random_floats(count * size).reshape(count, size)
    v[0, 0:3] = 0
    return v


def words_list(count, words):
    """count x words copied words: random floats mixed with the odd patterns."""
    out = []
    for vertex in range(count):
        row = bits(random_floats(words))
        for w in range(words):
            if (vertex + w) % 3 == 0:
                row[w] = ODD_WORDS[(vertex + w) % len(ODD_WORDS)]
        out.append(row)
    return out


def tangents(count):
    t = random_floats(count * 4).reshape(count, 4)
    rows = []
    for vertex in range(count):
        w = [0xBF800000, 0x3F800000, ODD_WORDS[1], ODD_WORDS[0]][vertex % 4]  # -1, 1, NaNs
        rows.append(bits(t[vertex, 0:3]) + [w])
    return rows


def fmt(words):
    return "{ " + ", ".join("0x%08x" % (w & 0xFFFFFFFF) for w in words) + " }"


def emit_strided():
    print("const StridedGolden kStridedGolden[] = {")
    for family, name in enumerate(("XYZ", "XYZN", "XYZNT")):
        for n in range(6):
            count = 4
            normals = family >= 1
            tangent = family == 2
            size = 3 + (3 if normals else 0) + n + (4 if tangent else 0)
            pad = (n + family) % 2  # every other case carries a spare word per vertex
            stride = 4 * (size + pad)
            matrix = random_affine(100.0)
            if family == 0 and n == 1:
                matrix[3], matrix[7], matrix[11], matrix[15] = F(0.5), F(-0.25), F(2), F(3)  # projective: row 3 is dropped
            pos = vertex_floats(count, 3)
            nor = random_floats(count * 3).reshape(count, 3)
            cop = words_list(count, n)
            tan = tangents(count)
            source = []
            expected = []
            for v in range(count):
                row = bits(pos[v])
                out = bits(point_first(matrix, pos[v]))
                if normals:
                    row += bits(nor[v])
                    out += bits(direction(matrix, nor[v]))
                row += cop[v]
                out += cop[v]
                if tangent:
                    row += tan[v]
                    out += bits(direction(matrix, [f32(x) for x in tan[v][0:3]])) + [tan[v][3]]
                row += [SENTINEL] * pad
                source += row
                expected += out
            copied = 12 + (12 if normals else 0)
            tangent_at = copied + 4 * n
            print('    { "%s_%d", %d, %d, %d, %d, %d, %d,' % (name, n, family, n, stride, copied, tangent_at, count))
            print("      %s," % fmt(bits(matrix)))
            print("      %s," % fmt(source))
            print("      %s }," % fmt(expected))
    print("};")
    print()


SKIN_KERNELS = [
    (1, True, 2, "_s_SkinVertices_VFP"), (1, True, 4, "_s_SkinVertices_Copy4Ints_VFP"),
    (1, False, 2, "_s_SkinVertices_NoNormals_VFP"), (1, False, 4, "_s_SkinVertices_NoNormals_Copy4Ints_VFP"),
    (2, True, 2, "_s_SkinVertices2Bones_VFP"), (2, True, 4, "_s_SkinVertices2Bones_Copy4Ints_VFP"),
    (2, False, 2, "_s_SkinVertices2Bones_NoNormals_VFP"), (2, False, 4, "_s_SkinVertices2Bones_NoNormals_Copy4Ints_VFP"),
    (4, True, 2, "_s_SkinVertices4Bones_VFP"), (4, True, 4, "_s_SkinVertices4Bones_Copy4Ints_VFP"),
    (4, False, 2, "_s_SkinVertices4Bones_NoNormals_VFP"), (4, False, 4, "_s_SkinVertices4Bones_NoNormals_Copy4Ints_VFP"),
]


def emit_skin_kernels():
    print("const SkinKernelGolden kSkinKernelGolden[] = {")
    for bones, normals, words, name in SKIN_KERNELS:
        count, bone_count = 4, 3
        skins = [random_affine(30.0) for _ in range(bone_count)]
        influences = [random_influence(bones, bone_count) for _ in range(count)]
        pos = vertex_floats(count, 3)
        nor = random_floats(count * 3).reshape(count, 3)
        cop = words_list(count, words)
        source, expected = [], []
        for v in range(count):
            m = blend(skins, influences[v], bones)
            source += bits(pos[v])
            expected += bits(point_first(m, pos[v]))
            if normals:
                source += bits(nor[v])
                expected += bits(direction(m, nor[v]))
            source += cop[v]
            expected += cop[v]
        print('    { "%s", %s, %d, %s, %d, %d,' % (name, name, bones, "true" if normals else "false", words, count))
        print("      %s," % fmt(sum((bits(s) for s in skins), [])))
        print("      %s," % fmt(influence_words(influences, bones)))
        print("      %s," % fmt(source))
        print("      %s }," % fmt(expected))
    print("};")
    print()


def emit_skin_mesh():
    """Whole jobs through SkinMesh: the choice table's rows, each for 1, 2 and 4 bones."""
    # (label, normals, tangents, bounds, copy words, padding words, vector path expected)
    rows = [
        ("normals tangents bounds", True, True, True, 2, 0, False),
        ("normals bounds, colour and uv", True, False, True, 3, 0, False),
        ("normals bounds, fixed layout", True, False, True, 2, 0, False),
        ("positions bounds, padded stride", False, False, True, 1, 2, False),
        ("normals tangents", True, True, False, 4, 0, False),
        ("normals, fixed layout", True, False, False, 2, 0, True),
        ("normals, two uv sets", True, False, False, 4, 0, True),
        ("normals, colour and uv", True, False, False, 3, 0, False),
        ("positions, one uv set", False, False, False, 2, 0, True),
        ("positions, nothing copied", False, False, False, 0, 0, False),
        ("positions, tangent left alone", False, True, False, 2, 0, False),
    ]
    # One rig for every job: root, then per bone its matrix and bind pose.
    bone_count = 2
    root = random_affine(10.0)
    bone_matrices = [random_affine(40.0) for _ in range(bone_count)]
    bind_poses = [random_affine(5.0) for _ in range(bone_count)]
    skins = [product(product(root, bone_matrices[i]), bind_poses[i]) for i in range(bone_count)]
    print("const SkinRigGolden kSkinRigGolden = {")
    print("    %s," % fmt(bits(root)))
    print("    %s," % fmt(sum((bits(b) for b in bone_matrices), [])))
    print("    %s," % fmt(sum((bits(b) for b in bind_poses), [])))
    print("};")
    print()
    print("const SkinMeshGolden kSkinMeshGolden[] = {")
    for bones in (1, 2, 4):
        for label, normals, tangent, with_bounds, words, pad, vector in rows:
            count = 3
            influences = [random_influence(bones, bone_count) for _ in range(count)]
            normal_at = 12
            copy_at = 24 if normals else 12
            tangent_at = copy_at + 4 * words
            size = copy_at // 4 + words + (4 if tangent else 0) + pad
            stride = 4 * size
            pos = vertex_floats(count, 3)
            nor = random_floats(count * 3).reshape(count, 3)
            cop = words_list(count, words)
            tan = tangents(count)
            source, expected = [], []
            lo = [F(np.inf)] * 3
            hi = [F(-np.inf)] * 3
            for v in range(count):
                m = blend(skins, influences[v], bones)
                row = bits(pos[v])
                p = point_first(m, pos[v]) if vector else point_last(m, pos[v])
                out = bits(p)
                for a in range(3):
                    lo[a] = p[a] if p[a] < lo[a] else lo[a]
                    hi[a] = p[a] if hi[a] < p[a] else hi[a]
                if normals:
                    row += bits(nor[v])
                    out += bits(direction(m, nor[v]))
                row += cop[v]
                out += cop[v]
                if tangent:
                    row += tan[v]
                    if normals:
                        out += bits(direction(m, [f32(x) for x in tan[v][0:3]])) + [tan[v][3]]
                    else:
                        out += [SENTINEL] * 4
                row += [SENTINEL] * pad
                out += [SENTINEL] * pad
                source += row
                expected += out
            if with_bounds:
                centre = [(lo[a] + hi[a]) * F(0.5) for a in range(3)]
                extent = [(hi[a] - lo[a]) * F(0.5) for a in range(3)]
                bounds = bits(centre + extent)
            else:
                bounds = []
            print('    { "%d bones, %s", %d, %s, %s, %s, %s, %d, %d, %d, %d, %d, %d,' % (
                bones, label, bones, "true" if normals else "false", "true" if tangent else "false",
                "true" if with_bounds else "false", "true" if vector else "false",
                stride, normal_at, copy_at, 4 * words, tangent_at, count))
            print("      %s," % fmt(influence_words(influences, bones)))
            print("      %s," % fmt(source))
            print("      %s," % fmt(expected))
            print("      %s }," % fmt(bounds))
    print("};")
    print()


def emit_products():
    print("const ProductGolden kProductGolden[] = {")
    cases = [("affine by affine", random_affine(50.0), random_affine(50.0)),
             ("general by general", random_floats(16, -3, 3), random_floats(16, -3, 3)),
             ("identity by general", np.eye(4, dtype=np.float32).reshape(-1), random_floats(16, -3, 3))]
    for name, a, b in cases:
        print('    { "%s", %s,' % (name, fmt(bits(a))))
        print("      %s," % fmt(bits(b)))
        print("      %s }," % fmt(bits(product(a, b))))
    print("};")
    print()


def emit_points():
    """MultiplyPoint3 (translation last), the kernels' point (translation first)
    and MultiplyVector3, under a translation large beside the rotated
    coordinates, where the two point orders part in the last bit."""
    m = random_affine(2.0)
    m[12:15] = [F(1000.1), F(-777.7), F(4096.3)]
    points = random_floats(8 * 3, -3, 3).reshape(8, 3)
    last, first, vector = [], [], []
    for p in points:
        last += bits(point_last(m, p))
        first += bits(point_first(m, p))
        vector += bits(direction(m, p))
    print("const PointGolden kPointGolden = {")
    print("    %s," % fmt(bits(m)))
    print("    %s," % fmt(bits(points)))
    print("    %s," % fmt(last))
    print("    %s," % fmt(first))
    print("    %s," % fmt(vector))
    print("};")


print("// Generated by vertex_kernel_reference.py (numpy float32); do not edit by hand.")
print("// clang-format off")
print("// Floats and words are given by their bit patterns; 0xdeadbeef marks words")
print("// that must be left as they were.")
print()
emit_strided()
emit_skin_kernels()
emit_skin_mesh()
emit_products()
emit_points()
