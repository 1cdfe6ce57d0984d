#pragma once

// The screen as the engine sees it: its width and height in pixels for the
// current orientation, the screen orientation, resolution and full-screen
// changes, and the cursor flags that the player loop and the pause and quit
// paths update. The one instance is the phone's (ScreenManagerIPhone.h of the
// player), made by its CreateScreenManager during the engine's
// initialisation.
//
// Main thread.

#include <vector>

// Numbered as the platform's device orientations.
enum ScreenOrientation
{
    kScreenOrientationUnknown = 0, // counts as landscape
    kPortrait = 1,
    kPortraitUpsideDown = 2,
    kLandscapeLeft = 3,
    kLandscapeRight = 4,
};

struct Resolution
{
    int width = 0;
    int height = 0;
    int refreshRate = 0;
};

class ScreenManager
{
public:
    virtual ~ScreenManager() = default;

    // Carries out a pending resolution request, then a pending full-screen
    // change (the player loop runs it after rendering).
    virtual void ApplyRequestedResolution();
    // False: the base has no screen to change.
    virtual bool SetResolutionImmediate(int width, int height, bool fullScreen, int refreshRate);
    virtual std::vector<Resolution> GetResolutions() const { return {}; }
    virtual Resolution GetCurrentResolution() const { return { m_Width, m_Height, 0 }; }
    virtual bool GetCursorShown() const { return true; }
    virtual void ApplyCursorShown(bool) {}
    virtual bool GetCursorLocked() const { return false; }
    virtual void ApplyCursorLock(bool) {}
    virtual int GetWidth() const { return m_Width; }
    virtual int GetHeight() const { return m_Height; }
    virtual bool GetIsFullScreen() const { return m_FullScreen; }
    virtual int GetScreenOrientation() const { return m_Orientation; }
    virtual void SetScreenOrientation(int orientation) { m_Orientation = orientation; }
    virtual void SetSize(int width, int height);

    // A request carried out by ApplyRequestedResolution.
    void RequestResolution(int width, int height, bool fullScreen, int refreshRate);
    // -1 none, 0 off, other values on.
    void RequestSetFullscreen(int fullScreen) { m_RequestedFullScreenChange = fullScreen; }

    void SetCursorInsideWindow(bool inside);
    bool GetCursorInsideWindow() const { return m_CursorInsideWindow; }
    void SetCursorLock(bool locked);
    bool GetCursorLockFlag() const { return m_CursorLocked; }
    // Off while the graphics device disallows full screen; nothing when
    // unchanged; otherwise the current size again with the new mode.
    void SetIsFullScreen(bool fullScreen);

protected:
    int m_RequestedWidth = -1;
    int m_RequestedHeight = -1;
    bool m_RequestedFullScreen = false;
    int m_RequestedFullScreenChange = -1;
    int m_RequestedRefreshRate = -1;
    bool m_CursorLocked = true;
    bool m_CursorInsideWindow = false;
    bool m_FullScreen = false;
    int m_Width = 0;
    int m_Height = 0;
    int m_Orientation = kPortrait;
};

// The instance; null before CreateScreenManager and after DestroyScreenManager.
ScreenManager& GetScreenManager();
ScreenManager* GetScreenManagerPtr();
// Whoever makes the instance installs it (null: none); it stays theirs to delete.
void SetScreenManager(ScreenManager* screen);
