#include "Runtime/Camera/RenderManager.h"

void RenderManager::SetWindowRect(const Rectf& rect, const Rectf* second)
{
    m_WindowRect = rect;
    m_UnrotatedWindowRect = second ? *second : rect;
}

RenderManager& GetRenderManager()
{
    static RenderManager manager;
    return manager;
}
