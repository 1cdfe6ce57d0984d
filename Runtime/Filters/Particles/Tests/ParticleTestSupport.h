#pragma once

// The engine classes as the start-up registers them, with the particle
// classes it leaves out; a time manager on a virtual clock that frames
// advance by exact steps; the physics and delayed-call managers in their
// slots; particle systems built through the engine's component rules.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Filters/Particles/EllipsoidParticleEmitter.h"
#include "Runtime/Filters/Particles/MeshParticleEmitter.h"
#include "Runtime/Filters/Particles/ParticleAnimator.h"
#include "Runtime/Filters/Particles/WorldParticleCollider.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

class TimeManager;

// A particle of a second's life (and as much left) at position.
inline Particle MakeTestParticle(const Vector3f& position, float size, const Vector3f& velocity = Vector3f::zero, float rotation = 0.0f,
                                 ColorRGBA32 color = ColorRGBA32(10, 20, 30, 40))
{
    Particle p{};
    p.position = position;
    p.velocity = velocity;
    p.size = size;
    p.rotation = rotation;
    p.energy = p.startEnergy = 1.0f;
    p.color = color;
    return p;
}

// Writes down every "OnParticleCollision" its game object hears, in order,
// into one log shared by all probes: "<receiver> <other>". Class ID 195.
class ParticleCollisionProbe : public Quarn::Component
{
    DECLARE_OBJECT_CLASS(ParticleCollisionProbe, Quarn::Component, 195)
public:
    ParticleCollisionProbe(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}
    static void InitializeClass();
    static std::vector<std::string> s_Heard;
    // Runs after a message is written down (a script's handler would).
    static void (*s_OnHeard)(ParticleCollisionProbe& probe);

protected:
    ~ParticleCollisionProbe() override = default;

private:
    void Collided(Quarn::GameObject* other);
};

// The particle tests' world: the registry, the managers, game objects and
// frames. SetUp once before use, TearDown after.
class ParticleWorld
{
public:
    void SetUpWorld();
    // Destroys every game object and the managers.
    void TearDownWorld();

    // A new active game object at position with the named components.
    Quarn::GameObject& MakeObject(const char* name, const Vector3f& position, std::initializer_list<const char*> components);
    template<class T>
    T& Get(Quarn::GameObject& gameObject)
    {
        T* component = static_cast<T*>(gameObject.QueryComponentByClassID(T::GetClassIDStatic()));
        EXPECT_NE(component, nullptr) << gameObject.GetName();
        return *component;
    }
    // The clock moves on by seconds (a binary fraction keeps it exact), the
    // time manager updates, then every emitter steps.
    void Frame(float seconds);
    // The delayed calls that are due (destruction at the end of the frame).
    void RunDelayedCalls();

    TimeManager* m_Time = nullptr;
};

class ParticleTest : public ::testing::Test, public ParticleWorld
{
protected:
    void SetUp() override { SetUpWorld(); }
    void TearDown() override { TearDownWorld(); }
};
