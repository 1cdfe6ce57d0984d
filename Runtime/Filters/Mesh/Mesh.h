#pragma once

// The geometry asset: triangles split into submeshes, the per-vertex channels
// the fixed-function pipeline draws (positions, normals, colours, two sets of
// texture coordinates, tangents), the skin (bone influences and bind poses),
// local bounds and a triangle list for the physics kit. It owns one device
// vertex buffer that mirrors its data and is refreshed lazily when a renderer
// asks for it.
//
// Invariants the setters keep (and a file read checks, refusing a mesh that
// breaks them): every non-empty per-vertex channel has one element per
// position; every index and collision index is below the vertex count; the
// submeshes' index runs follow each other in submesh order inside the index
// buffer; bone indices are below the bind-pose count.
//
// Objects that use a mesh (renderers, colliders) link a node of their own
// into its user list and receive "OnDidModifyMesh", "OnDidModifyMeshBounds"
// and "OnDidModifyMeshDelete".
//
// Main thread, except the read transfer, which may run on the loading thread.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Filters/Mesh/BoneInfluence.h"
#include "Runtime/GfxDevice/ChannelBindings.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Utilities/LinkedList.h"

#include <cstddef>
#include <vector>

class MemoryStream;
class MessageIdentifier;
class NxConvexMesh;
class NxTriangleMesh;
class VBO;
struct CompressedMesh;
struct MeshArrays;
struct VBOVertexData;

struct SubMesh
{
    DECLARE_SERIALIZE_NO_PPTR(SubMesh)

    UInt32 firstByte = 0;     // offset of the first index in the index buffer
    UInt32 indexCount = 0;
    UInt32 isTriStrip = 0;    // nonzero: one triangle strip; 0: a triangle list
    UInt32 triangleCount = 0; // list: indexCount / 3; strip: its non-degenerate triangles
    UInt32 firstVertex = 0;   // smallest index used
    UInt32 vertexCount = 0;   // highest index used - smallest + 1; 0 when empty
    AABB localAABB;           // bounds of the vertices its indices reference
};

// What one-frame renderers (not engine objects, so not among a mesh's users)
// hear of a mesh they draw, and what a holder of a mesh pointer hears without
// a message sent on every change (a text mesh keeping its own mesh). A
// listener links its node into the mesh (Mesh::AddListener) and unlinks it
// when it goes.
class MeshListener
{
public:
    // The mesh is being destroyed; the node is already unlinked.
    virtual void OnMeshDestroyed() = 0;
    virtual void OnMeshBoundsChanged() = 0;

    ListNode<MeshListener> m_MeshListenerNode { this };

protected:
    ~MeshListener() = default;
};

class Mesh : public NamedObject
{
    DECLARE_OBJECT_CLASS(Mesh, NamedObject, 43)
public:
    // Flags of SetIndices.
    enum
    {
        kIndicesUInt16 = 1,           // the source array is UInt16 (else SInt32)
        kIndicesStrip = 2,            // the indices form one strip
        kIndicesRebuildCollision = 4, // rebuild the collision triangles afterwards
    };

    // Channel masks: bit (1 << VertexChannel).
    enum : unsigned
    {
        kChannelVertexMask = 1u << kVertexChannelVertex,
        kChannelNormalMask = 1u << kVertexChannelNormal,
        kChannelColorMask = 1u << kVertexChannelColor,
        kChannelTexCoord0Mask = 1u << kVertexChannelTexCoord0,
        kChannelTexCoord1Mask = 1u << kVertexChannelTexCoord1,
        kChannelTangentMask = 1u << kVertexChannelTangent,
    };

    // Empty: one zero submesh, 16-bit indices, zero bounds, both data sets
    // dirty, and a vertex buffer of its own when the graphics device exists.
    Mesh(BaseAllocator* allocator, ObjectCreationMode mode);

    // Empties the skin caches, then brings the vertex buffer up to date with
    // every available channel; turns what the loading thread cooked into the
    // physics kit's meshes. A mesh not read from a file (mode without bit 1)
    // marks its physics meshes out of date.
    void Awake(int mode) override;
    // Loading thread, before Awake: cooks the collision triangles for the
    // physics meshes m_MeshUsageFlags asks for (2 convex, 4 triangle mesh).
    void ThreadAwake() override;
    // The mesh refers to no other object.
    bool SkipsReferenceWalk() const override { return true; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Empties the geometry, the skin and the collision data, back to 16-bit
    // indices and one zero submesh; bind poses, bounds and the skin caches stay.
    void Clear();

    // ---- Script setters: true on success, false after logging an error; the
    // mesh is unchanged on failure ----

    // The same count replaces the positions only (bounds stay). Another count
    // resizes every non-empty channel: new texture coordinates (0, 0), new
    // colours white, new normals, tangents and influences copies of the last.
    bool SetVertices(const Vector3f* vertices, size_t count);
    // Null or 0 empties the channel; otherwise count must be the vertex count.
    bool SetNormals(const Vector3f* normals, size_t count);
    bool SetUv(const Vector2f* uv, size_t count);
    bool SetColors(const ColorRGBAf* colors, size_t count);

    // Replaces the indices of one submesh (flags: kIndices*), resizing its
    // run in place; later submeshes move with it and keep their indices.
    bool SetIndices(const void* indices, size_t count, unsigned submesh, int flags);
    bool SetIndicesUInt16(const UInt16* indices, size_t count, unsigned submesh, bool isStrip)
    {
        return SetIndices(indices, count, submesh, kIndicesUInt16 | kIndicesRebuildCollision | (isStrip ? kIndicesStrip : 0));
    }
    bool SetIndicesInt(const SInt32* indices, size_t count, unsigned submesh, bool isStrip)
    {
        return SetIndices(indices, count, submesh, kIndicesRebuildCollision | (isStrip ? kIndicesStrip : 0));
    }
    // The whole geometry at once, for generators that rebuild a mesh often
    // (text): count positions and texture coordinates (uv null: none), read
    // stride bytes apart so that one interleaved array can feed both; one
    // submesh of a triangle list of 16-bit indices; bounds as given. What a
    // clear, the arrays, SetBounds and SetIndices leave, with the submesh's
    // range and bounds found in the pass that checks the indices, and one
    // message of each kind. False after logging an error; the mesh is then
    // unchanged.
    bool SetGeometry(const Vector3f* positions, const Vector2f* uv, size_t stride, size_t count, const UInt16* indices,
                     size_t indexCount, const AABB& bounds);
    // The same, for a generator that already knows the lowest and highest
    // index it wrote and the bounds of the positions its indices reference:
    // the indices are not walked. The range is still checked against count.
    bool SetGeometry(const Vector3f* positions, const Vector2f* uv, size_t stride, size_t count, const UInt16* indices,
                     size_t indexCount, const AABB& bounds, UInt32 lowest, UInt32 highest, const MinMaxAABB& referenced);
    // 0 empties index buffer and submesh list; fewer cuts the buffer at the
    // first removed run; more appends empty submeshes at the buffer's end. No
    // message: callers set indices afterwards.
    void SetSubMeshCount(unsigned count);
    int GetSubMeshCount() const { return static_cast<int>(m_SubMeshes.size()); }
    const SubMesh& GetSubMesh(unsigned submesh) const { return m_SubMeshes[submesh]; }
    const std::vector<SubMesh>& GetSubMeshes() const { return m_SubMeshes; }
    // Index buffer bytes / index width.
    int GetIndexCount() const { return static_cast<int>(m_IndexBuffer.size() / GetIndexWidth()); }
    // Where the submesh's indices start; null for a submesh out of range.
    const UInt8* GetSubMeshIndexData(unsigned submesh) const;
    // Appends the submesh's triangles (a strip as a list) at the index width;
    // a submesh out of range logs an error and appends nothing.
    void GetTriangles(std::vector<UInt32>& out, unsigned submesh) const;
    // Empties out, then every submesh's triangles in order.
    void GetAllTriangles(std::vector<UInt32>& out) const;
    // Whether every index is below vertexCount: the mesh's own buffer (at its
    // width) when indices is null, else the array, read as UInt16 with
    // kIndicesUInt16 and as UInt32 otherwise.
    bool ValidateIndices(size_t vertexCount, const void* indices, size_t count, int flags) const;

    // ---- Bounds; each change tells the users ("OnDidModifyMeshBounds") ----
    void RecalculateBounds();
    void RecalculateSubMeshBounds(unsigned submesh);
    void SetBounds(const AABB& bounds);
    const AABB& GetBounds() const { return m_LocalAABB; }

    // ---- Data and the dirty protocol ----

    // ORs each into its dirty flag, then tells the users ("OnDidModifyMesh").
    // Whoever writes the arrays directly calls it afterwards.
    void SetChannelsDirty(bool verticesDirty, bool indicesDirty);
    bool AreVerticesDirty() const { return m_VerticesDirty; }
    bool AreIndicesDirty() const { return m_IndicesDirty; }
    // Changes whenever the arrays do (with every SetChannelsDirty) and is
    // never a value another mesh had: whoever keeps something built from
    // the arrays compares it, even against a mesh made where one was freed.
    UInt64 GetContentVersion() const { return m_ContentVersion; }
    // Sends message to every user, in list order (a user may leave the list
    // from its handler).
    void NotifyUsers(const MessageIdentifier& message);
    // Links node (whose data is the user object) at the end of the user list.
    void AddUser(ListNode<Object>& node) { m_Users.push_back(node); }
    // Links a one-frame renderer's node at the end of the listener list.
    void AddListener(MeshListener& listener) { m_Listeners.push_back(listener.m_MeshListenerNode); }
    // Vertex on; normal, colour and texture coordinates when present. The
    // tangents are never offered; they reach a buffer only when asked for.
    unsigned GetAvailableChannels() const;

    // ---- The vertex buffer ----

    // The mesh's buffer, holding at least the required channels (masks above)
    // and every channel asked for before; re-filled only when the data
    // changed, the channel set grew or the buffer lost its data. missing:
    // the required channels the mesh lacks. Null without indices (nothing to
    // draw) or without a graphics device. Main thread.
    VBO* GetVertexBuffer(unsigned requiredChannels, unsigned& missingChannels);
    // What a buffer is handed for channels: the mesh's arrays and indices.
    // Asking for colours the mesh lacks gives it white ones, for good;
    // asking for second texture coordinates it lacks gives the first ones.
    void FillVBOVertexData(VBOVertexData& data, unsigned channels, unsigned& missingChannels);
    // Fills another buffer (the skinned renderer's) unconditionally; the
    // mesh's own flags stay. False without indices.
    bool UploadToVBO(unsigned channels, unsigned& missingChannels, VBO& buffer);
    // The device draws 16-bit indices only: a mesh with 32-bit indices hands
    // its buffer a 16-bit copy, or, when an index does not fit, no buffer at
    // all (with an error naming the mesh). Where a submesh starts in what the
    // buffer was handed, in bytes.
    UInt32 GetDeviceIndexByteOffset(const SubMesh& submesh) const
    {
        return static_cast<UInt32>(submesh.firstByte / GetIndexWidth() * sizeof(UInt16));
    }

    size_t GetVertexCount() const { return m_Vertices.size(); }
    // The arrays themselves, for renderers, batching, particles and the text
    // mesh generator (which resizes and writes them, then marks them dirty).
    std::vector<Vector3f>& GetVertices() { return m_Vertices; }
    const std::vector<Vector3f>& GetVertices() const { return m_Vertices; }
    std::vector<Vector3f>& GetNormals() { return m_Normals; }
    const std::vector<Vector3f>& GetNormals() const { return m_Normals; }
    std::vector<Vector4f>& GetTangents() { return m_Tangents; }
    const std::vector<Vector4f>& GetTangents() const { return m_Tangents; }
    std::vector<Vector2f>& GetUv() { return m_UV; }
    const std::vector<Vector2f>& GetUv() const { return m_UV; }
    std::vector<Vector2f>& GetUv1() { return m_UV1; }
    const std::vector<Vector2f>& GetUv1() const { return m_UV1; }
    std::vector<ColorRGBA32>& GetColors() { return m_Colors; }
    const std::vector<ColorRGBA32>& GetColors() const { return m_Colors; }
    std::vector<BoneInfluence>& GetSkin() { return m_Skin; }
    const std::vector<BoneInfluence>& GetSkin() const { return m_Skin; }
    std::vector<Matrix4x4f>& GetBindPose() { return m_BindPose; }
    const std::vector<Matrix4x4f>& GetBindPose() const { return m_BindPose; }
    const std::vector<UInt8>& GetIndexBuffer() const { return m_IndexBuffer; }
    bool GetUse16BitIndices() const { return m_Use16BitIndices != 0; }
    size_t GetIndexWidth() const { return m_Use16BitIndices != 0 ? 2 : 4; }

    int GetMeshCompression() const { return m_MeshCompression; }
    void SetMeshCompression(int level) { m_MeshCompression = static_cast<UInt8>(level); }
    // Bit value 2: prepare a convex physics mesh while loading; 4: a triangle one.
    int GetMeshUsageFlags() const { return m_MeshUsageFlags; }
    void SetMeshUsageFlags(int flags) { m_MeshUsageFlags = flags; }

    // ---- Skinning ----
    // 4: the influences; 2: the two-bone cache; 1 (any other): the first bone
    // index of each vertex. The caches hold one element more than there are
    // vertices (a consumer may read one past the last) and live until Awake.
    // Null without influences.
    const void* GetSkinInfluences(int bonesPerVertex);

    // ---- Physics ----
    const std::vector<UInt32>& GetCollisionTriangles() const { return m_CollisionTriangles; }
    int GetCollisionVertexCount() const { return m_CollisionVertexCount; }
    // Vertices or triangles changed while physics meshes existed; never cleared.
    bool IsPhysicsDataOutOfDate() const { return m_PhysicsDataOutOfDate; }
    // Writes the collision triangles, cooked by the physics kit, to stream:
    // a convex hull or a triangle mesh. The points are scaled by scaleMatrix's
    // upper-left 3x3 when transformKind (Transform::GetScaleMatrix's kind) is
    // scaled (2, 4), and the faces turned round when it is mirrored (8).
    // False, with nothing logged, for fewer than one triangle, no collision
    // vertices or a failed cook. Any thread: it reads the collision data only.
    bool CookPhysicsMesh(bool convex, const Matrix4x4f& scaleMatrix, int transformKind, MemoryStream& stream) const;
    // A kit mesh from CookPhysicsMesh: an NxConvexMesh* when convex, else an
    // NxTriangleMesh*; the caller owns it (the SDK's releaseConvexMesh or
    // releaseTriangleMesh). Null when cooking failed or physics is not running.
    void* CreatePhysicsMesh(bool convex, const Matrix4x4f& scaleMatrix, int transformKind) const;
    // The mesh's own unscaled kit meshes, made on first use (or by Awake from
    // the loading thread's cooking) and kept until the mesh goes; null when
    // cooking fails, and then tried again on the next call.
    NxConvexMesh* GetSharedConvexMesh();
    NxTriangleMesh* GetSharedTriangleMesh();

    // ---- Copies ----
    // destination takes source's geometry with positions through matrix and
    // normals and tangents through its inverse transpose (normalised); the
    // rest is copied as it is, bounds included; bind poses are not.
    static void CopyTransformed(const Mesh& source, const Matrix4x4f& matrix, Mesh& destination);
    // The object this mesh was made for as a private copy; 0 for none.
    int GetOwnerInstanceID() const { return m_Owner; }
    void SetOwnerInstanceID(int owner) { m_Owner = owner; }

protected:
    // Tells the users the mesh is going ("OnDidModifyMeshDelete").
    ~Mesh() override;

private:
    static UInt64 NextContentVersion();
    // Clear without the message: geometry, skin and collision data empty,
    // 16-bit indices, one zero submesh.
    void ClearGeometry();
    // The same for every part but the positions, first texture coordinates
    // and index buffer.
    void ClearAllButPositionsUvAndIndices();
    void UpdateSubMeshVertexRange(unsigned submesh);
    void RecalculateBoundsInternal();
    void RecalculateSubMeshBoundsInternal(unsigned submesh);
    void NotifyBoundsChanged();
    void RebuildCollisionTriangles();
    void MarkPhysicsDataChanged();
    // ThreadAwake's: cooks what m_MeshUsageFlags asks for.
    void CookRequestedPhysicsMeshes();
    // Awake's half of the loading thread's cooking: streams to kit meshes.
    void CreateCookedPhysicsMeshes();
    // At destruction: the streams and kit meshes go.
    void ReleasePhysicsMeshes();
    // The arrays the compressed form holds, lent to its codec.
    MeshArrays GetCompressionArrays();
    // After a read: the invariants above, else the mesh is emptied with an error.
    void CheckReadData();
    // Index i of the buffer at the mesh's width.
    UInt32 IndexAt(size_t i) const;
    // The 16-bit copy of 32-bit indices for the device; false, with the
    // copy emptied, when an index does not fit 16 bits.
    bool NarrowIndicesForDevice();
    void ReportIndicesTooWide() const;

    UInt8 m_MeshCompression = 0;
    SInt32 m_Use16BitIndices = 1;
    SInt32 m_MeshUsageFlags = 0;
    std::vector<UInt8> m_IndexBuffer;
    std::vector<SubMesh> m_SubMeshes;
    std::vector<Matrix4x4f> m_BindPose;
    std::vector<Vector3f> m_Vertices;
    std::vector<BoneInfluence> m_Skin;
    std::vector<BoneInfluence2> m_CachedSkin2;
    std::vector<SInt32> m_CachedSkin1;
    std::vector<Vector2f> m_UV;
    std::vector<Vector2f> m_UV1;
    std::vector<ColorRGBA32> m_Colors;
    std::vector<Vector3f> m_Normals;
    std::vector<Vector4f> m_Tangents;
    AABB m_LocalAABB;
    SInt32 m_CollisionVertexCount = 0;
    std::vector<UInt32> m_CollisionTriangles;
    List<Object> m_Users;
    List<MeshListener> m_Listeners;
    int m_Owner = 0;
    VBO* m_VertexBuffer = nullptr;
    unsigned m_UploadedChannels = 0;
    unsigned m_MissingChannels = 0;
    bool m_VerticesDirty = true;
    bool m_IndicesDirty = true;
    UInt64 m_ContentVersion = NextContentVersion();
    bool m_IndicesTooWide = false; // a 32-bit index above 65535: nothing is drawn
    std::vector<UInt16> m_DeviceIndices;
    bool m_PhysicsDataOutOfDate = false;
    // The loading thread's cooking, kept with its result until Awake.
    struct CookedPhysicsData
    {
        MemoryStream* stream = nullptr;
        bool cooked = false;
    };
    CookedPhysicsData m_CookedTriangleMesh;
    CookedPhysicsData m_CookedConvexMesh;
    NxTriangleMesh* m_TriangleMesh = nullptr;
    NxConvexMesh* m_ConvexMesh = nullptr;

    friend void DecompressMesh(const CompressedMesh& compressed, Mesh& mesh);
    friend void DecompressMesh(CompressedMesh&& compressed, Mesh& mesh);
    friend void CompressMesh(CompressedMesh& compressed, const Mesh& mesh, int level);
};

// The mesh's compressed form (CompressedMesh, MeshCompression.h): the write
// transfer makes it and the read transfer expands it when m_MeshCompression
// is not 0, lending the mesh's arrays to the codec there.

// Packs mesh into a fresh compressed form. Levels 1 to 3 use 20 bits for
// positions, 16 (adjusted to the range) for texture coordinates and 8 for
// normals and tangents; any other level the fewest bits.
void CompressMesh(CompressedMesh& compressed, const Mesh& mesh, int level);
// Expands compressed into mesh's arrays (the index width must have been
// read): index buffer, positions, texture coordinates, bind poses when
// stored, normals, tangents and skin. Vectors whose counts disagree are
// expanded only as far as their bytes and the vertex count reach.
void DecompressMesh(const CompressedMesh& compressed, Mesh& mesh);
// The same, moving compressed's index bytes into the mesh when they already
// are its index buffer (16-bit codes of 16-bit indices, this machine's byte
// order) rather than copying them; compressed is left with no indices.
void DecompressMesh(CompressedMesh&& compressed, Mesh& mesh);

// The owner's private copy of mesh: mesh itself when it was made for owner;
// otherwise a new copy of mesh's stored state named "<name> Instance", or,
// for a null mesh, a new empty mesh named after owner. Main thread.
Mesh* GetInstantiatedMesh(Mesh* mesh, Object& owner);
