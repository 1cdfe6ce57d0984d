/*
 * Fills in newborn particles at random points of an ellipsoid. SetupParticles walks the new tail
 * of the array and widens the emitter's shared bounds, while SetupParticle makes one particle from
 * draws of a single generator, so reordering the draws changes every later particle. Shape and
 * spin are worked out in the emitter's own frame, then turned by rotation.
 */
#include "Runtime/Filters/Particles/EllipsoidParticleEmitter.h"

#include "Runtime/BaseClasses/TimeManager.h"

#include <cmath>

namespace
{
const float kCubeRoot = 0.33333334f;
} // namespace

Vector3f RandomInEllipsoidShell(Rand& random, const Vector3f& e, float m)
{
    const Vector3f direction = RandomOnUnitSphere(random);
    // The cube root of a negative draw has no real value.
    const float inner = m > 0.0f ? m : 0.0f;
    // Volume grows with the cube of the radius, so the draw is a share of the volume and its cube
    // root the radius. With m = 0.125 the radius runs from 0.5 to 1.
    const float radius = std::pow(RandomRangeFloat(random, inner, 1.0f), kCubeRoot);
    return Scale(direction, e) * radius;
}

Vector3f RandomScaledInsideUnitSphere(Rand& random, const Vector3f& extents)
{
    return Scale(RandomInsideUnitSphere(random), extents);
}

EllipsoidParticleEmitter::EllipsoidParticleEmitter(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode)
    , m_Ellipsoid(1.0f, 1.0f, 1.0f)
    , m_MinEmitterRange(0.0f)
{
}

IMPLEMENT_OBJECT_CLASS(EllipsoidParticleEmitter)

void EllipsoidParticleEmitter::SetupParticles(ParticleArray& particles, const Vector3f& velocity, const Matrix3x3f& rotation, size_t firstIndex)
{
    const float deltaTime = GetTimeManager().GetDeltaTime();
    MinMaxAABB& bounds = GetInfo().bounds;
    // Entries before firstIndex are left alone, and the bounds are only widened.
    for (size_t i = firstIndex; i < particles.size(); ++i)
    {
        SetupParticle(particles[i], velocity, rotation, deltaTime);
        bounds.Encapsulate(particles[i].position);
    }
}

void EllipsoidParticleEmitter::SetupParticle(Particle& p, const Vector3f& velocity, const Matrix3x3f& rotation, float deltaTime)
{
    Rand& random = GetEllipsoidEmitterRand();
    InitParticleEnergy(random, p, deltaTime);
    p.position = SpreadBirthPosition(random, velocity, deltaTime);
    // Kept unrotated, because the three directions below are built from it before each is turned.
    const Vector3f shellPoint = RandomInEllipsoidShell(random, m_Ellipsoid, m_MinEmitterRange);
    p.position += rotation.MultiplyVector3(shellPoint);
    p.velocity = velocity + rotation.MultiplyVector3(RandomScaledInsideUnitSphere(random, m_RndVelocity));
    SetupRotation(random, p);

    // Around the emitter's y axis, then a mix of x and y, then outwards.
    const Vector3f& t = m_TangentVelocity;
    // For shellPoint (3, 0, 4) this is (0.8, 0, -0.6), at right angles to outwards, (0.6, 0, 0.8).
    const Vector3f aroundY = NormalizeSafe(Vector3f(shellPoint.z, 0.0f, -shellPoint.x));
    const Vector3f mixed = NormalizeSafe(Vector3f(shellPoint.x, 0.0f, -shellPoint.y));
    const Vector3f outwards = NormalizeSafe(shellPoint);
    p.velocity += rotation.MultiplyVector3(aroundY * t.x);
    p.velocity += rotation.MultiplyVector3(mixed * t.y);
    p.velocity += rotation.MultiplyVector3(outwards * t.z);

    p.color = ColorRGBA32(255, 255, 255, 255);
    p.size = RandomRangeFloat(random, m_MinSize, m_MaxSize);
}
