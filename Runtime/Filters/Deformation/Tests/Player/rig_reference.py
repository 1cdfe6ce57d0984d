#!/usr/bin/python3
"""Independent reference for the skinned arm of Content/: linear-blend skinning
with numpy in float64, read straight from the scene and the asset group the
player test builds. Writes the expected skinned positions and bounds, in the
renderer's space without scale, for the pose the scene stores and for the
pose the test sets afterwards (the elbow turned 90 degrees about z):

    /usr/bin/python3 rig_reference.py > RigGolden.inc
"""

import json
import os
import re

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
# The elbow's local rotation that the test sets before its second frame.
BENT_ELBOW = [0.0, 0.0, 0.707106781, 0.707106781]


def load(relative):
    with open(os.path.join(HERE, "Content", relative)) as f:
        text = f.read()
    # The content files allow // comments on lines of their own.
    return json.loads(re.sub(r"^\s*//.*$", "", text, flags=re.M))


def translation(t):
    m = np.eye(4)
    m[:3, 3] = t
    return m


def rotation(q):
    x, y, z, w = q
    m = np.eye(4)
    m[:3, :3] = [
        [1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
        [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
        [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)],
    ]
    return m


def scale(s):
    return np.diag([s[0], s[1], s[2], 1.0])


def transform_of(game_object):
    for c in game_object["components"]:
        if c["class"] == "Transform":
            return c
    raise KeyError("Transform")


def local_trs(t):
    return (translation(t.get("m_LocalPosition", [0, 0, 0])) @ rotation(t.get("m_LocalRotation", [0, 0, 0, 1]))
            @ scale(t.get("m_LocalScale", [1, 1, 1])))


def skin(mesh, body, bones_world, bones_per_vertex):
    t = transform_of(body)
    root = np.linalg.inv(translation(t["m_LocalPosition"]) @ rotation(t["m_LocalRotation"]))
    bind = [np.array(b, dtype=np.float64).reshape(4, 4) for b in mesh["bindPoses"]]
    matrices = [root @ w @ b for w, b in zip(bones_world, bind)]
    positions = []
    for v, influence in zip(mesh["vertices"], mesh["skin"]):
        weights = np.array(influence["weights"][:bones_per_vertex], dtype=np.float64)
        weights /= weights.sum()
        p = np.zeros(4)
        for weight, bone in zip(weights, influence["bones"][:bones_per_vertex]):
            p += weight * (matrices[bone] @ np.array([v[0], v[1], v[2], 1.0]))
        positions.append(p[:3])
    positions = np.array(positions)
    low, high = positions.min(axis=0), positions.max(axis=0)
    return positions, (low + high) / 2, (high - low) / 2


def main():
    mesh = next(o for o in load("Assets/Rig.json")["objects"] if o["name"] == "Arm")
    body = next(g for g in load("Scenes/Rig.json")["gameObjects"] if g["m_Name"] == "Body")
    renderer = next(c for c in body["components"] if c["class"] == "SkinnedMeshRenderer")
    shoulder = body["children"][0]
    elbow = shoulder["children"][0]
    body_world = local_trs(transform_of(body))
    shoulder_world = body_world @ local_trs(transform_of(shoulder))

    print("// Written by rig_reference.py from Content/; do not edit.")
    print("// clang-format off")
    print("struct RigPose\n{\n    const char* name;\n    float positions[%d][3];\n    float centre[3];\n    float extent[3];\n};\n"
          % len(mesh["vertices"]))
    print("const RigPose kRigPoses[] = {")
    for name, elbow_rotation in (("as stored", None), ("elbow bent", BENT_ELBOW)):
        elbow_transform = dict(transform_of(elbow))
        if elbow_rotation is not None:
            elbow_transform["m_LocalRotation"] = elbow_rotation
        elbow_world = shoulder_world @ local_trs(elbow_transform)
        positions, centre, extent = skin(mesh, body, [shoulder_world, elbow_world], renderer["m_Quality"])

        def number(x):
            text = "%.9g" % x
            return text + ("f" if any(c in text for c in ".e") else ".0f")

        def vec(v):
            return "{ " + ", ".join(number(x) for x in v) + " }"

        print('    { "%s",' % name)
        print("        { " + ", ".join(vec(p) for p in positions) + " },")
        print("        %s, %s }," % (vec(centre), vec(extent)))
    print("};")


if __name__ == "__main__":
    main()
