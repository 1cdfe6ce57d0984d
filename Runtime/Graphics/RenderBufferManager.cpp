#include "Runtime/Graphics/RenderBufferManager.h"

namespace
{
RenderBufferManager* gRenderBufferManager = nullptr;
}

void RenderBufferManager::Initialize()
{
    if (gRenderBufferManager == nullptr)
        gRenderBufferManager = new RenderBufferManager();
}

void RenderBufferManager::Cleanup()
{
    if (gRenderBufferManager == nullptr)
        return;
    gRenderBufferManager->ReleaseAll();
    delete gRenderBufferManager;
    gRenderBufferManager = nullptr;
}

void RenderBufferManager::ReleaseAll()
{
}

RenderBufferManager* GetRenderBufferManager()
{
    return gRenderBufferManager;
}
