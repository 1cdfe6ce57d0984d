#pragma once

// The two steps of drawing one object: its transform on the device, then one
// submesh of its mesh through the mesh's vertex buffer. Main thread, with the
// graphics device.

#include "Runtime/Math/Matrix4x4.h"

#include <cstdint>

class ChannelBindings;
class Mesh;
class VBO;

// The world matrix on the device, then the normal treatment and winding the
// transform kind (TransformScaleKind bits) asks for: no rescaling without a
// scale bit, rescaling for uniform scale only, full normalisation when there
// is non-uniform scale; mirrored transforms flip the front faces.
void ApplyObjectTransform(const Matrix4x4f& worldMatrix, int transformType);

namespace DrawUtil
{
// Draws submesh subset (clamped to the last one) of mesh with the channels the
// current pass takes. Nothing when the mesh has nothing to draw or there is
// no device.
void DrawMesh(const ChannelBindings& channels, Mesh& mesh, int subset);
// The same through a buffer already fetched; missingChannels: the channels
// the pass takes that the mesh lacks (bits by VertexChannel).
void DrawVBOMeshRaw(VBO& vbo, const Mesh& mesh, const ChannelBindings& channels, int subset, std::uint32_t missingChannels);
} // namespace DrawUtil
