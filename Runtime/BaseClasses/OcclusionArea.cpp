/*
 * Sets an occlusion area's defaults and generates the class's registration and serialization entry
 * points.
 */
#include "Runtime/BaseClasses/OcclusionArea.h"

void OcclusionArea::SetDefaults()
{
    Super::SetDefaults();
    m_Size = Vector3f::one;
    m_Center = Vector3f::zero;
    m_TargetResolution = 0;
    m_IsViewVolume = true;
    m_IsTargetVolume = true;
}

IMPLEMENT_OBJECT_CLASS(OcclusionArea)
