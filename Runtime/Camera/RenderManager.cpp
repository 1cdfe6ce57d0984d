#include "Runtime/Camera/RenderManager.h"

#include "Runtime/Graphics/ScreenManager.h"

void RenderManager::SetWindowRect(const Rectf& rect, const Rectf* second)
{
    m_WindowRect = rect;
    m_UnrotatedWindowRect = second ? *second : rect;
}

Rectf RenderManager::GetWindowViewport() const
{
    const ScreenManager* screen = GetScreenManagerPtr();
    const Rectf& r = m_WindowRect;
    // The portrait surface's size.
    const float width = m_UnrotatedWindowRect.width, height = m_UnrotatedWindowRect.height;
    switch (screen ? screen->GetScreenOrientation() : kPortrait)
    {
    case kPortraitUpsideDown: return Rectf(width - r.x - r.width, height - r.y - r.height, r.width, r.height);
    case kLandscapeLeft: return Rectf(r.y, height - r.x - r.width, r.height, r.width);
    case kLandscapeRight: return Rectf(width - r.y - r.height, r.x, r.height, r.width);
    default: return r;
    }
}

bool RenderManager::GetCurrentCameraPixelRect(Rectf& rect) const
{
    if (!m_HasCurrentCamera)
        return false;
    rect = m_CameraPixelRect;
    return true;
}

void RenderManager::SetCurrentCameraPixelRect(const Rectf* rect)
{
    m_HasCurrentCamera = rect != nullptr;
    m_CameraPixelRect = rect ? *rect : Rectf();
}

RenderManager& GetRenderManager()
{
    static RenderManager manager;
    return manager;
}
