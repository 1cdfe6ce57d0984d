#pragma once

// The render loop's batcher: it receives one renderer subset at a time with
// the channels of the pass set up for it, and draws it. Every entry is drawn
// as it arrives, mesh renderers through their class-wide draw
// (MeshRenderer::RenderMultiple), other renderers on their own; Flush has
// nothing left to draw. Main thread, with the graphics device.

class BaseRenderer;
class ChannelBindings;
struct RendererCullInfo;

class BatchRenderer
{
public:
    // Draws subset of renderer placed by info's matrix (transformType:
    // TransformScaleKind bits).
    void Add(BaseRenderer& renderer, int subsetIndex, const ChannelBindings& channels, const RendererCullInfo& info, int transformType);
    void Flush() {}
};
