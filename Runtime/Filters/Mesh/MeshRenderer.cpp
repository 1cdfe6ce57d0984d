#include "Runtime/Filters/Mesh/MeshRenderer.h"

#include "Runtime/Camera/DrawUtil.h"
#include "Runtime/Filters/Mesh/MeshBatching.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/GfxDevice/VertexStreams.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Shaders/Material.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <utility>

namespace
{
// The scaled copy is remade only when the scale moved at least this much in
// some element.
const float kScaleMatrixTolerance = 0.00001f;

bool ScaleMatricesMatch(const Matrix4x4f& a, const Matrix4x4f& b)
{
    for (int i = 0; i < 16; ++i)
    {
        if (!(std::fabs(a[i] - b[i]) < kScaleMatrixTolerance))
            return false;
    }
    return true;
}

const SubMesh* ClampedSubMesh(const Mesh& mesh, int subset)
{
    const int count = mesh.GetSubMeshCount();
    if (count == 0)
        return nullptr;
    if (subset >= count)
        subset = count - 1;
    return &mesh.GetSubMesh(static_cast<unsigned>(subset < 0 ? 0 : subset));
}
} // namespace

MeshRenderer::MeshRenderer(BaseAllocator* allocator, ObjectCreationMode mode) : Super(kRendererMesh, allocator, mode), m_MeshUserNode(this)
{
}

MeshRenderer::~MeshRenderer()
{
    m_PropertyOverrides.reset();
    DeleteScaledMesh();
    m_MeshUserNode.RemoveFromList();
}

void MeshRenderer::Awake(int mode)
{
    Super::Awake(mode);
    UpdateCachedMesh();
}

void MeshRenderer::SetSharedMesh(PPtr<Mesh> mesh)
{
    m_SharedMesh = mesh;
    UpdateCachedMesh();
}

void MeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = m_SharedMesh.Resolve();
    if (mesh == m_CachedMesh)
        return;
    m_CachedMesh = mesh;
    m_ScaledMeshDirty = true;
    m_MeshChanged = true;
    ForgetRecordMesh();
    m_MeshUserNode.RemoveFromList();
    if (mesh != nullptr)
        mesh->AddUser(m_MeshUserNode);
}

void MeshRenderer::DeleteScaledMesh()
{
    if (m_ScaledMesh == nullptr)
        return;
    DeleteObjectLowLevel(m_ScaledMesh->mesh);
    m_ScaledMesh.reset();
}

void MeshRenderer::ForgetRecordMesh()
{
    if (RendererCullInfo* info = GetCullInfo())
        info->m_Mesh = nullptr;
}

Mesh* MeshRenderer::GetMeshUsed()
{
    Mesh* mesh = FindMeshUsed();
    // Until something forgets it, the answer stays the same: the batches
    // of the next frames take it from the record.
    if (RendererCullInfo* info = GetCullInfo(); info != nullptr && !IsStaticBatched())
        info->m_Mesh = mesh;
    return mesh;
}

Mesh* MeshRenderer::FindMeshUsed()
{
    if (m_CachedMesh == nullptr)
        return nullptr;
    if (!m_ScaledMeshDirty || IsStaticBatched())
        return m_ScaledMesh != nullptr ? m_ScaledMesh->mesh : m_CachedMesh;

    m_ScaledMeshDirty = false;
    Matrix4x4f scaleMatrix;
    const Transform* transform = GetTransform();
    const int kind = transform != nullptr ? transform->GetNonUniformScaleMatrix(scaleMatrix) : kNoScaleTransform;
    if ((kind & kNonUniformScaleTransform) == 0)
    {
        DeleteScaledMesh();
        m_MeshChanged = false;
        return m_CachedMesh;
    }
    if (m_ScaledMesh != nullptr && !m_MeshChanged && ScaleMatricesMatch(m_ScaledMesh->matrix, scaleMatrix))
        return m_ScaledMesh->mesh;
    if (m_ScaledMesh == nullptr)
    {
        Mesh* copy = static_cast<Mesh*>(Object::Produce(Mesh::GetClassIDStatic()));
        if (copy == nullptr)
            return m_CachedMesh;
        copy->SetDefaults();
        copy->Awake(kAwakeCreatedAtRunTime);
        copy->SetHideFlags(kHideFlagsHideAndDontSave);
        m_ScaledMesh = std::make_unique<ScaledMesh>(ScaledMesh { Matrix4x4f::identity, copy });
    }
    m_MeshChanged = false;
    m_ScaledMesh->matrix = scaleMatrix;
    Mesh::CopyTransformed(*m_CachedMesh, scaleMatrix, *m_ScaledMesh->mesh);
    return m_ScaledMesh->mesh;
}

void MeshRenderer::Render(int subsetIndex, const ChannelBindings& channels)
{
    if (Mesh* mesh = GetMeshUsed())
        DrawUtil::DrawMesh(channels, *mesh, subsetIndex);
}

bool MeshRenderer::ApplyCustomProperties(int materialSlot)
{
    if (m_PropertyOverrides == nullptr || materialSlot < 0 || materialSlot >= GetMaterialCount())
        return false;
    Quarn::Material* material = GetMaterial(materialSlot).Resolve();
    if (material == nullptr)
        return false;
    material->ApplyPropertyOverrides(*m_PropertyOverrides);
    if (gGfxDevice != nullptr)
        gGfxDevice->InvalidateTexEnvCache();
    return true;
}

void MeshRenderer::SetPropertyOverrides(std::unique_ptr<PropertyOverrideList> overrides)
{
    m_PropertyOverrides = std::move(overrides);
    m_HasCustomProperties = m_PropertyOverrides != nullptr;
    MarkDrawInfoDirty();
}

void MeshRenderer::GetLocalAABB(AABB& result)
{
    if (m_CachedMesh == nullptr)
    {
        result = AABB();
        return;
    }
    if (!IsStaticBatched())
    {
        result = m_CachedMesh->GetBounds();
        return;
    }
    const int slots = GetMaterialCount();
    if (slots == 1)
    {
        const SubMesh* submesh = ClampedSubMesh(*m_CachedMesh, GetSubsetIndex(0));
        result = submesh != nullptr ? submesh->localAABB : AABB();
        return;
    }
    MinMaxAABB box;
    for (int slot = 0; slot < slots; ++slot)
    {
        const SubMesh* submesh = ClampedSubMesh(*m_CachedMesh, GetSubsetIndex(slot));
        if (submesh == nullptr)
            continue;
        box.Encapsulate(submesh->localAABB.CalculateMin());
        box.Encapsulate(submesh->localAABB.CalculateMax());
    }
    result = MinMaxAABBToAABB(box);
}

int MeshRenderer::GetStaticBatchMesh() const
{
    if (!IsStaticBatched() || m_CachedMesh == nullptr)
        return 0;
    return m_CachedMesh->GetInstanceID();
}

namespace
{
// What drawing one entry needs; found once per entry of a run.
struct BatchItem
{
    Mesh* mesh = nullptr;
    const SubMesh* submesh = nullptr;
    VBO* vbo = nullptr;
    unsigned missing = 0;
};

// False when the entry cannot join a batch: no mesh, nothing to draw, no
// buffer, or 32-bit indices (batches gather 16-bit ones).
// previous (with its entry's subset) is the run's last item: renderers of
// one shared mesh, the common case of a run, take its submesh and buffer
// rather than asking the mesh again (nothing in between changes the mesh).
// The entry's renderer as the mesh renderer it is: the batcher holds back
// nothing else (and holds it by its Renderer base, at the same address).
[[gnu::always_inline]] inline MeshRenderer* RendererOf(const MeshBatchEntry& entry)
{
    return static_cast<MeshRenderer*>(entry.renderer);
}

[[gnu::always_inline]] inline bool FindBatchItem(const MeshBatchEntry& entry, unsigned requiredChannels, BatchItem& item, const BatchItem* previous = nullptr,
    int previousSubset = -1)
{
    item = BatchItem();
    item.mesh = entry.mesh != nullptr ? entry.mesh : RendererOf(entry)->GetMeshUsed();
    if (item.mesh == nullptr)
        return false;
    if (previous != nullptr && previous->mesh == item.mesh && previousSubset == entry.subsetIndex)
    {
        item = *previous;
        return true;
    }
    if (!item.mesh->GetUse16BitIndices())
        return false;
    item.submesh = ClampedSubMesh(*item.mesh, entry.subsetIndex);
    if (item.submesh == nullptr)
        return false;
    item.vbo = item.mesh->GetVertexBuffer(requiredChannels, item.missing);
    return item.vbo != nullptr;
}

// An entry whose record knew its mesh is not statically batched: its
// renderer is not read. No class derives from MeshRenderer: the batch
// identifier is asked without a virtual call.
[[gnu::always_inline]] inline int StaticBatchOf(const MeshBatchEntry& entry)
{
    return entry.mesh != nullptr ? 0 : RendererOf(entry)->MeshRenderer::GetStaticBatchMesh();
}

int64_t MonotonicTicks()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool DynamicBatchingEnabled()
{
    const BuildSettings* settings = GetBuildSettingsPtr();
    return settings != nullptr && settings->GetEnableDynamicBatching();
}

int PrimitiveCount(bool strip, int indexCount)
{
    return strip ? std::max(indexCount - 2, 0) : indexCount / 3;
}

// Dynamic batches: every vertex is transformed on the processor each frame,
// so only small meshes join (vertex-channel elements per mesh, indices per
// batch counting 3 joining indices a mesh). Indices are 16-bit, so a run
// also ends before its vertices would pass what they can address.
const int kDynamicBatchMaxElements = 900;
const int kDynamicBatchMaxIndices = 900;
const int kDynamicBatchMaxFirstIndices = 64000;
const int kDynamicBatchMaxVertices = 65536;
// How many entries ahead a run fetches a renderer's fields.
const int kBatchFetchAhead = 16;

// Scratch of the runs, kept so that a steady frame allocates nothing.
std::vector<BatchItem>& RunItems()
{
    static std::vector<BatchItem> s_Items;
    return s_Items;
}

// Whether f, with its found item, joins a dynamic run begun by e (its
// item's missing channels and topology; statically batched entries never
// start one) that holds vertexTotal vertices and indexTotal indices so far.
[[gnu::always_inline]] inline bool JoinsDynamicRun(const MeshBatchEntry& f, const BatchItem& item, const MeshBatchEntry& e, unsigned firstMissing,
    bool strip, int channelCount, int vertexTotal, int indexTotal)
{
    const int vertices = static_cast<int>(item.submesh->vertexCount);
    const int indices = indexTotal + static_cast<int>(item.submesh->indexCount) + 3;
    return channelCount * vertices <= kDynamicBatchMaxElements && indices <= kDynamicBatchMaxIndices && vertexTotal + vertices <= kDynamicBatchMaxVertices
           && StaticBatchOf(f) == 0 && (item.submesh->isTriStrip != 0) == strip && f.transformType == e.transformType && item.missing == firstMissing;
}

// A dynamic batch as last built: what each entry's vertices came from and
// the bytes written. Entries that draw the same contents of the same meshes
// through bitwise the same matrices build the same bytes, so a run of
// sprites standing still copies them instead of transforming every vertex
// again.
struct BuiltBatch
{
    struct Source
    {
        Matrix4x4f matrix;
        const Mesh* mesh;
        int subsetIndex;
    };
    std::vector<Source> sources;
    // The run's meshes, consecutive repeats once, with the content version
    // they had.
    std::vector<std::pair<const Mesh*, UInt64>> meshes;
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
    // As gathered: the room asked for, and the totals the next entry's
    // join test starts from.
    int vertexTotal = 0;
    int indexTotal = 0;
    int verticesWritten = 0;
    int indicesWritten = 0;
    int triangleSum = 0;
    bool strip = false;
    // A run that keeps changing would pay for keeping its batch every
    // frame and never draw it again: after the n-th change in a row the
    // run is neither checked nor kept for 2^(n-1) - 1 frames (at most
    // kBuiltBatchMaxPause).
    int changesInRow = 0;
    int pause = 0;
};
const int kBuiltBatchMaxPause = 63;

// Built batches by the run's first renderer and the channels built (the
// key only finds a candidate; BuiltBatchFor checks it entry by entry).
struct BuiltBatchKey
{
    const MeshRenderer* first;
    unsigned channels;
    bool operator==(const BuiltBatchKey&) const = default;
};
struct BuiltBatchKeyHash
{
    size_t operator()(const BuiltBatchKey& key) const { return std::hash<const void*>()(key.first) ^ (static_cast<size_t>(key.channels) << 1); }
};
struct BuiltBatches
{
    std::unordered_map<BuiltBatchKey, BuiltBatch, BuiltBatchKeyHash> batches;
    size_t bytes = 0;
};
BuiltBatches& TheBuiltBatches()
{
    // Never destroyed: an engine cleaned up from a static object's destructor
    // at exit still reaches it (ClassRegistration.h).
    static BuiltBatches* const s_Built = new BuiltBatches();
    return *s_Built;
}
// Past this many bytes kept, everything kept is dropped (runs that no
// longer start where they did are never asked for again). A scene of 5,000
// sprites keeps about 1.2 MB.
const size_t kBuiltBatchMaxBytes = 4u << 20;

size_t BytesOf(const BuiltBatch& built)
{
    return built.sources.capacity() * sizeof(BuiltBatch::Source) + built.meshes.capacity() * sizeof(built.meshes[0]) + built.vertices.capacity()
           + built.indices.capacity() * sizeof(uint16_t);
}

// Whether batch, built last for the run that starts at entries[0], is what
// the run builds now: the same number of entries (the one after it would
// not join), each of the same mesh, subset and matrix, and every mesh's
// content unchanged.
bool IsBuiltBatchOf(const BuiltBatch& batch, const MeshBatchEntry* entries, int count, unsigned required, int channelCount)
{
    const int size = static_cast<int>(batch.sources.size());
    if (size > count)
        return false;
    for (int i = 0; i < size; ++i)
    {
        const MeshBatchEntry& entry = entries[i];
        const BuiltBatch::Source& source = batch.sources[static_cast<size_t>(i)];
        if (std::memcmp(&entry.matrix, &source.matrix, sizeof(Matrix4x4f)) != 0)
            return false;
        const Mesh* mesh = entry.mesh;
        if (mesh == nullptr)
        {
            if (StaticBatchOf(entry) != 0)
                return false;
            mesh = RendererOf(entry)->GetMeshUsed();
        }
        // Bitwise equal matrices have equal scale kinds: the run's entries
        // still share the first one's.
        if (mesh != source.mesh || entry.subsetIndex != source.subsetIndex)
            return false;
    }
    // Every mesh kept is one an entry draws now, so none is freed.
    for (const auto& [mesh, version] : batch.meshes)
    {
        if (mesh->GetContentVersion() != version)
            return false;
    }
    if (size < count)
    {
        BatchItem next;
        if (FindBatchItem(entries[size], required, next)
            && JoinsDynamicRun(entries[size], next, entries[0], 0, batch.strip, channelCount, batch.vertexTotal, batch.indexTotal))
            return false;
    }
    return true;
}

// The batch to draw for the run that starts at entries[0], if one kept is
// still what it builds; null otherwise, with keep saying whether the batch
// the run builds now is to be kept.
const BuiltBatch* BuiltBatchFor(const MeshBatchEntry* entries, int count, unsigned required, int channelCount, bool& keep)
{
    keep = true;
    BuiltBatches& built = TheBuiltBatches();
    if (built.batches.empty())
        return nullptr;
    const auto found = built.batches.find(BuiltBatchKey { RendererOf(entries[0]), required });
    if (found == built.batches.end())
        return nullptr;
    BuiltBatch& batch = found->second;
    if (batch.pause > 0)
    {
        --batch.pause;
        keep = false;
        return nullptr;
    }
    if (IsBuiltBatchOf(batch, entries, count, required, channelCount))
    {
        batch.changesInRow = 0;
        return &batch;
    }
    batch.pause = std::min((1 << batch.changesInRow) - 1, kBuiltBatchMaxPause);
    batch.changesInRow = std::min(batch.changesInRow + 1, 6);
    return nullptr;
}

// Keeps the batch just built from entries (all of items read) for the
// next frames.
void KeepBuiltBatch(const MeshBatchEntry* entries, const std::vector<BatchItem>& items, unsigned required, const BuiltBatch& counts,
    const uint8_t* vertices, size_t vertexBytes, const uint16_t* indices)
{
    BuiltBatches& built = TheBuiltBatches();
    if (built.bytes > kBuiltBatchMaxBytes)
    {
        built.batches.clear();
        built.bytes = 0;
    }
    BuiltBatch& batch = built.batches[BuiltBatchKey { RendererOf(entries[0]), required }];
    built.bytes -= std::min(built.bytes, BytesOf(batch));
    batch.sources.clear();
    batch.sources.reserve(items.size());
    batch.meshes.clear();
    for (size_t i = 0; i < items.size(); ++i)
    {
        const Mesh* mesh = items[i].mesh;
        batch.sources.push_back(BuiltBatch::Source { entries[i].matrix, mesh, entries[i].subsetIndex });
        if (batch.meshes.empty() || batch.meshes.back().first != mesh)
            batch.meshes.emplace_back(mesh, mesh->GetContentVersion());
    }
    batch.vertices.assign(vertices, vertices + vertexBytes);
    batch.indices.assign(indices, indices + counts.indicesWritten);
    batch.vertexTotal = counts.vertexTotal;
    batch.indexTotal = counts.indexTotal;
    batch.verticesWritten = counts.verticesWritten;
    batch.indicesWritten = counts.indicesWritten;
    batch.triangleSum = counts.triangleSum;
    batch.strip = counts.strip;
    built.bytes += BytesOf(batch);
}

// Draws the dynamic batch as held: the same device calls as building it.
bool DrawBuiltBatch(const BuiltBatch& batch, const MeshBatchEntry& e, int entryCount, unsigned required, const ChannelBindings& channels)
{
    DynamicVBO& dynamic = gGfxDevice->GetDynamicVBO();
    void* vertexChunk = nullptr;
    uint16_t* indexChunk = nullptr;
    const int64_t began = MonotonicTicks();
    if (!dynamic.GetChunk(required, batch.vertexTotal, batch.indexTotal, batch.strip ? DynamicVBO::kIndexedTriangleStrip : DynamicVBO::kIndexedTriangles,
            &vertexChunk, &indexChunk))
        return false;
    std::memcpy(vertexChunk, batch.vertices.data(), batch.vertices.size());
    std::memcpy(indexChunk, batch.indices.data(), batch.indices.size() * sizeof(uint16_t));
    dynamic.ReleaseChunk(batch.verticesWritten, batch.indicesWritten);
    int transformType = e.transformType;
    if (transformType & kUniformScaleTransform)
        transformType = (transformType & ~kUniformScaleTransform) | kNonUniformScaleTransform;
    ApplyObjectTransform(Matrix4x4f::identity, transformType);
    dynamic.DrawChunk(channels, batch.triangleSum);
    gGfxDevice->GetFrameStats().AddBatch(PrimitiveCount(batch.strip, batch.indicesWritten), batch.verticesWritten, entryCount, MonotonicTicks() - began);
    return true;
}
} // namespace

void MeshRenderer::ForgetBuiltBatches()
{
    BuiltBatches& built = TheBuiltBatches();
    built.batches.clear();
    built.bytes = 0;
}

void MeshRenderer::RenderMultiple(const MeshBatchEntry* entries, int count, const ChannelBindings& channels)
{
    const unsigned required = channels.GetSourceMask();
    const int channelCount = std::popcount(required & ((1u << kVertexChannelCount) - 1));
    std::vector<BatchItem>& items = RunItems();
    int start = 0;
    const bool dynamicBatching = DynamicBatchingEnabled();
    while (start < count)
    {
        const MeshBatchEntry& e = entries[start];
        items.clear();
        BatchItem first;
        int end = start + 1;
        bool drawn = false;
        bool keep = false;
        if (FindBatchItem(e, required, first))
        {
            items.push_back(first);
            const int staticBatch = StaticBatchOf(e);
            const bool strip = first.submesh->isTriStrip != 0;
            int indexTotal = static_cast<int>(first.submesh->indexCount) + 1;
            int vertexTotal = static_cast<int>(first.submesh->vertexCount);
            // Only a run that starts a dynamic batch looks for one kept.
            const bool dynamicRun = staticBatch == 0 && first.missing == 0 && dynamicBatching && channelCount * vertexTotal <= kDynamicBatchMaxElements
                                    && indexTotal <= kDynamicBatchMaxFirstIndices;
            if (dynamicRun)
            {
                if (const BuiltBatch* built = BuiltBatchFor(entries + start, count - start, required, channelCount, keep);
                    built != nullptr && DrawBuiltBatch(*built, e, static_cast<int>(built->sources.size()), required, channels))
                {
                    start += static_cast<int>(built->sources.size());
                    continue;
                }
            }
            // Whether f continues e's run with the same topology, transform,
            // missing channels and static-batch identifier.
            auto sameRun = [&](const MeshBatchEntry& f, const BatchItem& item) {
                return StaticBatchOf(f) == staticBatch && (item.submesh->isTriStrip != 0) == strip &&
                       f.transformType == e.transformType && item.missing == first.missing;
            };
            if (staticBatch != 0)
            {
                std::vector<uint16_t>& list = MeshBatching::ReserveIndexBuffer();
                list.clear();
                for (; end < count; ++end)
                {
                    BatchItem item;
                    if (!FindBatchItem(entries[end], required, item, &items.back(), entries[end - 1].subsetIndex))
                        break;
                    indexTotal += static_cast<int>(item.submesh->indexCount) + 3;
                    if ((indexTotal + static_cast<int>(list.size())) * 2 >= MeshBatching::kStaticBatchIndexBytes || !sameRun(entries[end], item)
                        || item.vbo != first.vbo)
                        break;
                    items.push_back(item);
                }
                VBOVertexData layout;
                if (end - start >= 2 && first.vbo->GetVertexStreamInfo(layout))
                {
                    const int64_t began = MonotonicTicks();
                    int firstVertex = std::numeric_limits<int>::max(), endVertex = 0, vertexSum = 0, triangleSum = 0;
                    for (const BatchItem& item : items)
                    {
                        MeshBatching::AppendIndices(list, *item.submesh, reinterpret_cast<const uint8_t*>(layout.indices));
                        firstVertex = std::min(firstVertex, static_cast<int>(item.submesh->firstVertex));
                        endVertex = std::max(endVertex, static_cast<int>(item.submesh->firstVertex + item.submesh->vertexCount));
                        vertexSum += static_cast<int>(item.submesh->vertexCount);
                        triangleSum += static_cast<int>(item.submesh->triangleCount);
                    }
                    first.vbo->AfterBatchGather();
                    const MeshBatchEntry& last = entries[end - 1];
                    ApplyObjectTransform(last.matrix, last.transformType);
                    const int indexCount = static_cast<int>(list.size());
                    first.vbo->DrawCustomIndexed(channels, list.data(), indexCount, strip, triangleSum, firstVertex, endVertex, vertexSum, first.missing);
                    gGfxDevice->GetFrameStats().AddBatch(PrimitiveCount(strip, indexCount), vertexSum, end - start, MonotonicTicks() - began);
                    drawn = true;
                }
            }
            else if (dynamicRun)
            {
                for (; end < count; ++end)
                {
                    // The entries' renderers lie all over the heap: the
                    // fields a run reads of each are fetched a few ahead.
                    if (end + kBatchFetchAhead < count && entries[end + kBatchFetchAhead].mesh == nullptr)
                    {
                        const MeshRenderer* ahead = RendererOf(entries[end + kBatchFetchAhead]);
                        __builtin_prefetch(&ahead->m_CachedMesh);
                        __builtin_prefetch(&ahead->GetSubsetIndices());
                    }
                    BatchItem item;
                    if (!FindBatchItem(entries[end], required, item, &items.back(), entries[end - 1].subsetIndex)
                        || !JoinsDynamicRun(entries[end], item, e, first.missing, strip, channelCount, vertexTotal, indexTotal))
                        break;
                    vertexTotal += static_cast<int>(item.submesh->vertexCount);
                    indexTotal += static_cast<int>(item.submesh->indexCount) + 3;
                    items.push_back(item);
                }
                if (end - start >= 2)
                {
                    int stride = 0;
                    for (int channel = 0; channel < kVertexChannelCount; ++channel)
                    {
                        if (required & (1u << channel))
                            stride += GetVertexChannelSize(channel);
                    }
                    DynamicVBO& dynamic = gGfxDevice->GetDynamicVBO();
                    void* vertexChunk = nullptr;
                    uint16_t* indexChunk = nullptr;
                    const int64_t began = MonotonicTicks();
                    if (dynamic.GetChunk(required, vertexTotal, indexTotal,
                            strip ? DynamicVBO::kIndexedTriangleStrip : DynamicVBO::kIndexedTriangles, &vertexChunk, &indexChunk))
                    {
                        uint8_t* vertexOut = static_cast<uint8_t*>(vertexChunk);
                        uint16_t* indexOut = indexChunk;
                        int verticesWritten = 0, indicesWritten = 0, triangleSum = 0;
                        // Sprites and other repeated meshes: a run of one
                        // buffer's submesh maps the streams and finds where
                        // they are read from once, not once per entry.
                        VBO* mapped = nullptr;
                        const SubMesh* prepared = nullptr;
                        bool readable = false, allRead = true;
                        VBOVertexData streams;
                        MeshBatching::BatchSource source;
                        for (size_t i = 0; i < items.size();)
                        {
                            const BatchItem& item = items[i];
                            // The entries after it of the same buffer and
                            // submesh append in one go.
                            size_t next = i + 1;
                            while (next < items.size() && items[next].vbo == item.vbo && items[next].submesh == item.submesh)
                                ++next;
                            const int entryCount = static_cast<int>(next - i);
                            const size_t at = i;
                            i = next;
                            if (item.vbo != mapped)
                            {
                                if (mapped != nullptr && readable)
                                {
                                    mapped->UnmapVertexStream();
                                    mapped->AfterBatchGather();
                                }
                                mapped = item.vbo;
                                prepared = nullptr;
                                readable = mapped->MapVertexStreamForRead(streams);
                                if (readable)
                                {
                                    MeshBatching::PrepareBatchSource(source, streams, *item.submesh, required);
                                    prepared = item.submesh;
                                }
                            }
                            triangleSum += static_cast<int>(item.submesh->triangleCount) * entryCount;
                            allRead = allRead && readable;
                            if (!readable)
                                continue;
                            if (item.submesh != prepared)
                            {
                                MeshBatching::PrepareBatchSource(source, streams, *item.submesh, required);
                                prepared = item.submesh;
                            }
                            MeshBatching::AppendSourceRun(vertexOut, indexOut, verticesWritten, indicesWritten, entries + start + static_cast<int>(at),
                                entryCount, source, stride);
                        }
                        if (mapped != nullptr && readable)
                        {
                            mapped->UnmapVertexStream();
                            mapped->AfterBatchGather();
                        }
                        if (allRead && keep)
                        {
                            BuiltBatch counts;
                            counts.vertexTotal = vertexTotal;
                            counts.indexTotal = indexTotal;
                            counts.verticesWritten = verticesWritten;
                            counts.indicesWritten = indicesWritten;
                            counts.triangleSum = triangleSum;
                            counts.strip = strip;
                            KeepBuiltBatch(entries + start, items, required, counts, static_cast<const uint8_t*>(vertexChunk),
                                static_cast<size_t>(verticesWritten) * static_cast<size_t>(stride), indexChunk);
                        }
                        dynamic.ReleaseChunk(verticesWritten, indicesWritten);
                        // Normals are baked with the object's scale: the batch has them renormalised.
                        int transformType = e.transformType;
                        if (transformType & kUniformScaleTransform)
                            transformType = (transformType & ~kUniformScaleTransform) | kNonUniformScaleTransform;
                        ApplyObjectTransform(Matrix4x4f::identity, transformType);
                        dynamic.DrawChunk(channels, triangleSum);
                        gGfxDevice->GetFrameStats().AddBatch(PrimitiveCount(strip, indicesWritten), verticesWritten, end - start, MonotonicTicks() - began);
                        drawn = true;
                    }
                }
            }
        }
        if (!drawn)
        {
            for (int i = start; i < end; ++i)
            {
                const MeshBatchEntry& entry = entries[i];
                Mesh* mesh = RendererOf(entry)->GetMeshUsed();
                unsigned missing = 0;
                VBO* vbo = mesh != nullptr ? mesh->GetVertexBuffer(required, missing) : nullptr;
                if (vbo == nullptr)
                    continue;
                ApplyObjectTransform(entry.matrix, entry.transformType);
                DrawUtil::DrawVBOMeshRaw(*vbo, *mesh, channels, entry.subsetIndex, missing);
            }
        }
        start = end;
    }
}

// ---- Messages ----

void MeshRenderer::TransformChanged(int changeMask)
{
    Renderer::TransformChanged(changeMask);
    if (changeMask & kScaleChanged)
    {
        m_ScaledMeshDirty = true;
        ForgetRecordMesh();
    }
}

void MeshRenderer::DidModifyMeshBounds()
{
    RefreshSceneBounds();
}

void MeshRenderer::DidDeleteMesh()
{
    m_CachedMesh = nullptr;
    ForgetRecordMesh();
}

void MeshRenderer::DidModifyMesh()
{
    m_MeshChanged = true;
    m_ScaledMeshDirty = true;
    ForgetRecordMesh();
}

void MeshRenderer::InitializeClass()
{
    REGISTER_MESSAGE(MeshRenderer, kTransformChanged, TransformChanged, int);
    REGISTER_MESSAGE_VOID(MeshRenderer, kDidModifyMeshBounds, DidModifyMeshBounds);
    REGISTER_MESSAGE_VOID(MeshRenderer, kDidModifyMeshDelete, DidDeleteMesh);
    REGISTER_MESSAGE_VOID(MeshRenderer, kDidModifyMesh, DidModifyMesh);
}

IMPLEMENT_OBJECT_CLASS(MeshRenderer)
