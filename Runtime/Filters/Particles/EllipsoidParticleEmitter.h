#pragma once

// The emitter whose particles are born at random points inside an ellipsoid
// around the emitter, or inside a shell of it, optionally spinning around it.
// Main thread.

#include "Runtime/Filters/Particles/ParticleEmitter.h"

class EllipsoidParticleEmitter : public ParticleEmitter
{
    DECLARE_OBJECT_CLASS(EllipsoidParticleEmitter, ParticleEmitter, 15)
public:
    EllipsoidParticleEmitter(BaseAllocator* allocator, ObjectCreationMode mode);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Half-axes along the emitter's x, y and z.
    Vector3f m_Ellipsoid;
    // The shell's inner limit as a fraction of the ellipsoid: 0 fills the
    // volume, 1 emits on the surface; a negative limit counts as 0.
    float m_MinEmitterRange;

protected:
    ~EllipsoidParticleEmitter() override = default;

    void SetupParticles(ParticleArray& particles, const Vector3f& velocity, const Matrix3x3f& rotation, size_t firstIndex) override;

private:
    void SetupParticle(Particle& particle, const Vector3f& velocity, const Matrix3x3f& rotation, float deltaTime);
};


// A point of the shell between m and 1 times the ellipsoid of half-axes e,
// even in volume (three draws: direction, then radius).
Vector3f RandomInEllipsoidShell(Rand& random, const Vector3f& e, float m);
// A point inside the unit sphere scaled per axis by extents (three draws).
Vector3f RandomScaledInsideUnitSphere(Rand& random, const Vector3f& extents);

template<class TransferFunction>
void EllipsoidParticleEmitter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Align();
    transfer.Transfer(m_Ellipsoid, "m_Ellipsoid", kParticleSettingMetaFlags);
    transfer.Transfer(m_MinEmitterRange, "m_MinEmitterRange");
}
