#pragma once

// Render textures: textures that cameras draw into. What exists so far is
// what level loading and the device's projection need. Main thread.

class RenderTexture
{
public:
    // Makes the screen the active target and frees the graphics memory of
    // every render texture (each is made again on its next use). Run after a
    // level load that replaced the scene. No render texture exists yet.
    static void ReleaseAllRenderTextures();

    // The render texture being drawn into; null while the window is.
    static RenderTexture* GetActive();
};
