#include "Runtime/Filters/Mesh/MeshRenderer.h"

void MeshRenderer::GetLocalAABB(AABB& result)
{
    Mesh* mesh = m_Mesh.Resolve();
    result = mesh != nullptr ? mesh->GetBounds() : AABB();
}

IMPLEMENT_OBJECT_CLASS(MeshRenderer)
