#include "Runtime/Camera/IntermediateRenderer.h"

void IntermediateRendererList::Add(std::unique_ptr<IntermediateRenderer> renderer)
{
    SceneNode& node = renderer->GetSceneNode();
    renderer->GetWorldAABB(node.m_WorldAABB);
    node.m_Layer = renderer->GetLayer();
    node.m_Renderer = renderer.get();
    m_Renderers.push_back(std::move(renderer));
}

void IntermediateRendererList::ClearFrom(size_t index)
{
    if (index < m_Renderers.size())
        m_Renderers.resize(index);
}
