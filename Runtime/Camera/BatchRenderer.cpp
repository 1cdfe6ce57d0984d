/*
 * Decides for each new pass set-up whether mesh renderers may wait, and draws the waiting run.
 * AddFirst takes that decision, the header's inline Add relies on it while the channels stay the
 * same, and Flush ends it.
 */
#include "Runtime/Camera/BatchRenderer.h"

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/DrawUtil.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/GfxDevice/GfxDevice.h"

namespace
{
void DrawAlone(const MeshBatchEntry& entry, const ChannelBindings& channels)
{
    ApplyObjectTransform(entry.matrix, entry.transformType);
    entry.renderer->Render(entry.subsetIndex, channels);
}
} // namespace

BatchRenderer::BatchRenderer()
{
    m_Entries.reserve(128);
}

void BatchRenderer::AddFirst(BaseRenderer& renderer, int subsetIndex, const ChannelBindings& channels, const RendererCullInfo& info, int transformType)
{
    // Channels are compared by address. Flush resets the pending pointer, so the new one is stored
    // after it.
    if (&channels != m_PendingChannels)
        Flush();
    m_PendingChannels = &channels;
    // Position texgen feeds the positions as coordinates: baked vertices
    // would be in world space, so nothing is held back then.
    m_Holding = !gGfxDevice->HasTexGenPositionUnits();
    if (!m_Holding || renderer.GetRendererType() != kRendererMesh)
    {
        ApplyObjectTransform(info.m_WorldMatrix, transformType);
        renderer.Render(subsetIndex, channels);
        return;
    }
    m_Entries.push_back(MeshBatchEntry { info.m_WorldMatrix, static_cast<Renderer*>(&renderer), subsetIndex, transformType, info.m_Mesh });
}

void BatchRenderer::Flush()
{
    // Entries are pushed only after the pending channels are set, so the pointer is valid whenever
    // there is something to draw.
    if (m_Entries.size() == 1)
        DrawAlone(m_Entries.front(), *m_PendingChannels);
    else if (m_Entries.size() > 1)
        MeshRenderer::RenderMultiple(m_Entries.data(), static_cast<int>(m_Entries.size()), *m_PendingChannels);
    m_Entries.clear();
    m_PendingChannels = nullptr;
}
