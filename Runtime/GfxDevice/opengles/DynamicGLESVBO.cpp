/*
 * Hands out client memory for one chunk of interleaved vertices and 16-bit indices, then has GL
 * draw straight from it. The calls go GetChunk, ReleaseChunk, DrawChunk: the first fixes the
 * layout and makes room, the second limits the counts and points the streams into the block, the
 * third binds and draws. A released chunk can be drawn repeatedly until the next GetChunk, which
 * reuses the same blocks, so pointers from an earlier chunk must not be kept.
 */
#include "Runtime/GfxDevice/opengles/DynamicGLESVBO.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VertexStreams.h"
#include "Runtime/GfxDevice/opengles/GLESFunctions.h"
#include "Runtime/GfxDevice/opengles/GLESVBO.h"

#include <algorithm>

namespace
{
bool IsIndexed(int primitive)
{
    return primitive == DynamicVBO::kIndexedTriangles || primitive == DynamicVBO::kIndexedTriangleStrip;
}

// Grows block to exactly bytes; false (the block unchanged) when memory runs out.
template<class T, class D>
bool Grow(std::unique_ptr<T, D>& block, int& capacity, size_t bytes)
{
    void* grown = std::realloc(block.get(), bytes);
    if (grown == nullptr)
        return false;
    // realloc has already freed or moved the old block, so ownership is dropped first; reset alone
    // would free it a second time.
    block.release();
    block.reset(static_cast<T*>(grown));
    capacity = static_cast<int>(bytes);
    return true;
}
}

DynamicGLESVBO::DynamicGLESVBO()
{
    // If this fails the capacity stays 0, and a GetChunk that needs room tries again.
    Grow(m_Vertices, m_VertexCapacity, kInitialVertexBytes);
    Grow(m_Indices, m_IndexCapacity, kInitialIndexBytes);
}

bool DynamicGLESVBO::GetChunk(uint32_t channelMask, int maxVertices, int maxIndices, int primitive, void** outVertices, uint16_t** outIndices)
{
    // Set before the checks below, so after a failed request DrawChunk draws nothing.
    m_ChunkOpen = true;
    m_Primitive = primitive;
    m_ChunkChannels = channelMask;
    m_Stride = 0;
    // Channels 0, 2 and 3 give 12 + 4 + 8 = 24 bytes per vertex.
    for (int channel = 0; channel < kVertexChannelCount; ++channel)
    {
        if (channelMask & (1u << channel))
            m_Stride += GetVertexChannelSize(channel);
    }
    if (maxVertices < 0 || maxIndices < 0)
        return false;
    // A count of 0 still gets room for 8 vertices.
    const size_t needed = static_cast<size_t>(maxVertices ? maxVertices : 8) * m_Stride;
    if (static_cast<size_t>(m_VertexCapacity) < needed && !Grow(m_Vertices, m_VertexCapacity, needed))
        return false;
    if (outVertices)
        *outVertices = m_Vertices.get();
    if (maxIndices == 0 || !IsIndexed(primitive))
        return true;
    const size_t indexBytes = static_cast<size_t>(maxIndices) * sizeof(uint16_t);
    if (static_cast<size_t>(m_IndexCapacity) < indexBytes && !Grow(m_Indices, m_IndexCapacity, indexBytes))
        return false;
    if (outIndices)
        *outIndices = m_Indices.get();
    return true;
}

void DynamicGLESVBO::ReleaseChunk(int actualVertices, int actualIndices)
{
    m_ChunkOpen = false;
    // What was written cannot exceed the room handed out; counts beyond it
    // would make GL read past the blocks.
    m_VertexCount = m_Stride > 0 ? std::clamp(actualVertices, 0, m_VertexCapacity / m_Stride) : 0;
    m_IndexCount = std::clamp(actualIndices, 0, m_IndexCapacity / static_cast<int>(sizeof(uint16_t)));
    // 16380 quads are 65520 vertices, so the highest index, 65519, still fits 16 bits.
    if (m_Primitive == kQuads)
        m_VertexCount = std::min(m_VertexCount, kMaxQuads * 4);
    if (m_VertexCount == 0 || (IsIndexed(m_Primitive) && m_IndexCount == 0))
    {
        // An empty mask is what tells DrawChunk there is nothing to draw.
        m_ChunkChannels = 0;
        return;
    }
    m_Streams = VBOVertexData();
    int offset = 0;
    for (int channel = 0; channel < kVertexChannelCount; ++channel)
    {
        m_Streams.strides[channel] = static_cast<int16_t>(m_Stride);
        if (!(m_ChunkChannels & (1u << channel)))
            continue;
        // Offsets follow channel order: with channels 0, 2 and 3 they are 0, 12 and 16.
        m_Streams.channels[channel] = m_Vertices.get() + offset;
        offset += GetVertexChannelSize(channel);
    }
    m_Streams.vertexCount = m_VertexCount;
}

void DynamicGLESVBO::DrawChunk(const ChannelBindings& bindings, int)
{
    if (m_ChunkChannels == 0 || m_ChunkOpen)
        return;
    BindVertexArray(0);
    // With a buffer bound, GL would take the client pointers as offsets into it.
    BindArrayBuffer(0);
    SetupVertexArrays(bindings, m_Streams, bindings.GetSourceMask() & ~m_ChunkChannels);
    gGfxDevice->BeforeDrawCall();
    switch (m_Primitive)
    {
    case kIndexedTriangles:
        gGL.glDrawElements(GL_TRIANGLES, m_IndexCount, GL_UNSIGNED_SHORT, m_Indices.get());
        break;
    case kTriangleStrip:
        gGL.glDrawArrays(GL_TRIANGLE_STRIP, 0, m_VertexCount);
        break;
    case kQuads:
        // Built on the first quad draw and kept; if memory runs out, this draw is skipped and the
        // next one tries again.
        if (!m_QuadIndices)
        {
            m_QuadIndices.reset(static_cast<uint16_t*>(std::malloc(kMaxQuads * 6 * sizeof(uint16_t))));
            if (!m_QuadIndices)
                return;
            FillQuadIndices(m_QuadIndices.get(), kMaxQuads);
        }
        // Six indices per four vertices: 8 vertices give 12.
        gGL.glDrawElements(GL_TRIANGLES, (m_VertexCount / 2) * 3, GL_UNSIGNED_SHORT, m_QuadIndices.get());
        break;
    case kIndexedTriangleStrip:
        gGL.glDrawElements(GL_TRIANGLE_STRIP, m_IndexCount, GL_UNSIGNED_SHORT, m_Indices.get());
        break;
    default:
        break;
    }
}
