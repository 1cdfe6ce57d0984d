#include "Runtime/Filters/Mesh/MeshRenderer.h"

#include "Runtime/Camera/DrawUtil.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Shaders/Material.h"

#include <cmath>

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

Mesh* MeshRenderer::GetMeshUsed()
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

void MeshRenderer::RenderMultiple(const MeshBatchEntry* entries, int count, const ChannelBindings& channels)
{
    for (int i = 0; i < count; ++i)
    {
        const MeshBatchEntry& entry = entries[i];
        Mesh* mesh = entry.renderer->GetMeshUsed();
        if (mesh == nullptr)
            continue;
        unsigned missing = 0;
        VBO* vbo = mesh->GetVertexBuffer(channels.GetSourceMask(), missing);
        if (vbo == nullptr)
            continue;
        ApplyObjectTransform(entry.matrix, entry.transformType);
        DrawUtil::DrawVBOMeshRaw(*vbo, *mesh, channels, entry.subsetIndex, missing);
    }
}

// ---- Messages ----

void MeshRenderer::TransformChanged(int changeMask)
{
    Renderer::TransformChanged(changeMask);
    if (changeMask & kScaleChanged)
        m_ScaledMeshDirty = true;
}

void MeshRenderer::DidModifyMeshBounds()
{
    RefreshSceneBounds();
}

void MeshRenderer::DidDeleteMesh()
{
    m_CachedMesh = nullptr;
}

void MeshRenderer::DidModifyMesh()
{
    m_MeshChanged = true;
    m_ScaledMeshDirty = true;
}

void MeshRenderer::InitializeClass()
{
    REGISTER_MESSAGE(MeshRenderer, kTransformChanged, TransformChanged, int);
    REGISTER_MESSAGE_VOID(MeshRenderer, kDidModifyMeshBounds, DidModifyMeshBounds);
    REGISTER_MESSAGE_VOID(MeshRenderer, kDidModifyMeshDelete, DidDeleteMesh);
    REGISTER_MESSAGE_VOID(MeshRenderer, kDidModifyMesh, DidModifyMesh);
}

IMPLEMENT_OBJECT_CLASS(MeshRenderer)
