/*
 * Holds a mesh's vertex channels, one index buffer cut into submesh runs, and what is derived from
 * them: boxes, a device buffer, narrowed skins and physics meshes. Setters check their input,
 * change the arrays and mark vertices or indices dirty; GetVertexBuffer uploads the dirty parts
 * when next asked. Transfer expands a compressed mesh on reading and empties a damaged one, then
 * ThreadAwake cooks physics data and Awake makes kit meshes of it. The submesh runs must lie back
 * to back in order, since resizing one moves the rest.
 */
#include "Runtime/Filters/Mesh/Mesh.h"

#include "External/PhysicsKit/NxPhysics.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Dynamics/MemoryStream.h"
#include "Runtime/Dynamics/PhysicsKitObjects.h"
#include "Runtime/Filters/Mesh/MeshCompression.h"
#include "Runtime/Filters/Mesh/TriangleStrips.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <atomic>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>

namespace
{

// Positions a mesh may take from scripts: the test is above 65535, whatever
// the message says.
const size_t kMaxScriptVertices = 65535;

// Fits an optional channel to a new vertex count. An empty channel means the mesh has none and
// stays empty; a longer one is filled with its last element, taken by value so that it does not
// refer into storage the resize may move.
template<class T>
void ResizeCopyingLast(std::vector<T>& channel, size_t count)
{
    if (channel.empty())
        return;
    const T last = channel.back();
    channel.resize(count, last);
}

// The same for channels with a neutral value: added elements get fill, and an absent channel is
// not brought into being.
template<class T>
void ResizeWith(std::vector<T>& channel, size_t count, const T& fill)
{
    if (!channel.empty())
        channel.resize(count, fill);
}

// Whether every (unsigned) index is below limit, sixteen bytes at a time (a
// file's index buffer is scanned on every read).
template<class T>
bool AllBelow(const T* indices, size_t count, UInt64 limit)
{
    static_assert(std::is_unsigned_v<T>);
    if (count == 0)
        return true;
    if (limit == 0)
        return false;
    // A 16-bit index cannot reach a limit of 65536, so nothing needs scanning. This also ensures
    // that limit - 1 fits in T for the cast below.
    if (limit - 1 >= std::numeric_limits<T>::max())
        return true;
    // The processor compares signed lanes only: unsigned order is signed
    // order with the top bit flipped.
    typedef std::make_signed_t<T> S;
    typedef S Lanes __attribute__((vector_size(16)));
    constexpr size_t kLanes = sizeof(Lanes) / sizeof(T);
    const T bias = static_cast<T>(T(1) << (8 * sizeof(T) - 1));
    // For 16-bit indices and limit 100, last is 99 ^ 0x8000 = 0x8063, or -32669 signed. Index 100
    // becomes -32668 and compares greater, index 99 does not.
    const S last = static_cast<S>(static_cast<T>(limit - 1) ^ bias);
    Lanes above = {};
    size_t i = 0;
    for (; i + kLanes <= count; i += kLanes)
    {
        Lanes lanes;
        std::memcpy(&lanes, indices + i, sizeof(lanes));
        lanes ^= static_cast<S>(bias);
        // A lane that compares greater turns to all ones and stays so in above; the loop therefore
        // needs no early exit and the lanes are looked at once, after it.
        above |= lanes > last;
    }
    bool any = false;
    for (size_t k = 0; k < kLanes; ++k)
        any |= above[k] != 0;
    // The remainder, fewer than kLanes indices, is compared unsigned and needs no bias.
    for (; i < count; ++i)
        any |= indices[i] >= limit;
    return !any;
}

} // namespace

template<class TransferFunction>
void SubMesh::Transfer(TransferFunction& transfer)
{
    TRANSFER(firstByte);
    TRANSFER(indexCount);
    TRANSFER(isTriStrip);
    TRANSFER(triangleCount);
    TRANSFER(firstVertex);
    TRANSFER(vertexCount);
    TRANSFER(localAABB);
}

// Every array element goes under its own name, the four weights before the four bone indices;
// reading and writing share this one order.
template<class TransferFunction>
void BoneInfluence::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(weight[0], "weight[0]");
    transfer.Transfer(weight[1], "weight[1]");
    transfer.Transfer(weight[2], "weight[2]");
    transfer.Transfer(weight[3], "weight[3]");
    transfer.Transfer(boneIndex[0], "boneIndex[0]");
    transfer.Transfer(boneIndex[1], "boneIndex[1]");
    transfer.Transfer(boneIndex[2], "boneIndex[2]");
    transfer.Transfer(boneIndex[3], "boneIndex[3]");
}

// Reads, writes or visits the fields in one fixed order. m_MeshCompression must come before the
// geometry, because its value decides whether the arrays that follow go to the members or to
// throwaway locals.
template<class TransferFunction>
void Mesh::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(5);
    transfer.Transfer(m_Use16BitIndices, "m_Use16BitIndices", kHideInEditorMask);
    transfer.Transfer(m_SubMeshes, "m_SubMeshes", kHideInEditorMask);
    transfer.Transfer(m_MeshCompression, "m_MeshCompression");
    transfer.Align();

    // A compressed mesh keeps its geometry in m_CompressedMesh: the plain
    // fields are written empty and skipped when read (bind poses excepted).
    const bool compressedBytes = m_MeshCompression != 0 && (transfer.IsReading() || transfer.IsWriting());
    // A pass that neither reads nor writes still visits the real members, even for a compressed
    // mesh.
    if (!compressedBytes)
    {
        transfer.Transfer(m_IndexBuffer, "m_IndexBuffer", kHideInEditorMask);
        transfer.Transfer(m_Vertices, "m_Vertices", kHideInEditorMask);
        transfer.Transfer(m_Skin, "m_Skin", kHideInEditorMask);
        transfer.Transfer(m_BindPose, "m_BindPose", kHideInEditorMask);
        transfer.Transfer(m_UV, "m_UV", kHideInEditorMask);
        transfer.Transfer(m_UV1, "m_UV1", kHideInEditorMask);
        transfer.Transfer(m_Tangents, "m_Tangents", kHideInEditorMask);
        transfer.Transfer(m_Normals, "m_Normals", kHideInEditorMask);
    }
    else
    {
        std::vector<UInt8> indexBuffer;
        std::vector<Vector3f> vertices;
        std::vector<BoneInfluence> skin;
        std::vector<Vector2f> uv;
        std::vector<Vector2f> uv1;
        std::vector<Vector4f> tangents;
        std::vector<Vector3f> normals;
        transfer.Transfer(indexBuffer, "m_IndexBuffer", kHideInEditorMask);
        transfer.Transfer(vertices, "m_Vertices", kHideInEditorMask);
        transfer.Transfer(skin, "m_Skin", kHideInEditorMask);
        transfer.Transfer(m_BindPose, "m_BindPose", kHideInEditorMask);
        transfer.Transfer(uv, "m_UV", kHideInEditorMask);
        transfer.Transfer(uv1, "m_UV1", kHideInEditorMask);
        transfer.Transfer(tangents, "m_Tangents", kHideInEditorMask);
        transfer.Transfer(normals, "m_Normals", kHideInEditorMask);
    }
    transfer.Align();

    // The record is transferred for uncompressed meshes too, empty, so the fields after it keep
    // their place.
    CompressedMesh compressed;
    if (transfer.IsWriting() && m_MeshCompression != 0)
        CompressMesh(compressed, *this, m_MeshCompression);
    transfer.Transfer(compressed, "m_CompressedMesh", kHideInEditorMask);
    if (transfer.IsReading() && m_MeshCompression != 0)
        DecompressMesh(std::move(compressed), *this);

    // The arrays handed to compression hold neither box, colours nor collision data, so these are
    // stored plain in both forms.
    transfer.Transfer(m_LocalAABB, "m_LocalAABB", kHideInEditorMask);
    transfer.Transfer(m_Colors, "m_Colors", kHideInEditorMask);
    transfer.Transfer(m_CollisionTriangles, "m_CollisionTriangles", kHideInEditorMask);
    transfer.Transfer(m_CollisionVertexCount, "m_CollisionVertexCount", kHideInEditorMask);
    transfer.Transfer(m_MeshUsageFlags, "m_MeshUsageFlags", kHideInEditorMask);

    // The check comes last because it compares the fields with each other, and a compressed mesh
    // has its arrays only after DecompressMesh.
    if (transfer.IsReading())
    {
        m_ContentVersion = NextContentVersion();
        CheckReadData();
    }
}

Mesh::Mesh(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode)
{
    // SetIndices refuses a submesh that does not exist, so a new mesh starts with one, empty,
    // ready for submesh 0.
    m_SubMeshes.resize(1);
    // Making a buffer touches no GL: it is safe on the loading thread too.
    if (gGfxDevice != nullptr)
        m_VertexBuffer = gGfxDevice->CreateVBO();
}

Mesh::~Mesh()
{
    // Users are told first, while the arrays and the device buffer still exist.
    NotifyUsers(kDidModifyMeshDelete);
    while (!m_Listeners.empty())
    {
        MeshListener* listener = m_Listeners.begin()->GetData();
        // The listener is unlinked before its callback runs: the loop then moves on to the next
        // one, and the callback may destroy the listener without touching this list.
        listener->m_MeshListenerNode.RemoveFromList();
        listener->OnMeshDestroyed();
    }
    if (gGfxDevice != nullptr)
        gGfxDevice->DeleteVBO(m_VertexBuffer);
    else
        delete m_VertexBuffer;
    m_Users.clear();
    ReleasePhysicsMeshes();
}

// Does the costly cooking ahead of Awake, which then has only to build kit meshes from the
// finished streams.
void Mesh::ThreadAwake()
{
    Super::ThreadAwake();
    CookRequestedPhysicsMeshes();
}

// Finishes a mesh whose fields have been set or read: drops derived skins, uploads the present
// channels so the first draw need not, and takes up the cooked physics data.
void Mesh::Awake(int mode)
{
    Super::Awake(mode);
    // The one- and two-bone records were derived from m_Skin, which may just have been replaced;
    // GetSkinInfluences builds them again on request.
    m_CachedSkin2.clear();
    m_CachedSkin1.clear();
    unsigned missing = 0;
    GetVertexBuffer(GetAvailableChannels(), missing);
    CreateCookedPhysicsMeshes();
    // Data fresh from a file matches the meshes cooked from it, so only other ways of waking mark
    // the physics data as changed.
    if ((mode & kAwakeLoadedFromFile) == 0)
        MarkPhysicsDataChanged();
}

// Empties the arrays without marking anything dirty or telling anyone; that is the caller's part.
// Bind poses and m_LocalAABB are left alone, so a caller that wants them gone clears them itself,
// as CheckReadData does.
void Mesh::ClearGeometry()
{
    m_IndexBuffer.clear();
    m_Vertices.clear();
    m_UV.clear();
    ClearAllButPositionsUvAndIndices();
}

// Leaves positions, first texture coordinates and indices for SetGeometry to overwrite in place.
// It also returns the mesh to 16-bit indices and one empty submesh, which SetGeometry relies on
// when it copies UInt16 indices and fills submesh 0.
void Mesh::ClearAllButPositionsUvAndIndices()
{
    m_UV1.clear();
    m_Colors.clear();
    m_Tangents.clear();
    m_Normals.clear();
    m_Skin.clear();
    m_CollisionTriangles.clear();
    m_CollisionVertexCount = 0;
    m_Use16BitIndices = 1;
    // Usually there is one already: reset in place, its storage kept.
    m_SubMeshes.resize(1);
    m_SubMeshes[0] = SubMesh();
}

// Empties the geometry and reports the change; the box keeps its former value until it is set or
// recalculated.
void Mesh::Clear()
{
    ClearGeometry();
    SetChannelsDirty(true, true);
    MarkPhysicsDataChanged();
}

// ---- Vertex data ----

bool Mesh::SetVertices(const Vector3f* vertices, size_t count)
{
    if (vertices == nullptr)
        count = 0;
    // With an unchanged count the indices remain valid and the other channels still fit, so only
    // the positions are replaced and the index buffer is not marked dirty. The box is not
    // recalculated.
    if (count == m_Vertices.size())
    {
        std::copy(vertices, vertices + count, m_Vertices.begin());
        SetChannelsDirty(true, false);
        MarkPhysicsDataChanged();
        return true;
    }
    if (count > kMaxScriptVertices)
    {
        ErrorString("Mesh.vertices is too large. A mesh may not have more than 65000 vertices.");
        return false;
    }
    // Null makes the check run over the mesh's own indices. A mesh with indices 0, 1, 2 refuses
    // two vertices; to shrink it, its triangles must go first. Both refusals come before the first
    // change, so a refused call leaves the mesh as it was.
    if (!ValidateIndices(count, nullptr, 0, 0))
    {
        ErrorString("Mesh.vertices is too small. The supplied vertex array has less vertices than are referenced by the triangles array.");
        return false;
    }

    ResizeWith(m_UV, count, Vector2f(0.0f, 0.0f));
    ResizeWith(m_UV1, count, Vector2f(0.0f, 0.0f));
    ResizeWith(m_Colors, count, ColorRGBA32(255, 255, 255, 255));
    ResizeCopyingLast(m_Skin, count);
    ResizeCopyingLast(m_Tangents, count);
    ResizeCopyingLast(m_Normals, count);

    // Noted before the positions are replaced. Only the first filling computes the box by itself;
    // later changes of count keep the old box until RecalculateBounds or SetBounds.
    const bool wasEmpty = m_Vertices.empty();
    m_Vertices.assign(vertices, vertices + count);
    if (wasEmpty)
        RecalculateBounds();
    // The indices are marked along with the vertices here, unlike in the branch for an unchanged
    // count.
    SetChannelsDirty(true, true);
    MarkPhysicsDataChanged();
    return true;
}

namespace
{
// The normals, uv and colour setters: null or 0 empties the channel, any
// other count must be the vertex count; either change marks the vertices dirty.
template<class Stored, class Given, class Convert>
bool SetChannel(Mesh& mesh, std::vector<Stored>& channel, const Given* values, size_t count, const char* error, Convert convert)
{
    // A wrong count is refused with the channel untouched and nothing marked dirty. Otherwise the
    // channel ends up either empty or exactly as long as the positions, which the code that
    // uploads and copies channels counts on.
    if (values == nullptr || count == 0)
        channel.clear();
    else if (count != mesh.GetVertexCount())
    {
        ErrorString(error);
        return false;
    }
    else
    {
        channel.resize(count);
        std::transform(values, values + count, channel.begin(), convert);
    }
    mesh.SetChannelsDirty(true, false);
    return true;
}

// The identity conversion, for channels stored in the form they are given in; colours pass
// PackColorRGBA instead.
template<class T>
T Same(const T& value)
{
    return value;
}
} // namespace

bool Mesh::SetNormals(const Vector3f* normals, size_t count)
{
    return SetChannel(*this, m_Normals, normals, count,
                      "Mesh.normals is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.", Same<Vector3f>);
}

bool Mesh::SetUv(const Vector2f* uv, size_t count)
{
    return SetChannel(*this, m_UV, uv, count, "Mesh.uv is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.",
                      Same<Vector2f>);
}

bool Mesh::SetColors(const ColorRGBAf* colors, size_t count)
{
    return SetChannel(*this, m_Colors, colors, count,
                      "Mesh.colors is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.", PackColorRGBA);
}

// ---- Indices and submeshes ----

UInt32 Mesh::IndexAt(size_t i) const
{
    // Here i counts indices from the start of the whole buffer, not bytes and not from a submesh's
    // run. The storage is a byte array, hence memcpy rather than a typed read. The range is not
    // checked.
    if (m_Use16BitIndices != 0)
    {
        UInt16 index;
        std::memcpy(&index, m_IndexBuffer.data() + i * 2, 2);
        return index;
    }
    UInt32 index;
    std::memcpy(&index, m_IndexBuffer.data() + i * 4, 4);
    return index;
}

// With indices null the mesh's own buffer is tested at the mesh's own width, and count and flags
// are ignored. Otherwise the flags give the width. No indices pass even with no vertices; one
// index against zero vertices fails.
bool Mesh::ValidateIndices(size_t vertexCount, const void* indices, size_t count, int flags) const
{
    if (indices == nullptr)
    {
        if (m_Use16BitIndices != 0)
            return AllBelow(reinterpret_cast<const UInt16*>(m_IndexBuffer.data()), m_IndexBuffer.size() / 2, vertexCount);
        return AllBelow(reinterpret_cast<const UInt32*>(m_IndexBuffer.data()), m_IndexBuffer.size() / 4, vertexCount);
    }
    if (flags & kIndicesUInt16)
        return AllBelow(static_cast<const UInt16*>(indices), count, vertexCount);
    // Signed input is compared as unsigned, so -1 reads as 4294967295 and fails like any index
    // that is too large.
    return AllBelow(static_cast<const UInt32*>(indices), count, vertexCount);
}

// Replaces one submesh's indices inside the shared buffer. All tests stand before the first
// change, so a refusal leaves buffer and submeshes as they were.
bool Mesh::SetIndices(const void* indices, size_t count, unsigned submesh, int flags)
{
    const bool strip = (flags & kIndicesStrip) != 0;
    if (count > 0 && indices == nullptr)
    {
        ErrorString("failed setting triangles. triangles is NULL");
        return false;
    }
    if (submesh >= m_SubMeshes.size())
    {
        ErrorString("Failed setting triangles. Submesh index is out of bounds.");
        return false;
    }
    // Strips may have any length; only a list must divide into whole triangles.
    if (!strip && count % 3 != 0)
    {
        ErrorString("Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.");
        return false;
    }
    if (!ValidateIndices(m_Vertices.size(), indices, count, flags))
    {
        ErrorString("Failed setting triangles. Some indices are referencing out of bounds vertices.");
        return false;
    }

    // The run is resized in place; the runs after it move with their contents.
    const size_t width = GetIndexWidth();
    SubMesh& target = m_SubMeshes[submesh];
    // Both the start and the old length are clamped to the buffer. Example with 16-bit indices:
    // going from 6 to 3 indices at byte 0 gives oldBytes 12 and newBytes 6, so bytes 6 to 11 are
    // erased and the next run begins at 6.
    const size_t begin = std::min<size_t>(target.firstByte, m_IndexBuffer.size());
    const size_t oldBytes = std::min<size_t>(static_cast<size_t>(target.indexCount) * width, m_IndexBuffer.size() - begin);
    const size_t newBytes = count * width;
    if (newBytes > oldBytes)
        m_IndexBuffer.insert(m_IndexBuffer.begin() + static_cast<std::ptrdiff_t>(begin + oldBytes), newBytes - oldBytes, 0);
    else
        m_IndexBuffer.erase(m_IndexBuffer.begin() + static_cast<std::ptrdiff_t>(begin + newBytes),
                            m_IndexBuffer.begin() + static_cast<std::ptrdiff_t>(begin + oldBytes));

    // Stored before the loop below, which derives the following offsets from this count.
    target.indexCount = static_cast<UInt32>(count);
    target.isTriStrip = strip ? kIndicesStrip : 0;
    // Each later run starts where the one before it ends, so the loop must go upwards; it would
    // misplace runs that were stored with gaps or out of order.
    for (size_t i = submesh + 1; i < m_SubMeshes.size(); ++i)
        m_SubMeshes[i].firstByte = m_SubMeshes[i - 1].firstByte + m_SubMeshes[i - 1].indexCount * static_cast<UInt32>(width);

    // The pointer is taken after the insert or erase, since either may move the storage.
    UInt8* run = m_IndexBuffer.data() + begin;
    for (size_t i = 0; i < count; ++i)
    {
        // The given width and the stored width are independent, so every index passes through 32
        // bits and is written at the mesh's own width.
        const UInt32 index = (flags & kIndicesUInt16) ? static_cast<const UInt16*>(indices)[i] : static_cast<UInt32>(static_cast<const SInt32*>(indices)[i]);
        if (width == 2)
        {
            const UInt16 narrow = static_cast<UInt16>(index);
            std::memcpy(run + i * 2, &narrow, 2);
        }
        else
            std::memcpy(run + i * 4, &index, 4);
    }

    // A list of 12 indices is 4 triangles. For a strip the count depends on the indices
    // themselves, so it is taken from the run just written.
    if (!strip)
        target.triangleCount = static_cast<UInt32>(count / 3);
    else if (width == 2)
        target.triangleCount = static_cast<UInt32>(CountStripTriangles(reinterpret_cast<const UInt16*>(run), count));
    else
        target.triangleCount = static_cast<UInt32>(CountStripTriangles(reinterpret_cast<const UInt32*>(run), count));

    // Range and box are read back through the submesh's offset and count, so both must be up to
    // date by now.
    UpdateSubMeshVertexRange(submesh);
    RecalculateSubMeshBounds(submesh);
    // Without the flag the collision triangles keep their former contents, whatever the drawn
    // triangles now are.
    if (flags & kIndicesRebuildCollision)
        RebuildCollisionTriangles();
    SetChannelsDirty(false, true);
    return true;
}

namespace
{
// One pass over a triangle list: the smallest and largest index and the box
// of the positions they reference (those below count; stride bytes apart),
// grown as MinMaxAABB::Encapsulate grows it. Kept out of line: its corners
// then stay in registers rather than being kept alive across the caller's
// later calls.
[[gnu::noinline]] MinMaxAABB ReferencedBounds(const UInt8* positions, size_t stride, size_t count, const UInt16* indices,
                                              size_t indexCount, UInt32& lowest, UInt32& highest)
{
    // Starting values that the first index replaces. Without indices they come back as they are,
    // low above high, which SetGeometry accepts only for an index count of zero.
    UInt32 low = 0xFFFFu, high = 0;
#if defined(__SSE2__)
    // The three axes in one register: minps and maxps keep the running
    // value unless the position is strictly beyond it, as the scalar
    // comparisons below do (NaN included), so the box is the same.
    __m128 boxMin = _mm_set1_ps(Vector3f::infinityVec.x);
    __m128 boxMax = _mm_set1_ps(-Vector3f::infinityVec.x);
    for (size_t i = 0; i < indexCount; ++i)
    {
        const UInt32 index = indices[i];
        low = index < low ? index : low;
        high = index > high ? index : high;
        // An index past the end has already been counted in high but its position is not read.
        // SetGeometry can then refuse the mesh by highest alone, without a second scan.
        if (index >= count)
            continue;
        // Twelve bytes: the last position may end its array.
        const UInt8* p = positions + index * stride;
        double xy;
        float z;
        std::memcpy(&xy, p, sizeof(xy));
        std::memcpy(&z, p + 8, sizeof(z));
        // Gives x, y, z and a zero in the fourth lane; that lane is never read after the store.
        const __m128 point = _mm_movelh_ps(_mm_castpd_ps(_mm_set_sd(xy)), _mm_set_ss(z));
        // The operand order matters: minps and maxps return the second operand when either is NaN,
        // so a NaN coordinate leaves the running box unchanged.
        boxMin = _mm_min_ps(point, boxMin);
        boxMax = _mm_max_ps(point, boxMax);
    }
    alignas(16) float lows[4];
    alignas(16) float highs[4];
    _mm_store_ps(lows, boxMin);
    _mm_store_ps(highs, boxMax);
    lowest = low;
    highest = high;
    return MinMaxAABB(Vector3f(lows[0], lows[1], lows[2]), Vector3f(highs[0], highs[1], highs[2]));
#else
    float minX = Vector3f::infinityVec.x, minY = minX, minZ = minX;
    float maxX = -minX, maxY = maxX, maxZ = maxX;
    for (size_t i = 0; i < indexCount; ++i)
    {
        const UInt32 index = indices[i];
        low = index < low ? index : low;
        high = index > high ? index : high;
        if (index >= count)
            continue;
        const Vector3f& p = *reinterpret_cast<const Vector3f*>(positions + index * stride);
        minX = p.x < minX ? p.x : minX;
        minY = p.y < minY ? p.y : minY;
        minZ = p.z < minZ ? p.z : minZ;
        maxX = p.x > maxX ? p.x : maxX;
        maxY = p.y > maxY ? p.y : maxY;
        maxZ = p.z > maxZ ? p.z : maxZ;
    }
    lowest = low;
    highest = high;
    return MinMaxAABB(Vector3f(minX, minY, minZ), Vector3f(maxX, maxY, maxZ));
#endif
}
} // namespace

// Finds the index range and the box of the referenced positions in one scan, then passes
// everything to the overload below. The null test is needed here as well, because the scan reads
// through both pointers.
bool Mesh::SetGeometry(const Vector3f* positions, const Vector2f* uv, size_t stride, size_t count, const UInt16* indices,
                       size_t indexCount, const AABB& bounds)
{
    if ((count > 0 && positions == nullptr) || (indexCount > 0 && indices == nullptr))
    {
        ErrorString("Failed setting geometry. Vertices or triangles are NULL.");
        return false;
    }
    UInt32 lowest = 0;
    UInt32 highest = 0;
    const MinMaxAABB referenced = ReferencedBounds(reinterpret_cast<const UInt8*>(positions), stride, count, indices, indexCount, lowest, highest);
    return SetGeometry(positions, uv, stride, count, indices, indexCount, bounds, lowest, highest, referenced);
}

// Takes over the whole geometry as one 16-bit triangle list, with the index range and the
// referenced box already known to the caller. The indices are not scanned here, so lowest, highest
// and referenced must really belong to them. Every refusal comes before the first change.
bool Mesh::SetGeometry(const Vector3f* positions, const Vector2f* uv, size_t stride, size_t count, const UInt16* indices,
                       size_t indexCount, const AABB& bounds, UInt32 lowest, UInt32 highest, const MinMaxAABB& referenced)
{
    if ((count > 0 && positions == nullptr) || (indexCount > 0 && indices == nullptr))
    {
        ErrorString("Failed setting geometry. Vertices or triangles are NULL.");
        return false;
    }
    if (indexCount % 3 != 0)
    {
        ErrorString("Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.");
        return false;
    }
    // The range is ignored for zero indices, since nothing was found to fill it. With indices,
    // testing the largest against count covers them all.
    if (indexCount > 0 && (highest >= count || lowest > highest))
    {
        ErrorString("Failed setting triangles. Some indices are referencing out of bounds vertices.");
        return false;
    }
    const UInt8* positionBytes = reinterpret_cast<const UInt8*>(positions);

    // As a clear leaves it, but the positions, texture coordinates and
    // indices are resized in place: a new text often has as many characters
    // as the last, and then nothing is filled twice.
    ClearAllButPositionsUvAndIndices();

    // (Resized only when the count changed: a call saved on every score.)
    if (m_Vertices.size() != count)
        m_Vertices.resize(count);
    // Fetched after the resize, which may move the array.
    Vector3f* vertices = m_Vertices.data();
    if (uv != nullptr)
    {
        // One pass over an interleaved source feeds both arrays.
        const UInt8* uvBytes = reinterpret_cast<const UInt8*>(uv);
        // As with the positions, an unchanged length needs no resize.
        if (m_UV.size() != count)
            m_UV.resize(count);
        Vector2f* uvs = m_UV.data();
        size_t i = 0;
#if defined(__SSE2__)
        // A text's vertices (position, then texture coordinates, nothing
        // between them): four of them are five registers, shuffled into
        // three registers of positions and two of texture coordinates.
        // (A text of no characters has no vertices to point into.)
        if (count >= 4 && stride == sizeof(Vector3f) + sizeof(Vector2f) && uvBytes == positionBytes + sizeof(Vector3f))
        {
            float* positionsOut = &vertices[0].x;
            float* uvsOut = &uvs[0].x;
            // Each turn reads 20 floats (80 bytes) and writes 12 floats of positions and 8 of
            // texture coordinates.
            for (; i + 4 <= count; i += 4)
            {
                const float* in = reinterpret_cast<const float*>(positionBytes + i * stride);
                const __m128 l0 = _mm_loadu_ps(in);      // x0 y0 z0 u0
                const __m128 l1 = _mm_loadu_ps(in + 4);  // v0 x1 y1 z1
                const __m128 l2 = _mm_loadu_ps(in + 8);  // u1 v1 x2 y2
                const __m128 l3 = _mm_loadu_ps(in + 12); // z2 u2 v2 x3
                const __m128 l4 = _mm_loadu_ps(in + 16); // y3 z3 u3 v3
                // Holds z0 z0 x1 x1. The three stores after it write x0 y0 z0 x1, then y1 z1 x2
                // y2, then z2 x3 y3 z3: four packed positions.
                const __m128 z0x1 = _mm_shuffle_ps(l0, l1, _MM_SHUFFLE(1, 1, 2, 2));
                _mm_storeu_ps(positionsOut + 3 * i, _mm_shuffle_ps(l0, z0x1, _MM_SHUFFLE(2, 0, 1, 0)));
                _mm_storeu_ps(positionsOut + 3 * i + 4, _mm_shuffle_ps(l1, l2, _MM_SHUFFLE(3, 2, 3, 2)));
                _mm_storeu_ps(positionsOut + 3 * i + 8, _mm_shuffle_ps(l3, l4, _MM_SHUFFLE(1, 0, 3, 0)));
                // Holds u0 u0 v0 v0, from which the two stores make u0 v0 u1 v1 and u2 v2 u3 v3.
                const __m128 u0v0 = _mm_shuffle_ps(l0, l1, _MM_SHUFFLE(0, 0, 3, 3));
                _mm_storeu_ps(uvsOut + 2 * i, _mm_shuffle_ps(u0v0, l2, _MM_SHUFFLE(1, 0, 2, 0)));
                _mm_storeu_ps(uvsOut + 2 * i + 4, _mm_shuffle_ps(l3, l4, _MM_SHUFFLE(3, 2, 2, 1)));
            }
        }
#endif
        // Takes what the blocks of four left over, or every vertex when that path was not used: of
        // 10 packed vertices, 8 and 9 are copied here.
        for (; i < count; ++i)
        {
            std::memcpy(vertices + i, positionBytes + i * stride, sizeof(Vector3f));
            std::memcpy(uvs + i, uvBytes + i * stride, sizeof(Vector2f));
        }
    }
    else
    {
        // No texture coordinates given means the channel is removed, not kept from the previous
        // geometry.
        m_UV.clear();
        for (size_t i = 0; i < count; ++i)
            std::memcpy(vertices + i, positionBytes + i * stride, sizeof(Vector3f));
    }
    // Two bytes an index is right because the clear above has set m_Use16BitIndices.
    m_IndexBuffer.resize(indexCount * sizeof(UInt16));
    // With no indices the source may be null, which memcpy does not allow even for zero bytes.
    if (indexCount > 0)
        std::memcpy(m_IndexBuffer.data(), indices, indexCount * sizeof(UInt16));
    SubMesh& sub = m_SubMeshes[0];
    sub.indexCount = static_cast<UInt32>(indexCount);
    sub.triangleCount = static_cast<UInt32>(indexCount / 3);
    // Without indices the range and box keep the values of the fresh SubMesh. Indices 4 to 7 give
    // firstVertex 4 and vertexCount 4.
    if (indexCount > 0)
    {
        sub.firstVertex = lowest;
        sub.vertexCount = highest - lowest + 1;
        sub.localAABB = MinMaxAABBToAABB(referenced);
    }
    // The caller's box is stored unchecked; it may differ from the box of the referenced
    // positions, which goes to the submesh.
    m_LocalAABB = bounds;
    MarkPhysicsDataChanged();
    // Sent only now, when the arrays, the submesh and the box agree, since a receiver may read the
    // mesh at once.
    NotifyBoundsChanged();
    SetChannelsDirty(true, true);
    return true;
}

// Scans one run for its smallest and largest index. The range counts both ends and the unused
// vertices between them: indices 3, 9 and 5 give firstVertex 3 and vertexCount 7. The submesh
// number is not checked here.
void Mesh::UpdateSubMeshVertexRange(unsigned submesh)
{
    SubMesh& sub = m_SubMeshes[submesh];
    if (sub.indexCount == 0)
    {
        sub.firstVertex = 0;
        sub.vertexCount = 0;
        return;
    }
    const size_t width = GetIndexWidth();
    UInt32 lowest = width == 2 ? 0xFFFFu : 0x7FFFFFFFu;
    UInt32 highest = 0;
    // firstByte is a byte offset while IndexAt counts indices: byte 12 is index 6 at two bytes
    // each.
    const size_t first = sub.firstByte / width;
    for (size_t i = 0; i < sub.indexCount; ++i)
    {
        const UInt32 index = IndexAt(first + i);
        lowest = std::min(lowest, index);
        highest = std::max(highest, index);
    }
    sub.firstVertex = lowest;
    sub.vertexCount = highest - lowest + 1;
}

// Changes the number of runs and keeps the contents of those that remain. Zero drops the index
// buffer as well.
void Mesh::SetSubMeshCount(unsigned count)
{
    if (count == 0)
    {
        m_IndexBuffer.clear();
        m_SubMeshes.clear();
        return;
    }
    if (count < m_SubMeshes.size())
    {
        // The buffer is cut where the first dropped run begins, which removes exactly the dropped
        // runs because they lie in order at the end.
        m_IndexBuffer.resize(std::min<size_t>(m_SubMeshes[count].firstByte, m_IndexBuffer.size()));
        m_SubMeshes.resize(count);
        return;
    }
    SubMesh appended;
    // Added submeshes start at the end of the buffer with no indices, so SetIndices can later grow
    // them in place.
    appended.firstByte = static_cast<UInt32>(m_IndexBuffer.size());
    m_SubMeshes.resize(count, appended);
}

// Null for a submesh that does not exist. The offset is clamped, so the result points at most at
// the end of the buffer; it stays good only until the index buffer changes.
const UInt8* Mesh::GetSubMeshIndexData(unsigned submesh) const
{
    if (submesh >= m_SubMeshes.size())
        return nullptr;
    return m_IndexBuffer.data() + std::min<size_t>(m_SubMeshes[submesh].firstByte, m_IndexBuffer.size());
}

// Appends to out without clearing it, so that GetAllTriangles can collect several submeshes in one
// array. Strips are unrolled into separate triangles on the way. A bad submesh number is reported
// and leaves out as it was.
void Mesh::GetTriangles(std::vector<UInt32>& out, unsigned submesh) const
{
    if (submesh >= m_SubMeshes.size())
    {
        ErrorString("Failed getting triangles. Submesh index is out of bounds.");
        return;
    }
    const SubMesh& sub = m_SubMeshes[submesh];
    const UInt8* run = GetSubMeshIndexData(submesh);
    if (sub.isTriStrip != 0)
    {
        if (m_Use16BitIndices != 0)
            AppendStripAsTriangles(reinterpret_cast<const UInt16*>(run), sub.indexCount, out);
        else
            AppendStripAsTriangles(reinterpret_cast<const UInt32*>(run), sub.indexCount, out);
        return;
    }
    const size_t first = sub.firstByte / GetIndexWidth();
    out.reserve(out.size() + sub.indexCount);
    for (size_t i = 0; i < sub.indexCount; ++i)
        out.push_back(IndexAt(first + i));
}

// Starts from an empty array and joins the submeshes in order, giving one plain triangle list at
// 32 bits whatever the mesh stores.
void Mesh::GetAllTriangles(std::vector<UInt32>& out) const
{
    out.clear();
    for (unsigned i = 0; i < m_SubMeshes.size(); ++i)
        GetTriangles(out, i);
}

// Copies the drawn triangles of all submeshes as the collision triangles; cooking works from this
// copy and not from the index buffer.
void Mesh::RebuildCollisionTriangles()
{
    GetAllTriangles(m_CollisionTriangles);
    UInt32 highest = 0;
    for (UInt32 index : m_CollisionTriangles)
        highest = std::max(highest, index);
    // One past the highest index, as the vertices are passed to the kit from 0 on: triangles 0 1 2
    // and 2 1 5 need 6 vertices, though 3 and 4 are unused.
    m_CollisionVertexCount = m_CollisionTriangles.empty() ? 0 : static_cast<SInt32>(highest + 1);
    MarkPhysicsDataChanged();
}

// Sets the flag only when a kit mesh exists. Without one nothing can be out of date, as the first
// request cooks from the arrays as they then stand.
void Mesh::MarkPhysicsDataChanged()
{
    // Colliders keep using the kit meshes they hold; new ones cook their own.
    if (m_TriangleMesh != nullptr || m_ConvexMesh != nullptr)
        m_PhysicsDataOutOfDate = true;
}

// ---- Bounds ----

void Mesh::RecalculateBoundsInternal()
{
    MinMaxAABB box;
    for (const Vector3f& v : m_Vertices)
        box.Encapsulate(v);
    // A mesh without vertices gets the default box, not one converted from a box that took in no
    // point.
    m_LocalAABB = m_Vertices.empty() ? AABB() : MinMaxAABBToAABB(box);
    // The internal form is used so that the callers can notify once for the mesh and all its
    // submeshes.
    for (unsigned i = 0; i < m_SubMeshes.size(); ++i)
        RecalculateSubMeshBoundsInternal(i);
}

void Mesh::RecalculateSubMeshBoundsInternal(unsigned submesh)
{
    SubMesh& sub = m_SubMeshes[submesh];
    if (sub.indexCount == 0)
    {
        sub.localAABB = AABB();
        return;
    }
    MinMaxAABB box;
    const size_t first = sub.firstByte / GetIndexWidth();
    for (size_t i = 0; i < sub.indexCount; ++i)
    {
        const UInt32 index = IndexAt(first + i);
        // Indices past the last vertex are passed over, so the box can be computed without a prior
        // check of the indices.
        if (index < m_Vertices.size())
            box.Encapsulate(m_Vertices[index]);
    }
    sub.localAABB = MinMaxAABBToAABB(box);
}

// Reaches two groups: users get a message, listeners a direct call.
void Mesh::NotifyBoundsChanged()
{
    NotifyUsers(kDidModifyMeshBounds);
    // The iterator steps on before the call, so a listener may unlink itself while being told.
    for (List<MeshListener>::iterator i = m_Listeners.begin(); i != m_Listeners.end();)
        (i++)->GetData()->OnMeshBoundsChanged();
}

void Mesh::RecalculateBounds()
{
    RecalculateBoundsInternal();
    NotifyBoundsChanged();
}

// Brings one submesh's box up to date and notifies as for the whole mesh, whose own box stays as
// it is. A submesh number out of range is ignored without an error.
void Mesh::RecalculateSubMeshBounds(unsigned submesh)
{
    if (submesh >= m_SubMeshes.size())
        return;
    RecalculateSubMeshBoundsInternal(submesh);
    NotifyBoundsChanged();
}

// Replaces the mesh's box only; the submesh boxes stay, and a later RecalculateBounds overwrites
// what is set here.
void Mesh::SetBounds(const AABB& bounds)
{
    m_LocalAABB = bounds;
    NotifyBoundsChanged();
}

// ---- Dirty protocol and users ----

UInt64 Mesh::NextContentVersion()
{
    // Meshes are made on the loading thread too, so the versions come from
    // one shared counter; but each thread takes them a block at a time. A
    // locked add on every change cost a text mesh more than any other step
    // of writing its arrays: it waits for every store before it to drain.
    // Blocks never overlap, so a version is still never handed out twice.
    constexpr UInt64 kBlock = 1024;
    static std::atomic<UInt64> s_Last { 0 };
    thread_local UInt64 t_Next = 0;
    thread_local UInt64 t_End = 0;
    // Both start at 0, so a thread's first call also takes a block. The first block runs from 1 to
    // 1024 and the next from 1025 to 2048; 0 is not handed out. Versions of different threads are
    // not in order of time, so they tell whether contents differ, not which are newer.
    if (t_Next == t_End)
    {
        t_Next = s_Last.fetch_add(kBlock, std::memory_order_relaxed) + 1;
        t_End = t_Next + kBlock;
    }
    return t_Next++;
}

// The flags are only added to here, so several changes between two draws lead to one upload;
// GetVertexBuffer clears them. The new version is in place before the users hear of the change.
void Mesh::SetChannelsDirty(bool verticesDirty, bool indicesDirty)
{
    m_ContentVersion = NextContentVersion();
    m_VerticesDirty |= verticesDirty;
    m_IndicesDirty |= indicesDirty;
    NotifyUsers(kDidModifyMesh);
}

// Sends one message to each user. The iterator moves on first because a user may take itself off
// the list while handling the message.
void Mesh::NotifyUsers(const MessageIdentifier& message)
{
    for (List<Object>::iterator i = m_Users.begin(); i != m_Users.end();)
    {
        Object* user = (i++)->GetData();
        MessageData data;
        if (user != nullptr)
            SendObjectMessage(*user, message, data);
    }
}

// Positions are reported even for an empty mesh. Tangents have no part in the mask, so a caller
// that wants them must ask for their bit itself.
unsigned Mesh::GetAvailableChannels() const
{
    unsigned channels = kChannelVertexMask;
    if (!m_Normals.empty())
        channels |= kChannelNormalMask;
    if (!m_UV.empty())
        channels |= kChannelTexCoord0Mask;
    if (!m_UV1.empty())
        channels |= kChannelTexCoord1Mask;
    if (!m_Colors.empty())
        channels |= kChannelColorMask;
    return channels;
}

// ---- The vertex buffer ----

void Mesh::FillVBOVertexData(VBOVertexData& data, unsigned channels, unsigned& missingChannels)
{
    // Points data at the mesh's own arrays, without copying vertices, for the channels asked for.
    // The pointers hold until those arrays next change size.
    data = VBOVertexData();
    missingChannels = 0;
    // The buffer keeps only the pointer: the indices stay in the mesh.
    if (m_Use16BitIndices != 0)
        data.indices = reinterpret_cast<const uint16_t*>(m_IndexBuffer.data());
    else if (NarrowIndicesForDevice())
        data.indices = m_DeviceIndices.data();
    // The device is given 16-bit indices whatever the mesh stores, hence the narrowed copy in
    // m_DeviceIndices for 32-bit meshes. If narrowing fails there is no pointer and the count is
    // 0.
    data.bytesPerIndex = sizeof(UInt16);
    data.indexCount = data.indices != nullptr ? GetIndexCount() : 0;
    data.vertexCount = static_cast<int>(m_Vertices.size());

    auto offer = [&](int channel, void* values, bool present, int stride) {
        if (!(channels & (1u << channel)))
            return;
        // A channel that was asked for but is empty gets its bit in missingChannels and no
        // pointer; a channel not asked for is in neither.
        if (!present)
        {
            missingChannels |= 1u << channel;
            return;
        }
        data.channels[channel] = static_cast<uint8_t*>(values);
        data.strides[channel] = static_cast<int16_t>(stride);
    };
    offer(kVertexChannelVertex, m_Vertices.data(), !m_Vertices.empty(), 0);
    offer(kVertexChannelTangent, m_Tangents.data(), !m_Tangents.empty(), sizeof(Vector4f));
    offer(kVertexChannelNormal, m_Normals.data(), !m_Normals.empty(), sizeof(Vector3f));
    offer(kVertexChannelTexCoord0, m_UV.data(), !m_UV.empty(), sizeof(Vector2f));
    // Second texture coordinates fall back on the first.
    std::vector<Vector2f>& uv1 = m_UV1.empty() ? m_UV : m_UV1;
    offer(kVertexChannelTexCoord1, uv1.data(), !uv1.empty(), sizeof(Vector2f));
    // White is written into the mesh itself, since the buffer needs an array that outlives this
    // call. From then on the mesh has colours, and GetAvailableChannels reports them.
    if ((channels & kChannelColorMask) && m_Colors.empty())
        m_Colors.assign(m_Vertices.size(), ColorRGBA32(255, 255, 255, 255));
    offer(kVertexChannelColor, m_Colors.data(), !m_Colors.empty(), sizeof(ColorRGBA32));
}

// Copies the 32-bit indices into m_DeviceIndices at 16 bits. Index 70000 would wrap to 4464 and
// draw the wrong vertex, so one index above 65535 fails the whole copy and leaves it empty.
bool Mesh::NarrowIndicesForDevice()
{
    const size_t count = m_IndexBuffer.size() / 4;
    m_DeviceIndices.resize(count);
    for (size_t i = 0; i < count; ++i)
    {
        const UInt32 index = IndexAt(i);
        if (index > 0xFFFF)
        {
            m_DeviceIndices.clear();
            return false;
        }
        m_DeviceIndices[i] = static_cast<UInt16>(index);
    }
    return true;
}

void Mesh::ReportIndicesTooWide() const
{
    ErrorStringObject(std::string("Mesh '") + GetName() + "' has indices above 65535, which OpenGL ES 1.1 cannot draw; it is not drawn.", this);
}

// Returns the device buffer with at least the channels asked for, uploading only when something
// changed. Null means there is nothing to draw: no indices, indices too wide, or no buffer to be
// had. missingChannels names the requested channels the mesh does not have.
VBO* Mesh::GetVertexBuffer(unsigned requiredChannels, unsigned& missingChannels)
{
    missingChannels = 0;
    if (m_IndexBuffer.empty())
        return nullptr;
    // Told once per change of the indices, not once per frame.
    if (m_IndicesDirty && m_Use16BitIndices == 0)
    {
        m_IndicesTooWide = !NarrowIndicesForDevice();
        if (m_IndicesTooWide)
        {
            ReportIndicesTooWide();
            // Clearing the flag keeps the error from coming back on the next frame;
            // m_IndicesTooWide goes on refusing until the indices are marked dirty again.
            m_IndicesDirty = false;
        }
    }
    else if (m_IndicesDirty)
        m_IndicesTooWide = false;
    if (m_IndicesTooWide)
        return nullptr;
    // A mesh made before there was a device gets its buffer here.
    if (m_VertexBuffer == nullptr && gGfxDevice != nullptr)
        m_VertexBuffer = gGfxDevice->CreateVBO();
    if (m_VertexBuffer == nullptr)
        return nullptr;

    // Channels once uploaded stay in the set. If one material needs normals and another texture
    // coordinates, the second request uploads both, and after that the two can alternate without a
    // new upload.
    const unsigned channels = requiredChannels | m_UploadedChannels;
    const bool grew = channels != m_UploadedChannels;
    const bool lost = m_VertexBuffer->IsVertexBufferLost();
    if (!m_VerticesDirty && !m_IndicesDirty && !grew && !lost)
    {
        // The remembered bits cover the whole uploaded set, so they are cut down to what this
        // caller asked for.
        missingChannels = m_MissingChannels & requiredChannels;
        return m_VertexBuffer;
    }

    VBOVertexData data;
    unsigned missing = 0;
    FillVBOVertexData(data, channels, missing);
    // Added channels and lost contents need the vertices again even when the mesh itself has not
    // changed; the index update depends on its own flag alone.
    if (m_VerticesDirty || grew || lost)
        m_VertexBuffer->UpdateVertexData(data);
    if (m_IndicesDirty)
        m_VertexBuffer->UpdateIndexData(data);
    m_VerticesDirty = false;
    m_IndicesDirty = false;
    // Channels found missing are recorded as uploaded too. Otherwise a request for an absent
    // channel would count as growth, and upload again, on each call.
    m_UploadedChannels = channels;
    m_MissingChannels = missing;
    missingChannels = missing & requiredChannels;
    return m_VertexBuffer;
}

// Fills a buffer of the caller's and leaves the mesh's own upload state alone: dirty flags and
// remembered channels do not change. Indices that are too wide are reported on every call, unlike
// in GetVertexBuffer.
bool Mesh::UploadToVBO(unsigned channels, unsigned& missingChannels, VBO& buffer)
{
    missingChannels = 0;
    if (m_IndexBuffer.empty())
        return false;
    if (m_Use16BitIndices == 0 && !NarrowIndicesForDevice())
    {
        ReportIndicesTooWide();
        return false;
    }
    VBOVertexData data;
    FillVBOVertexData(data, channels, missingChannels);
    buffer.UpdateVertexData(data);
    buffer.UpdateIndexData(data);
    return true;
}

// ---- Skinning ----

const void* Mesh::GetSkinInfluences(int bonesPerVertex)
{
    // Null tells the caller that the mesh is not skinned.
    if (m_Skin.empty())
        return nullptr;
    // Four bones are the stored records themselves, two are BoneInfluence2 records, and any other
    // number gets one bare bone index per vertex; the caller must read the result accordingly.
    if (bonesPerVertex == 4)
        return m_Skin.data();
    if (bonesPerVertex == 2)
    {
        // Built on the first request and then kept until Awake clears it.
        if (m_CachedSkin2.empty())
        {
            m_CachedSkin2.resize(m_Skin.size() + 1);
            for (size_t i = 0; i < m_Skin.size(); ++i)
            {
                const BoneInfluence& in = m_Skin[i];
                BoneInfluence2& out = m_CachedSkin2[i];
                out.boneIndex[0] = in.boneIndex[0];
                out.boneIndex[1] = in.boneIndex[1];
                // The first two slots are taken as they stand, without a search for the largest.
                // Weights 0.5, 0.3, 0.2, 0 give total 0.8 and become 0.625 and 0.375.
                const float total = in.weight[0] + in.weight[1];
                if (total == 0.0f)
                {
                    // All on the first bone, as compression stores all-zero weights.
                    out.weight[0] = 1.0f;
                    out.weight[1] = 0.0f;
                }
                else
                {
                    const float scale = 1.0f / total;
                    out.weight[0] = in.weight[0] * scale;
                    out.weight[1] = in.weight[1] * scale;
                }
            }
            // The array is one record longer than the vertices. The extra one carries the first
            // vertex's bones, so it names bones that are in use, and its weights stay 0.
            BoneInfluence2& extra = m_CachedSkin2.back();
            extra.boneIndex[0] = m_Skin[0].boneIndex[0];
            extra.boneIndex[1] = m_Skin[0].boneIndex[1];
        }
        return m_CachedSkin2.data();
    }
    if (m_CachedSkin1.empty())
    {
        m_CachedSkin1.resize(m_Skin.size() + 1);
        for (size_t i = 0; i < m_Skin.size(); ++i)
            m_CachedSkin1[i] = m_Skin[i].boneIndex[0];
        // Here too there is one element more than vertices, a repeat of the last.
        m_CachedSkin1.back() = m_Skin.back().boneIndex[0];
    }
    return m_CachedSkin1.data();
}

// ---- Copies ----

void Mesh::CopyTransformed(const Mesh& source, const Matrix4x4f& matrix, Mesh& destination)
{
    destination.m_Vertices.resize(source.m_Vertices.size());
    matrix.MultiplyPoints3(source.m_Vertices.data(), destination.m_Vertices.data(), source.m_Vertices.size());

    // The inverse transpose keeps normals at right angles to their surface under uneven scale.
    // Stretching x by 2 turns the direction (1, 1, 0) into (0.5, 1, 0), which is then brought back
    // to unit length.
    Matrix3x3f normalMatrix;
    normalMatrix.FromMatrix4x4(matrix);
    normalMatrix.InvertTranspose();
    destination.m_Normals.resize(source.m_Normals.size());
    for (size_t i = 0; i < source.m_Normals.size(); ++i)
        destination.m_Normals[i] = NormalizeSafe(normalMatrix.MultiplyVector3(source.m_Normals[i]));
    destination.m_Tangents.resize(source.m_Tangents.size());
    for (size_t i = 0; i < source.m_Tangents.size(); ++i)
    {
        const Vector4f& t = source.m_Tangents[i];
        const Vector3f direction = NormalizeSafe(normalMatrix.MultiplyVector3(Vector3f(t.x, t.y, t.z)));
        // Only xyz is a direction; w is carried over as it is.
        destination.m_Tangents[i] = Vector4f(direction.x, direction.y, direction.z, t.w);
    }

    destination.m_Use16BitIndices = source.m_Use16BitIndices;
    destination.m_IndexBuffer = source.m_IndexBuffer;
    destination.m_SubMeshes = source.m_SubMeshes;
    destination.m_Skin = source.m_Skin;
    destination.m_UV = source.m_UV;
    destination.m_UV1 = source.m_UV1;
    destination.m_Colors = source.m_Colors;
    destination.m_LocalAABB = source.m_LocalAABB;
    destination.m_CollisionVertexCount = source.m_CollisionVertexCount;
    destination.m_CollisionTriangles = source.m_CollisionTriangles;
    // Sent after every array is in place, so that users do not see a half-copied mesh.
    destination.SetChannelsDirty(true, true);
    destination.MarkPhysicsDataChanged();
}

// Gives the owner a mesh it may change without affecting others. A mesh already marked with this
// owner comes back as it is; otherwise a copy is made, or an empty mesh when there was none.
Mesh* GetInstantiatedMesh(Mesh* mesh, Object& owner)
{
    if (mesh != nullptr && mesh->GetOwnerInstanceID() == owner.GetInstanceID())
        return mesh;
    Mesh* copy = static_cast<Mesh*>(Object::Produce(Mesh::GetClassIDStatic()));
    // If no object can be made the caller gets back what it passed in, which may be null.
    if (copy == nullptr)
        return mesh;
    if (mesh == nullptr)
    {
        copy->SetDefaults();
        copy->SetName(owner.GetName());
        copy->SetOwnerInstanceID(owner.GetInstanceID());
        copy->Awake(kAwakeCreatedAtRunTime);
        return copy;
    }
    CopySerializedData(*mesh, *copy);
    copy->SetName((std::string(mesh->GetName()) + " Instance").c_str());
    // With the owner recorded, the next call with this copy ends at the first test instead of
    // copying again.
    copy->SetOwnerInstanceID(owner.GetInstanceID());
    return copy;
}

// ---- Reading ----

void Mesh::CheckReadData()
{
    // Tests what was read before any other code indexes with it. The first problem found is kept
    // and skips the later tests, so a damaged mesh produces one message.
    const size_t vertexCount = m_Vertices.size();
    const size_t width = GetIndexWidth();
    std::string problem;
    auto checkChannel = [&](size_t size, const char* name) {
        // An empty channel is allowed; a filled one must match the positions exactly.
        if (problem.empty() && size != 0 && size != vertexCount)
            problem = "its " + std::string(name) + " have " + std::to_string(size) + " elements for " + std::to_string(vertexCount) + " vertices";
    };
    checkChannel(m_Normals.size(), "normals");
    checkChannel(m_Tangents.size(), "tangents");
    checkChannel(m_UV.size(), "texture coordinates");
    checkChannel(m_UV1.size(), "second texture coordinates");
    checkChannel(m_Colors.size(), "colors");
    checkChannel(m_Skin.size(), "bone influences");

    // Tested before the indices are: ValidateIndices divides by the width and would pass over
    // stray bytes at the end.
    if (problem.empty() && m_IndexBuffer.size() % width != 0)
        problem = "its index buffer is not a whole number of indices";
    for (size_t i = 0; i < m_SubMeshes.size() && problem.empty(); ++i)
    {
        const SubMesh& sub = m_SubMeshes[i];
        // The sums are formed in 64 bits. At two bytes an index, a count of 0x80000000 would come
        // to 0 in 32 bits and pass as an empty run.
        if (sub.firstByte % width != 0 || UInt64(sub.firstByte) + UInt64(sub.indexCount) * width > m_IndexBuffer.size())
            problem = "submesh " + std::to_string(i) + " lies outside the index buffer";
        else if (UInt64(sub.firstVertex) + sub.vertexCount > vertexCount)
            problem = "submesh " + std::to_string(i) + " names vertices past the last";
    }
    if (problem.empty() && !ValidateIndices(vertexCount, nullptr, 0, 0))
        problem = "an index refers to a vertex past the last";
    if (problem.empty() && !AllBelow(m_CollisionTriangles.data(), m_CollisionTriangles.size(), vertexCount))
        problem = "a collision triangle refers to a vertex past the last";
    if (problem.empty() && (m_CollisionVertexCount < 0 || static_cast<size_t>(m_CollisionVertexCount) > vertexCount))
        problem = "its collision vertex count is past the last vertex";
    for (size_t i = 0; i < m_Skin.size() && problem.empty(); ++i)
    {
        // All four bones are tested whatever their weights, so a skinned mesh without bind poses
        // counts as damaged.
        for (SInt32 bone : m_Skin[i].boneIndex)
        {
            if (bone < 0 || static_cast<size_t>(bone) >= m_BindPose.size())
            {
                problem = "vertex " + std::to_string(i) + " names bone " + std::to_string(bone) + " of " + std::to_string(m_BindPose.size());
                break;
            }
        }
    }
    if (problem.empty())
        return;

    ErrorStringObject("Mesh \"" + std::string(GetName()) + "\" is damaged (" + problem + "); it is left empty.", this);
    ClearGeometry();
    // ClearGeometry leaves these two, and bind poses without vertices would be of no use.
    m_BindPose.clear();
    m_LocalAABB = AABB();
    // The flags are set directly and not through SetChannelsDirty, so no message goes out to users
    // from the middle of reading.
    m_VerticesDirty = true;
    m_IndicesDirty = true;
    m_ContentVersion = NextContentVersion();
}

// Decompression fills the mesh through these arrays, so the result must not outlive it. The order
// follows the members of MeshArrays.
MeshArrays Mesh::GetCompressionArrays()
{
    return MeshArrays { m_IndexBuffer, GetUse16BitIndices(), m_Vertices, m_UV, m_UV1, m_BindPose, m_Normals, m_Tangents, m_Skin };
}

void CompressMesh(CompressedMesh& compressed, const Mesh& mesh, int level)
{
    // Compression only reads the arrays.
    CompressMeshArrays(compressed, const_cast<Mesh&>(mesh).GetCompressionArrays(), level);
}

void DecompressMesh(const CompressedMesh& compressed, Mesh& mesh)
{
    DecompressMeshArrays(compressed, mesh.GetCompressionArrays());
}

void DecompressMesh(CompressedMesh&& compressed, Mesh& mesh)
{
    DecompressMeshArrays(std::move(compressed), mesh.GetCompressionArrays());
}

IMPLEMENT_OBJECT_CLASS(Mesh)

// ---- Physics: the collision triangles cooked into the kit's meshes ----

namespace
{
// Bits of m_MeshUsageFlags naming the cooked forms to prepare in ThreadAwake; both may be set.
const int kMeshUsageConvex = 2;
const int kMeshUsageTriangles = 4;

// Fills the part that the convex and the triangle descriptor have in common. Only pointers are
// stored, so both arrays must live until the cooking call has returned.
template<class Desc>
void FillCookingDesc(Desc& desc, NxU32 vertexCount, NxU32 triangleCount, const Vector3f* points, const UInt32* triangles)
{
    desc.numVertices = vertexCount;
    desc.numTriangles = triangleCount;
    desc.pointStrideBytes = sizeof(Vector3f);
    desc.triangleStrideBytes = 3 * sizeof(UInt32);
    desc.points = points;
    desc.triangles = triangles;
}

NxTriangleMesh* CreateTriangleMeshFrom(const MemoryStream& stream)
{
    NxPhysicsSDK* sdk = GetPhysicsSDK();
    return sdk != nullptr ? sdk->createTriangleMesh(stream) : nullptr;
}

NxConvexMesh* CreateConvexMeshFrom(const MemoryStream& stream)
{
    NxPhysicsSDK* sdk = GetPhysicsSDK();
    return sdk != nullptr ? sdk->createConvexMesh(stream) : nullptr;
}
} // namespace

// Writes the cooked form of the collision triangles into stream, false when there is nothing
// usable to cook or the kit fails. It builds no kit mesh, so it can run apart from the step that
// does.
bool Mesh::CookPhysicsMesh(bool convex, const Matrix4x4f& scaleMatrix, int transformKind, MemoryStream& stream) const
{
    const size_t indexCount = m_CollisionTriangles.size();
    // At least one whole triangle is needed, and the collision vertices must lie within the
    // positions, because that many are read from the start of the array.
    if (indexCount <= 2 || m_CollisionVertexCount <= 0 || static_cast<size_t>(m_CollisionVertexCount) > m_Vertices.size())
        return false;
    const size_t vertexCount = static_cast<size_t>(m_CollisionVertexCount);

    std::vector<Vector3f> scaled;
    const Vector3f* points = m_Vertices.data();
    // Unscaled positions are passed in place. The scaled copy is declared outside this block
    // because points refers to it until the cooking is done.
    if ((transformKind & (kUniformScaleTransform | kNonUniformScaleTransform)) != 0)
    {
        scaled.resize(vertexCount);
        for (size_t i = 0; i < vertexCount; ++i)
            scaled[i] = scaleMatrix.MultiplyVector3(m_Vertices[i]);
        points = scaled.data();
    }

    // The kit wants two triangles at least: a single one goes twice.
    NxU32 triangleCount = static_cast<NxU32>(indexCount / 3);
    const UInt32* triangles = m_CollisionTriangles.data();
    UInt32 twice[6];
    if (triangleCount == 1)
    {
        // i % 3 repeats the three indices, giving 0 1 2 0 1 2 for a first triangle 0 1 2.
        for (int i = 0; i < 6; ++i)
            twice[i] = m_CollisionTriangles[i % 3];
        triangles = twice;
        triangleCount = 2;
    }

    // An odd number of negative scales reverses the winding of the triangles; the flag has the kit
    // turn the normals back outwards.
    const bool mirrored = (transformKind & kOddNegativeScaleTransform) != 0;
    if (convex)
    {
        NxConvexMeshDesc desc;
        FillCookingDesc(desc, static_cast<NxU32>(vertexCount), triangleCount, points, triangles);
        // The kit works out the hull from the points, so the mesh itself need not be convex.
        desc.flags = NX_CF_COMPUTE_CONVEX | (mirrored ? NX_CF_FLIPNORMALS : 0);
        return NxCookConvexMesh(desc, stream);
    }
    NxTriangleMeshDesc desc;
    FillCookingDesc(desc, static_cast<NxU32>(vertexCount), triangleCount, points, triangles);
    if (mirrored)
        desc.flags |= NX_MF_FLIPNORMALS;
    return NxCookTriangleMesh(desc, stream);
}

// Cooks and builds in one go. The result is an NxConvexMesh when convex is true and an
// NxTriangleMesh otherwise, so the caller must cast by the same flag; null on failure. This mesh
// keeps no record of it.
void* Mesh::CreatePhysicsMesh(bool convex, const Matrix4x4f& scaleMatrix, int transformKind) const
{
    if (GetPhysicsSDK() == nullptr)
        return nullptr;
    MemoryStream stream;
    if (!CookPhysicsMesh(convex, scaleMatrix, transformKind, stream))
        return nullptr;
    if (convex)
        return CreateConvexMeshFrom(stream);
    return CreateTriangleMeshFrom(stream);
}

// Made unscaled on the first request and then shared. The mesh owns it and gives it up in
// ReleasePhysicsMeshes. A failure leaves null, so the next request tries again.
NxConvexMesh* Mesh::GetSharedConvexMesh()
{
    if (m_ConvexMesh == nullptr)
        m_ConvexMesh = static_cast<NxConvexMesh*>(CreatePhysicsMesh(true, Matrix4x4f::identity, kNoScaleTransform));
    return m_ConvexMesh;
}

NxTriangleMesh* Mesh::GetSharedTriangleMesh()
{
    if (m_TriangleMesh == nullptr)
        m_TriangleMesh = static_cast<NxTriangleMesh*>(CreatePhysicsMesh(false, Matrix4x4f::identity, kNoScaleTransform));
    return m_TriangleMesh;
}

// Leaves each result as a stream plus a flag saying whether the cooking worked, for
// CreateCookedPhysicsMeshes to take up in Awake.
void Mesh::CookRequestedPhysicsMeshes()
{
    const auto cook = [this](bool convex, CookedPhysicsData& data) {
        // A stream from an earlier run that was not yet used is freed first; deleting null does
        // nothing.
        delete data.stream;
        data.stream = new MemoryStream();
        data.cooked = CookPhysicsMesh(convex, Matrix4x4f::identity, kNoScaleTransform, *data.stream);
    };
    if ((m_MeshUsageFlags & kMeshUsageTriangles) != 0)
        cook(false, m_CookedTriangleMesh);
    if ((m_MeshUsageFlags & kMeshUsageConvex) != 0)
        cook(true, m_CookedConvexMesh);
}

// Turns the waiting streams into kit meshes. A kit mesh that exists already is kept, and the
// stream is freed either way, so a second call without new cooking finds nothing to do.
void Mesh::CreateCookedPhysicsMeshes()
{
    // A stream whose cooking failed holds nothing whole: it makes no mesh
    // (and the kit is not asked, so nothing is reported).
    if (m_CookedTriangleMesh.stream != nullptr)
    {
        if (m_CookedTriangleMesh.cooked && m_TriangleMesh == nullptr)
            m_TriangleMesh = CreateTriangleMeshFrom(*m_CookedTriangleMesh.stream);
        delete m_CookedTriangleMesh.stream;
        m_CookedTriangleMesh = CookedPhysicsData();
    }
    if (m_CookedConvexMesh.stream != nullptr)
    {
        if (m_CookedConvexMesh.cooked && m_ConvexMesh == nullptr)
            m_ConvexMesh = CreateConvexMeshFrom(*m_CookedConvexMesh.stream);
        delete m_CookedConvexMesh.stream;
        m_CookedConvexMesh = CookedPhysicsData();
    }
}

void Mesh::ReleasePhysicsMeshes()
{
    // Streams are still here only if they were cooked but not yet taken up by Awake.
    delete m_CookedTriangleMesh.stream;
    delete m_CookedConvexMesh.stream;
    m_CookedTriangleMesh = CookedPhysicsData();
    m_CookedConvexMesh = CookedPhysicsData();
    // Shapes still built on them keep them alive in the kit until they go.
    NxPhysicsSDK* sdk = GetPhysicsSDK();
    if (sdk != nullptr && m_TriangleMesh != nullptr)
        sdk->releaseTriangleMesh(*m_TriangleMesh);
    if (sdk != nullptr && m_ConvexMesh != nullptr)
        sdk->releaseConvexMesh(*m_ConvexMesh);
    // Cleared even without an SDK, so that no pointer to a kit mesh is left behind.
    m_TriangleMesh = nullptr;
    m_ConvexMesh = nullptr;
}
