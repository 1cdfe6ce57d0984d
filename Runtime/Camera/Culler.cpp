#include "Runtime/Camera/Culler.h"

#include "Runtime/BaseClasses/SceneNode.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/MemoryPool.h"

#include <new>

namespace
{
bool gCullerRendering = false;

MemoryPool& CullInfoPool()
{
    static MemoryPool* const pool = new MemoryPool(true, "RendererCullInfo", sizeof(RendererCullInfo), 0x4000);
    return *pool;
}
}

RendererCullInfo& Culler::AttachCullInfo(SceneNode& node, UInt16 frame)
{
    RendererCullInfo* info = new (CullInfoPool().AllocateBlock()) RendererCullInfo();
    info->m_LastUsedFrame = frame;
    node.m_CullInfo = info;
    return *info;
}

void Culler::ReleaseCullInfo(SceneNode& node)
{
    RendererCullInfo* info = node.m_CullInfo;
    if (info == nullptr)
        return;
    node.m_CullInfo = nullptr;
    if ((info->m_Flags & kCullInfoDead) == 0 && node.m_Renderer != nullptr)
        node.m_Renderer->RendererBecameInvisible();
    info->~RendererCullInfo();
    CullInfoPool().Deallocate(info);
}

void SetCullerRendering(bool rendering)
{
    gCullerRendering = rendering;
}

void FlushCuller()
{
    if (gCullerRendering)
        ErrorString("Flushing Culler but we havent completed rendering. Are you setting material.shader inside of a Render call?");
    // Culling runs to completion inside each camera's render call, so no
    // per-camera work is left pending between frames.
}
