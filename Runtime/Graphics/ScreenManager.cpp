/*
 * Holds the pointer to the current screen and the base behaviour behind it. Requests are stored in
 * members and wait until ApplyRequestedResolution passes them to the virtual
 * SetResolutionImmediate, which a real screen overrides; here it refuses. Cursor changes instead
 * reach the virtual apply methods straight away.
 */
#include "Runtime/Graphics/ScreenManager.h"

#include "Runtime/GfxDevice/GpuCapabilities.h"

namespace
{
ScreenManager* gScreenManager = nullptr;
}

ScreenManager& GetScreenManager()
{
    return *gScreenManager;
}

ScreenManager* GetScreenManagerPtr()
{
    return gScreenManager;
}

void SetScreenManager(ScreenManager* screen)
{
    gScreenManager = screen;
}

void ScreenManager::ApplyRequestedResolution()
{
    if (m_RequestedWidth != -1 && m_RequestedHeight != -1)
    {
        SetResolutionImmediate(m_RequestedWidth, m_RequestedHeight, m_RequestedFullScreen, m_RequestedRefreshRate);
        m_RequestedWidth = -1;
        m_RequestedHeight = -1;
    }
    // Comes second so that the new mode is sent with the size GetWidth and GetHeight report after
    // the resolution request has run.
    if (m_RequestedFullScreenChange != -1)
    {
        SetIsFullScreen(m_RequestedFullScreenChange != 0);
        m_RequestedFullScreenChange = -1;
    }
}

bool ScreenManager::SetResolutionImmediate(int, int, bool, int)
{
    return false;
}

void ScreenManager::SetSize(int width, int height)
{
    m_Width = width;
    m_Height = height;
}

void ScreenManager::RequestResolution(int width, int height, bool fullScreen, int refreshRate)
{
    m_RequestedWidth = width;
    m_RequestedHeight = height;
    m_RequestedFullScreen = fullScreen;
    m_RequestedRefreshRate = refreshRate;
}

void ScreenManager::SetCursorInsideWindow(bool inside)
{
    m_CursorInsideWindow = inside;
    ApplyCursorShown(GetCursorShown());
}

void ScreenManager::SetCursorLock(bool locked)
{
    m_CursorLocked = locked;
    // Unlocking takes effect at once, while locking just records the flag here.
    if (!locked)
        ApplyCursorLock(false);
}

void ScreenManager::SetIsFullScreen(bool fullScreen)
{
    if (gGpuCapabilities.disallowFullscreen)
        fullScreen = false;
    // Compared after the device's veto, so a disallowed request while windowed changes nothing.
    if (fullScreen == GetIsFullScreen())
        return;
    SetResolutionImmediate(GetWidth(), GetHeight(), fullScreen, 0);
}
