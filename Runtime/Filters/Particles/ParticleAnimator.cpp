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

namespace
{
// What a frame of the animator applies to every particle.
struct FrameConstants
{
    Vector3f forceStep;
    Vector3f randomForceExtent;
    Vector3f turn;
    float damping;
    float growth;
    ColorRGBA32 keys[5];
    float deltaTime;
};

// The per-particle pass; whether the colours are animated is a constant of
// the loop.
template<bool AnimateColor>
void SimulateParticles(ParticleArray& particles, MinMaxAABB& boundsOut, const FrameConstants& k, Rand& randomOut)
{
    // Working copies, and the colour stored last: colour bytes may alias
    // anything, so the generator, the box, the array's ends and the
    // particle's other fields would otherwise go through memory again.
    Rand random = randomOut;
    MinMaxAABB bounds = boundsOut;
    Particle* const data = particles.data();
    size_t count = particles.size();
    const float keyLimit = 4.0f - 0.00001f;
    const float dt = k.deltaTime;
    for (size_t i = 0; i < count;)
    {
        Particle& p = data[i];
        p.energy -= dt;
        if (!(p.energy > 0.0f))
        {
            // RemoveParticleAt on the working ends: the last one moves in.
            data[i] = data[--count];
            continue;
        }
        ColorRGBA32 color = p.color;
        if constexpr (AnimateColor)
        {
            float t = p.energy * 4.0f / p.startEnergy;
            t = t > keyLimit ? keyLimit : t;
            const int key = static_cast<int>(t);
            const int weight = static_cast<int>((t - static_cast<float>(key)) * 255.0f + 0.5f);
            color = LerpColorRGBA32(k.keys[key], k.keys[key + 1], weight);
        }
        Vector3f velocity = p.velocity * k.damping + k.forceStep;
        const float rx = RandomRangeFloat(random, -k.randomForceExtent.x, k.randomForceExtent.x);
        const float ry = RandomRangeFloat(random, -k.randomForceExtent.y, k.randomForceExtent.y);
        const float rz = RandomRangeFloat(random, -k.randomForceExtent.z, k.randomForceExtent.z);
        velocity += Vector3f(rx, ry, rz);
        velocity += Cross(k.turn, velocity);
        const Vector3f position = p.position + velocity * dt;
        p.velocity = velocity;
        // Field by field: a whole-vector copy is done as two narrow stores to
        // the stack read back as one wide load, which stalls every particle.
        p.position.x = position.x;
        p.position.y = position.y;
        p.position.z = position.z;
        p.size *= k.growth;
        bounds.Encapsulate(position);
        p.rotation += p.angularVelocity * dt;
        p.color = color;
        ++i;
    }
    particles.resize(count);
    randomOut = random;
    boundsOut = bounds;
}
} // namespace

void ParticleAnimator::Simulate(ParticleArray& particles, EmitterInfo& info, float deltaTime)
{
    FrameConstants k;
    k.deltaTime = deltaTime;
    k.forceStep = m_Force * deltaTime;
    k.randomForceExtent = m_RndForce * deltaTime;
    Vector3f turn = m_WorldRotationAxis + m_LocalRotationAxis;
    if (const Transform* transform = QueryComponent<Transform>())
    {
        turn = info.useWorldSpace ? m_WorldRotationAxis + transform->TransformDirection(m_LocalRotationAxis)
                                  : transform->InverseTransformDirection(m_WorldRotationAxis) + m_LocalRotationAxis;
    }
    k.turn = turn * deltaTime;
    k.damping = std::pow(m_Damping, deltaTime);
    k.growth = std::pow(GrowthBase(m_SizeGrow), deltaTime);
    // Reversed, so that the key index grows with the life left.
    for (int i = 0; i < 5; ++i)
        k.keys[i] = m_ColorAnimation[4 - i];
    if (m_DoesAnimateColor)
        SimulateParticles<true>(particles, info.bounds, k, gAnimatorRand);
    else
        SimulateParticles<false>(particles, info.bounds, k, gAnimatorRand);
}
