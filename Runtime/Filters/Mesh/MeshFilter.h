#pragma once

// The component that names the mesh a game object shows ("m_Mesh"). So far
// only the reference itself; handing the mesh to the game object's mesh
// renderer and particle emitter comes with them.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Filters/Mesh/Mesh.h"

class MeshFilter : public Quarn::Component
{
    DECLARE_OBJECT_CLASS(MeshFilter, Quarn::Component, 33)
public:
    MeshFilter(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}

    // Possibly null, or naming a mesh that is not loaded yet.
    PPtr<Mesh> GetSharedMesh() const { return m_Mesh; }
    void SetSharedMesh(PPtr<Mesh> mesh) { m_Mesh = mesh; }

protected:
    ~MeshFilter() override = default;

private:
    PPtr<Mesh> m_Mesh;
};
