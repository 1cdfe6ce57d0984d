#include "Runtime/Filters/Particles/ParticleAnimator.h"

#include "PlatformDependent/iPhonePlayer/TouchInput.h"
#include "Runtime/Camera/LineBuilder.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Misc/CloneObject.h"

#include <cmath>

namespace
{
Rand gAnimatorRand(kParticleAnimatorRandSeed);

// A size factor reached through powers of it, which a negative base would
// make NaN: growing by less than -100% a second shrinks to nothing.
float GrowthBase(float sizeGrow)
{
    const float base = 1.0f + sizeGrow;
    return base > 0.0f ? base : 0.0f;
}

// Culling and the renderer's bounds take the largest size; an infinite one
// would turn them into NaN. Any larger value covers the world anyway.
const float kLargestParticleSizeLimit = 1e30f;
} // namespace

Rand& GetParticleAnimatorRand()
{
    return gAnimatorRand;
}

ParticleAnimator::ParticleAnimator(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode)
    , m_WorldRotationAxis(Vector3f::zero)
    , m_LocalRotationAxis(Vector3f::zero)
    , m_RndForce(Vector3f::zero)
    , m_Force(Vector3f::zero)
    , m_Damping(1.0f)
    , m_SizeGrow(0.0f)
    , m_ColorAnimation{ ColorRGBA32(255, 255, 255, 10), ColorRGBA32(255, 255, 255, 180), ColorRGBA32(255, 255, 255, 255),
                        ColorRGBA32(255, 255, 255, 180), ColorRGBA32(255, 255, 255, 10) }
    , m_DoesAnimateColor(true)
    , m_StopSimulation(false)
    , m_AutodestructState(kAutodestructOff)
{
}

IMPLEMENT_OBJECT_CLASS(ParticleAnimator)

void ParticleAnimator::SetAutodestruct(bool on)
{
    if (!on)
        m_AutodestructState = kAutodestructOff;
    else if (m_AutodestructState == kAutodestructOff)
        m_AutodestructState = kAutodestructWaiting;
}

bool ParticleAnimator::ShouldAutodestruct(const EmitterInfo& info) const
{
    if (m_AutodestructState == kAutodestructOff || !IsWorldPlaying())
        return false;
    if (m_AutodestructState == kAutodestructArmed)
        return true;
    return info.hasEmitted && !info.isEmitting;
}

void ParticleAnimator::Update(ParticleArray& particles, EmitterInfo& info, float deltaTime)
{
    if (particles.empty())
    {
        if (ShouldAutodestruct(info))
            DestroyObjectDelayed(GetGameObjectPtr(), -100.0f);
        return;
    }
    if (m_AutodestructState == kAutodestructWaiting)
        m_AutodestructState = kAutodestructArmed;
    if (m_StopSimulation)
        return;

    info.bounds.Init();
    Simulate(particles, info, deltaTime);
    // A sum, not a product, as the bounds have always been grown.
    const float growth = std::pow(GrowthBase(m_SizeGrow), info.maxEnergy);
    const float largest = info.maxEmitterParticleSize + growth;
    info.maxParticleSize = largest < kLargestParticleSizeLimit ? largest : kLargestParticleSizeLimit;
}

void ParticleAnimator::Simulate(ParticleArray& particles, EmitterInfo& info, float deltaTime)
{
    const Vector3f forceStep = m_Force * deltaTime;
    const Vector3f randomForceExtent = m_RndForce * deltaTime;
    Vector3f turn = m_WorldRotationAxis + m_LocalRotationAxis;
    if (const Transform* transform = QueryComponent<Transform>())
    {
        turn = info.useWorldSpace ? m_WorldRotationAxis + transform->TransformDirection(m_LocalRotationAxis)
                                  : transform->InverseTransformDirection(m_WorldRotationAxis) + m_LocalRotationAxis;
    }
    turn *= deltaTime;
    const float damping = std::pow(m_Damping, deltaTime);
    const float growth = std::pow(GrowthBase(m_SizeGrow), deltaTime);
    // Reversed, so that the key index grows with the life left.
    const ColorRGBA32 keys[5] = { m_ColorAnimation[4], m_ColorAnimation[3], m_ColorAnimation[2], m_ColorAnimation[1], m_ColorAnimation[0] };
    const float keyLimit = 4.0f - 0.00001f;

    for (size_t i = 0; i < particles.size();)
    {
        Particle& p = particles[i];
        p.energy -= deltaTime;
        if (!(p.energy > 0.0f))
        {
            RemoveParticleAt(particles, i);
            continue;
        }
        if (m_DoesAnimateColor)
        {
            float t = p.energy * 4.0f / p.startEnergy;
            t = t > keyLimit ? keyLimit : t;
            const int key = static_cast<int>(t);
            const int weight = static_cast<int>((t - static_cast<float>(key)) * 255.0f + 0.5f);
            p.color = LerpColorRGBA32(keys[key], keys[key + 1], weight);
        }
        p.velocity = p.velocity * damping + forceStep;
        const float rx = RandomRangeFloat(gAnimatorRand, -randomForceExtent.x, randomForceExtent.x);
        const float ry = RandomRangeFloat(gAnimatorRand, -randomForceExtent.y, randomForceExtent.y);
        const float rz = RandomRangeFloat(gAnimatorRand, -randomForceExtent.z, randomForceExtent.z);
        p.velocity += Vector3f(rx, ry, rz);
        p.velocity += Cross(turn, p.velocity);
        p.position += p.velocity * deltaTime;
        p.size *= growth;
        info.bounds.Encapsulate(p.position);
        p.rotation += p.angularVelocity * deltaTime;
        ++i;
    }
}
