#pragma once

// The building blocks of a batch: one draw of several subsets that share a
// material pass. The mesh renderer's RenderMultiple (MeshRenderer.h) joins
// statically batched renderers into one index list over their combined mesh
// (ReserveIndexBuffer, AppendIndices) and small moving meshes into one vertex
// buffer transformed on the processor (PrepareBatchSource, AppendSourceRun);
// the render loop's batcher (Runtime/Camera/BatchRenderer.h) gathers the
// entries and hands them to it. Main thread, with the graphics device.

#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/GfxDevice/VertexStreams.h"
#include "Runtime/Math/Matrix4x4.h"

#include <cstdint>
#include <vector>

class ChannelBindings;
class Mesh;
class Renderer;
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

namespace MeshBatching
{
// The process-wide index list of static batches: 0x6000 bytes reserved
// on first use and kept; RenderMultiple empties it before each batch and
// keeps every batch within it.
constexpr int kStaticBatchIndexBytes = 0x6000;
std::vector<uint16_t>& ReserveIndexBuffer();

// Appends submesh's indices from indexData (the mesh's 16-bit index
// buffer, read from the submesh's first byte) unchanged. A strip joins
// the list's strip through two degenerate triangles (the list's last
// index, then its own first) and an odd strip repeats its last index, so
// every strip starts on an even position. Returns the submesh's vertex
// count.
int AppendIndices(std::vector<uint16_t>& list, const SubMesh& submesh, const uint8_t* indexData);

// Appends submesh of mesh to a dynamic batch at the write positions:
// its indices offset to where its vertices land (strips joined as
// above), and its vertices with the channels that channels require,
// packed with stride bytes each, positions through matrix as points,
// normals and tangents as directions (not renormalised). Advances both
// write positions and both totals; nothing without a vertex buffer.
void AppendMeshToBatch(uint8_t*& vertices, uint16_t*& indices, int& vertexTotal, int& indexTotal, const Matrix4x4f& matrix, Mesh& mesh,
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
void PrepareBatchSource(BatchSource& source, const VBOVertexData& streams, const SubMesh& submesh, uint32_t required);
void AppendSourceToBatch(uint8_t*& vertices, uint16_t*& indices, int& vertexTotal, int& indexTotal, const Matrix4x4f& matrix,
    const BatchSource& source, int stride);
// AppendSourceToBatch for count entries in a row, each placed by its own
// entry's matrix (renderers of one sprite mesh).
void AppendSourceRun(uint8_t*& vertices, uint16_t*& indices, int& vertexTotal, int& indexTotal, const MeshBatchEntry* entries,
    int count, const BatchSource& source, int stride);
} // namespace MeshBatching
