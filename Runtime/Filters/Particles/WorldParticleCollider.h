#pragma once

// Bounces the particles of the emitter on its game object off the physics
// world: after the animator moved them, a ray along each particle's last move
// finds the collider it went through; the particle is put back on the
// surface with its velocity reflected and damped, can tell both game objects
// ("OnParticleCollision"), and is removed when it ran out of energy or became
// too slow. Not in the class registry, so no loaded scene holds one; the
// emitter's step still asks for it. Main thread.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Filters/Particles/Particle.h"
#include "Runtime/Serialize/SerializeMathTypes.h"

class WorldParticleCollider : public Quarn::Component
{
    DECLARE_OBJECT_CLASS(WorldParticleCollider, Quarn::Component, 76)
public:
    WorldParticleCollider(BaseAllocator* allocator, ObjectCreationMode mode);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void SetDefaults() override;

    // One ray cast per moving particle through the physics manager. False
    // when a script that heard of a bounce destroyed this collider or the
    // emitter that owns the particles: the caller must not touch either.
    bool CollideParticles(ParticleArray& particles, EmitterInfo& info, float deltaTime);

    float m_MinKillVelocity;     // slower after a bounce: removed
    float m_BounceFactor;        // share of the velocity kept in a bounce
    float m_CollisionEnergyLoss; // seconds of energy a bounce takes
    BitField m_CollidesWith;     // layer mask of the colliders hit
    bool m_SendCollisionMessage;

protected:
    ~WorldParticleCollider() override = default;
};

template<class TransferFunction>
void WorldParticleCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_BounceFactor, "m_BounceFactor");
    transfer.Transfer(m_CollisionEnergyLoss, "m_CollisionEnergyLoss");
    transfer.Transfer(m_CollidesWith, "m_CollidesWith");
    transfer.Transfer(m_SendCollisionMessage, "m_SendCollisionMessage");
    transfer.Align();
    transfer.Transfer(m_MinKillVelocity, "m_MinKillVelocity");
}

// Start-up list: the emitters' steps bounce their particles off the world
// through the game object's collider from now on (ParticleCollisionHooks,
// ParticleEmitter.h).
void InstallParticleCollisionHooks();
