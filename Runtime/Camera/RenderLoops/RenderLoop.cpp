#include "Runtime/Camera/RenderLoops/RenderLoop.h"

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/RenderLoops/VertexLitRenderLoop.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cstring>

namespace
{
// More materials than this in one camera's lists: they are built each frame.
const size_t kMaxKeptMaterials = 64;
} // namespace

RenderLoop::RenderLoop(Camera& camera) : m_Camera(camera), m_VertexLit(std::make_unique<VertexLitRenderLoop>())
{
}

RenderLoop::~RenderLoop()
{
    ReleaseTemporaryTextures();
}

void RenderLoop::PrepareForCamera(bool skipRenderables)
{
    m_ViewMatrix = m_Camera.GetWorldToCameraMatrix();
    m_CameraPosition = m_Camera.GetPosition();
    m_Orthographic = m_Camera.GetOrthographic();
    m_SkipRenderables = skipRenderables;
}

bool RenderLoop::ListsStillCurrent(int renderingPath, const VisibleList& visible) const
{
    const KeptInputs& kept = m_Kept;
    if (!kept.valid || kept.renderingPath != renderingPath || kept.listChanges != SceneNodeListChanges() || kept.cullChanges != SceneNodeCullChanges() ||
        kept.shaderChanges != Shader::GetParsedFormChanges() || kept.orthographic != m_Orthographic ||
        std::memcmp(&kept.view, &m_ViewMatrix, sizeof(m_ViewMatrix)) != 0 || std::memcmp(&kept.position, &m_CameraPosition, sizeof(m_CameraPosition)) != 0 ||
        kept.visible.size() != visible.size() ||
        (!visible.empty() && std::memcmp(kept.visible.data(), visible.data(), visible.size() * sizeof(visible[0])) != 0))
        return false;
    // Materials are no scene nodes: each is resolved again, as a build
    // would (it may have been destroyed, or given another shader or queue).
    for (const ResolvedMaterial& material : kept.materials)
    {
        Quarn::Material* resolved = PPtr<Quarn::Material>::FromInstanceID(material.instanceID).Resolve();
        if (resolved == nullptr)
            resolved = Quarn::Material::GetDefaultMaterial();
        if (resolved != material.material)
            return false;
        Shader* shader = resolved != nullptr ? resolved->GetShader() : nullptr;
        if (shader != material.shader || (shader != nullptr && resolved->GetRenderQueue() != material.queue))
            return false;
    }
    return true;
}

void RenderLoop::ReleaseTemporaryTextures()
{
    RenderBufferManager* pool = GetRenderBufferManager();
    for (int i = 0; i < m_TemporaryTextureCount; ++i)
    {
        if (pool != nullptr)
            pool->ReleaseTempBuffer(m_TemporaryTextures[i]);
        m_TemporaryTextures[i] = nullptr;
    }
    m_TemporaryTextureCount = 0;
}

void RenderLoop::BuildLists(int renderingPath, const VisibleList& visible)
{
    RenderLoop& loop = *this;
    ++loop.m_ListBuilds;
    loop.m_Opaque.clear();
    loop.m_Transparent.clear();
    KeptInputs& kept = loop.m_Kept;
    kept.valid = false;
    kept.materials.clear();
    // Whether every record's copy of its renderer served (the lists then
    // depend on nothing the scene's change counts do not vouch for), and
    // the few materials met stay few.
    bool keepable = true;
    const Matrix4x4f& view = loop.m_ViewMatrix;
    // The materials met last, by instance ID: sprites and other many
    // renderers share a few materials, each resolved through the instance
    // map once per list rather than once per renderer (nothing that runs
    // here destroys objects; a resolve that loads one leaves the others be).
    ResolvedMaterial resolved[16];
    // What one slot of a renderer becomes: the material resolved once per
    // list by its ID.
    const auto addObject = [&](RendererCullInfo* info, BaseRenderer& renderer, const Vector3f& center, int id, const PPtr<Quarn::Material>& reference,
                               int slot, int subset, int staticBatch, int lightmapIndex, UInt8 drawFlags) {
        const float viewZ = view.Get(2, 0) * center.x + view.Get(2, 1) * center.y + view.Get(2, 2) * center.z + view.Get(2, 3);
        const float distance = loop.m_Orthographic ? viewZ : -SqrMagnitude(center - loop.m_CameraPosition);
        ResolvedMaterial& cached = resolved[static_cast<unsigned>(id) & 15u];
        if (id == 0 || cached.instanceID != id)
        {
            Quarn::Material* material = reference.Resolve();
            if (material == nullptr)
                material = Quarn::Material::GetDefaultMaterial();
            Shader* shader = material != nullptr ? material->GetShader() : nullptr;
            cached = ResolvedMaterial { id, material, shader, shader != nullptr ? material->GetRenderQueue() : 0 };
            if (keepable && std::find(kept.materials.begin(), kept.materials.end(), cached) == kept.materials.end())
            {
                keepable = kept.materials.size() < kMaxKeptMaterials;
                kept.materials.push_back(cached);
            }
        }
        if (cached.shader == nullptr)
            return;
        const int queue = cached.queue;
        RenderObjectData data;
        data.material = cached.material;
        data.queue = static_cast<SInt16>(queue);
        data.subsetIndex = static_cast<UInt16>(subset);
        data.materialIndex = slot;
        data.staticBatchIndex = staticBatch;
        data.distance = distance;
        data.distanceAlongView = -viewZ;
        data.lightmapIndex = static_cast<SInt16>(lightmapIndex);
        data.drawFlags = drawFlags;
        data.cullInfo = info;
        data.shader = cached.shader;
        data.renderer = &renderer;
        (queue <= kQueueIndexMaxOpaque ? loop.m_Opaque : loop.m_Transparent).push_back(data);
    };
    for (RendererCullInfo* info : visible)
    {
        const SceneNode* node = info->m_Node;
        if (node == nullptr)
        {
            keepable = false;
            continue;
        }
        // The record's copy of the renderer, while nothing marked it stale
        // since the cull (a script that heard "OnWillRenderObject" may have).
        if ((info->m_Flags & (kCullInfoBoundsDirty | kCullInfoDrawDirty)) == 0 && (info->m_DrawFlags & kDrawInfoOneMaterial) != 0)
        {
            const PPtr<Quarn::Material> reference = PPtr<Quarn::Material>::FromInstanceID(info->m_MaterialID);
            addObject(info, *info->m_Renderer, info->m_Center, info->m_MaterialID, reference, 0, 0, 0, info->m_LightmapIndex,
                static_cast<UInt8>(info->m_DrawFlags & (kDrawInfoMesh | kDrawInfoPlain)));
            continue;
        }
        keepable = false;
        if (node->m_Renderer == nullptr)
            continue;
        BaseRenderer& renderer = *node->m_Renderer;
        const int lightmapIndex = renderer.GetLightmapIndex();
        UInt8 drawFlags = renderer.GetRendererType() == kRendererMesh ? kDrawInfoMesh : 0;
        if (lightmapIndex == -1 && renderer.HasDefaultLightmapTilingOffset() && !renderer.HasCustomProperties())
            drawFlags |= kDrawInfoPlain;
        // Renderer components (all but the one-frame renderers) answer
        // from their own lists, without a virtual call per slot; only mesh
        // renderers in a static batch have a combined mesh.
        const Renderer* component = renderer.GetRendererType() != kRendererIntermediate ? static_cast<const Renderer*>(&renderer) : nullptr;
        const bool staticBatched = component == nullptr || component->IsStaticBatched();
        const int staticBatch = staticBatched ? renderer.GetStaticBatchMesh() : 0;
        const int count = component != nullptr ? static_cast<int>(component->GetMaterials().size()) : renderer.GetMaterialCount();
        for (int slot = 0; slot < count; ++slot)
        {
            const PPtr<Quarn::Material> reference = component != nullptr ? component->GetMaterials()[static_cast<size_t>(slot)] : renderer.GetMaterial(slot);
            addObject(info, renderer, node->m_WorldAABB.m_Center, reference.GetInstanceID(), reference, slot, staticBatched ? renderer.GetSubsetIndex(slot) : slot,
                staticBatch, lightmapIndex, drawFlags);
        }
    }
    if (!keepable)
        return;
    // Read after the build: the cull's and the list's own reads count as seen.
    kept.valid = true;
    kept.renderingPath = renderingPath;
    kept.listChanges = SceneNodeListChanges();
    kept.cullChanges = SceneNodeCullChanges();
    kept.shaderChanges = Shader::GetParsedFormChanges();
    kept.view = loop.m_ViewMatrix;
    kept.position = loop.m_CameraPosition;
    kept.orthographic = loop.m_Orthographic;
    kept.visible.assign(visible.begin(), visible.end());
}

void RunRenderLoop(Camera& camera, RenderLoop& loop, int renderingPath, const VisibleList& visible, bool skipRenderables)
{
    loop.PrepareForCamera(skipRenderables);
    if (!loop.ListsStillCurrent(renderingPath, visible))
        loop.BuildLists(renderingPath, visible);

    loop.m_RenderableQueueStart = 0;
    loop.m_RenderableQueueEnd = kQueueIndexMaxOpaque + 1;
    VertexLitRenderLoop& vertexLit = *loop.m_VertexLit;
    if (renderingPath == 0)
    {
        vertexLit.Render(loop, loop.m_Opaque, true);
        camera.RenderSkybox();
        loop.m_RenderableQueueStart = kQueueIndexMaxOpaque + 1;
        loop.m_RenderableQueueEnd = 5000;
        vertexLit.Render(loop, loop.m_Transparent, false);
        return;
    }
    if (renderingPath == 2)
        ErrorString("Pre-pass rendering loop should never happen on this platform!");
    else if (renderingPath == 1)
        ErrorString("Forward rendering loop should never happen on this platform!");
    else
        vertexLit.Render(loop, loop.m_Opaque, true);
    camera.RenderSkybox();
    loop.m_RenderableQueueStart = kQueueIndexMaxOpaque + 1;
    loop.m_RenderableQueueEnd = 5000;
    ErrorString("Forward rendering loop should never happen on this platform!");
}
