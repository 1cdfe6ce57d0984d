#pragma once

// Mesh assets from their source form. A Mesh entry of an asset group gives
// its geometry with the tool's own keys, which the mesh's setters turn into
// the stored fields (submesh ranges, bounds and collision triangles are
// computed, not written by hand):
//
//   "vertices"   positions, [x, y, z] or {"x": .., "y": .., "z": ..} each
//   "normals", "uv", "uv1", "tangents" ([x, y, z, w]), "colors" ([r, g, b, a], 0..1)
//                one per vertex, or left out
//   "submeshes"  [{"triangles": [i, ...]} or {"strip": [i, ...]}, ...]
//   "bindPoses"  16 numbers a matrix, row by row
//   "skin"       one per vertex: {"weights": [w0, w1, w2, w3], "bones": [b0, b1, b2, b3]}
//   "primitive"  instead of all of the above: "quad" (1 x 1 in the XY plane,
//                facing -Z), "plane" (10 x 10 in the XZ plane, 10 x 10 cells,
//                facing +Y), "cube" (1 x 1 x 1, 24 vertices), "sphere" (1
//                across), "capsule" (2 high along Y, 1 across) or "cylinder"
//                (2 high along Y, 1 across, capped); the round ones in 24
//                segments around Y, the sphere and the caps in 16 rows
//
// The stored fields ("m_Name", "m_MeshCompression" 0 to 3, ...) are given as
// for any class.

#include "Tools/DataBuilder/JsonObjectTransfer.h"

#include <string>
#include <vector>

class Mesh;

// Moves the mesh source keys of fields into source (an object, empty when
// fields has none).
void ExtractMeshSource(Json& fields, Json& source);

// Builds mesh's geometry from source, after its stored fields were filled.
// Each problem is appended to errors (naming the key); the mesh is then left
// as it was. fields are the entry's stored fields, checked for clashes.
bool BuildMeshFromSource(Mesh& mesh, const Json& source, const Json& fields, std::vector<FieldError>& errors);
