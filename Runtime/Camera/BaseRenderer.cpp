#include "Runtime/Camera/BaseRenderer.h"

#include "Runtime/BaseClasses/Scene.h"
#include "Runtime/Utilities/LogAssert.h"

BaseRenderer::~BaseRenderer()
{
    if (!m_SceneNode.m_ListNode.IsInList())
        return;
    if (Quarn::Scene* scene = GetScene())
        scene->RemoveRenderer(*this);
    else
        m_SceneNode.m_ListNode.RemoveFromList();
}

void BaseRenderer::SetLightmapIndex(int index)
{
    if (index >= 256)
    {
        ErrorString("Lightmap index must be less than 256");
        m_LightmapIndex = 255;
        return;
    }
    m_LightmapIndex = static_cast<UInt8>(index < 0 ? 255 : index);
}
