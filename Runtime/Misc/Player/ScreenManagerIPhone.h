#pragma once

// The phone's screen manager: a fixed screen whose longer side is the
// landscape width, turned by the screen orientation. A resolution request
// can only pick an orientation; each change tells the render manager the new
// window rectangle and records the resolution in the player preferences
// ("Screenmanager Resolution Width", "... Height", "Screenmanager Is
// Fullscreen mode"; written only, nothing reads them back).
//
// Main thread.

#include "Runtime/Graphics/ScreenManager.h"

class ScreenManagerIPhone : public ScreenManager
{
public:
    // Landscape size pixels: the longer side first.
    void SetScreenSize(int a, int b);
    int GetLandscapeWidth() const { return m_LandscapeWidth; }
    int GetLandscapeHeight() const { return m_LandscapeHeight; }

    // Picks the orientation that the size fits (a size of another shape only
    // folds landscape right into left and upside down into portrait), then
    // tells the render manager and the preferences. Always true.
    bool SetResolutionImmediate(int width, int height, bool fullScreen, int refreshRate) override;
    // (landscape height, landscape width, 60).
    Resolution GetCurrentResolution() const override { return { m_LandscapeHeight, m_LandscapeWidth, 60 }; }
    // The shorter side in portrait orientations, the longer one otherwise
    // (also for orientation 0).
    int GetWidth() const override;
    int GetHeight() const override;
    // 0..4 only; a change re-applies the new orientation's size.
    void SetScreenOrientation(int orientation) override;

private:
    int m_LandscapeWidth = 480;
    int m_LandscapeHeight = 320;
};

// The orientation a player settings value asks for at start-up: 0 portrait,
// 1 upside down, 2 landscape right, 3 landscape left, anything else 0.
int ScreenOrientationForDefault(int defaultScreenOrientation);

// The instance (GetScreenManager, ScreenManager.h): in portrait on a
// 480 x 320 screen. Creating again keeps the instance.
void CreateScreenManager();
void DestroyScreenManager();
