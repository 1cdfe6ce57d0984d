#pragma once

// The animation component as far as renderers need it so far: the renderers
// whose visibility decides whether it animates ("culling renderers"), and
// whether any of them is seen. Sampling clips comes with the animation
// component itself. Main thread.

#include <vector>

class Renderer;

class Animation
{
public:
    Animation() = default;
    // Leaves every culling renderer without its link.
    ~Animation();
    Animation(const Animation&) = delete;
    Animation& operator=(const Animation&) = delete;

    // Links renderer to this animation and lists it; nothing when listed.
    void AddCullingRenderer(Renderer& renderer);
    // Removes renderer from the list (the last entry takes its place); the
    // renderer's link is the caller's.
    void RemoveCullingRenderer(Renderer& renderer);
    // Visible when some culling renderer has a cull record.
    void CheckRendererVisibility();
    void SetVisible(bool visible) { m_Visible = visible; }
    bool IsVisible() const { return m_Visible; }
    const std::vector<Renderer*>& GetCullingRenderers() const { return m_CullingRenderers; }

private:
    std::vector<Renderer*> m_CullingRenderers;
    bool m_Visible = false;
};
