// Particles against a floor of the physics kit: the bounce, the lift, the
// kill rules, the layer mask, local systems, and the two messages.

#include "Runtime/Filters/Particles/Tests/ParticleTestSupport.h"

#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Dynamics/BoxCollider.h"

namespace
{
// A power of two, so that Frame's exact comparison of the delta holds.
const float kColliderFrame = 1.0f / 64.0f;
// Half of it, 0.1, is how far a ray reaches past the particle, and 0.51 of it, 0.102, is how high
// a bounced particle is put above the floor.
const float kSize = 0.2f;

class ParticleColliderTest : public ParticleTest
{
protected:
    // A floor whose top is the plane y = 0.
    Quarn::GameObject& MakeFloor()
    {
        // Height 1 around y = -0.5 puts the top at 0, so a particle's y is also its distance from
        // the surface.
        Quarn::GameObject* floor = CreateGameObjectWithComponents("Floor", { "Transform" });
        Transform& transform = Get<Transform>(*floor);
        transform.SetLocalPosition(Vector3f(0.0f, -0.5f, 0.0f));
        transform.SetLocalScale(Vector3f(40.0f, 1.0f, 40.0f));
        std::string error;
        EXPECT_NE(AddComponentByName(*floor, "BoxCollider", error), nullptr) << error;
        return *floor;
    }

    // A system that neither emits nor animates: its particles are placed by
    // the test and only the collider acts on them.
    EllipsoidParticleEmitter& MakeSystem(const Vector3f& position = Vector3f::zero)
    {
        // Every system gets the name "System", which the message logs show and the handlers search
        // for.
        Quarn::GameObject& system = MakeObject("System", position, { "EllipsoidParticleEmitter", "WorldParticleCollider" });
        EllipsoidParticleEmitter& emitter = Get<EllipsoidParticleEmitter>(system);
        emitter.m_Emit = false;
        return emitter;
    }

    // speed is given as a positive number and points down; energy sets both what is left and the
    // starting amount.
    static Particle Falling(const Vector3f& position, float speed = 10.0f, float energy = 2.0f)
    {
        Particle p{};
        p.position = position;
        p.velocity = Vector3f(0.0f, -speed, 0.0f);
        p.size = kSize;
        p.energy = p.startEnergy = energy;
        p.color = ColorRGBA32(255, 255, 255, 255);
        return p;
    }
};
} // namespace

TEST_F(ParticleColliderTest, AFallingParticleBouncesOffTheFloor)
{
    MakeFloor();
    // Each row is one particle at speed 10 unless it says otherwise. A frame moves it 0.15625, so
    // one ending at -0.05 began at about 0.106, above the floor. Bounced at half speed it leaves
    // at 5, which is under a kill speed of 6 but over 3. An energy of 0.5 less a loss of 0.75 is
    // negative, so that particle is removed. With a half size of 0.1, the ray from a particle
    // ending at 0.08 reaches down to -0.02 and hits, while from 0.11 it stops at 0.01 and misses.
    struct Case
    {
        const char* name;
        Particle particle;
        float minKillVelocity;
        float energyLoss;
        UInt32 layers;
        // hits says whether a bounce is expected, kept whether the particle is still there
        // afterwards; a particle can hit and yet be removed.
        bool hits;
        bool kept;
    } cases[] = {
        // It moved 10/64 this frame and ended below the floor's top.
        { "leaves at half speed, lifted", Falling(Vector3f(1, -0.05f, 2)), 0.0f, 0.0f, 0xFFFFFFFFu, true, true },
        { "slower than the kill speed", Falling(Vector3f(1, -0.05f, 2)), 6.0f, 0.0f, 0xFFFFFFFFu, true, false },
        { "faster than the kill speed", Falling(Vector3f(1, -0.05f, 2)), 3.0f, 0.0f, 0xFFFFFFFFu, true, true },
        { "losing more energy than it has", Falling(Vector3f(1, -0.05f, 2), 10.0f, 0.5f), 0.0f, 0.75f, 0xFFFFFFFFu, true, false },
        { "half its size reaches the surface", Falling(Vector3f(1, 0.08f, 2)), 0.0f, 0.0f, 0xFFFFFFFFu, true, true },
        { "above the floor by more than half its size", Falling(Vector3f(1, 0.11f, 2)), 0.0f, 0.0f, 0xFFFFFFFFu, false, true },
        { "no layer to hit", Falling(Vector3f(1, -0.05f, 2)), 0.0f, 0.0f, 0u, false, true },
        { "resting", Falling(Vector3f(1, -0.05f, 2), 0.0f), 0.0f, 0.0f, 0xFFFFFFFFu, false, true },
    };
    for (const Case& c : cases)
    {
        // A fresh system for each row, destroyed at the end of the loop, so no setting or particle
        // carries over while the floor is shared.
        EllipsoidParticleEmitter& emitter = MakeSystem();
        WorldParticleCollider& collider = Get<WorldParticleCollider>(emitter.GetGameObject());
        collider.m_MinKillVelocity = c.minKillVelocity;
        collider.m_CollisionEnergyLoss = c.energyLoss;
        collider.m_CollidesWith.m_Bits = c.layers;
        emitter.GetParticles().push_back(c.particle);
        Frame(kColliderFrame);
        ASSERT_EQ(emitter.GetParticles().size(), c.kept ? 1u : 0u) << c.name;
        if (c.kept)
        {
            const Particle& p = emitter.GetParticles()[0];
            if (c.hits)
            {
                // The floor's normal is straight up, so only y changes sign: -10 becomes 0.5 * -10
                // * -1 = 5.
                EXPECT_EQ(p.velocity, Vector3f(0.0f, 0.5f * c.particle.velocity.y * -1.0f, 0.0f)) << c.name;
                EXPECT_NEAR(p.position.y, 0.51f * kSize, 1e-6f) << c.name;
                EXPECT_EQ(p.energy, c.particle.energy - c.energyLoss) << c.name;
                // x and z stay the same and the new y, 0.102, is above the old one, so the upper
                // corner of the bounds is the particle's new position itself.
                EXPECT_EQ(emitter.GetInfo().bounds.GetMax(), p.position) << c.name << ": the bounds take the new position";
            }
            else
            {
                // Without a hit nothing is written back, so even the particle left below the
                // floor's top has to keep its exact values.
                EXPECT_EQ(p.velocity, c.particle.velocity) << c.name;
                EXPECT_EQ(p.position, c.particle.position) << c.name;
            }
        }
        DestroyObjectImmediately(&emitter.GetGameObject());
    }
}

TEST_F(ParticleColliderTest, ALocalSystemBouncesInWorldSpace)
{
    MakeFloor();
    EllipsoidParticleEmitter& emitter = MakeSystem(Vector3f(5.0f, 0.0f, 0.0f));
    emitter.m_UseWorldSpace = false;
    // Half a turn about y, which negates x and z and leaves y alone. A collider that forgot to
    // convert either way would get x and z wrong.
    Get<Transform>(emitter.GetGameObject()).SetLocalRotation(Quaternionf(0.0f, 1.0f, 0.0f, 0.0f));
    // Local (1, -0.05, 2) is (4, -0.05, -2) in the world; it falls straight down.
    emitter.GetParticles().push_back(Falling(Vector3f(1.0f, -0.05f, 2.0f)));
    Frame(kColliderFrame);
    ASSERT_EQ(emitter.GetParticles().size(), 1u);
    const Particle& p = emitter.GetParticles()[0];
    // The world result (4, 0.102, -2) comes back to local (1, 0.102, 2). The trip through two
    // matrices may round, hence the tolerances.
    EXPECT_NEAR(p.position.x, 1.0f, 1e-5f);
    EXPECT_NEAR(p.position.y, 0.51f * kSize, 1e-6f);
    EXPECT_NEAR(p.position.z, 2.0f, 1e-5f);
    EXPECT_NEAR(p.velocity.x, 0.0f, 1e-6f);
    EXPECT_NEAR(p.velocity.y, 5.0f, 1e-6f);
    EXPECT_NEAR(p.velocity.z, 0.0f, 1e-6f);
}

TEST_F(ParticleColliderTest, EachBounceTellsTheSystemThenTheFloor)
{
    Quarn::GameObject& floor = MakeFloor();
    std::string error;
    AddComponentByName(floor, "ParticleCollisionProbe", error);
    EllipsoidParticleEmitter& emitter = MakeSystem();
    AddComponentByName(emitter.GetGameObject(), "ParticleCollisionProbe", error);
    WorldParticleCollider& collider = Get<WorldParticleCollider>(emitter.GetGameObject());

    // This particle does bounce, but the message flag is off by default, so neither probe may hear
    // of it.
    emitter.GetParticles().push_back(Falling(Vector3f(1, -0.05f, 2)));
    Frame(kColliderFrame);
    EXPECT_TRUE(ParticleCollisionProbe::s_Heard.empty()) << "only with m_SendCollisionMessage";

    collider.m_SendCollisionMessage = true;
    // assign replaces the particle left from the first frame, so exactly two bounces are reported.
    emitter.GetParticles().assign({ Falling(Vector3f(1, -0.05f, 2)), Falling(Vector3f(3, -0.05f, 2)) });
    Frame(kColliderFrame);
    // Messages go out particle by particle, the system's before the floor's, and are not gathered
    // by receiver.
    EXPECT_EQ(ParticleCollisionProbe::s_Heard, (std::vector<std::string>{ "System Floor", "Floor System", "System Floor", "Floor System" }));
}

TEST_F(ParticleColliderTest, AHandlerMayDestroyTheSystemMidWay)
{
    Quarn::GameObject& floor = MakeFloor();
    std::string error;
    // Only the floor has a probe here, so the message the system gets first leaves no line in the
    // log.
    AddComponentByName(floor, "ParticleCollisionProbe", error);
    EllipsoidParticleEmitter& emitter = MakeSystem();
    Get<WorldParticleCollider>(emitter.GetGameObject()).m_SendCollisionMessage = true;
    // Taken beforehand because emitter refers to a destroyed object once the frame has run.
    const int systemID = emitter.GetGameObject().GetInstanceID();
    // Two particles, so that a loop running on after the destruction would show up as a second
    // line from the floor.
    emitter.GetParticles().assign({ Falling(Vector3f(1, -0.05f, 2)), Falling(Vector3f(3, -0.05f, 2)) });
    // s_OnHeard is a plain function pointer, so the lambda can capture nothing and finds its
    // target by name.
    ParticleCollisionProbe::s_OnHeard = [](ParticleCollisionProbe&) {
        if (Quarn::GameObject* system = FindLiveGameObject("System"))
            DestroyObjectImmediately(system);
    };
    Frame(kColliderFrame);
    EXPECT_EQ(Object::IDToPointer(systemID), nullptr);
    EXPECT_EQ(ParticleCollisionProbe::s_Heard, (std::vector<std::string>{ "Floor System" })) << "nothing more after the system went";
}

TEST_F(ParticleColliderTest, AnimatedParticlesNeverFallThroughTheFloor)
{
    MakeFloor();
    Quarn::GameObject& system = MakeObject("Fountain", Vector3f(0.0f, 1.0f, 0.0f), { "EllipsoidParticleEmitter", "ParticleAnimator", "WorldParticleCollider" });
    EllipsoidParticleEmitter& emitter = Get<EllipsoidParticleEmitter>(system);
    // Spread, random velocity and gravity give the particles many different speeds and angles,
    // unlike the hand-placed ones of the other tests.
    emitter.m_Ellipsoid = Vector3f(0.5f, 0.1f, 0.5f);
    emitter.m_MinEmission = emitter.m_MaxEmission = 200.0f;
    emitter.m_RndVelocity = Vector3f(2.0f, 1.0f, 2.0f);
    Get<ParticleAnimator>(system).m_Force = Vector3f(0.0f, -9.81f, 0.0f);
    int bounced = 0;
    // 120 frames of 1/64 second make 1.875 seconds, long enough to fall the one unit to the floor,
    // which takes about 0.45 seconds from rest.
    for (int i = 0; i < 120; ++i)
    {
        Frame(kColliderFrame);
        for (const Particle& p : emitter.GetParticles())
        {
            // Holds on every frame, not just at the end: a bounced particle is put back above the
            // surface in the same step that found the hit.
            ASSERT_GE(p.position.y, 0.0f) << "frame " << i;
            // Adds one for each rising particle in each frame, so the same particle may count many
            // times; the test needs only a sum above zero.
            bounced += p.velocity.y > 0.0f ? 1 : 0;
        }
    }
    EXPECT_GT(bounced, 0);
}

TEST_F(ParticleColliderTest, AHandlerMayDestroyOrDeactivateAnyPartOfAnySystem)
{
    // Two systems over the floor, stepped in the order they were made; the
    // floor's handler acts on the first message it hears.
    enum Action
    {
        kDestroyFirstEmitter,
        kDestroyFirstCollider,
        kDestroySecondSystem,
        kDeactivateSecondSystem,
    };
    // Losing its emitter or its collider ends the first system's pass after one bounce, yet the
    // second system must still be stepped. Losing the second system leaves the first to finish
    // both of its bounces, and the second must then not be stepped.
    struct Case
    {
        const char* name;
        Action action;
        size_t heard; // bounces of the first system the floor heard
        bool secondStepped;
    } cases[] = {
        { "the first system's emitter alone", kDestroyFirstEmitter, 1, true },
        { "the first system's collider alone", kDestroyFirstCollider, 1, true },
        { "the system stepped next", kDestroySecondSystem, 2, false },
        { "the system stepped next, deactivated", kDeactivateSecondSystem, 2, false },
    };
    // Static, because the handler below cannot capture and still convert to a function pointer.
    static Action s_Action;
    Quarn::GameObject& floor = MakeFloor();
    std::string error;
    AddComponentByName(floor, "ParticleCollisionProbe", error);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ParticleCollisionProbe::s_Heard.clear();
        EllipsoidParticleEmitter& first = MakeSystem();
        // The second system keeps the flag off, so whatever the floor hears comes from the first.
        Get<WorldParticleCollider>(first.GetGameObject()).m_SendCollisionMessage = true;
        first.GetParticles().assign({ Falling(Vector3f(1, -0.05f, 2)), Falling(Vector3f(3, -0.05f, 2)) });
        EllipsoidParticleEmitter& second = MakeSystem();
        // Renamed so that the handler can tell the two apart by name.
        second.GetGameObject().SetName("Second");
        second.GetParticles().assign({ Falling(Vector3f(5, -0.05f, 2)) });
        // The handler may destroy what first and second refer to, so after the frame both objects
        // are reached through their IDs.
        const int firstID = first.GetGameObject().GetInstanceID();
        const int secondID = second.GetGameObject().GetInstanceID();

        s_Action = c.action;
        ParticleCollisionProbe::s_OnHeard = [](ParticleCollisionProbe&) {
            // Clears itself before acting, so the first system's second bounce is logged without
            // triggering the action again.
            ParticleCollisionProbe::s_OnHeard = nullptr;
            Quarn::GameObject* system = FindLiveGameObject(s_Action == kDestroyFirstEmitter || s_Action == kDestroyFirstCollider ? "System" : "Second");
            ASSERT_NE(system, nullptr);
            if (s_Action == kDestroyFirstEmitter)
                DestroyObjectImmediately(system->QueryComponentByClassID(ParticleEmitter::GetClassIDStatic()));
            else if (s_Action == kDestroyFirstCollider)
                DestroyObjectImmediately(system->QueryComponentByClassID(WorldParticleCollider::GetClassIDStatic()));
            else if (s_Action == kDestroySecondSystem)
                DestroyObjectImmediately(system);
            else
                system->Deactivate(kNormalDeactivate);
        };
        // Steps both systems in one pass, with the handler cutting in during the first one's
        // collisions.
        Frame(kColliderFrame);
        ParticleCollisionProbe::s_OnHeard = nullptr;

        EXPECT_EQ(ParticleCollisionProbe::s_Heard, std::vector<std::string>(c.heard, "Floor System")) << "a broken system stops at the message";
        // No action removes the first game object itself, only one of its components at most.
        ASSERT_NE(Object::IDToPointer(firstID), nullptr);
        // A deactivated system still resolves and must show its particle falling as before; a
        // destroyed one gives null and takes the else branch.
        if (Quarn::GameObject* secondObject = static_cast<Quarn::GameObject*>(Object::IDToPointer(secondID)))
        {
            const ParticleArray& particles = Get<EllipsoidParticleEmitter>(*secondObject).GetParticles();
            ASSERT_EQ(particles.size(), 1u);
            // A velocity still pointing down means the second system's collider did not run in
            // this frame.
            EXPECT_EQ(particles[0].velocity.y > 0.0f, c.secondStepped) << "the second system bounced";
            DestroyObjectImmediately(secondObject);
        }
        else
            EXPECT_FALSE(c.secondStepped);
        // Frees the name "System" for the next case, whose handler would otherwise have two
        // objects to choose from.
        DestroyObjectImmediately(static_cast<Quarn::GameObject*>(Object::IDToPointer(firstID)));
    }
}
