#pragma once

// The renderer component: a Quarn::Component that is also a BaseRenderer,
// the base of every drawable kind (mesh, skinned mesh, particles, trail,
// line). It holds the materials (one per subset), the enabled and visible
// flags and the lightmap and static-batching data, and keeps its scene node
// in step with them:
//
// - A renderer belongs in the scene exactly while it is enabled, visible (it
//   has something to draw) and its game object is active.
// - Leaving happens at once (a disabled renderer is never culled again);
//   entering waits for the one scene-update pass per frame
//   (ApplyAllQueuedSceneUpdates), through an intrusive queue.
// - In the scene, a transform or layer change refreshes its node at once;
//   out of it, the change is remembered for when it enters.
//
// Renderers are placed by their game object's Transform, or, when statically
// batched, by their batch root or a shared hidden identity Transform.
//
// Main thread.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/RendererVisibilityListener.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Utilities/LinkedList.h"

#include <vector>

class Renderer : public Quarn::Component, public BaseRenderer
{
    DECLARE_OBJECT_CLASS(Renderer, Quarn::Component, 25)
public:
    Renderer(RendererType type, BaseAllocator* allocator, ObjectCreationMode mode);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Queues the renderer for the scene when its game object is active; a
    // renderer made at run time first settles its scene membership.
    void Awake(int mode) override;
    // After loading: the subset list follows the material count.
    void CheckConsistency() override;
    // A new renderer has one empty material slot.
    void FitDefaultsToGameObject() override;
    // Keeps the cull record's will-render request in step.
    void SetSupportedMessages(UInt32 mask) override;
    // Leaves the scene and the queue.
    void Deactivate(DeactivateMode mode) override;

    // ---- BaseRenderer ----
    void GetWorldPose(Vector3f& position, Quaternionf& rotation) const override;
    void GetWorldMatrix(Matrix4x4f& matrix, Matrix4x4f& inverse) const override;
    void GetCachedWorldMatrix(Matrix4x4f& matrix) const override;
    // The local bounds through the placing Transform's local-to-world matrix.
    void GetWorldAABB(AABB& result) override;
    void UpdateTransformInfo(RendererCullInfo& info, int flags) override;
    void FillDrawInfo(RendererCullInfo& info) const override;
    // "OnBecameVisible" and "OnBecameInvisible" to the game object.
    void BecameVisible() override;
    void BecameInvisible() override;
    int GetLayer() const override;
    int GetMaterialCount() const override { return static_cast<int>(m_Materials.size()); }
    PPtr<Quarn::Material> GetMaterial(int slot) const override { return m_Materials[static_cast<size_t>(slot)]; }
    int GetSubsetIndex(int slot) const override;

    // The scene-update pass's step for this renderer: enters, refreshes or
    // leaves the scene. Kinds that update their geometry per frame extend it.
    virtual void ApplyQueuedSceneUpdate();

    // ---- Scene membership ----

    bool GetEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled);
    bool GetVisible() const { return m_Visible; }
    // Whether the renderer has something to draw; kinds call it when they
    // gain or lose geometry.
    void SetVisible(bool visible);
    bool ShouldBeInScene() const { return m_Enabled && m_Visible && IsActive(); }
    bool IsInScene() const { return m_SceneNode.m_ListNode.IsInList(); }
    // What the bounds helpers ask: an active game object and something to draw.
    bool IsVisibleInActiveGameObject() const { return IsActive() && m_Visible; }
    // Links at the front of the scene-update queue, or unlinks; nothing when
    // already so.
    void SetQueuedForSceneUpdate(bool queued);
    bool IsQueuedForSceneUpdate() const { return m_SceneUpdateNode.IsInList(); }
    // Runs every queued renderer's update, the last queued first; a renderer
    // that queues itself again meanwhile waits for the next pass. Once a frame
    // and after level loads.
    static void ApplyAllQueuedSceneUpdates();
    // A bounds or layer change: applied now in the scene, else remembered.
    void RefreshSceneBounds();
    void RefreshSceneLayer();
    // Message handlers ("OnTransformChanged", "OnLayersChanged").
    void TransformChanged(int changeMask);
    void LayerChanged();

    // The Transform that places the renderer: the game object's, or for a
    // statically batched renderer its batch root, else the identity
    // Transform. Null only without any of them.
    Transform* GetTransform() const;

    // ---- Materials ----

    // Resizes the list (new slots empty), then the subset list follows.
    void SetMaterialCount(int count);
    // Stores material in slot index; the caller sizes the list first.
    void SetMaterial(PPtr<Quarn::Material> material, int index);
    // The renderer's own copy of the material of slot index (a null or
    // missing material: the built-in "Default-Diffuse.mat"); the slot takes
    // it, the list growing when needed.
    Quarn::Material* GetMaterialInstance(int index, bool quiet);
    // Sizes a non-empty subset list to the material count; new entries take
    // their own index.
    void SyncSubsetIndices();
    const std::vector<PPtr<Quarn::Material>>& GetMaterials() const { return m_Materials; }
    const std::vector<UInt32>& GetSubsetIndices() const { return m_SubsetIndices; }
    void SetSubsetIndices(const std::vector<UInt32>& indices)
    {
        m_SubsetIndices = indices;
        MarkDrawInfoDirty();
    }
    bool IsStaticBatched() const { return !m_SubsetIndices.empty(); }
    void SetStaticBatchRoot(PPtr<Transform> root) { m_StaticBatchRoot = root; }

    // ---- Animation culling ----

    // The Animation component whose updates follow this renderer's
    // visibility, or null; set and cleared by that component.
    RendererVisibilityListener* GetCullingAnimation() const { return m_CullingAnimation; }
    void SetCullingAnimation(RendererVisibilityListener* animation) { m_CullingAnimation = animation; }

    // ---- Class set-up ----

    // The hidden Transform of renderers placed nowhere else: made at player
    // start-up, destroyed at shutdown.
    static void CreateIdentityTransform();
    static void DestroyIdentityTransform();
    static Transform* GetIdentityTransform();
    // The message handlers of this class and its kinds.
    static void InitializeClass();

protected:
    ~Renderer() override;

private:
    // Placement queries take the identity pose without any Transform.
    bool GetPlacingMatrix(Matrix4x4f& matrix, int& scaleKind) const;

    ListNode<Renderer> m_SceneUpdateNode;
    std::vector<PPtr<Quarn::Material>> m_Materials;
    std::vector<UInt32> m_SubsetIndices;
    PPtr<Transform> m_StaticBatchRoot;
    RendererVisibilityListener* m_CullingAnimation = nullptr;
    UInt8 m_BoundsDirty = 0;
    UInt8 m_LayerDirty = 0;
    bool m_Enabled = true;
    bool m_Visible = true;
};

template<class TransferFunction>
void Renderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Enabled, "m_Enabled", 1);
    transfer.Transfer(m_CastShadows, "m_CastShadows");
    transfer.Transfer(m_ReceiveShadows, "m_ReceiveShadows");
    transfer.Transfer(m_LightmapIndex, "m_LightmapIndex", 1);
    transfer.Transfer(m_LightmapTilingOffset, "m_LightmapTilingOffset", 1);
    transfer.Transfer(m_Materials, "m_Materials", 2);
    transfer.Transfer(m_SubsetIndices, "m_SubsetIndices", 1);
    transfer.Transfer(m_StaticBatchRoot, "m_StaticBatchRoot", 1);
    // Reading may have replaced the materials or the lightmap data.
    MarkDrawInfoDirty();
}
