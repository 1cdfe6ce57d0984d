/*
 * Ties a renderer component to its scene: visibility, activity, transform and layer changes end in
 * the scene node being added, updated or removed. Joining is deferred through a shared queue that
 * ApplyAllQueuedSceneUpdates drains, while leaving happens at once. Bounds and layer changes go
 * straight to a node already in the scene and are otherwise remembered in dirty flags. The rest
 * supplies placement, cull and draw data, and keeps the material slots in step with the
 * static-batch subset indices.
 */
#include "Runtime/Camera/Renderer.h"

#include "Runtime/BaseClasses/Scene.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Shaders/Material.h"

#include <algorithm>

namespace
{
// The queue of renderers waiting for the scene-update pass.
List<Renderer>& SceneUpdateQueue()
{
    // Never deleted, so renderers destroyed late during program exit can still unlink from a live
    // list.
    static List<Renderer>* const queue = new List<Renderer>();
    return *queue;
}

Transform* gIdentityTransform = nullptr;
} // namespace

Renderer::Renderer(RendererType type, BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode), BaseRenderer(type), m_SceneUpdateNode(this)
{
}

Renderer::~Renderer()
{
    if (m_CullingAnimation != nullptr)
        m_CullingAnimation->RemoveCullingRenderer(*this);
}

void Renderer::Awake(int mode)
{
    Super::Awake(mode);
    MarkDrawInfoDirty();
    // Passing the unchanged flag makes SetVisible compare scene membership with the current state
    // again.
    if ((mode & kAwakeLoadedFromFile) == 0)
        SetVisible(m_Visible);
    // This has the last word on queueing: an active renderer is queued even if it should not be in
    // the scene, and the pass then decides.
    SetQueuedForSceneUpdate(IsActive());
}

void Renderer::CheckConsistency()
{
    Super::CheckConsistency();
    SyncSubsetIndices();
}

void Renderer::FitDefaultsToGameObject()
{
    SetMaterialCount(1);
}

void Renderer::SetSupportedMessages(UInt32 mask)
{
    if (RendererCullInfo* info = GetCullInfo())
    {
        // The bit is stored in place, so the field holds 16 or 0, not 1 or 0. UpdateTransformInfo
        // fills the same field from the game object and must use the same bit.
        info->m_NeedsWillRender = static_cast<UInt16>(mask & 16);
        NoteSceneNodeCullChange();
    }
}

void Renderer::Deactivate(DeactivateMode mode)
{
    Super::Deactivate(mode);
    RemoveFromScene();
    SetQueuedForSceneUpdate(false);
}

// ---- Scene membership ----

void Renderer::SetEnabled(bool enabled)
{
    m_Enabled = enabled;
    SetVisible(m_Visible);
}

// Only a difference between wanted and actual membership has an effect. If a renderer is enabled
// and then disabled before the pass, the second call finds it rightly outside the scene and
// returns with it still queued; ApplyQueuedSceneUpdate checks again and does not add it.
void Renderer::SetVisible(bool visible)
{
    m_Visible = visible;
    const bool shouldBeInScene = ShouldBeInScene();
    if (shouldBeInScene == IsInScene())
        return;
    if (shouldBeInScene)
    {
        SetQueuedForSceneUpdate(true);
        return;
    }
    RemoveFromScene();
    SetQueuedForSceneUpdate(false);
    // Asked after the removal, so the animation makes its check with this renderer already out of
    // the scene.
    if (m_CullingAnimation != nullptr)
        m_CullingAnimation->CheckRendererVisibility();
}

void Renderer::SetQueuedForSceneUpdate(bool queued)
{
    if (queued == IsQueuedForSceneUpdate())
        return;
    if (queued)
        SceneUpdateQueue().push_front(m_SceneUpdateNode);
    else
        m_SceneUpdateNode.RemoveFromList();
}

void Renderer::ApplyAllQueuedSceneUpdates()
{
    // The pass walks a list of its own: a renderer that queues itself again
    // lands in the queue for the next pass, and one that an update takes out
    // of the queue leaves the walk too.
    List<Renderer> pass;
    pass.swap(SceneUpdateQueue());
    while (!pass.empty())
    {
        ListNode<Renderer>& node = pass.front();
        // Unlinking first lets the loop end, and leaves the node free to be queued again by the
        // update itself.
        node.RemoveFromList();
        node.GetData()->ApplyQueuedSceneUpdate();
    }
}

void Renderer::ApplyQueuedSceneUpdate()
{
    Quarn::Scene* scene = GetScene();
    if (!ShouldBeInScene())
        RemoveFromScene();
    else if (!IsInScene())
    {
        if (scene != nullptr)
            scene->AddRenderer(*this);
    }
    else if (scene != nullptr)
    {
        if (m_BoundsDirty)
            scene->UpdateNodeBounds(m_SceneNode);
        if (m_LayerDirty)
            scene->UpdateNodeLayer(m_SceneNode);
    }
    // Cleared whichever branch ran, so a renderer that was just added gets no separate bounds or
    // layer update in a later pass.
    m_BoundsDirty = 0;
    m_LayerDirty = 0;
}

void Renderer::RefreshSceneBounds()
{
    Quarn::Scene* scene = GetScene();
    if (IsInScene() && scene != nullptr)
    {
        scene->UpdateNodeBounds(m_SceneNode);
        m_BoundsDirty = 0;
    }
    else
        m_BoundsDirty = 1;
}

void Renderer::RefreshSceneLayer()
{
    Quarn::Scene* scene = GetScene();
    if (IsInScene() && scene != nullptr)
    {
        scene->UpdateNodeLayer(m_SceneNode);
        m_LayerDirty = 0;
    }
    else
        m_LayerDirty = 1;
}

void Renderer::TransformChanged(int)
{
    if (ShouldBeInScene())
        RefreshSceneBounds();
    else
        m_BoundsDirty = 1;
}

void Renderer::LayerChanged()
{
    if (ShouldBeInScene())
        RefreshSceneLayer();
    else
        m_LayerDirty = 1;
}

// ---- Placement ----

Transform* Renderer::GetTransform() const
{
    // Subset indices mark a renderer as part of a static batch, which is placed by the batch root,
    // or by the shared identity transform when there is no root, and not by its own Transform. The
    // result can be null: no Transform component, or no identity transform created yet.
    if (m_SubsetIndices.empty())
        return QueryComponent<Transform>();
    if (Transform* root = m_StaticBatchRoot.Resolve())
        return root;
    return gIdentityTransform;
}

bool Renderer::GetPlacingMatrix(Matrix4x4f& matrix, int& scaleKind) const
{
    const Transform* transform = GetTransform();
    if (transform == nullptr)
    {
        // The matrix is filled even though the result is false; GetWorldAABB ignores the result
        // and relies on this to get the local box back unchanged.
        matrix.SetIdentity();
        scaleKind = kNoScaleTransform;
        return false;
    }
    scaleKind = transform->GetLocalToWorldMatrixAndScaleKind(matrix);
    return true;
}

void Renderer::GetWorldPose(Vector3f& position, Quaternionf& rotation) const
{
    if (const Transform* transform = GetTransform())
        transform->GetPositionAndRotation(position, rotation);
    else
    {
        position = Vector3f(0, 0, 0);
        rotation = Quaternionf();
    }
}

void Renderer::GetWorldMatrix(Matrix4x4f& matrix, Matrix4x4f& inverse) const
{
    Vector3f position;
    Quaternionf rotation;
    GetWorldPose(position, rotation);
    inverse.SetTRInverse(position, rotation);
    GetCachedWorldMatrix(matrix);
}

void Renderer::GetCachedWorldMatrix(Matrix4x4f& matrix) const
{
    BaseRenderer::GetCachedWorldMatrix(matrix);
}

void Renderer::GetWorldAABB(AABB& result)
{
    AABB local;
    GetLocalAABB(local);
    Matrix4x4f matrix;
    int scaleKind;
    GetPlacingMatrix(matrix, scaleKind);
    result = TransformAABB(local, matrix);
}

void Renderer::UpdateTransformInfo(RendererCullInfo& info, int flags)
{
    if (Quarn::GameObject* gameObject = GetGameObjectPtr())
    {
        UInt32 supported = gameObject->GetStoredSupportedMessages();
        if (supported == kSupportedMessagesNotComputed)
            supported = gameObject->GetSupportedMessages();
        info.m_NeedsWillRender = static_cast<UInt16>(supported & 16);
    }
    const Transform* transform = GetTransform();
    if (flags & kUpdateCullInfoMatrix)
    {
        float scale = 1.0f;
        int kind = kNoScaleTransform;
        if (transform != nullptr)
            kind = transform->GetLocalToWorldMatrixWithUniformScale(info.m_WorldMatrix, scale);
        else
            info.m_WorldMatrix.SetIdentity();
        // A uniform scale of 4 gives 0.25. Without a transform scale keeps its initial 1, so the
        // division is always defined in that case.
        info.m_InvScale = 1.0f / scale;
        info.m_TransformType = static_cast<UInt16>(kind);
    }
    if (flags & kUpdateCullInfoBounds)
    {
        GetLocalAABB(info.m_LocalAABB);
        Matrix4x4f scaleMatrix;
        // Under non-uniform scale the stored box is already stretched by the scale matrix, so it
        // differs from what GetLocalAABB returns.
        if (transform != nullptr && (transform->GetNonUniformScaleMatrix(scaleMatrix) & kNonUniformScaleTransform) != 0)
            info.m_LocalAABB = TransformAABB(info.m_LocalAABB, scaleMatrix);
    }
}

void Renderer::FillDrawInfo(RendererCullInfo& info) const
{
    info.m_Renderer = const_cast<Renderer*>(this);
    info.m_LightmapIndex = static_cast<SInt16>(GetLightmapIndex());
    UInt8 flags = kDrawInfoFilled;
    if (GetRendererType() == kRendererMesh)
        flags |= kDrawInfoMesh;
    if (info.m_LightmapIndex == -1 && HasDefaultLightmapTilingOffset() && !HasCustomProperties())
        flags |= kDrawInfoPlain;
    info.m_MaterialID = 0;
    // The shortcut needs a single material and no subset indices, since an index could point slot
    // 0 at another subset. In other cases the material ID stays 0.
    if (m_Materials.size() == 1 && m_SubsetIndices.empty())
    {
        flags |= kDrawInfoOneMaterial;
        info.m_MaterialID = m_Materials[0].GetInstanceID();
    }
    info.m_DrawFlags = flags;
}

void Renderer::BecameVisible()
{
    if (m_CullingAnimation != nullptr)
        m_CullingAnimation->SetVisible(true);
    MessageData data;
    SendMessageAny(kBecameVisible, data);
}

void Renderer::BecameInvisible()
{
    // The reverse of BecameVisible: there the animation is switched on before the message goes
    // out, here the message goes out before the animation checks.
    MessageData data;
    SendMessageAny(kBecameInvisible, data);
    if (m_CullingAnimation != nullptr)
        m_CullingAnimation->CheckRendererVisibility();
}

int Renderer::GetLayer() const
{
    const Quarn::GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetLayer() : 0;
}

int Renderer::GetSubsetIndex(int slot) const
{
    // Without indices a slot is its own subset. With indices {4, 5}, slot 1 gives 5, and slot must
    // be below the list's size.
    if (m_SubsetIndices.empty())
        return slot;
    return static_cast<int>(m_SubsetIndices[static_cast<size_t>(slot)]);
}

// ---- Materials ----

void Renderer::SetMaterialCount(int count)
{
    if (count < 0)
        count = 0;
    if (static_cast<size_t>(count) == m_Materials.size())
        return;
    m_Materials.resize(static_cast<size_t>(count));
    SyncSubsetIndices();
    MarkDrawInfoDirty();
}

void Renderer::SetMaterial(PPtr<Quarn::Material> material, int index)
{
    m_Materials[static_cast<size_t>(index)] = material;
    MarkDrawInfoDirty();
}

Quarn::Material* Renderer::GetMaterialInstance(int index, bool quiet)
{
    Quarn::Material* material = index >= 0 && index < GetMaterialCount() ? m_Materials[static_cast<size_t>(index)].Resolve() : nullptr;
    Quarn::Material* instance = Quarn::Material::GetInstantiatedMaterial(material, this, quiet);
    // A new instance replaces the slot's material, growing the list if needed: index 2 with one
    // slot makes three, leaving slot 1 empty. For a negative index the instance is returned but
    // not stored.
    if (instance != material && index >= 0)
    {
        SetMaterialCount(std::max(GetMaterialCount(), index + 1));
        SetMaterial(PPtr<Quarn::Material>(instance), index);
    }
    return instance;
}

void Renderer::SyncSubsetIndices()
{
    if (m_SubsetIndices.empty() || m_SubsetIndices.size() == m_Materials.size())
        return;
    // Existing indices are kept and new slots get their own number: {5, 6} grown to four materials
    // becomes {5, 6, 2, 3}. Dropping to zero materials empties the list, and GetTransform then
    // uses the renderer's own Transform.
    const size_t kept = std::min(m_SubsetIndices.size(), m_Materials.size());
    m_SubsetIndices.resize(m_Materials.size());
    for (size_t i = kept; i < m_SubsetIndices.size(); ++i)
        m_SubsetIndices[i] = static_cast<UInt32>(i);
    MarkDrawInfoDirty();
}

// ---- Class set-up ----

void Renderer::CreateIdentityTransform()
{
    if (gIdentityTransform != nullptr)
        return;
    gIdentityTransform = static_cast<Transform*>(Object::Produce(Transform::GetClassIDStatic()));
    if (gIdentityTransform == nullptr)
        return;
    gIdentityTransform->SetHideFlags(kHideFlagsHideAndDontSave);
    gIdentityTransform->SetDefaults();
}

void Renderer::DestroyIdentityTransform()
{
    if (gIdentityTransform == nullptr)
        return;
    DeleteObjectLowLevel(gIdentityTransform);
    // Reset so that CreateIdentityTransform can make a new one; until then a batched renderer
    // without a root has no transform.
    gIdentityTransform = nullptr;
}

Transform* Renderer::GetIdentityTransform()
{
    return gIdentityTransform;
}

void Renderer::InitializeClass()
{
    REGISTER_MESSAGE(Renderer, kTransformChanged, TransformChanged, int);
    REGISTER_MESSAGE_VOID(Renderer, kLayersChanged, LayerChanged);
}

IMPLEMENT_ABSTRACT_OBJECT_CLASS(Renderer)
