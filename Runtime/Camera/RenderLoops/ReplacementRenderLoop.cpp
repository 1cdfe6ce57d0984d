/*
 * Draws what a camera sees with one replacement shader instead of each material's own.
 * RenderSceneWithReplacementShader turns every material slot of the visible renderers into an
 * entry through AddReplacementEntry, which picks a subshader by tag or drops the slot.
 * RenderReplacementEntries then sorts the entries in place and draws them pass by pass. The camera
 * is the render manager's current one; without it, or without a graphics device, nothing is drawn.
 */
#include "Runtime/Camera/RenderLoops/ReplacementRenderLoop.h"

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/DrawUtil.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/IntShader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Utilities/TemporaryArena.h"

#include <algorithm>

void AddReplacementEntry(TemporaryVector<ReplacementEntry>& entries, Quarn::Material* material, Shader& replacement, bool tagIsEmpty, int tagID,
                         RendererCullInfo* info, float depth, int slot)
{
    // Comes before the tag test, so an empty slot is matched by the default material's tag.
    if (material == nullptr)
        material = Quarn::Material::GetDefaultMaterial();
    int subShader = 0;
    // An empty tag skips the matching: every slot draws with subshader 0.
    if (!tagIsEmpty)
    {
        const Shader* shader = material->GetShader();
        const int value = shader != nullptr ? shader->GetParsedShader().GetTag(tagID, true) : -1;
        if (value == -1)
            return;
        // The values must match, not just the tag: a material whose value ID is 7 needs a
        // replacement subshader that also has 7 for this tag, or the slot is not drawn.
        subShader = replacement.FindSubShaderWithTag(tagID, value);
        if (subShader == -1)
            return;
    }
    entries.push_back(ReplacementEntry { depth, subShader, material, info, &replacement, slot });
}

void RenderSceneWithReplacementShader(const VisibleList& visible, Shader& replacement, const std::string& tag)
{
    RenderManager* manager = GetRenderManagerPtr();
    Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    if (camera == nullptr || gGfxDevice == nullptr)
        return;
    const bool tagIsEmpty = tag.empty();
    const int tagID = ShaderTagNameToID(tag);
    const Matrix4x4f view = camera->GetWorldToCameraMatrix();

    TemporaryVector<ReplacementEntry> entries;
    // Mostly one material a renderer: growing would copy the entries twice or more.
    entries.reserve(visible.size());
    for (RendererCullInfo* info : visible)
    {
        const SceneNode* node = info->m_Node;
        if (node == nullptr || node->m_Renderer == nullptr)
            continue;
        // View-space z is negative in front of the camera. It is taken once per renderer, so all
        // its slots share one depth.
        const float depth = view.MultiplyPoint3(node->m_WorldAABB.m_Center).z;
        BaseRenderer& renderer = *node->m_Renderer;
        for (int slot = 0; slot < renderer.GetMaterialCount(); ++slot)
            AddReplacementEntry(entries, renderer.GetMaterial(slot).Resolve(), replacement, tagIsEmpty, tagID, info, depth, slot);
    }

    RenderReplacementEntries(*camera, view, entries);
}

void RenderReplacementEntries(Camera& camera, const Matrix4x4f& view, TemporaryVector<ReplacementEntry>& entries)
{
    (void)camera;
    if (gGfxDevice == nullptr)
        return;
    // Groups entries by subshader, then puts the nearer first: depth -2 sorts before -10. Ties,
    // such as two slots of one renderer, come in no fixed order.
    std::sort(entries.begin(), entries.end(), [](const ReplacementEntry& a, const ReplacementEntry& b) {
        if (a.subShaderIndex != b.subShaderIndex)
            return a.subShaderIndex < b.subShaderIndex;
        return a.depth > b.depth;
    });

    GfxDevice& device = *gGfxDevice;
    device.SetViewMatrix(view.GetPtr());
    int scaleIndex = -1;
    IsBuiltinVectorName("quarn_Scale", &scaleIndex);
    for (const ReplacementEntry& entry : entries)
    {
        // A record released by a script called earlier in this render.
        if (entry.cullInfo->m_Node == nullptr)
            continue;
        if (scaleIndex >= 0)
        {
            float* scale = device.GetBuiltinParams().GetVector(scaleIndex);
            scale[0] = scale[1] = scale[2] = 0.0f;
            scale[3] = 1.0f;
        }
        BaseRenderer& renderer = *entry.cullInfo->m_Node->m_Renderer;
        renderer.ApplyCustomProperties(entry.materialSlot);
        const int passCount = entry.shader->GetParsedShader().GetSubShader(entry.subShaderIndex).GetPassCount();
        // A pass that yields no channels is skipped alone; the later ones still draw.
        for (int pass = 0; pass < passCount; ++pass)
        {
            const ChannelBindings* channels = entry.material->SetPassWithShader(pass, entry.shader, entry.subShaderIndex);
            if (channels == nullptr)
                continue;
            ApplyObjectTransform(entry.cullInfo->m_WorldMatrix, entry.cullInfo->m_TransformType);
            // The subset is asked of the renderer, since under static batching it can differ from
            // the slot.
            renderer.Render(renderer.GetSubsetIndex(entry.materialSlot), *channels);
        }
    }
}
