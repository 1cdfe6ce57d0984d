#pragma once

// The component that makes its game object's camera draw the registered GUI
// elements at the end of the camera's rendering, after the image filters.
// It is not entered in the camera's layer list: the camera asks for it by
// class. Main thread.

#include "Runtime/Camera/RenderLayer.h"

class GUILayer : public RenderLayer
{
    DECLARE_OBJECT_CLASS(GUILayer, RenderLayer, 92)
public:
    GUILayer(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}

    void AddToManager() override {}
    void RemoveFromManager() override {}
    void RenderBeforeScene() override {}
    // Applies the registry's pending changes, then draws the elements the
    // camera's culling mask allows, smallest local z first.
    void RenderAfterScene() override;

protected:
    ~GUILayer() override = default;
};
