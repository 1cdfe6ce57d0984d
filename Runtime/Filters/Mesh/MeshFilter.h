#pragma once

// The component that names the mesh of a game object ("m_Mesh") and hands it
// to the game object's mesh renderer and mesh particle emitter: when it is
// set, when the filter awakes and whenever a component is added to the game
// object. It can also give scripts a private copy of its mesh. Main thread.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Filters/Mesh/Mesh.h"

class MeshFilter : public Quarn::Component
{
    DECLARE_OBJECT_CLASS(MeshFilter, Quarn::Component, 33)
public:
    MeshFilter(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}

    // Registers the "OnDidAddComponent" handler. At class initialisation.
    static void InitializeClass();

    // The component's awake, then the mesh goes to the renderer and emitter.
    void Awake(int mode) override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Possibly null, or naming a mesh that is not loaded yet.
    PPtr<Mesh> GetSharedMesh() const { return m_Mesh; }
    // Stores the mesh and hands it to the game object's first mesh renderer
    // and first mesh particle emitter.
    void SetSharedMesh(PPtr<Mesh> mesh);
    void SetSharedMeshObject(Mesh* mesh) { SetSharedMesh(PPtr<Mesh>(mesh)); }
    // The filter's private copy of its mesh (made on first use, or an empty
    // mesh named after the filter when it has none), which the filter, its
    // renderer and its emitter then use.
    Mesh* GetInstantiatedMesh();
    // Hands the mesh to the renderer and emitter whose mesh differs.
    void AssignMeshToRenderer();

protected:
    ~MeshFilter() override = default;

private:
    void DidAddComponent(Quarn::Component* component);

    PPtr<Mesh> m_Mesh;
};

template<class TransferFunction>
void MeshFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Not remapped when a game object is cloned: the mesh is an asset.
    transfer.Transfer(m_Mesh, "m_Mesh", kDontRemapMask | 0x800);
}
