#pragma once

// The renderer that draws a mesh. So far only the mesh it draws, which the
// game object's mesh filter (or the text mesh generator) hands it; drawing
// comes with the cameras.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Filters/Mesh/Mesh.h"

class MeshRenderer : public Renderer
{
    DECLARE_OBJECT_CLASS(MeshRenderer, Renderer, 23)
public:
    MeshRenderer(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}

    PPtr<Mesh> GetSharedMesh() const { return m_Mesh; }
    void SetSharedMesh(PPtr<Mesh> mesh) { m_Mesh = mesh; }

    // The mesh's bounds; zero without a mesh.
    void GetLocalAABB(AABB& result) override;

protected:
    ~MeshRenderer() override = default;

private:
    PPtr<Mesh> m_Mesh;
};
