#pragma once

// A camera layer that draws nothing: halos are drawn by the halo manager
// among every camera's transparent objects. Built but not registered.

#include "Runtime/Camera/RenderLayer.h"

class HaloLayer : public RenderLayer
{
    DECLARE_OBJECT_CLASS(HaloLayer, RenderLayer, 125)
public:
    HaloLayer(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}

    void RenderBeforeScene() override {}
    void RenderAfterScene() override {}

protected:
    ~HaloLayer() override = default;
};
