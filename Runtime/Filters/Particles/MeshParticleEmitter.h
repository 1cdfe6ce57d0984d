#pragma once

// The emitter that places particles on a mesh's vertices. So far only the
// mesh it emits from, which the game object's mesh filter hands it; the
// emission itself comes with the particle system. Not in the class registry,
// so no loaded scene holds one.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Particles/ParticleEmitter.h"

class MeshParticleEmitter : public ParticleEmitter
{
    DECLARE_OBJECT_CLASS(MeshParticleEmitter, ParticleEmitter, 87)
public:
    MeshParticleEmitter(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}

    PPtr<Mesh> GetMesh() const { return m_Mesh; }
    void SetMesh(PPtr<Mesh> mesh) { m_Mesh = mesh; }

protected:
    ~MeshParticleEmitter() override = default;

private:
    PPtr<Mesh> m_Mesh;
};
