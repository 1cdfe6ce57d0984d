#pragma once

// The component that makes its game object's camera draw lens flares after
// its scene, and lets the flare manager track, for that camera, how visible
// each flare source is. Main thread.

#include "Runtime/Camera/RenderLayer.h"

class FlareLayer : public RenderLayer
{
    DECLARE_OBJECT_CLASS(FlareLayer, RenderLayer, 124)
public:
    FlareLayer(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}

    void AddToManager() override;
    void RemoveFromManager() override;
    void RenderBeforeScene() override {}
    void RenderAfterScene() override;

protected:
    ~FlareLayer() override = default;
};
