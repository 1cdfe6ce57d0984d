#pragma once

// Particle emitters: the abstract component that owns a particle system's
// particles and creates new ones, and the global list through which the player
// loop steps every emitter once a frame. Each step emits, then lets the game
// object's ParticleAnimator age and move the particles and its
// WorldParticleCollider bounce them, then queues its ParticleRenderer for the
// frame's scene update. The concrete shapes (EllipsoidParticleEmitter,
// MeshParticleEmitter) say where particles are born.
//
// Every module of the particle system draws from a generator of its own with
// a fixed seed, so a level plays the same particles every time it is loaded.
//
// The renderer sits above the emitter (it reads the emitter's particles): the
// step queues it through its base, Renderer, found by its class ID
// (Particle.h). The world collider sits above it with physics: the step asks
// it through ParticleCollisionHooks.
//
// Main thread only. Times are seconds, rates particles per second.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Filters/Particles/Particle.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Utilities/LinkedList.h"
#include "Runtime/Utilities/Rand.h"

class ParticleEmitter : public Quarn::Component
{
    DECLARE_OBJECT_CLASS(ParticleEmitter, Quarn::Component, 88)
public:
    ParticleEmitter(BaseAllocator* allocator, ObjectCreationMode mode);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Places the emitter at its Transform when active, drops the particles of
    // a one-shot emitter, and joins the emitter list while active.
    void Awake(int mode) override;
    // Leaves the emitter list; the particles wait, frozen, for reactivation.
    void Deactivate(DeactivateMode mode) override;

    // Steps every emitter of the list by the frame's delta time.
    static void UpdateAll();
    // Emission, then the animator, then the world collider, then the
    // renderer's queued scene update. Nothing while the game object is
    // inactive or "m_Enabled" is off.
    void Step(float deltaTime);
    // The frame's share of the emission rate (or a burst when one-shot).
    void EmitForFrame(float deltaTime);
    // Creates up to count particles now, never more than kMaxParticleCount in
    // all; invDeltaTime scales the emitter motion that new particles inherit
    // (0 for scripted bursts).
    void EmitParticles(unsigned count, float invDeltaTime);
    // Both emitter positions to the Transform's world position (world-space
    // systems) or to zero.
    void ResetEmitterPosition();
    // Empties the particle array, keeping its capacity.
    void ClearParticles();
    // Joins the back of the emitter list or leaves it.
    void UpdateListMembership(bool inList);
    bool IsInEmitterList() const { return m_EmitterListNode.IsInList(); }
    // The birth energy: uniform in ["minEnergy", "maxEnergy"] within [0, 1e20];
    // the particle gets deltaTime + 0.001 more, which the animator takes off
    // again in the same frame.
    void InitParticleEnergy(Rand& random, Particle& particle, float deltaTime) const;

    ParticleArray& GetParticles() { return m_Particles; }
    const ParticleArray& GetParticles() const { return m_Particles; }
    EmitterInfo& GetInfo() { return m_Info; }
    const EmitterInfo& GetInfo() const { return m_Info; }
    const Vector3f& GetEmitterPosition() const { return m_EmitterPosition; }
    const Vector3f& GetPreviousEmitterPosition() const { return m_PreviousEmitterPosition; }
    float GetEmissionRemainder() const { return m_EmissionRemainder; }

    // ---- Settings (serialized; read directly by the other particle components) ----
    float m_MinSize;
    float m_MaxSize;
    float m_MinEnergy;
    float m_MaxEnergy;
    float m_MinEmission;
    float m_MaxEmission;
    float m_EmitterVelocityScale;
    Vector3f m_WorldVelocity;
    Vector3f m_LocalVelocity;
    Vector3f m_TangentVelocity;
    Vector3f m_RndVelocity;
    bool m_UseWorldSpace;
    bool m_RndRotation;
    float m_RndAngularVelocity; // degrees per second
    float m_AngularVelocity;    // degrees per second
    bool m_Enabled;
    bool m_Emit;
    bool m_OneShot;

protected:
    ~ParticleEmitter() override;

    // Initialises every particle from firstIndex to the array's end (the
    // array already has its final size) and grows the info bounds by each
    // new position. velocity is the emit velocity, rotation the emitter's
    // (identity for local systems).
    virtual void SetupParticles(ParticleArray& particles, const Vector3f& velocity, const Matrix3x3f& rotation, size_t firstIndex) = 0;

    // Steps of a birth that the shapes share, each drawing from the shape's
    // generator. The previous emitter position, spread along the path the
    // particle would have flown this frame and then along the emitter's own
    // path (two draws).
    Vector3f SpreadBirthPosition(Rand& random, const Vector3f& velocity, float deltaTime) const;
    // "rndVelocity" times a point inside the unit sphere (three draws).
    Vector3f RandomStartVelocity(Rand& random) const;
    // The start rotation (a draw only with "rndRotation") and the angular
    // velocity in radians per second (one draw).
    void SetupRotation(Rand& random, Particle& particle) const;

private:
    void ComputeEmitVelocity(float invDeltaTime, Vector3f& velocity, Matrix3x3f& rotation);

    Vector3f m_EmitterPosition;
    Vector3f m_PreviousEmitterPosition;
    ParticleArray m_Particles;
    EmitterInfo m_Info;
    float m_EmissionRemainder;
    bool m_FirstEmission;
    ListNode<ParticleEmitter> m_EmitterListNode;
};

// The generators of the particle system, each with a seed of its own; the
// emitter keeps them, so the re-seed reaches every one of them.
const unsigned kEllipsoidEmitterRandSeed = 3;
const unsigned kMeshEmitterRandSeed = 4;
// Draws the emission rates (seed 5).
Rand& GetParticleEmitterRand();
// Draws where an ellipsoid emitter's particles are born (seed 3).
Rand& GetEllipsoidEmitterRand();
// Draws where a mesh emitter's particles are born (seed 4).
Rand& GetMeshEmitterRand();
// Re-seeds the four generators of the particle system (animator 2, ellipsoid
// emitter 3, mesh emitter 4, emitter 5, each mixed with the run's seed); after
// every level load.
void ResetParticleSystemRandomGenerators();
// The seed a scripted run gives its random sources; 0 (the start-up value)
// leaves the fixed seeds above. Re-seeds at once. The seed, and every
// generator's place in its sequence, last one engine start: the engine's
// clean-up (CleanupEngine) gives back seed 0 and the fixed seeds.
void SetParticleSystemRunSeed(uint32_t seed);

// What an emitter's step asks of the world particle collider, which sits
// above the emitter with physics (WorldParticleCollider.h). The start-up list
// installs the table once (InstallParticleCollisionHooks) and it stays for the
// process; without it no particle collides. Main thread.
struct ParticleCollisionHooks
{
    // Bounces the particles off the physics world when the game object has a
    // world particle collider (its CollideParticles); true without one, false
    // when a script that heard of a bounce destroyed the collider or the
    // emitter. Without the table: as without a collider.
    bool (*collideParticles)(Quarn::GameObject& gameObject, ParticleArray& particles, EmitterInfo& info, float deltaTime);
};
// The table must outlive its installation; null removes it.
void SetParticleCollisionHooks(const ParticleCollisionHooks* hooks);

template<class TransferFunction>
void ParticleEmitter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Enabled, "m_Enabled", kHideInEditorMask);
    transfer.Transfer(m_Emit, "m_Emit", kParticleSettingMetaFlags);
    transfer.Align();
    transfer.Transfer(m_MinSize, "minSize", kParticleSettingMetaFlags);
    transfer.Transfer(m_MaxSize, "maxSize", kParticleSettingMetaFlags);
    transfer.Transfer(m_MinEnergy, "minEnergy", kParticleSettingMetaFlags);
    transfer.Transfer(m_MaxEnergy, "maxEnergy", kParticleSettingMetaFlags);
    transfer.Transfer(m_MinEmission, "minEmission", kParticleSettingMetaFlags);
    transfer.Transfer(m_MaxEmission, "maxEmission", kParticleSettingMetaFlags);
    transfer.Transfer(m_WorldVelocity, "worldVelocity", kParticleSettingMetaFlags);
    transfer.Transfer(m_LocalVelocity, "localVelocity", kParticleSettingMetaFlags);
    transfer.Transfer(m_RndVelocity, "rndVelocity", kParticleSettingMetaFlags);
    transfer.Transfer(m_EmitterVelocityScale, "emitterVelocityScale");
    transfer.Transfer(m_TangentVelocity, "tangentVelocity");
    transfer.Transfer(m_AngularVelocity, "angularVelocity", kParticleSettingMetaFlags);
    transfer.Transfer(m_RndAngularVelocity, "rndAngularVelocity", kParticleSettingMetaFlags);
    transfer.Transfer(m_RndRotation, "rndRotation", kParticleSettingMetaFlags);
    transfer.Transfer(m_UseWorldSpace, "Simulate in Worldspace?");
    transfer.Transfer(m_OneShot, "m_OneShot");
}
