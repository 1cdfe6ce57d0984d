#pragma once

// What textures, render textures and grab passes ask of the cameras, which
// sit above them: the window rectangle that on-screen cameras divide, its
// viewport in the window surface's pixels, and the pixel rectangle and
// projection of the camera being rendered. The render manager
// (Runtime/Camera/RenderManager.h) answers; the start-up list installs its
// table once (InstallCameraViewHooks) and it stays for the process. Without
// the table every question finds no render manager.
//
// Main thread.

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"

struct CameraViewHooks
{
    // The render manager's window rectangle; false without a render manager.
    bool (*getWindowRect)(Rectf& rect);
    // The window rectangle turned back for the screen orientation; false
    // without a render manager.
    bool (*getWindowViewport)(Rectf& viewport);
    // The camera being rendered: its pixel rectangle; false without a render
    // manager or while there is no current camera.
    bool (*getCameraPixelRect)(Rectf& rect);
    // Its projection; asked only after getCameraPixelRect said true (so
    // never without the table).
    const Matrix4x4f& (*getCameraProjection)();
};

// The table must outlive its installation; null removes it.
void SetCameraViewHooks(const CameraViewHooks* hooks);
// Null until installed.
const CameraViewHooks* GetCameraViewHooks();
