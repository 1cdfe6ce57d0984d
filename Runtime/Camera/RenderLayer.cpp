/*
 * Joins and leaves the layer list of the camera on the same game object, doing nothing without
 * one.
 */
#include "Runtime/Camera/RenderLayer.h"

#include "Runtime/Camera/Camera.h"

void RenderLayer::AddToManager()
{
    if (Camera* camera = QueryComponent<Camera>())
        camera->AddRenderLayer(*this);
}

void RenderLayer::RemoveFromManager()
{
    if (Camera* camera = QueryComponent<Camera>())
        camera->RemoveRenderLayer(*this);
}

IMPLEMENT_ABSTRACT_OBJECT_CLASS(RenderLayer)
