#include "Runtime/Filters/Particles/ParticleEmitter.h"

#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Filters/Particles/ParticleAnimator.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Utilities/StartupSteps.h"

#include <algorithm>
#include <cmath>

namespace
{
const float kTwoPi = 6.2831855f;
const float kMaxEnergy = 1e20f;
const unsigned kEmitterRandSeed = 5;

List<ParticleEmitter> gEmitters;
Rand gEmitterRand(kEmitterRandSeed);
Rand gEllipsoidRand(kEllipsoidEmitterRandSeed);
Rand gMeshRand(kMeshEmitterRandSeed);
const ParticleCollisionHooks* gCollisionHooks = nullptr;
// Mixed into every generator's seed at each re-seed; 0 keeps the fixed seeds.
uint32_t gRunSeed = 0;
// Stands from the first draw or run seed of an engine start: the engine's
// clean-up puts the run seed and the generators back as a new process has
// them, so the next start draws the particles a first start draws.
bool gGeneratorsInUse = false;

void RestoreFixedSeeds()
{
    gRunSeed = 0;
    ResetParticleSystemRandomGenerators();
}

// Inline test first: the mesh emitter asks for its generator per particle.
Rand& InUse(Rand& generator)
{
    if (!gGeneratorsInUse)
        BeginStartupStep(gGeneratorsInUse, &RestoreFixedSeeds);
    return generator;
}

// A non-negative float truncated to an unsigned count; negative and NaN give 0.
unsigned TruncateToCount(float value)
{
    return value > 0.0f ? static_cast<unsigned>(value) : 0u;
}

Vector3f TransformPositionOf(const ParticleEmitter& emitter)
{
    const Transform* transform = emitter.QueryComponent<Transform>();
    return transform != nullptr ? transform->GetPosition() : Vector3f::zero;
}
} // namespace

Rand& GetParticleEmitterRand()
{
    return InUse(gEmitterRand);
}

Rand& GetEllipsoidEmitterRand()
{
    return InUse(gEllipsoidRand);
}

Rand& GetMeshEmitterRand()
{
    return InUse(gMeshRand);
}

void ResetParticleSystemRandomGenerators()
{
    // An odd multiplier spreads consecutive run seeds over the whole word, so
    // that seeds 5 and 6 give unrelated sequences; each generator keeps its
    // own constant, so no two of them draw the same numbers.
    const uint32_t mix = gRunSeed * 2654435761u;
    GetParticleAnimatorRand().SetSeed(kParticleAnimatorRandSeed ^ mix);
    gEllipsoidRand.SetSeed(kEllipsoidEmitterRandSeed ^ mix);
    gMeshRand.SetSeed(kMeshEmitterRandSeed ^ mix);
    gEmitterRand.SetSeed(kEmitterRandSeed ^ mix);
}

void SetParticleCollisionHooks(const ParticleCollisionHooks* hooks)
{
    gCollisionHooks = hooks;
}

void SetParticleSystemRunSeed(uint32_t seed)
{
    InUse(gEmitterRand);
    gRunSeed = seed;
    ResetParticleSystemRandomGenerators();
}

ParticleEmitter::ParticleEmitter(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode)
    , m_MinSize(0.1f)
    , m_MaxSize(0.1f)
    , m_MinEnergy(3.0f)
    , m_MaxEnergy(3.0f)
    , m_MinEmission(50.0f)
    , m_MaxEmission(50.0f)
    , m_EmitterVelocityScale(0.05f)
    , m_WorldVelocity(Vector3f::zero)
    , m_LocalVelocity(Vector3f::zero)
    , m_TangentVelocity(Vector3f::zero)
    , m_RndVelocity(Vector3f::zero)
    , m_UseWorldSpace(true)
    , m_RndRotation(false)
    , m_RndAngularVelocity(0.0f)
    , m_AngularVelocity(0.0f)
    , m_Enabled(true)
    , m_Emit(true)
    , m_OneShot(false)
    , m_EmitterPosition(Vector3f::zero)
    , m_PreviousEmitterPosition(Vector3f::zero)
    , m_EmissionRemainder(0.0f)
    , m_FirstEmission(true)
    , m_EmitterListNode(this)
{
}

ParticleEmitter::~ParticleEmitter() = default;

IMPLEMENT_ABSTRACT_OBJECT_CLASS(ParticleEmitter)

void ParticleEmitter::Awake(int mode)
{
    Super::Awake(mode);
    const bool active = IsActive();
    if (active)
        ResetEmitterPosition();
    if (m_OneShot)
        ClearParticles();
    UpdateListMembership(active);
}

void ParticleEmitter::Deactivate(DeactivateMode mode)
{
    Super::Deactivate(mode);
    m_Info.hasEmitted = false;
    UpdateListMembership(false);
}

void ParticleEmitter::UpdateListMembership(bool inList)
{
    if (inList == m_EmitterListNode.IsInList())
        return;
    if (inList)
        gEmitters.push_back(m_EmitterListNode);
    else
        m_EmitterListNode.RemoveFromList();
}

void ParticleEmitter::ClearParticles()
{
    m_Particles.clear();
    UpdateListMembership(IsActive());
}

void ParticleEmitter::ResetEmitterPosition()
{
    m_EmitterPosition = m_UseWorldSpace ? TransformPositionOf(*this) : Vector3f::zero;
    m_PreviousEmitterPosition = m_EmitterPosition;
}

void ParticleEmitter::UpdateAll()
{
    const float deltaTime = GetTimeManager().GetDeltaTime();
    // Each emitter moves to the stepped list just before its step: the
    // scripts a step reaches may deactivate or destroy any emitter, and one
    // that leaves before its turn is simply never reached. Emitters that
    // join meanwhile are stepped at the end, as they would be in one walk.
    List<ParticleEmitter> stepped;
    while (!gEmitters.empty())
    {
        List<ParticleEmitter>::Node& node = gEmitters.front();
        stepped.push_back(node);
        (*node).Step(deltaTime);
    }
    gEmitters.splice(gEmitters.end(), stepped);
}

void ParticleEmitter::Step(float deltaTime)
{
    if (!IsActive() || !m_Enabled)
        return;

    m_Info.maxEmitterParticleSize = m_MaxSize;
    m_Info.maxParticleSize = m_MaxSize;
    m_Info.maxEnergy = std::clamp(m_MaxEnergy, 0.0f, kMaxEnergy);
    m_Info.useWorldSpace = m_UseWorldSpace;
    if (m_Emit)
        m_Info.hasEmitted = true;
    m_Info.isEmitting = m_Emit;

    ParticleAnimator* animator = QueryComponent<ParticleAnimator>();
    if (m_Emit)
    {
        const bool burntOut = animator != nullptr && m_OneShot && m_Particles.empty() && animator->ShouldAutodestruct(m_Info);
        if (!burntOut)
            EmitForFrame(deltaTime);
    }
    if (animator != nullptr)
        animator->Update(m_Particles, m_Info, deltaTime);

    // Scripts hear of the bounces and may have destroyed this emitter.
    Quarn::GameObject& gameObject = GetGameObject();
    if (gCollisionHooks != nullptr && !gCollisionHooks->collideParticles(gameObject, m_Particles, m_Info, deltaTime))
        return;

    if (Quarn::Component* renderer = gameObject.QueryComponentByClassID(kParticleRendererClassID))
        static_cast<Renderer*>(renderer)->SetQueuedForSceneUpdate(true);
}

void ParticleEmitter::EmitForFrame(float deltaTime)
{
    // The sums are single precision: 0.99999994 rounds a product of 1 or more
    // up to the next whole number.
    const float capacityTarget = m_OneShot ? std::min(m_MaxEmission, static_cast<float>(kMaxParticleCount)) + 0.5f
                                           : std::min(m_MaxEmission * m_MaxEnergy, static_cast<float>(kMaxParticleCount)) + 0.99999994f;
    const unsigned capacity = TruncateToCount(capacityTarget);
    if (m_Particles.capacity() < capacity)
        m_Particles.reserve(capacity);

    float rate = RandomRangeFloat(gEmitterRand, m_MinEmission, m_MaxEmission);
    rate = std::min(rate, static_cast<float>(capacity));

    unsigned count = 0;
    if (m_OneShot)
    {
        if (m_Particles.empty())
            count = TruncateToCount(rate + 0.5f);
    }
    else
    {
        const float accumulated = m_EmissionRemainder + rate * deltaTime;
        const float whole = std::trunc(accumulated);
        // Kept as a float: the whole part of any float is exact.
        m_EmissionRemainder = accumulated - whole;
        count = TruncateToCount(whole);
    }
    const size_t room = m_Particles.capacity() - m_Particles.size();
    count = static_cast<unsigned>(std::min<size_t>(count, room));

    if (m_UseWorldSpace)
    {
        m_PreviousEmitterPosition = m_EmitterPosition;
        m_EmitterPosition = TransformPositionOf(*this);
    }
    else
    {
        m_PreviousEmitterPosition = Vector3f::zero;
        m_EmitterPosition = Vector3f::zero;
    }

    if (count > 0)
        EmitParticles(count, CalcInvDeltaTime(deltaTime));
}

void ParticleEmitter::EmitParticles(unsigned count, float invDeltaTime)
{
    if (count == 0)
        return;
    if (m_FirstEmission)
    {
        ResetEmitterPosition();
        m_FirstEmission = false;
    }
    const size_t oldCount = m_Particles.size();
    const size_t newCount = std::min(oldCount + count, kMaxParticleCount);
    if (newCount <= oldCount)
        return;
    m_Particles.resize(newCount);

    Vector3f velocity;
    Matrix3x3f rotation;
    ComputeEmitVelocity(invDeltaTime, velocity, rotation);
    SetupParticles(m_Particles, velocity, rotation, oldCount);
}

void ParticleEmitter::ComputeEmitVelocity(float invDeltaTime, Vector3f& velocity, Matrix3x3f& rotation)
{
    const Transform* transform = QueryComponent<Transform>();
    if (m_UseWorldSpace)
    {
        m_EmitterPosition = TransformPositionOf(*this);
        rotation.SetIdentity();
        if (transform != nullptr)
            QuaternionToMatrix(transform->GetRotation(), rotation);
        const Vector3f emitterMotion = (m_EmitterPosition - m_PreviousEmitterPosition) * invDeltaTime * m_EmitterVelocityScale;
        velocity = rotation.MultiplyVector3(m_LocalVelocity) + m_WorldVelocity + emitterMotion;
    }
    else
    {
        rotation.SetIdentity();
        velocity = m_LocalVelocity + (transform != nullptr ? transform->InverseTransformDirection(m_WorldVelocity) : m_WorldVelocity);
    }
}

void ParticleEmitter::InitParticleEnergy(Rand& random, Particle& particle, float deltaTime) const
{
    float energy = RandomRangeFloat(random, m_MinEnergy, m_MaxEnergy);
    energy = energy < 0.0f ? 0.0f : energy;
    energy = energy > kMaxEnergy ? kMaxEnergy : energy;
    particle.startEnergy = energy;
    particle.energy = energy + deltaTime + 0.001f;
}

Vector3f ParticleEmitter::SpreadBirthPosition(Rand& random, const Vector3f& velocity, float deltaTime) const
{
    Vector3f position = m_PreviousEmitterPosition;
    position += velocity * RandomRangeFloat(random, 0.0f, deltaTime);
    position += (m_EmitterPosition - m_PreviousEmitterPosition) * Random01(random);
    return position;
}

Vector3f ParticleEmitter::RandomStartVelocity(Rand& random) const
{
    return Scale(RandomInsideUnitSphere(random), m_RndVelocity);
}

void ParticleEmitter::SetupRotation(Rand& random, Particle& particle) const
{
    particle.rotation = m_RndRotation ? RandomRangeFloat(random, 0.0f, kTwoPi) : 0.0f;
    particle.angularVelocity = (m_AngularVelocity + RandomRangeFloat(random, -m_RndAngularVelocity, m_RndAngularVelocity)) / 360.0f * kTwoPi;
}
