#pragma once

// Mesh asset. So far only its bounds, which the bounds of game objects read;
// the vertex data and its stored form come with the meshes.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Math/AABB.h"

class Mesh : public NamedObject
{
    DECLARE_OBJECT_CLASS(Mesh, NamedObject, 43)
public:
    Mesh(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}

    // The bounds of the vertices in the mesh's own space.
    const AABB& GetBounds() const { return m_LocalAABB; }
    void SetBounds(const AABB& bounds) { m_LocalAABB = bounds; }

    AABB m_LocalAABB;

protected:
    ~Mesh() override = default;
};
