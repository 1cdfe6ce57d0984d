/*
 * Finds a game object's box by trying a visible renderer first and the mesh filter's mesh second,
 * in local or world space. Both bool functions write *result on every path, a zero box when they
 * return false, so a caller may use it without testing the flag.
 */
#include "Runtime/Filters/Mesh/GameObjectBounds.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Transform/Transform.h"

namespace
{
// The first renderer, when it shows anything.
Renderer* VisibleRenderer(Quarn::GameObject& gameObject)
{
    Renderer* renderer = static_cast<Renderer*>(gameObject.QueryComponentByClassID(Renderer::GetClassIDStatic()));
    // A hidden renderer counts as none here, so the callers go on to the mesh; a second renderer
    // is not looked for.
    return renderer != nullptr && renderer->IsVisibleInActiveGameObject() ? renderer : nullptr;
}

// The mesh filter's mesh, loaded if need be; null without one.
Mesh* FilteredMesh(Quarn::GameObject& gameObject)
{
    MeshFilter* filter = static_cast<MeshFilter*>(gameObject.QueryComponentByClassID(MeshFilter::GetClassIDStatic()));
    return filter != nullptr ? filter->GetSharedMesh().Resolve() : nullptr;
}
}

bool CalculateLocalAABB(Quarn::GameObject& gameObject, AABB* result)
{
    if (Renderer* renderer = VisibleRenderer(gameObject))
    {
        renderer->GetLocalAABB(*result);
        return true;
    }
    if (Mesh* mesh = FilteredMesh(gameObject))
    {
        *result = mesh->GetBounds();
        return true;
    }
    *result = AABB(Vector3f::zero, Vector3f::zero);
    return false;
}

bool CalculateWorldAABB(Quarn::GameObject& gameObject, AABB* result)
{
    if (Renderer* renderer = VisibleRenderer(gameObject))
    {
        renderer->GetWorldAABB(*result);
        return true;
    }
    if (Mesh* mesh = FilteredMesh(gameObject))
    {
        // Without a transform the mesh box is returned as it stands, in local space.
        const Transform* transform = gameObject.QueryComponent<Transform>();
        *result = transform != nullptr ? TransformAABB(mesh->GetBounds(), transform->GetLocalToWorldMatrix()) : mesh->GetBounds();
        return true;
    }
    *result = AABB(Vector3f::zero, Vector3f::zero);
    return false;
}

AABB CalculateWorldAABB(Quarn::GameObject& gameObject)
{
    // The flag is dropped: an object without bounds yields the zero box.
    AABB result;
    CalculateWorldAABB(gameObject, &result);
    return result;
}
