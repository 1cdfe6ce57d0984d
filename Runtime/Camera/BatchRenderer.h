#pragma once

// The render loop's batcher. The loop hands it every drawable (renderer,
// subset, pass channels) after setting up a pass; the batcher holds back
// consecutive mesh renderers drawn with the same pass set-up and, when the
// run ends (Flush), draws them together through MeshRenderer::RenderMultiple
// (MeshRenderer.h, with the batch's building blocks in MeshBatching.h). Other
// renderers, and everything while a texture unit generates coordinates from
// positions, are drawn at once. Main thread, with the graphics device.

#include "Runtime/Camera/Renderer.h"
#include "Runtime/Filters/Mesh/MeshBatching.h"

#include <vector>

class BaseRenderer;
class ChannelBindings;
struct RendererCullInfo;

class BatchRenderer
{
public:
    BatchRenderer();

    // Draws subset of renderer placed by info's world matrix (transformType:
    // TransformScaleKind bits) now or with the run it joins. A change of
    // channels (a new pass set-up) ends the pending run first.
    // isMesh: whether renderer is a mesh renderer, which the caller knows
    // without reading the renderer.
    void Add(BaseRenderer& renderer, bool isMesh, int subsetIndex, const ChannelBindings& channels, const RendererCullInfo& info, int transformType)
    {
        // Once a run holds entries back, the next mesh renderer of the same
        // set-up joins it without asking the device again.
        if (&channels == m_PendingChannels && m_Holding && isMesh)
            m_Entries.push_back(MeshBatchEntry { info.m_WorldMatrix, static_cast<Renderer*>(&renderer), subsetIndex, transformType, info.m_Mesh });
        else
            AddFirst(renderer, subsetIndex, channels, info, transformType);
    }
    // Draws the pending run: one entry by itself, more through
    // MeshRenderer::RenderMultiple.
    void Flush();

private:
    void AddFirst(BaseRenderer& renderer, int subsetIndex, const ChannelBindings& channels, const RendererCullInfo& info, int transformType);

    std::vector<MeshBatchEntry> m_Entries;
    const ChannelBindings* m_PendingChannels = nullptr;
    // Whether mesh renderers are held back under m_PendingChannels: the
    // device generated no coordinates from positions when the run began
    // (only a pass set-up changes that, and a new set-up flushes first).
    bool m_Holding = false;
};
