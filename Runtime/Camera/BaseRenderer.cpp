#include "Runtime/Camera/BaseRenderer.h"

#include "Runtime/BaseClasses/Scene.h"

BaseRenderer::~BaseRenderer()
{
    if (!m_SceneNode.m_ListNode.IsInList())
        return;
    if (Quarn::Scene* scene = GetScene())
        scene->RemoveRenderer(*this);
    else
        m_SceneNode.m_ListNode.RemoveFromList();
}
