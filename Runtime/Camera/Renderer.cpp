#include "Runtime/Camera/Renderer.h"

int Renderer::GetLayer() const
{
    const Quarn::GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetLayer() : 0;
}

IMPLEMENT_ABSTRACT_OBJECT_CLASS(Renderer)

void ReleaseRendererDefaultTransform()
{
}
