#include "Runtime/Camera/Renderer.h"

#include "Runtime/Animation/Animation.h"
#include "Runtime/Graphics/Transform/Transform.h"

Renderer::~Renderer()
{
    if (m_CullingAnimation != nullptr)
        m_CullingAnimation->RemoveCullingRenderer(*this);
}

int Renderer::GetLayer() const
{
    const Quarn::GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetLayer() : 0;
}

void Renderer::GetWorldAABB(AABB& result)
{
    AABB local;
    GetLocalAABB(local);
    const Transform* transform = QueryComponent<Transform>();
    result = transform != nullptr ? TransformAABB(local, transform->GetLocalToWorldMatrix()) : local;
}

IMPLEMENT_ABSTRACT_OBJECT_CLASS(Renderer)

void ReleaseRendererDefaultTransform()
{
}
