/*
 * Registers the camera with the flare manager before joining its layer list, unregisters it before
 * leaving, and passes drawing to the manager.
 */
#include "Runtime/Camera/RenderLayers/FlareLayer.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/FlareManager.h"

IMPLEMENT_OBJECT_CLASS(FlareLayer)

void FlareLayer::AddToManager()
{
    if (Camera* camera = QueryComponent<Camera>())
        GetFlareManager().AddCamera(camera);
    Super::AddToManager();
}

void FlareLayer::RemoveFromManager()
{
    if (Camera* camera = QueryComponent<Camera>())
        GetFlareManager().RemoveCamera(camera);
    Super::RemoveFromManager();
}

void FlareLayer::RenderAfterScene()
{
    GetFlareManager().RenderFlares();
}
