#include "Runtime/Camera/Culler.h"

#include "Runtime/BaseClasses/SceneNode.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Utilities/MemoryPool.h"

#include <new>

namespace
{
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
