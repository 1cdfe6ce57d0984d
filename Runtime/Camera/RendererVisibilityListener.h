#pragma once

// What a renderer tells the component whose updates follow the renderer's
// visibility: an animation culled with its renderers, which sets itself on
// each (Renderer::SetCullingAnimation) and clears itself again. Main thread.

class Renderer;

class RendererVisibilityListener
{
public:
    // A followed renderer became visible to some camera.
    virtual void SetVisible(bool visible) = 0;
    // A followed renderer became invisible or left the scene: whether any of
    // them is still visible decides.
    virtual void CheckRendererVisibility() = 0;
    // A followed renderer goes away.
    virtual void RemoveCullingRenderer(Renderer& renderer) = 0;

protected:
    ~RendererVisibilityListener() = default;
};
