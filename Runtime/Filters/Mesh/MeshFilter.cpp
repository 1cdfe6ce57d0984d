/*
 * Keeps a game object's mesh and hands it to the mesh renderer and mesh particle emitter beside
 * it. SetSharedMesh pushes a new mesh at once, while Awake and the added-component message bring
 * the two into line through AssignMeshToRenderer, so the order in which components arrive does not
 * matter.
 */
#include "Runtime/Filters/Mesh/MeshFilter.h"

#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/Filters/Particles/MeshParticleEmitter.h"

void MeshFilter::InitializeClass()
{
    REGISTER_MESSAGE(MeshFilter, kDidAddComponent, DidAddComponent, Quarn::Component*);
}

void MeshFilter::Awake(int mode)
{
    Super::Awake(mode);
    AssignMeshToRenderer();
}

void MeshFilter::DidAddComponent(Quarn::Component*)
{
    AssignMeshToRenderer();
}

void MeshFilter::SetSharedMesh(PPtr<Mesh> mesh)
{
    m_Mesh = mesh;
    Quarn::GameObject* gameObject = GetGameObjectPtr();
    // With no game object the mesh is only stored; a later AssignMeshToRenderer can still hand it
    // on.
    if (gameObject == nullptr)
        return;
    if (MeshRenderer* renderer = gameObject->QueryComponent<MeshRenderer>())
        renderer->SetSharedMesh(m_Mesh);
    if (MeshParticleEmitter* emitter = gameObject->QueryComponent<MeshParticleEmitter>())
        emitter->SetMesh(m_Mesh);
}

void MeshFilter::AssignMeshToRenderer()
{
    Quarn::GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    MeshRenderer* renderer = gameObject->QueryComponent<MeshRenderer>();
    // The added component is not looked at, so this can run with nothing changed; comparing first
    // spares a needless set.
    if (renderer != nullptr && renderer->GetSharedMesh() != m_Mesh)
        renderer->SetSharedMesh(m_Mesh);
    MeshParticleEmitter* emitter = gameObject->QueryComponent<MeshParticleEmitter>();
    if (emitter != nullptr && emitter->GetMesh() != m_Mesh)
        emitter->SetMesh(m_Mesh);
}

Mesh* MeshFilter::GetInstantiatedMesh()
{
    Mesh* copy = ::GetInstantiatedMesh(m_Mesh.Resolve(), *this);
    // A different instance ID means a new copy: it replaces m_Mesh and reaches both components,
    // and the next call starts from it.
    if (copy != nullptr && copy->GetInstanceID() != m_Mesh.GetInstanceID())
        SetSharedMesh(PPtr<Mesh>(copy));
    return copy;
}

IMPLEMENT_OBJECT_CLASS(MeshFilter)
