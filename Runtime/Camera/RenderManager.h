#pragma once

// The render manager as far as the window code and the screen manager need
// it: the window rectangle that on-screen cameras render into, in pixels of
// the current screen orientation, and the screen's rectangle in its unrotated
// portrait form. The cameras and the render loop grow here.
//
// Main thread.

#include "Runtime/Math/Rect.h"

class RenderManager
{
public:
    // The window rectangle; second is the screen's unrotated rectangle, the
    // window rectangle itself when null.
    void SetWindowRect(const Rectf& rect, const Rectf* second = nullptr);
    const Rectf& GetWindowRect() const { return m_WindowRect; }
    const Rectf& GetUnrotatedWindowRect() const { return m_UnrotatedWindowRect; }
    // The window rectangle turned back for the screen orientation: the
    // viewport of on-screen rendering in the window surface's pixels, which
    // stay in portrait order (the projection turns the picture).
    Rectf GetWindowViewport() const;

    // The camera rendering now, as far as temporary render textures ask for
    // its size: its pixel rectangle; false while no camera renders. The
    // cameras set it (null: none) around their rendering.
    bool GetCurrentCameraPixelRect(Rectf& rect) const;
    void SetCurrentCameraPixelRect(const Rectf* rect);

private:
    Rectf m_WindowRect;
    Rectf m_UnrotatedWindowRect;
    Rectf m_CameraPixelRect;
    bool m_HasCurrentCamera = false;
};

RenderManager& GetRenderManager();
