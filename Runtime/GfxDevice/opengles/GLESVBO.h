#pragma once

// Vertex buffers on OpenGL ES: GLESVBO keeps a mesh's channels interleaved in
// client memory and (normally) in a GL array buffer, with a vertex array
// object per set of enabled arrays when the driver has them. Every draw path
// (these buffers, the dynamic buffer, the immediate mode) shares one
// process-wide mirror of the client arrays enabled, so each draw enables and
// disables only what changes.
//
// Main thread only, with the context current.

#include "Runtime/GfxDevice/VBO.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>

// A client array's pointer as last given to GL outside any vertex array
// object, while no array buffer was bound (an address in client memory).
struct ClientArrayPointer
{
    const void* pointer = nullptr;
    int size = 0;
    unsigned type = 0;
    int stride = 0;
    bool known = false;
};

// What the device knows of GL's client-array state; -1 means unknown.
struct VertexArrayState
{
    uint32_t mask = 0;    // enabled client arrays, bit (1 << VertexTarget)
    uint32_t known = 0;   // the target bits whose state the mask tells
    int clientUnit = -1;  // glClientActiveTexture unit
    int arrayBuffer = -1; // GL_ARRAY_BUFFER binding
    int vertexArray = -1; // bound vertex array object
    // By VertexTarget (texture coordinates of units 0..7).
    ClientArrayPointer pointers[kVertexTargetTexCoord0 + 8];
};
VertexArrayState& GetVertexArrayState();
// Everything unknown: the next reset disables every array. The state cache
// reset starts with it.
void InvalidateVertexArrayState();

// Binds, calling GL only on a change. BindVertexArray does nothing without
// vertex array objects.
void BindArrayBuffer(unsigned buffer);
void BindVertexArray(unsigned array);
void SetClientActiveTexture(int unit);
// Enables or disables the array of one target (for texture coordinates
// making its unit the client-active one), calling GL only on a change.
void SetClientArray(int target, bool enabled);

// Points the array of one target (position, colour, normal or a unit's
// texture coordinates; size is ignored for normals) at pointer, making a
// unit's array client-active first. The call is left out when GL already
// holds exactly this client-memory pointer for the array; pointers into a
// bound array buffer are always sent.
void SetClientArrayPointer(int target, int size, unsigned type, int stride, const void* pointer);

// Unbinds any vertex array object and disables every enabled client array;
// the mask becomes 0.
void ResetVertexArrays();

// Quads as triangles: for quad q with base b = 4q the indices b+1, b+2, b,
// b+2, b+3, b, for quadCount quads (at most 16384).
void FillQuadIndices(uint16_t* indices, int quadCount);

// Points and enables the client arrays the bindings want at the streams,
// disabling the others. missingChannels (bits by VertexChannel): channels the
// streams lack, whose targets are left off. Units with emulated texture
// coordinate generation get the positions or normals as coordinates.
void SetupVertexArrays(const ChannelBindings& bindings, const VBOVertexData& streams, uint32_t missingChannels);

class GLESVBO : public VBO
{
public:
    GLESVBO() = default;
    ~GLESVBO() override;
    GLESVBO(const GLESVBO&) = delete;
    GLESVBO& operator=(const GLESVBO&) = delete;

    void UpdateVertexData(const VBOVertexData& data) override;
    void UpdateIndexData(const VBOVertexData& data) override;
    void DrawIndexed(const ChannelBindings& bindings, int indexByteOffset, int indexCount, bool strip, int triangleCount, int firstVertex,
        int vertexCount, uint32_t missingChannels) override;
    void DrawCustomIndexed(const ChannelBindings& bindings, const uint16_t* indices, int indexCount, bool strip, int triangleCount,
        int firstVertex, int endVertex, int vertexCount, uint32_t missingChannels) override;
    void UnloadBuffers() override;
    void ReloadBuffers() override;
    bool MapVertexStreamForWrite(VBOVertexData& out) override;
    void UnmapVertexStream() override;
    bool IsVertexBufferLost() const override;
    bool MapVertexStreamForRead(VBOVertexData& out) override;
    bool GetVertexStreamInfo(VBOVertexData& out) const override;
    int GetRuntimeMemorySize() const override { return m_ClientSize; }

    // The streams of an interleaved layout (the channels present in layout)
    // at base with stride: channels in VertexChannel order, absent ones null.
    static VBOVertexData MakeInterleavedStreams(const VBOVertexData& layout, uint8_t* base, int stride);

    unsigned GetBuffer() const { return m_Buffer; }
    int GetVertexArrayObjectCount() const { return static_cast<int>(m_VertexArrays.size()); }

private:
    struct Free
    {
        void operator()(uint8_t* block) const { std::free(block); }
    };

    void DrawElements(const ChannelBindings& bindings, const uint16_t* indices, int count, bool strip, uint32_t missingChannels);
    void Upload();
    void ClearVertexArrayObjects();

    VBOVertexData m_Streams;
    unsigned m_Buffer = 0;
    int m_ClientSize = 0;
    int m_Stride = 0; // 0: nothing usable was given
    std::unique_ptr<uint8_t, Free> m_Client;
    std::map<uint32_t, unsigned> m_VertexArrays; // by the targets enabled in it
    bool m_MappedForRead = false;
};
