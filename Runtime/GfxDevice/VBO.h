#pragma once

// Vertex buffers as meshes and the streamed-geometry code see them. A mesh
// hands its separate channel arrays over in a VBOVertexData; the device keeps
// them interleaved (and in a GL array buffer) and draws 16-bit indexed
// triangles or strips from them with the channel bindings of the current
// shader pass. Geometry rebuilt every frame goes through the device's one
// DynamicVBO instead, a chunk at a time. Main thread only.

#include "Runtime/GfxDevice/ChannelBindings.h"

#include <cstdint>

// Where a mesh's channels are (or, coming back from the device, where the
// interleaved copy has them).
struct VBOVertexData
{
    // By VertexChannel; null = the channel is absent. Coming back from a
    // buffer whose data is in a GL buffer they are byte offsets into it.
    uint8_t* channels[kVertexChannelCount] = {};
    // By VertexChannel; 0 = tightly packed (the channel's own size).
    int16_t strides[kVertexChannelCount] = {};
    const uint16_t* indices = nullptr; // stays in the caller's memory
    int bytesPerIndex = 2;
    int vertexCount = 0;
    int indexCount = 0;
};

class VBO
{
public:
    enum MemoryMode
    {
        kMemoryGLBuffer = 0,  // uploaded into a GL array buffer
        kMemoryClientOnly = 1 // drawn from client memory; for data rewritten every frame
    };

    virtual ~VBO() = default;

    // Takes the channels (tangents are never kept on this device) and
    // uploads them; the caller keeps its arrays.
    virtual void UpdateVertexData(const VBOVertexData& data) = 0;
    // Takes the index pointer and counts; the indices stay in the caller's memory.
    virtual void UpdateIndexData(const VBOVertexData& data) = 0;
    // Draws indexCount indices starting indexByteOffset bytes into the index
    // data (GL_TRIANGLE_STRIP when strip). missingChannels (bits by
    // VertexChannel): channels the pass wants that the mesh lacks.
    virtual void DrawIndexed(const ChannelBindings& bindings, int indexByteOffset, int indexCount, bool strip, int triangleCount, int firstVertex,
        int vertexCount, uint32_t missingChannels) = 0;
    virtual void DrawCustomIndexed(const ChannelBindings& bindings, const uint16_t* indices, int indexCount, bool strip, int triangleCount,
        int firstVertex, int endVertex, int vertexCount, uint32_t missingChannels) = 0;
    virtual void UnloadBuffers() = 0;
    virtual void ReloadBuffers() = 0;
    // Direct access to the interleaved copy: streams over it. Unmapping a
    // write mapping uploads it again.
    virtual bool MapVertexStreamForWrite(VBOVertexData& out) = 0;
    virtual void UnmapVertexStream() = 0;
    // True when the data never reached a GL buffer: the mesh must send it again.
    virtual bool IsVertexBufferLost() const = 0;
    bool IsMapped() const { return m_Mapped; }
    virtual bool MapVertexStreamForRead(VBOVertexData& out) = 0;
    // The stored layout.
    virtual bool GetVertexStreamInfo(VBOVertexData& out) const = 0;
    // Bytes of the client copy.
    virtual int GetRuntimeMemorySize() const = 0;
    // After a batch gathered indices or vertices from the buffer; nothing to
    // do on this device.
    virtual void AfterBatchGather() {}

    bool m_Mapped = false;
    uint8_t m_UserFlag = 0; // its users' (the skinned mesh renderer's); the device ignores it
    int m_MemoryMode = kMemoryGLBuffer;
};

// The one buffer for geometry rebuilt every frame: GetChunk, write at most
// maxVertices vertices (channels interleaved in VertexChannel order) and
// maxIndices indices, ReleaseChunk with the counts written, then DrawChunk
// as often as needed until the next GetChunk.
class DynamicVBO
{
public:
    enum Primitive
    {
        kIndexedTriangles = 0,
        kTriangleStrip = 1,        // not indexed
        kQuads = 2,                // not indexed; four vertices a quad, at most 65520 vertices
        kIndexedTriangleStrip = 3
    };

    virtual ~DynamicVBO() = default;

    // channelMask: bits by VertexChannel. False when the room cannot be made;
    // then nothing may be written or drawn.
    virtual bool GetChunk(uint32_t channelMask, int maxVertices, int maxIndices, int primitive, void** outVertices, uint16_t** outIndices) = 0;
    virtual void ReleaseChunk(int actualVertices, int actualIndices) = 0;
    virtual void DrawChunk(const ChannelBindings& bindings, int triangleCount) = 0;

protected:
    uint32_t m_ChunkChannels = 0; // 0 = nothing to draw
    int m_Stride = 0;
    int m_VertexCount = 0;
    int m_IndexCount = 0;
    bool m_ChunkOpen = false;
};
