#pragma once

// The render loop's batcher. The loop hands it every drawable (renderer,
// subset, pass channels) after setting up a pass; the batcher holds back
// consecutive mesh renderers drawn with the same pass set-up and, when the
// run ends (Flush), draws them together through MeshRenderer::RenderMultiple,
// which joins statically batched renderers into one index list over their
// combined mesh and small moving meshes into one vertex buffer transformed
// on the processor. Other renderers, and everything while a texture unit
// generates coordinates from positions, are drawn at once.
//
// The two append operations build a batch's indices and vertices for
// RenderMultiple. The mesh renderer sits above the batcher: it includes this
// header, and its file installs RenderMultiple here as it is linked in.
// Main thread, with the graphics device.

#include "Runtime/Camera/Renderer.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/GfxDevice/VertexStreams.h"
#include "Runtime/Math/Matrix4x4.h"

#include <cstdint>
#include <vector>

class BaseRenderer;
class ChannelBindings;
class Mesh;
struct RendererCullInfo;
struct SubMesh;

// One subset for MeshRenderer::RenderMultiple.
struct MeshBatchEntry
{
    Matrix4x4f matrix;
    // A mesh renderer (only mesh renderers are held back), held by the base
    // the batcher knows; RenderMultiple reads it as the mesh renderer it is.
    Renderer* renderer;
    int subsetIndex;
    // The bits ApplyObjectTransform takes.
    int transformType;
    // The mesh the renderer draws when its cull record knew it (the renderer
    // is then not statically batched); null: ask the renderer.
    Mesh* mesh = nullptr;
};

class BatchRenderer
{
public:
    BatchRenderer();

    // Draws count (two or more) entries that share a material pass:
    // MeshRenderer::RenderMultiple, installed by the mesh renderer's file.
    // Until one is installed, Flush draws every entry by itself.
    using RenderMultipleFunction = void (*)(const MeshBatchEntry* entries, int count, const ChannelBindings& channels);
    static void SetRenderMultiple(RenderMultipleFunction renderMultiple);

    // Draws subset of renderer placed by info's world matrix (transformType:
    // TransformScaleKind bits) now or with the run it joins. A change of
    // channels (a new pass set-up) ends the pending run first.
    // isMesh: whether renderer is a mesh renderer, which the caller knows
    // without reading the renderer.
    void Add(BaseRenderer& renderer, bool isMesh, int subsetIndex, const ChannelBindings& channels, const RendererCullInfo& info, int transformType)
    {
        // Once a run holds entries back, the next mesh renderer of the same
        // set-up joins it without asking the device again.
        if (&channels == m_PendingChannels && m_Holding && isMesh)
            m_Entries.push_back(MeshBatchEntry { info.m_WorldMatrix, static_cast<Renderer*>(&renderer), subsetIndex, transformType, info.m_Mesh });
        else
            AddFirst(renderer, subsetIndex, channels, info, transformType);
    }
    // Draws the pending run: one entry by itself, more through
    // MeshRenderer::RenderMultiple.
    void Flush();

    // The process-wide index list of static batches: 0x6000 bytes reserved
    // on first use and kept; RenderMultiple empties it before each batch and
    // keeps every batch within it.
    static constexpr int kStaticBatchIndexBytes = 0x6000;
    static std::vector<uint16_t>& ReserveIndexBuffer();

    // Appends submesh's indices from indexData (the mesh's 16-bit index
    // buffer, read from the submesh's first byte) unchanged. A strip joins
    // the list's strip through two degenerate triangles (the list's last
    // index, then its own first) and an odd strip repeats its last index, so
    // every strip starts on an even position. Returns the submesh's vertex
    // count.
    static int AppendIndices(std::vector<uint16_t>& list, const SubMesh& submesh, const uint8_t* indexData);

    // Appends submesh of mesh to a dynamic batch at the write positions:
    // its indices offset to where its vertices land (strips joined as
    // above), and its vertices with the channels that channels require,
    // packed with stride bytes each, positions through matrix as points,
    // normals and tangents as directions (not renormalised). Advances both
    // write positions and both totals; nothing without a vertex buffer.
    static void AppendMeshToBatch(uint8_t*& vertices, uint16_t*& indices, int& vertexTotal, int& indexTotal, const Matrix4x4f& matrix, Mesh& mesh,
        const SubMesh& submesh, const ChannelBindings& channels, int stride);

    // AppendMeshToBatch in two steps, for a run that appends one submesh of
    // one mapped buffer many times: what the submesh's streams are read from
    // (PrepareBatchSource, with the streams mapped for reading; prints the
    // missing-channel message as AppendMeshToBatch does), and the append
    // itself (AppendSourceToBatch, the streams still mapped).
    struct BatchSource
    {
        const uint8_t* sources[kVertexChannelCount] = {};
        int strides[kVertexChannelCount] = {};
        const uint16_t* indices = nullptr;
        int indexCount = 0;
        int firstVertex = 0;
        int vertexCount = 0;
        // The position stride of interleaved streams; 0 = written vertex by vertex.
        int interleavedStride = 0;
        bool strip = false;
        // The interleaved streams' kernel, chosen once for every append.
        StridedTransformPlan transform;
    };
    static void PrepareBatchSource(BatchSource& source, const VBOVertexData& streams, const SubMesh& submesh, uint32_t required);
    static void AppendSourceToBatch(uint8_t*& vertices, uint16_t*& indices, int& vertexTotal, int& indexTotal, const Matrix4x4f& matrix,
        const BatchSource& source, int stride);
    // AppendSourceToBatch for count entries in a row, each placed by its own
    // entry's matrix (renderers of one sprite mesh).
    static void AppendSourceRun(uint8_t*& vertices, uint16_t*& indices, int& vertexTotal, int& indexTotal, const MeshBatchEntry* entries,
        int count, const BatchSource& source, int stride);

private:
    void AddFirst(BaseRenderer& renderer, int subsetIndex, const ChannelBindings& channels, const RendererCullInfo& info, int transformType);

    std::vector<MeshBatchEntry> m_Entries;
    const ChannelBindings* m_PendingChannels = nullptr;
    // Whether mesh renderers are held back under m_PendingChannels: the
    // device generated no coordinates from positions when the run began
    // (only a pass set-up changes that, and a new set-up flushes first).
    bool m_Holding = false;
};
