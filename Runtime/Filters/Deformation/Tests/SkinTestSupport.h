#pragma once

// What the skinned mesh renderer's tests read back from a renderer.

#include "Runtime/Filters/Deformation/SkinnedMeshRenderer.h"
#include "Runtime/GfxDevice/VBO.h"

#include <cstring>
#include <vector>

// The positions the renderer's skinned vertex buffer holds; none when it
// has no buffer or the buffer cannot be read.
inline std::vector<Vector3f> SkinnedPositions(SkinnedMeshRenderer& renderer)
{
    VBOVertexData streams;
    std::vector<Vector3f> positions;
    VBO* buffer = renderer.GetSkinnedVertexBuffer();
    if (buffer == nullptr || !buffer->MapVertexStreamForRead(streams))
        return positions;
    for (int i = 0; i < streams.vertexCount; ++i)
    {
        Vector3f p;
        std::memcpy(&p, streams.channels[kVertexChannelVertex] + i * streams.strides[kVertexChannelVertex], sizeof(p));
        positions.push_back(p);
    }
    buffer->UnmapVertexStream();
    return positions;
}
