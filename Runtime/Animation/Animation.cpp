#include "Runtime/Animation/Animation.h"

#include "Runtime/Camera/Renderer.h"

#include <algorithm>

Animation::~Animation()
{
    for (Renderer* renderer : m_CullingRenderers)
        renderer->SetCullingAnimation(nullptr);
}

void Animation::AddCullingRenderer(Renderer& renderer)
{
    if (std::find(m_CullingRenderers.begin(), m_CullingRenderers.end(), &renderer) != m_CullingRenderers.end())
        return;
    m_CullingRenderers.push_back(&renderer);
    renderer.SetCullingAnimation(this);
}

void Animation::RemoveCullingRenderer(Renderer& renderer)
{
    auto found = std::find(m_CullingRenderers.begin(), m_CullingRenderers.end(), &renderer);
    if (found == m_CullingRenderers.end())
        return;
    *found = m_CullingRenderers.back();
    m_CullingRenderers.pop_back();
}

void Animation::CheckRendererVisibility()
{
    bool visible = false;
    for (const Renderer* renderer : m_CullingRenderers)
        visible = visible || renderer->GetCullInfo() != nullptr;
    SetVisible(visible);
}
