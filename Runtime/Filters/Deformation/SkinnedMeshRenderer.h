#pragma once

// The renderer that draws a mesh deformed by a hierarchy of bone Transforms,
// skinned on the processor. Each skin fills a SkinMeshJob from the mesh, the
// bones' world matrices and a copy of the mesh's vertices interleaved in the
// layout of a vertex buffer the renderer owns (client memory only, no GL
// buffer), and SkinMesh writes the deformed vertices straight into that
// buffer, in the renderer's own space without scale (the bones' scale is
// baked in), so the renderer is drawn with its translate-rotate matrix.
//
// Work is limited to renderers that a camera sees, that must stay up to date
// off screen, or whose bounds are stale: these sit in one skin queue that the
// player loop skins once a frame before the cameras render. A renderer that
// becomes visible during culling is skinned in its first draw instead. The
// bounds are measured only by a skin that runs while they are stale (a new
// mesh, creation) or while m_UpdateWhenOffscreen is set; otherwise they keep
// their last value while the bones move.
//
// Main thread.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Filters/Deformation/SkinMesh.h"
#include "Runtime/Utilities/LinkedList.h"

#include <cstdint>
#include <vector>

class ChannelBindings;
class Mesh;
class VBO;

class SkinnedMeshRenderer : public Renderer
{
    DECLARE_OBJECT_CLASS(SkinnedMeshRenderer, Renderer, 137)
public:
    SkinnedMeshRenderer(BaseAllocator* allocator, ObjectCreationMode mode);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Awake(int mode) override;
    void SetDefaults() override;
    void Deactivate(DeactivateMode mode) override;

    // ---- BaseRenderer ----
    // The skinned bounds (skinning first when they are stale), in the
    // renderer's space without scale; moved into the world by the world
    // rotation and position.
    void GetLocalAABB(AABB& result) override;
    void GetWorldAABB(AABB& result) override;
    // Matrix: the translate-rotate matrix; scale kind: the mirrored bit, plus
    // non-uniform (normals renormalised) when vertices blend several bones.
    // Bounds: the skinned bounds as stored.
    void UpdateTransformInfo(RendererCullInfo& info, int flags) override;
    // Skins first when the draw needs channels not yet skinned, the renderer
    // just became visible, or the mesh changed; then draws subset from the
    // skinned vertex buffer.
    void Render(int subsetIndex, const ChannelBindings& channels) override;
    void ApplyQueuedSceneUpdate() override;

    // ---- Mesh and bones ----
    Mesh* GetMesh() const { return m_Mesh.Resolve(); }
    void SetMesh(PPtr<Mesh> mesh);
    // Resolves m_Mesh; a new mesh is linked, marks data and bounds stale, and
    // (for a renderer made at run time) has its bounds measured at once.
    void UpdateCachedMesh();
    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    const std::vector<PPtr<Transform>>& GetBones() const { return m_Bones; }
    void SetBones(const std::vector<PPtr<Transform>>& bones) { m_Bones = bones; }
    // m_Quality when not 0, else the current quality level's "blendWeights".
    int GetBonesPerVertex() const;
    int GetQuality() const { return m_Quality; }
    void SetQuality(int quality) { m_Quality = quality; }
    bool GetUpdateWhenOffscreen() const { return m_UpdateWhenOffscreen; }
    void SetUpdateWhenOffscreen(bool update);

    const AABB& GetSkinnedBounds() const { return m_SkinnedBounds; }
    bool IsInSkinQueue() const { return m_SkinQueueNode.IsInList(); }
    // Channels (bits by VertexChannel) the skinned vertex buffer holds.
    unsigned GetUploadedChannels() const { return m_UploadedChannels; }
    VBO* GetSkinnedVertexBuffer() const { return m_VBO; }

    // ---- Skinning ----
    // Skins the channels (and those skinned before); false when there was
    // nothing to skin (then the bounds are zero).
    bool Skin(unsigned channels);
    // Fills job; false, with zero bounds, when there is no mesh, no skin, no
    // bone that resolves, a bind-pose count that is not the bone count, or a
    // buffer that cannot be mapped.
    bool PrepareSkin(unsigned channels, SkinMeshJob& job);
    // Publishes the written vertices and refreshes the scene bounds when the
    // job measured them.
    void FinishSkin(const SkinMeshJob& job);
    // Joins or leaves the skin queue: the renderer belongs there while active
    // and enabled and updated off screen, visible, or waiting for bounds.
    void UpdateSkinQueueMembership(bool active);
    // The player loop's skin pass, once a frame before the cameras render.
    static void UpdateAllSkinnedMeshes();

    // Message handlers.
    void HandleBecameVisible();
    void HandleBecameInvisible();
    void DidDeleteMesh();
    void DidModifyMesh();
    static void InitializeClass();

protected:
    ~SkinnedMeshRenderer() override;

private:
    void ZeroBounds() { m_SkinnedBounds = AABB(); }

    PPtr<Mesh> m_Mesh;
    Mesh* m_CachedMesh = nullptr;
    std::vector<PPtr<Transform>> m_Bones;
    AABB m_SkinnedBounds;
    int m_Quality = 0;
    bool m_UpdateWhenOffscreen = false;
    bool m_BoundsDirty = true;
    bool m_Visible = false;
    VBO* m_VBO = nullptr;
    // The mesh's vertices in the buffer's layout: every skin's input.
    std::vector<uint8_t> m_SourceVertices;
    int m_SourceStride = 0;
    unsigned m_UploadedChannels = 0;
    unsigned m_MissingChannels = 0;
    bool m_MeshDataDirty = false;
    bool m_NeedsSkin = false;
    ListNode<Object> m_MeshUserNode;
    ListNode<SkinnedMeshRenderer> m_SkinQueueNode;
    // Scratch of one skin, kept between skins so steady frames do not allocate.
    std::vector<Matrix4x4f> m_BoneMatrices;
    std::vector<uint8_t> m_BoundsVertices;
};

template<class TransferFunction>
void SkinnedMeshRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Quality, "m_Quality", 0x800);
    transfer.Transfer(m_UpdateWhenOffscreen, "m_UpdateWhenOffscreen", 0x800);
    transfer.Align();
    transfer.Transfer(m_Mesh, "m_Mesh");
    transfer.Transfer(m_Bones, "m_Bones", 1);
}
