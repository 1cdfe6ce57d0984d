#pragma once

// The device's one buffer for geometry rebuilt every frame (particles,
// trails, lines, text and GUI quads), drawn straight from client memory: on
// this GPU small per-frame uploads cost more than client arrays. Its blocks
// only grow, to the largest chunk asked for. Main thread only.

#include "Runtime/GfxDevice/VBO.h"

#include <cstdlib>
#include <memory>

class DynamicGLESVBO : public DynamicVBO
{
public:
    static constexpr int kInitialVertexBytes = 32768;
    static constexpr int kInitialIndexBytes = 8096;
    // Quad chunks are drawn with one prebuilt index table of this many quads.
    static constexpr int kMaxQuads = 16380;

    DynamicGLESVBO();
    DynamicGLESVBO(const DynamicGLESVBO&) = delete;
    DynamicGLESVBO& operator=(const DynamicGLESVBO&) = delete;

    bool GetChunk(uint32_t channelMask, int maxVertices, int maxIndices, int primitive, void** outVertices, uint16_t** outIndices) override;
    void ReleaseChunk(int actualVertices, int actualIndices) override;
    void DrawChunk(const ChannelBindings& bindings, int triangleCount) override;

    int GetVertexCapacity() const { return m_VertexCapacity; }
    int GetIndexCapacity() const { return m_IndexCapacity; }
    // The quad table once a quad chunk has been drawn; null before.
    const uint16_t* GetQuadIndices() const { return m_QuadIndices.get(); }

private:
    struct Free
    {
        void operator()(void* block) const { std::free(block); }
    };

    VBOVertexData m_Streams;
    std::unique_ptr<uint16_t, Free> m_QuadIndices;
    std::unique_ptr<uint8_t, Free> m_Vertices;
    int m_VertexCapacity = 0; // bytes
    std::unique_ptr<uint16_t, Free> m_Indices;
    int m_IndexCapacity = 0;  // bytes
    int m_Primitive = kIndexedTriangles;
};
