#pragma once

// The renderer that draws one camera-facing ribbon through a list of points
// given in world space or in its game object's space. Not in the class
// registry, so no loaded scene holds one. Main thread.

#include "Runtime/Camera/LineBuilder.h"
#include "Runtime/Camera/Renderer.h"

#include <vector>

class LineRenderer : public Renderer
{
    DECLARE_OBJECT_CLASS(LineRenderer, Renderer, 120)
public:
    LineRenderer(BaseAllocator* allocator, ObjectCreationMode mode);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The Renderer's awake; visible with more than one point; a line made at
    // run time refreshes its scene bounds at its first update.
    void Awake(int mode) override;
    void SetDefaults() override;

    void ApplyQueuedSceneUpdate() override;
    // Draws the ribbon for the current camera; nothing with fewer than two points.
    void Render(int subsetIndex, const ChannelBindings& channels) override;
    // The points' box (the width is not added).
    void GetWorldAABB(AABB& result) override;
    void GetLocalAABB(AABB& result) override;

    bool m_UseWorldSpace;
    LineParameters m_Parameters;
    std::vector<Vector3f> m_Positions;

protected:
    ~LineRenderer() override = default;

private:
    bool m_BoundsChanged;
};

template<class TransferFunction>
void LineRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Positions, "m_Positions", 0x800);
    transfer.Transfer(m_Parameters, "m_Parameters", 0x800);
    transfer.Transfer(m_UseWorldSpace, "m_UseWorldSpace");
}
