/*
 * Keeps a deformed copy of a mesh up to date and draws from it. The queue pass, a draw and a
 * bounds query all lead to Skin, which runs PrepareSkin, SkinMesh and FinishSkin in that order.
 * PrepareSkin refreshes the source vertices when needed, gathers the bone matrices and maps the
 * output; FinishSkin unmaps it and passes on new bounds. The flags for stale mesh data, stale
 * bounds and visibility decide when that work happens and whether the renderer sits in the skin
 * queue.
 */
#include "Runtime/Filters/Deformation/SkinnedMeshRenderer.h"

#include "Runtime/Camera/DrawUtil.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/GfxDevice/VertexStreams.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Misc/Player/QualitySettings.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// The list is created on first use and not deleted, so a renderer destroyed late can still unlink
// its node.
List<SkinnedMeshRenderer>& SkinQueue()
{
    static List<SkinnedMeshRenderer>* const queue = new List<SkinnedMeshRenderer>();
    return *queue;
}

constexpr unsigned kPositionMask = 1u << kVertexChannelVertex;
constexpr unsigned kNormalMask = 1u << kVertexChannelNormal;
constexpr unsigned kTangentMask = 1u << kVertexChannelTangent;
// What a skin for the bounds alone asks of a mesh: positions and the first
// texture coordinates.
constexpr unsigned kBoundsChannels = kPositionMask | (1u << kVertexChannelTexCoord0);
} // namespace

SkinnedMeshRenderer::SkinnedMeshRenderer(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(kRendererSkinnedMesh, allocator, mode), m_MeshUserNode(this), m_SkinQueueNode(this)
{
    if (gGfxDevice != nullptr)
    {
        // Without a device or a buffer m_VBO stays null, and PrepareSkin then ends with zero
        // bounds.
        m_VBO = gGfxDevice->CreateVBO();
        if (m_VBO != nullptr)
            m_VBO->m_MemoryMode = VBO::kMemoryClientOnly;
    }
}

SkinnedMeshRenderer::~SkinnedMeshRenderer()
{
    if (m_VBO != nullptr && gGfxDevice != nullptr)
        gGfxDevice->DeleteVBO(m_VBO);
    m_MeshUserNode.RemoveFromList();
    m_SkinQueueNode.RemoveFromList();
}

void SkinnedMeshRenderer::SetDefaults()
{
    Super::SetDefaults();
    m_Quality = 0;
    m_UpdateWhenOffscreen = false;
}

void SkinnedMeshRenderer::Awake(int mode)
{
    Super::Awake(mode);
    // Must precede the queue update: a new mesh marks the bounds stale, and measuring them clears
    // that mark, which membership depends on.
    UpdateCachedMesh();
    UpdateSkinQueueMembership(IsActive());
}

void SkinnedMeshRenderer::Deactivate(DeactivateMode mode)
{
    Super::Deactivate(mode);
    m_SkinQueueNode.RemoveFromList();
}

void SkinnedMeshRenderer::ApplyQueuedSceneUpdate()
{
    UpdateSkinQueueMembership(GetEnabled());
    Super::ApplyQueuedSceneUpdate();
}

void SkinnedMeshRenderer::SetMesh(PPtr<Mesh> mesh)
{
    m_Mesh = mesh;
    UpdateCachedMesh();
}

void SkinnedMeshRenderer::UpdateCachedMesh()
{
    // Compares pointers, so the same mesh with changed contents returns early here; DidModifyMesh
    // marks that case.
    Mesh* mesh = m_Mesh.Resolve();
    if (mesh == m_CachedMesh)
        return;
    m_CachedMesh = mesh;
    m_MeshDataDirty = true;
    m_BoundsDirty = true;
    m_MeshUserNode.RemoveFromList();
    if (mesh == nullptr)
        return;
    mesh->AddUser(m_MeshUserNode);
    if (!IsPersistent())
    {
        // Called for its side effect of skinning and storing the bounds; the local result is
        // dropped. If the bones are not set yet, the skin fails, the bounds stay stale and a later
        // skin measures them.
        AABB bounds;
        GetLocalAABB(bounds);
    }
}

void SkinnedMeshRenderer::SetUpdateWhenOffscreen(bool update)
{
    m_UpdateWhenOffscreen = update;
    UpdateSkinQueueMembership(IsActive());
}

int SkinnedMeshRenderer::GetBonesPerVertex() const
{
    if (m_Quality != 0)
        return m_Quality;
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr ? quality->GetCurrent().blendWeights : 1;
}

void SkinnedMeshRenderer::UpdateSkinQueueMembership(bool active)
{
    // Stale bounds alone are enough to join: an unseen renderer enters, the next successful skin
    // measures it and clears the flag, and it leaves again. Comparing with the current state below
    // keeps the node from being added twice.
    const bool belongs = active && GetEnabled() && (m_UpdateWhenOffscreen || m_Visible || m_BoundsDirty);
    if (belongs == m_SkinQueueNode.IsInList())
        return;
    if (belongs)
        SkinQueue().push_back(m_SkinQueueNode);
    else
        m_SkinQueueNode.RemoveFromList();
}

void SkinnedMeshRenderer::UpdateAllSkinnedMeshes()
{
    List<SkinnedMeshRenderer>& queue = SkinQueue();
    // Step first: a skin that measures the bounds may take its renderer out.
    for (List<SkinnedMeshRenderer>::iterator i = queue.begin(); i != queue.end();)
    {
        SkinnedMeshRenderer& renderer = *(*i++).GetData();
        // For a renderer with nothing uploaded yet this passes 0, which makes PrepareSkin take the
        // positions-only path.
        renderer.Skin(renderer.m_UploadedChannels);
    }
}

// ---- Skinning ----

bool SkinnedMeshRenderer::Skin(unsigned channels)
{
    // Once PrepareSkin returns true the vertex buffer may be mapped, so FinishSkin has to follow.
    SkinMeshJob job;
    if (!PrepareSkin(channels, job))
        return false;
    SkinMesh(job);
    FinishSkin(job);
    return true;
}

bool SkinnedMeshRenderer::PrepareSkin(unsigned channels, SkinMeshJob& job)
{
    // Cleared ahead of the early returns, so a failed skin is not repeated on account of this
    // flag.
    m_NeedsSkin = false;
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr || mesh->GetSkin().empty() || m_VBO == nullptr)
    {
        ZeroBounds();
        return false;
    }

    // The device keeps no tangents in a vertex buffer: they are never
    // uploaded, so the source copy has the buffer's layout. A non-empty set
    // always carries positions, which every skin writes first.
    unsigned wanted = (channels | m_UploadedChannels) & ~kTangentMask;
    if (wanted != 0)
        wanted |= kPositionMask;
    // wanted includes the channels uploaded before, so the set does not shrink: a draw asking for
    // fewer channels uploads nothing new.
    if (wanted != 0 && (m_MeshDataDirty || (wanted & ~m_UploadedChannels) != 0 || m_VBO->IsVertexBufferLost()))
    {
        m_MeshDataDirty = false;
        m_UploadedChannels = wanted;
        // 0 means there is no usable source copy. Set before the upload, it makes the check ahead
        // of mapping refuse old vertices if the upload fails.
        m_SourceStride = 0;
        if (!mesh->UploadToVBO(wanted, m_MissingChannels, *m_VBO))
        {
            ZeroBounds();
            return false;
        }
        VBOVertexData data;
        unsigned missing = 0;
        mesh->FillVBOVertexData(data, wanted, missing);
        const size_t size = static_cast<size_t>(std::max(GetVertexDataSize(data), 0));
        if (m_SourceVertices.size() < size)
            m_SourceVertices.resize(size);
        m_SourceStride = InterleaveVertexChannels(data, m_SourceVertices.data());
    }

    // The bones' world matrices; a bone that does not resolve stands still.
    m_BoneMatrices.resize(m_Bones.size());
    bool anyBone = false;
    for (size_t i = 0; i < m_Bones.size(); ++i)
    {
        const Transform* bone = m_Bones[i].Resolve();
        m_BoneMatrices[i] = bone != nullptr ? bone->GetLocalToWorldMatrix() : Matrix4x4f::identity;
        anyBone = anyBone || bone != nullptr;
    }
    if (!anyBone)
    {
        ZeroBounds();
        return false;
    }

    job = SkinMeshJob();
    job.bonesPerVertex = GetBonesPerVertex();
    const Transform* transform = GetTransform();
    job.root = transform != nullptr ? transform->GetWorldToLocalMatrixNoScale() : Matrix4x4f::identity;
    job.boneMatrices = m_BoneMatrices.data();
    const std::vector<Matrix4x4f>& bindPoses = mesh->GetBindPose();
    job.bindPoses = bindPoses.empty() ? nullptr : bindPoses.data();
    // Matrices are composed for m_Bones.size() entries, so a shorter bind-pose array would be read
    // past its end. An empty one is caught here too, as at least one bone exists by now.
    if (bindPoses.size() != m_Bones.size())
    {
        ErrorStringObject("Number of bind poses doesn't match number of bones in skinned mesh.", this);
        ZeroBounds();
        return false;
    }

    const int vertexCount = static_cast<int>(mesh->GetVertexCount());
    const unsigned present = m_UploadedChannels & ~m_MissingChannels;
    if (present != 0)
    {
        VBOVertexData stream;
        // The map call can succeed without a position channel, hence the unmap below. Past this
        // block there is no failing return, so the mapping is left for FinishSkin to end.
        if (m_SourceStride == 0 || !m_VBO->MapVertexStreamForWrite(stream) || stream.channels[kVertexChannelVertex] == nullptr)
        {
            if (m_VBO->IsMapped())
                m_VBO->UnmapVertexStream();
            ZeroBounds();
            return false;
        }
        job.outputIsMapped = true;
        job.boneCount = static_cast<int32_t>(m_Bones.size());
        job.inVertices = m_SourceVertices.data();
        job.outVertices = stream.channels[kVertexChannelVertex];
        job.inStride = job.outStride = m_SourceStride;
        job.vertexCount = vertexCount;
        // Sums the present channels in channel order to find offsets within a vertex. Positions
        // (12), normals (12) and 8 further bytes give total 32, normalOffset 12, copyOffset 24 and
        // copySize 32 - 12 - 12 = 8. Without normals total is 20, and the copied block starts at
        // 12, again with 8 bytes.
        int total = 0;
        for (int channel = 0; channel < kVertexChannelCount; ++channel)
        {
            if (channel == kVertexChannelNormal)
                job.normalOffset = total;
            if (channel == kVertexChannelTangent)
                job.tangentOffset = total;
            if (present & (1u << channel))
                total += GetVertexChannelSize(channel);
        }
        job.copyOffset = job.normalOffset;
        job.copySize = total - job.normalOffset;
        job.hasNormals = (present & kNormalMask) != 0;
        if (job.hasNormals)
        {
            job.copyOffset += 12;
            job.copySize -= 12;
        }
        job.hasTangents = (present & kTangentMask) != 0;
        if (job.hasTangents)
            job.copySize -= 16;
    }
    else
    {
        // Never drawn: positions alone, for the bounds.
        m_BoundsVertices.resize(static_cast<size_t>(vertexCount) * 12);
        // copySize and hasNormals keep their defaults, so the word count is 0, the vector kernels
        // decline and the portable loop runs.
        job.boneCount = static_cast<int32_t>(m_Bones.size());
        job.inVertices = mesh->GetVertices().data();
        job.inStride = 12;
        job.outVertices = m_BoundsVertices.data();
        job.outStride = 12;
        job.vertexCount = vertexCount;
    }

    job.influences = mesh->GetSkinInfluences(job.bonesPerVertex);
    if (m_BoundsDirty || m_UpdateWhenOffscreen)
    {
        job.bounds = &m_SkinnedBounds;
        // Cleared after the last failing return, so a skin that fails earlier leaves the renderer
        // queued for another try. It must also come before the membership update, which reads it.
        m_BoundsDirty = false;
        UpdateSkinQueueMembership(IsActive());
    }
    job.owner = this;
    return true;
}

void SkinnedMeshRenderer::FinishSkin(const SkinMeshJob& job)
{
    if (job.outputIsMapped && m_VBO->IsMapped())
        m_VBO->UnmapVertexStream();
    if (job.bounds != nullptr)
        RefreshSceneBounds();
}

// ---- Drawing and bounds ----

void SkinnedMeshRenderer::Render(int subsetIndex, const ChannelBindings& channels)
{
    if (m_CachedMesh == nullptr)
        return;
    const unsigned wanted = channels.GetSourceMask();
    // Tangents are masked out because they are not uploaded; otherwise a draw asking for them
    // would skin again each time.
    if ((wanted & ~kTangentMask & ~m_UploadedChannels) != 0 || m_NeedsSkin || m_MeshDataDirty)
        Skin(wanted);
    // m_UploadedChannels stays 0 while there is no buffer, so this test also guards the
    // dereference of m_VBO. The last argument names the requested channels the buffer cannot
    // supply: those the mesh lacks and those not uploaded, such as tangents.
    if (m_UploadedChannels != 0)
        DrawUtil::DrawVBOMeshRaw(*m_VBO, *m_CachedMesh, channels, subsetIndex, (m_MissingChannels | (wanted & ~m_UploadedChannels)) & wanted);
}

void SkinnedMeshRenderer::GetLocalAABB(AABB& result)
{
    if (m_BoundsDirty)
        Skin(m_CachedMesh != nullptr ? m_CachedMesh->GetAvailableChannels() & kBoundsChannels : kBoundsChannels);
    result = m_SkinnedBounds;
}

void SkinnedMeshRenderer::GetWorldAABB(AABB& result)
{
    AABB local;
    GetLocalAABB(local);
    Vector3f position(0, 0, 0);
    Quaternionf rotation;
    if (const Transform* transform = QueryComponent<Transform>())
        transform->GetPositionAndRotation(position, rotation);
    result = TransformAABBByPose(local, rotation, position);
}

void SkinnedMeshRenderer::UpdateTransformInfo(RendererCullInfo& info, int flags)
{
    Super::UpdateTransformInfo(info, 0);
    if (flags & kUpdateCullInfoMatrix)
    {
        int kind = kNoScaleTransform;
        if (const Transform* transform = GetTransform())
            kind = transform->GetLocalToWorldTRAndScaleKind(info.m_WorldMatrix);
        else
            info.m_WorldMatrix.SetIdentity();
        int type = kind & kOddNegativeScaleTransform;
        if (GetBonesPerVertex() != 1)
            type |= kNonUniformScaleTransform;
        info.m_TransformType = static_cast<UInt16>(type);
    }
    // Takes the stored bounds without skinning, even when they are stale.
    if (flags & kUpdateCullInfoBounds)
        info.m_LocalAABB = m_SkinnedBounds;
}

// ---- Messages ----

void SkinnedMeshRenderer::HandleBecameVisible()
{
    m_Visible = true;
    // Such a renderer is queued whether seen or not, so visibility changes nothing for it.
    if (m_UpdateWhenOffscreen)
        return;
    UpdateSkinQueueMembership(IsActive());
    m_NeedsSkin = true;
}

void SkinnedMeshRenderer::HandleBecameInvisible()
{
    m_Visible = false;
    if (!m_UpdateWhenOffscreen)
        UpdateSkinQueueMembership(IsActive());
}

void SkinnedMeshRenderer::DidDeleteMesh()
{
    m_CachedMesh = nullptr;
}

void SkinnedMeshRenderer::DidModifyMesh()
{
    // The bounds are not marked stale: the next skin that uses the buffer uploads the new data,
    // but the old bounds stay unless off-screen updating measures them.
    m_MeshDataDirty = true;
}

void SkinnedMeshRenderer::InitializeClass()
{
    REGISTER_MESSAGE_VOID(SkinnedMeshRenderer, kBecameVisible, HandleBecameVisible);
    REGISTER_MESSAGE_VOID(SkinnedMeshRenderer, kBecameInvisible, HandleBecameInvisible);
    REGISTER_MESSAGE_VOID(SkinnedMeshRenderer, kDidModifyMeshDelete, DidDeleteMesh);
    REGISTER_MESSAGE_VOID(SkinnedMeshRenderer, kDidModifyMesh, DidModifyMesh);
}

IMPLEMENT_OBJECT_CLASS(SkinnedMeshRenderer)
