/*
 * Bounces an emitter's particles off the physics world after they have moved. The emitter's step
 * reaches this code through a hook table, which finds the collider on the game object and hands it
 * the particle array, the bounds and the frame's time. Each moving particle costs one ray cast; a
 * hit rewrites its position and velocity, may send messages, and then decides whether it stays.
 * Because message handlers can destroy the owners of that data, a false result travels back
 * through the hook to stop the emitter's step.
 */
#include "Runtime/Filters/Particles/WorldParticleCollider.h"

#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Filters/Particles/ParticleEmitter.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Ray.h"

namespace
{
// Shorter moves count as resting. This also keeps the division by distance below away from zero.
const float kMinStep = 0.00001f;

// The class is not registered, so it is looked for by ID.
bool CollideGameObjectParticles(Quarn::GameObject& gameObject, ParticleArray& particles, EmitterInfo& info, float deltaTime)
{
    Quarn::Component* collider = gameObject.QueryComponentByClassID(WorldParticleCollider::GetClassIDStatic());
    // Having no collider counts as success, so the emitter's step goes on as usual.
    return collider == nullptr || static_cast<WorldParticleCollider*>(collider)->CollideParticles(particles, info, deltaTime);
}

// Lives as long as the program, so the pointer handed out at installation stays valid.
const ParticleCollisionHooks kCollisionHooks = { &CollideGameObjectParticles };
} // namespace

void InstallParticleCollisionHooks()
{
    SetParticleCollisionHooks(&kCollisionHooks);
}

WorldParticleCollider::WorldParticleCollider(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode)
    , m_MinKillVelocity(0.0f)
    , m_BounceFactor(0.5f)
    , m_CollisionEnergyLoss(0.0f)
    , m_SendCollisionMessage(false)
{
}

IMPLEMENT_OBJECT_CLASS(WorldParticleCollider)

void WorldParticleCollider::SetDefaults()
{
    Super::SetDefaults();
    m_MinKillVelocity = 0.0f;
    m_BounceFactor = 0.5f;
    m_CollisionEnergyLoss = 0.0f;
    // All 32 bits set: colliders on every layer are hit until the mask is narrowed.
    m_CollidesWith.m_Bits = 0xFFFFFFFFu;
    m_SendCollisionMessage = false;
}

bool WorldParticleCollider::CollideParticles(ParticleArray& particles, EmitterInfo& info, float deltaTime)
{
    PhysicsManager* physics = GetPhysicsManager();
    const Transform* transform = QueryComponent<Transform>();
    if (physics == nullptr || transform == nullptr)
        return true;

    // Local particles are collided in world space: M carries them there
    // (rotation and position, no scale) and its inverse brings them back.
    const bool local = !info.useWorldSpace;
    const Matrix4x4f toWorld = local ? transform->GetLocalToWorldMatrixNoScale() : Matrix4x4f::identity;
    const Matrix4x4f toLocal = local ? transform->GetWorldToLocalMatrixNoScale() : Matrix4x4f::identity;
    // Squared once here, so the speed test in the loop needs no square root.
    const float killSpeedSquared = m_MinKillVelocity * m_MinKillVelocity;
    // A script that hears about a collision may destroy this component or
    // the emitter, whose particle array this is.
    const int selfID = GetInstanceID();
    const Quarn::Component* emitter = GetGameObject().QueryComponentByClassID(ParticleEmitter::GetClassIDStatic());
    // 0 stands for no emitter, in which case only this collider's own survival is checked.
    const int emitterID = emitter != nullptr ? emitter->GetInstanceID() : 0;
    // Captures the IDs by value and not this, so it can still be called after the component is
    // gone.
    const auto destroyed = [selfID, emitterID] {
        return Object::IDToPointer(selfID) == nullptr || (emitterID != 0 && Object::IDToPointer(emitterID) == nullptr);
    };

    // The index moves on only for particles that stay; after a removal the same slot is looked at
    // again.
    for (size_t i = 0; i < particles.size();)
    {
        Particle& p = particles[i];
        Vector3f step = p.velocity * deltaTime;
        Vector3f position = p.position;
        if (local)
        {
            step = toWorld.MultiplyVector3(step);
            position = toWorld.MultiplyPoint3(position);
        }
        const float distance = Magnitude(step);
        // Resting particles cost no cast (nor do broken ones).
        if (!(distance >= kMinStep))
        {
            ++i;
            continue;
        }
        RaycastHit hit;
        // The particle has already moved, so the ray starts one step back and runs over the path
        // just taken, plus half the particle's size. Velocity 10 over 1/64 second with size 0.2
        // gives a length of 0.15625 + 0.1.
        const Ray ray(position - step, step / distance);
        if (!physics->Raycast(ray, distance + p.size * 0.5f, hit, static_cast<SInt32>(m_CollidesWith.m_Bits)))
        {
            ++i;
            continue;
        }

        Vector3f velocity = local ? toWorld.MultiplyVector3(p.velocity) : p.velocity;
        const Vector3f damped = velocity * m_BounceFactor;
        // Mirrors the damped velocity about the surface: with factor 0.5, (0, -10, 0) is damped to
        // (0, -5, 0); its dot product with an upward normal is -5, and the result is (0, 5, 0).
        velocity = damped - hit.normal * (2.0f * Dot(hit.normal, damped));
        // Slightly more than half the size, so the particle's edge ends up just clear of the
        // surface: 0.102 for a size of 0.2.
        position = hit.point + hit.normal * (p.size * 0.51f);
        // Written back before any message goes out, so handlers see the particle after its bounce.
        p.position = local ? toLocal.MultiplyPoint3(position) : position;
        p.velocity = local ? toLocal.MultiplyVector3(velocity) : velocity;

        if (m_SendCollisionMessage && hit.collider != nullptr)
        {
            PPtr<Quarn::GameObject> other(hit.collider->GetGameObjectPtr());
            // Held as a PPtr because the first message may destroy the collider; Resolve then
            // gives null and the second message is skipped.
            PPtr<Collider> otherCollider(hit.collider);
            SendMessage(kParticleCollision, other.Resolve(), Quarn::GameObject::GetClassIDStatic());
            // Checked after each message, before p, particles or any member is used again.
            if (destroyed())
                return false;
            if (Collider* c = otherCollider.Resolve())
                c->SendMessage(kParticleCollision, GetGameObjectPtr(), Quarn::GameObject::GetClassIDStatic());
            if (destroyed())
                return false;
            // The scripts may have changed the particles; this one is looked up again.
            if (i >= particles.size())
                break;
        }

        // Fetched anew, since a handler that resized the array would leave p dangling.
        Particle& bounced = particles[i];
        bounced.energy -= m_CollisionEnergyLoss;
        // Energy of exactly zero, or NaN, also removes the particle. Speed is measured after
        // damping, and as the matrices carry no scale, a local velocity has the same length as in
        // the world.
        if (!(bounced.energy > 0.0f) || SqrMagnitude(bounced.velocity) < killSpeedSquared)
        {
            RemoveParticleAt(particles, i);
            continue;
        }
        // Only particles that stay widen the bounds, which this pass never shrinks.
        info.bounds.Encapsulate(bounced.position);
        ++i;
    }
    return true;
}
