#pragma once

// A camera layer: a behaviour that its game object's camera draws before and
// after its scene (lens flares, halos). Its only work here is to join the
// camera's layer list while it is enabled on an active game object and to
// leave it otherwise; the concrete layers draw. A layer always stands beside
// a Camera (the component requirement table pairs them). Main thread.

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/GameCode/Behaviour.h"

class RenderLayer : public Behaviour, public CameraRenderable
{
    DECLARE_OBJECT_CLASS(RenderLayer, Behaviour, 67)
public:
    RenderLayer(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}

    void AddToManager() override;
    void RemoveFromManager() override;

protected:
    ~RenderLayer() override = default;
};
