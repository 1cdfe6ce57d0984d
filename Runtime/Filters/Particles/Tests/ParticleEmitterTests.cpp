// The emitter's limits and life cycle, the ellipsoid's shell and tangent
// velocity, and the mesh shape's modes and failures: behaviour that the golden
// states do not single out.

#include "Runtime/Filters/Particles/Tests/ParticleTestSupport.h"

#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/ClassRegistration.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

namespace
{
// Steps small particle systems frame by frame and compares the particle array with counts,
// positions and velocities worked out by hand. A test builds its system with a helper, sets the
// fields under test, calls Frame and then reads the emitter. The frame length is a power of two
// and so exact in a float: 640 particles a second give 10 a frame, and 192 give 3. The engine's
// random generators are shared by all systems, so a test that compares two runs has to control
// their seeds and the number of live systems. Loops over cases therefore destroy their system
// before the next round.
const float kFrame = 1.0f / 64.0f;

// Adds a builder for ellipsoid systems to the particle fixture. Without an animator nothing moves
// or ages the particles, so a test can read the state they were born with; with one, they also
// move, age and die.
class EmitterTest : public ParticleTest
{
protected:
    // A still, point-like world-space system: particles are born at the
    // emitter, with the emit velocity only.
    EllipsoidParticleEmitter& MakeEllipsoid(const Vector3f& position = Vector3f::zero, bool withAnimator = false)
    {
        Quarn::GameObject& system = withAnimator ? MakeObject("System", position, { "EllipsoidParticleEmitter", "ParticleAnimator" })
                                                 : MakeObject("System", position, { "EllipsoidParticleEmitter" });
        EllipsoidParticleEmitter& emitter = Get<EllipsoidParticleEmitter>(system);
        // With all three axes zero, the shape places each particle exactly at the emitter, so a
        // test that sets no ellipsoid of its own need not allow for a random offset.
        emitter.m_Ellipsoid = Vector3f::zero;
        return emitter;
    }
};
} // namespace

TEST_F(EmitterTest, CapacityFollowsTheRateTimesTheLifeInSinglePrecision)
{
    // For a continuous emitter the capacity is rate times energy plus one: 50 x 3 gives 151, and
    // 0.5 x 1 still gives one slot. A product of zero or less reserves nothing. The one-shot rows
    // with an energy of 100 show that a burst ignores the energy and rounds the rate: 10.4 gives
    // 10, 10.5 gives 11. The limit of 16250 applies before the extra slot is added, hence 16251
    // against 16250.
    struct Case
    {
        const char* name;
        bool oneShot;
        float maxEmission, maxEnergy;
        size_t capacity;
    } cases[] = {
        { "50 a second for 3 seconds", false, 50.0f, 3.0f, 151 },
        { "the cap plus one", false, 100000.0f, 1.0f, 16251 },
        { "a product below 1", false, 0.5f, 1.0f, 1 },
        { "a product of 0", false, 0.0f, 3.0f, 0 },
        { "a negative rate", false, -5.0f, 3.0f, 0 },
        { "one-shot, rounded", false, 10.0f, 1.0f, 11 },
        { "one-shot, rounded down", true, 10.4f, 100.0f, 10 },
        { "one-shot, rounded up", true, 10.5f, 100.0f, 11 },
        { "one-shot past the cap", true, 100000.0f, 1.0f, 16250 },
    };
    for (const Case& c : cases)
    {
        EllipsoidParticleEmitter& emitter = MakeEllipsoid();
        emitter.m_OneShot = c.oneShot;
        emitter.m_MinEmission = emitter.m_MaxEmission = c.maxEmission;
        emitter.m_MaxEnergy = c.maxEnergy;
        // The capacity is read after one step because the step sizes the array. The comparison is
        // exact, so reserving generously would fail as well.
        Frame(kFrame);
        EXPECT_EQ(emitter.GetParticles().capacity(), c.capacity) << c.name;
        DestroyObjectImmediately(&emitter.GetGameObject());
    }
}

TEST_F(EmitterTest, NeverMoreThan16250Particles)
{
    // A rate far above the capacity is lowered to it.
    EllipsoidParticleEmitter& emitter = MakeEllipsoid();
    emitter.m_MinEmission = emitter.m_MaxEmission = 100000.0f;
    // An energy of 100 seconds outlasts both steps. The first step asks for 100000 particles and
    // gets 16250; the second finds the array full and must add none.
    emitter.m_MinEnergy = emitter.m_MaxEnergy = 100.0f;
    Frame(1.0f);
    EXPECT_EQ(emitter.GetParticles().size(), 16250u);
    Frame(1.0f);
    EXPECT_EQ(emitter.GetParticles().size(), 16250u);

    // A scripted burst on an empty emitter.
    EllipsoidParticleEmitter& scripted = MakeEllipsoid();
    // EmitParticles is called directly, without a Frame, so this limit has to hold inside the call
    // itself and not only in the per-frame emission. With m_Emit off, only the scripted call can
    // add particles.
    scripted.m_Emit = false;
    scripted.EmitParticles(20000, 0.0f);
    EXPECT_EQ(scripted.GetParticles().size(), 16250u);
}

TEST_F(EmitterTest, AOneShotBurstWaitsUntilTheLastParticleDied)
{
    EllipsoidParticleEmitter& emitter = MakeEllipsoid(Vector3f::zero, true);
    emitter.m_OneShot = true;
    emitter.m_MinEmission = emitter.m_MaxEmission = 10.0f;
    // The shortest life is 0.05 / 0.015625 = 3.2 frames, which is why the burst must still be
    // there before frame 4. The longest is well below the 100 frames that bound the loop.
    emitter.m_MinEnergy = 0.05f;
    emitter.m_MaxEnergy = 0.1f;
    Frame(kFrame);
    EXPECT_EQ(emitter.GetParticles().size(), 10u);
    // Starts at 1 because the step that made the burst counts as a frame of its life.
    int frames = 1;
    while (!emitter.GetParticles().empty() && frames < 100)
    {
        Frame(kFrame);
        ++frames;
        // A second burst started while some of the first is alive would push the size above 10.
        EXPECT_LE(emitter.GetParticles().size(), 10u);
    }
    ASSERT_TRUE(emitter.GetParticles().empty());
    EXPECT_GE(frames, 4) << "the burst lives its energy";
    // The step that found the array empty emitted nothing: the animator
    // emptied it after the emission. The next one bursts.
    Frame(kFrame);
    EXPECT_EQ(emitter.GetParticles().size(), 10u);
}

TEST_F(EmitterTest, NewParticlesInheritTheEmittersMotionInWorldSpaceOnly)
{
    struct Case
    {
        const char* name;
        bool worldSpace;
        Vector3f expected;
    } cases[] = {
        // 10 units in 1/8 s at 0.05 of the emitter's speed.
        { "world space", true, Vector3f(4.0f, 0.0f, 0.0f) },
        { "local space", false, Vector3f::zero },
    };
    for (const Case& c : cases)
    {
        EllipsoidParticleEmitter& emitter = MakeEllipsoid();
        emitter.m_UseWorldSpace = c.worldSpace;
        // 16 a second over 1/8 s gives two particles a step. Indices 0 and 1 are thus the first
        // emission, and index 3 is the last of the second.
        emitter.m_MinEmission = emitter.m_MaxEmission = 16.0f;
        Transform& transform = Get<Transform>(emitter.GetGameObject());
        // The first emission inherits nothing, however far the emitter went.
        transform.SetLocalPosition(Vector3f(-50.0f, 0.0f, 0.0f));
        Frame(0.125f);
        ASSERT_EQ(emitter.GetParticles().size(), 2u) << c.name;
        EXPECT_EQ(emitter.GetParticles()[0].velocity, Vector3f::zero) << c.name;

        transform.SetLocalPosition(Vector3f(-40.0f, 0.0f, 0.0f));
        Frame(0.125f);
        ASSERT_EQ(emitter.GetParticles().size(), 4u) << c.name;
        // No animator runs here, so the velocity is still the one given at birth. Only the
        // distance between the two steps counts: 10 / 0.125 = 80 units a second, times 0.05 is 4.
        EXPECT_EQ(emitter.GetParticles()[3].velocity, c.expected) << c.name;
        DestroyObjectImmediately(&emitter.GetGameObject());
    }
}

TEST_F(EmitterTest, ADisabledEmitterChangesNothing)
{
    EllipsoidParticleEmitter& emitter = MakeEllipsoid(Vector3f::zero, true);
    emitter.m_MaxSize = 0.5f;
    emitter.m_MinEmission = emitter.m_MaxEmission = 640.0f;
    Frame(kFrame);
    // Both snapshots are copies, so later steps cannot change what the test compares against.
    const ParticleArray before = emitter.GetParticles();
    const EmitterInfo info = emitter.GetInfo();
    ASSERT_FALSE(before.empty());
    emitter.m_Enabled = false;
    // The new size would show in the info's maxima if a disabled emitter still refreshed them.
    // They must keep the values of the last enabled step.
    emitter.m_MaxSize = 2.0f;
    Frame(kFrame);
    Frame(kFrame);
    // Disabling leaves the emitter registered and only stops its work, unlike deactivating the
    // object, which takes it off the list. The unchanged energy below also shows that the animator
    // does not age particles while the emitter is disabled.
    EXPECT_TRUE(emitter.IsInEmitterList());
    ASSERT_EQ(emitter.GetParticles().size(), before.size());
    EXPECT_EQ(emitter.GetParticles()[0].energy, before[0].energy);
    EXPECT_EQ(emitter.GetInfo().maxEmitterParticleSize, info.maxEmitterParticleSize);
    EXPECT_EQ(emitter.GetInfo().maxParticleSize, info.maxParticleSize);
}

TEST_F(EmitterTest, AnInactiveSystemKeepsItsParticlesFrozen)
{
    EllipsoidParticleEmitter& emitter = MakeEllipsoid(Vector3f::zero, true);
    Frame(kFrame);
    Frame(kFrame);
    ASSERT_FALSE(emitter.GetParticles().empty());
    ASSERT_TRUE(emitter.GetInfo().hasEmitted);
    const ParticleArray before = emitter.GetParticles();

    // Deactivation unregisters the emitter and clears hasEmitted but keeps the array. The Frame
    // that follows must therefore leave the size and the energy as they were.
    emitter.GetGameObject().Deactivate(kNormalDeactivate);
    EXPECT_FALSE(emitter.IsInEmitterList());
    EXPECT_FALSE(emitter.GetInfo().hasEmitted);
    Frame(kFrame);
    ASSERT_EQ(emitter.GetParticles().size(), before.size());
    EXPECT_EQ(emitter.GetParticles()[0].energy, before[0].energy);

    emitter.GetGameObject().Activate();
    EXPECT_TRUE(emitter.IsInEmitterList());
    Frame(kFrame);
    // One step after reactivation takes exactly one frame length off the energy. The time spent
    // inactive is not made up, so a larger drop would be an error.
    EXPECT_EQ(emitter.GetParticles()[0].energy, before[0].energy - kFrame) << "the particles go on from where they were";
}

TEST_F(EmitterTest, WithoutAnAnimatorParticlesStayUntilTheArrayIsFull)
{
    EllipsoidParticleEmitter& emitter = MakeEllipsoid();
    emitter.m_MinEmission = emitter.m_MaxEmission = 8.0f;
    emitter.m_MinEnergy = emitter.m_MaxEnergy = 1.0f;
    // Twenty steps of 1/8 s last 2.5 s, longer than the energy of 1, and ask for 20 particles in
    // all. An animator would have removed the first ones by then; without it the array fills its 9
    // slots and stops.
    for (int i = 0; i < 20; ++i)
        Frame(0.125f);
    // Capacity 8 x 1 + 1.
    EXPECT_EQ(emitter.GetParticles().size(), 9u);
    EXPECT_EQ(emitter.GetParticles()[0].energy, 1.126f) << "nothing ages them";
}

TEST_F(EmitterTest, ReseedingReplaysTheSameParticles)
{
    // Builds the same system each time, so two runs can differ only through the state of the
    // generators. The ellipsoid, the random velocity, the random force and the emission range are
    // all set so that several kinds of draw affect the result. The array is copied before the
    // object that owns it is destroyed.
    auto run = [this] {
        EllipsoidParticleEmitter& emitter = MakeEllipsoid(Vector3f(1.0f, 2.0f, 3.0f), true);
        emitter.m_Ellipsoid = Vector3f(1.0f, 2.0f, 3.0f);
        emitter.m_MinEmission = 30.0f;
        emitter.m_RndVelocity = Vector3f(1.0f, 1.0f, 1.0f);
        Get<ParticleAnimator>(emitter.GetGameObject()).m_RndForce = Vector3f(2.0f, 2.0f, 2.0f);
        for (int i = 0; i < 20; ++i)
            Frame(kFrame);
        const ParticleArray particles = emitter.GetParticles();
        DestroyObjectImmediately(&emitter.GetGameObject());
        return particles;
    };
    ResetParticleSystemRandomGenerators();
    const ParticleArray first = run();
    // Runs straight after the first with no seeding in between, so it continues the sequences
    // where that run left them.
    const ParticleArray unseeded = run();
    ResetParticleSystemRandomGenerators();
    const ParticleArray second = run();
    ASSERT_FALSE(first.empty());
    // The sizes are asserted first because the loop indexes both arrays with the first one's size.
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i)
    {
        EXPECT_EQ(first[i].position, second[i].position) << i;
        EXPECT_EQ(first[i].velocity, second[i].velocity) << i;
    }
    EXPECT_NE(first[0].position, unseeded[0].position) << "the generators run on without a re-seed";

    // A scripted run's seed: the same seed replays the same particles, another
    // seed draws others, and seed 0 is the fixed seeds again.
    auto same = [](const ParticleArray& a, const ParticleArray& b) {
        // Different sizes already mean different runs, and returning here keeps the loop from
        // reading past the end of b.
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (!(a[i].position == b[i].position) || !(a[i].velocity == b[i].velocity) || a[i].energy != b[i].energy)
                return false;
        return true;
    };
    SetParticleSystemRunSeed(7);
    const ParticleArray seven = run();
    SetParticleSystemRunSeed(8);
    const ParticleArray eight = run();
    SetParticleSystemRunSeed(7);
    const ParticleArray sevenAgain = run();
    SetParticleSystemRunSeed(0);
    const ParticleArray fixedSeeds = run();
    EXPECT_TRUE(same(seven, sevenAgain)) << "seed 7 twice";
    EXPECT_FALSE(same(seven, eight)) << "seeds 7 and 8";
    EXPECT_FALSE(same(seven, first)) << "seed 7 and the fixed seeds";
    EXPECT_TRUE(same(fixedSeeds, first)) << "seed 0 is the fixed seeds";
    // Each generator draws its own sequence under a run seed too.
    SetParticleSystemRunSeed(7);
    // Takes the first value of each generator directly after seeding. Two generators given the
    // same derived seed would return the same value, which the six pairwise comparisons below
    // would catch.
    const uint32_t draws[] = { GetParticleEmitterRand().Get(), GetParticleAnimatorRand().Get(), GetEllipsoidEmitterRand().Get(),
                               GetMeshEmitterRand().Get() };
    // The draws are already stored, so the generators go back to the fixed seeds before the
    // comparisons.
    SetParticleSystemRunSeed(0);
    for (size_t i = 0; i < 4; ++i)
        for (size_t j = i + 1; j < 4; ++j)
            EXPECT_NE(draws[i], draws[j]) << i << " and " << j;
}

// A scripted run's seed and the draws of one engine start end with it: the
// next start in the process draws what a new process draws.
TEST_F(EmitterTest, AnEngineCleanUpGivesTheNextStartTheFixedSeeds)
{
    auto run = [this] {
        EllipsoidParticleEmitter& emitter = MakeEllipsoid(Vector3f(1.0f, 2.0f, 3.0f), true);
        emitter.m_Ellipsoid = Vector3f(1.0f, 2.0f, 3.0f);
        emitter.m_RndVelocity = Vector3f(1.0f, 1.0f, 1.0f);
        Get<ParticleAnimator>(emitter.GetGameObject()).m_RndForce = Vector3f(2.0f, 2.0f, 2.0f);
        for (int i = 0; i < 10; ++i)
            Frame(kFrame);
        const ParticleArray particles = emitter.GetParticles();
        DestroyObjectImmediately(&emitter.GetGameObject());
        return particles;
    };
    const ParticleArray first = run();
    ASSERT_FALSE(first.empty());

    // Moves the generators away from their fixed start in two ways, by a run seed and by the draws
    // of a whole run whose particles are not needed. The clean-up has to undo both.
    SetParticleSystemRunSeed(9);
    run();
    TearDownWorld();
    CleanupEngine();

    struct Case
    {
        const char* name;
        // A function pointer rather than a reference, so the generator is fetched when the loop
        // calls it, after the clean-up.
        Rand& (*generator)();
        unsigned seed;
    } cases[] = {
        { "the animator's", &GetParticleAnimatorRand, kParticleAnimatorRandSeed },
        { "the ellipsoid emitter's", &GetEllipsoidEmitterRand, kEllipsoidEmitterRandSeed },
        { "the mesh emitter's", &GetMeshEmitterRand, kMeshEmitterRandSeed },
        { "the emitter's", &GetParticleEmitterRand, 5 },
    };
    for (const Case& c : cases)
    {
        Rand fresh(c.seed);
        // This draw uses up the first value of each generator. The run below must still equal the
        // first run, so SetUpWorld has to start the sequences again as well.
        EXPECT_EQ(c.generator().Get(), fresh.Get()) << c.name;
    }

    SetUpWorld();
    const ParticleArray again = run();
    ASSERT_EQ(again.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i)
    {
        EXPECT_EQ(again[i].position, first[i].position) << i;
        EXPECT_EQ(again[i].velocity, first[i].velocity) << i;
    }
}

// ---- The ellipsoid ----

TEST(EllipsoidShell, PointsLieWhereTheLimitsSay)
{
    // The inner limit is a fraction of volume, so the radius is its cube root: 0.5 gives 0.7937,
    // and 1 gives the surface. A limit of 8 gives 2, which puts the points between radius 1 and 2,
    // outside the ellipsoid.
    struct Case
    {
        const char* name;
        Vector3f axes;
        float inner;
        float minRadius, maxRadius; // of the point scaled back to the unit sphere
    } cases[] = {
        { "the whole volume", Vector3f(1.0f, 2.0f, 3.0f), 0.0f, 0.0f, 1.0f },
        { "the surface", Vector3f(2.0f, 0.5f, 1.0f), 1.0f, 1.0f, 1.0f },
        { "a shell", Vector3f(1.0f, 1.0f, 1.0f), 0.5f, 0.7937005f, 1.0f },
        { "outside the ellipsoid", Vector3f(1.0f, 1.0f, 1.0f), 8.0f, 1.0f, 2.0f },
    };
    for (const Case& c : cases)
    {
        Rand random(17);
        for (int i = 0; i < 500; ++i)
        {
            const Vector3f p = RandomInEllipsoidShell(random, c.axes, c.inner);
            // Dividing by the axes turns the ellipsoid back into a unit sphere, so one pair of
            // radius limits serves for any axes. That needs non-zero axes, and the zero ellipsoid
            // is tested on its own below.
            const float radius = Magnitude(Vector3f(p.x / c.axes.x, p.y / c.axes.y, p.z / c.axes.z));
            ASSERT_GE(radius, c.minRadius - 1e-5f) << c.name;
            ASSERT_LE(radius, c.maxRadius + 1e-5f) << c.name;
        }
    }

    Rand random(17);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(RandomInEllipsoidShell(random, Vector3f::zero, 0.0f), Vector3f::zero);
}

TEST(EllipsoidShell, ANegativeInnerLimitFillsTheVolumeAsZeroDoes)
{
    // Two generators with the same seed advance side by side. Equal points over 200 rounds
    // therefore also require both limits to use the same number of draws; one extra draw would
    // separate the sequences.
    Rand negative(5), zero(5);
    for (int i = 0; i < 200; ++i)
    {
        const Vector3f p = RandomInEllipsoidShell(negative, Vector3f(1.0f, 1.0f, 1.0f), -0.5f);
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        ASSERT_EQ(p, RandomInEllipsoidShell(zero, Vector3f(1.0f, 1.0f, 1.0f), 0.0f));
    }
}

TEST_F(EmitterTest, TangentVelocitySpinsAboutTheEmittersYAxis)
{
    // On a sphere of radius 1: a particle born at (1, 0, 0) moves towards -z,
    // one at (0, 0, 1) towards +x; the z term pushes outwards.
    struct Case
    {
        const char* name;
        Vector3f tangent;
    } cases[] = {
        { "around y", Vector3f(1.0f, 0.0f, 0.0f) },
        { "outwards", Vector3f(0.0f, 0.0f, 2.0f) },
    };
    for (const Case& c : cases)
    {
        EllipsoidParticleEmitter& emitter = MakeEllipsoid();
        emitter.m_Ellipsoid = Vector3f(1.0f, 1.0f, 1.0f);
        // An inner limit of 1 puts every particle on the surface, away from the centre, where no
        // outward or tangent direction exists.
        emitter.m_MinEmitterRange = 1.0f;
        emitter.m_TangentVelocity = c.tangent;
        emitter.m_MinEmission = emitter.m_MaxEmission = 640.0f;
        Frame(kFrame);
        ASSERT_EQ(emitter.GetParticles().size(), 10u) << c.name;
        for (const Particle& p : emitter.GetParticles())
        {
            const Vector3f s = p.position;
            // Works out the direction from each particle's own position, which is still its
            // birthplace because no animator moves it. At (1, 0, 0) the first form gives (0, 0,
            // -1); the second gives the outward direction at the speed of the z term, 2.
            const Vector3f expected = c.tangent.x != 0.0f ? NormalizeSafe(Vector3f(s.z, 0.0f, -s.x)) : NormalizeSafe(s) * c.tangent.z;
            EXPECT_NEAR(p.velocity.x, expected.x, 1e-5f) << c.name;
            EXPECT_NEAR(p.velocity.y, expected.y, 1e-5f) << c.name;
            EXPECT_NEAR(p.velocity.z, expected.z, 1e-5f) << c.name;
        }
        DestroyObjectImmediately(&emitter.GetGameObject());
    }
}

// ---- The mesh shape ----

namespace
{
class MeshEmitterTest : public EmitterTest
{
protected:
    // Empty normals or indices are not set at all, which gives the tests a mesh that lacks them.
    // The vertices go in before the indices that refer to them.
    Mesh* NewMesh(const std::vector<Vector3f>& vertices, const std::vector<Vector3f>& normals, const std::vector<UInt16>& indices, bool strip)
    {
        Mesh* mesh = NewObject<Mesh>();
        mesh->SetDefaults();
        mesh->Awake(kAwakeCreatedAtRunTime);
        mesh->SetVertices(vertices.data(), vertices.size());
        if (!normals.empty())
            mesh->SetNormals(normals.data(), normals.size());
        if (!indices.empty())
        {
            // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void.
            EXPECT_TRUE(mesh->SetIndicesUInt16(indices.data(), indices.size(), 0, strip));
        }
        return mesh;
    }

    // Accepts a null mesh, which one of the failure cases uses. The energy of 10 seconds is far
    // longer than the few frames a test runs, so the animator removes no particle and the counts
    // follow from the rate alone.
    MeshParticleEmitter& MakeMeshEmitter(Mesh* mesh)
    {
        Quarn::GameObject& system = MakeObject("Mesh System", Vector3f::zero, { "MeshParticleEmitter", "ParticleAnimator" });
        MeshParticleEmitter& emitter = Get<MeshParticleEmitter>(system);
        emitter.SetMesh(mesh);
        emitter.m_MinEnergy = emitter.m_MaxEnergy = 10.0f;
        return emitter;
    }
};

// A unit square in the plane z = 0. The list below covers it with two triangles that share the
// edge between vertices 1 and 2.
const std::vector<Vector3f> kSquare = { Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 0) };
const std::vector<UInt16> kSquareTriangles = { 0, 2, 1, 1, 2, 3 };
} // namespace

TEST_F(MeshEmitterTest, SystematicModeTakesTheVerticesInTurnAcrossFrames)
{
    Mesh* mesh = NewMesh(kSquare, {}, kSquareTriangles, false);
    MeshParticleEmitter& emitter = MakeMeshEmitter(mesh);
    emitter.m_Systematic = true;
    emitter.m_MinEmission = emitter.m_MaxEmission = 192.0f; // 3 a frame
    Frame(kFrame);
    Frame(kFrame);
    const int expected[] = { 0, 1, 2, 3, 0, 1 };
    ASSERT_EQ(emitter.GetParticles().size(), 6u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(emitter.GetParticles()[i].position, kSquare[expected[i]]) << i;
    // Six particles over four vertices go round once and use two more, so the position kept for
    // the next frame is 2.
    EXPECT_EQ(emitter.GetNextVertex(), 2);

    // A mesh of two vertices: the next vertex starts again at 0.
    mesh->SetIndicesUInt16(nullptr, 0, 0, false);
    mesh->SetVertices(kSquare.data(), 2);
    // The temporary vector lives until the end of the full expression, so its data stays valid
    // throughout the call.
    mesh->SetIndicesUInt16(std::vector<UInt16>{ 0, 1, 1 }.data(), 3, 0, false);
    Frame(kFrame);
    ASSERT_EQ(emitter.GetParticles().size(), 9u);
    EXPECT_EQ(emitter.GetParticles()[6].position, kSquare[0]);
    EXPECT_EQ(emitter.GetParticles()[7].position, kSquare[1]);
    EXPECT_EQ(emitter.GetParticles()[8].position, kSquare[0]);
}

TEST_F(MeshEmitterTest, NormalVelocityFollowsTheScaledSurface)
{
    // The plane x + y = 1 stretched to twice its width: its normal becomes
    // (0.5, 1, 0) normalised, at right angles to the stretched surface.
    const std::vector<Vector3f> vertices = { Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 0, 1) };
    const float n = 0.70710677f;
    Mesh* mesh = NewMesh(vertices, { Vector3f(n, n, 0), Vector3f(n, n, 0), Vector3f(n, n, 0) }, { 0, 1, 2 }, false);
    MeshParticleEmitter& emitter = MakeMeshEmitter(mesh);
    // A normal has to be divided by the scale, not multiplied by it: (n / 2, n) points along (0.5,
    // 1, 0). Multiplying would give the direction (2, 1, 0), whose dot product with the stretched
    // edge (-2, 1, 0) is -3 instead of 0.
    Get<Transform>(emitter.GetGameObject()).SetLocalScale(Vector3f(2.0f, 1.0f, 1.0f));
    emitter.m_Systematic = true;
    emitter.m_MinNormalVelocity = emitter.m_MaxNormalVelocity = 1.0f;
    emitter.m_MinEmission = emitter.m_MaxEmission = 192.0f;
    Frame(kFrame);
    ASSERT_EQ(emitter.GetParticles().size(), 3u);
    const Vector3f expected = NormalizeSafe(Vector3f(0.5f, 1.0f, 0.0f));
    const Particle& first = emitter.GetParticles()[0];
    // The animator already moves a particle in the step that creates it, so the position is the
    // scaled vertex plus one frame of its velocity.
    EXPECT_EQ(first.position, Vector3f(2.0f, 0.0f, 0.0f) + first.velocity * kFrame) << "twice as wide along x";
    EXPECT_NEAR(first.velocity.x, expected.x, 1e-6f);
    EXPECT_NEAR(first.velocity.y, expected.y, 1e-6f);
    EXPECT_NEAR(Dot(first.velocity, Vector3f(-2.0f, 1.0f, 0.0f)), 0.0f, 1e-6f) << "at right angles to the stretched edge";
}

TEST_F(MeshEmitterTest, WithoutNormalsTheNormalSpeedAddsNothing)
{
    Mesh* mesh = NewMesh(kSquare, {}, kSquareTriangles, false);
    // Vertices and triangles are both tried, since each mode has to cope with missing normals. The
    // mesh is shared by both rounds.
    for (bool triangles : { false, true })
    {
        MeshParticleEmitter& emitter = MakeMeshEmitter(mesh);
        emitter.m_InterpolateTriangles = triangles;
        emitter.m_LocalVelocity = Vector3f(1.0f, 2.0f, 3.0f);
        emitter.m_MinEmission = emitter.m_MaxEmission = 640.0f;
        emitter.m_MinNormalVelocity = 5.0f;
        emitter.m_MaxNormalVelocity = 10.0f;
        // A damping of 1 leaves the velocity as it was emitted, so it can be compared exactly
        // after the animator's step.
        Get<ParticleAnimator>(emitter.GetGameObject()).m_Damping = 1.0f;
        Frame(kFrame);
        ASSERT_FALSE(emitter.GetParticles().empty());
        for (const Particle& p : emitter.GetParticles())
            EXPECT_EQ(p.velocity, Vector3f(1.0f, 2.0f, 3.0f)) << (triangles ? "triangles" : "vertices");
        DestroyObjectImmediately(&emitter.GetGameObject());
    }
}

TEST_F(MeshEmitterTest, TrianglesComeFromTheListOnly)
{
    // Ten triangles, triangle t in the plane z = t.
    std::vector<Vector3f> vertices;
    std::vector<UInt16> indices;
    for (int t = 0; t < 10; ++t)
    {
        const float z = static_cast<float>(t);
        vertices.insert(vertices.end(), { Vector3f(0, 0, z), Vector3f(1, 0, z), Vector3f(0, 1, z) });
        // Triangle t uses the vertices 3t to 3t + 2, so the last one ends at 29 and the extra
        // vertex 30 belongs to no triangle.
        indices.insert(indices.end(), { UInt16(3 * t), UInt16(3 * t + 1), UInt16(3 * t + 2) });
    }
    // Unused vertices past the list would show as other planes.
    vertices.push_back(Vector3f(0, 0, 50));
    MeshParticleEmitter& emitter = MakeMeshEmitter(NewMesh(vertices, {}, indices, false));
    emitter.m_InterpolateTriangles = true;
    emitter.m_MinEmission = emitter.m_MaxEmission = 6400.0f;
    Frame(kFrame);
    ASSERT_EQ(emitter.GetParticles().size(), 100u);
    std::set<float> planes;
    for (const Particle& p : emitter.GetParticles())
    {
        // Rounding absorbs the small error of interpolating three equal z values. The set
        // comparison below then fails for a triangle that is never drawn as well as for a plane
        // that should not occur.
        planes.insert(std::round(p.position.z));
        EXPECT_NEAR(p.position.z, std::round(p.position.z), 1e-5f);
        EXPECT_GE(p.position.x, 0.0f);
        EXPECT_GE(p.position.y, 0.0f);
        // With corners at (0, 0), (1, 0) and (0, 1), a point is inside the triangle exactly when x
        // and y are not negative and their sum is at most 1.
        EXPECT_LE(p.position.x + p.position.y, 1.0f + 1e-6f);
    }
    EXPECT_EQ(planes, (std::set<float>{ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 }));
}

TEST_F(MeshEmitterTest, AStoredTriangleCountPastTheIndicesIsNotBelieved)
{
    // A loaded square whose submesh claims a thousand triangles for its six
    // indices: triangles are drawn from the two the indices hold.
    Mesh* source = NewMesh(kSquare, {}, kSquareTriangles, false);
    std::vector<UInt8> bytes = WriteObjectBytes(*source);
    // The submesh as stored: first byte 0, 6 indices, a list, 2 triangles.
    const UInt32 stored[4] = { 0, 6, 0, 2 };
    // Finds the submesh record by its four words instead of by a fixed offset. The assertion after
    // it must pass before the iterator is used for writing.
    auto at = std::search(bytes.begin(), bytes.end(), reinterpret_cast<const UInt8*>(stored), reinterpret_cast<const UInt8*>(stored + 4));
    ASSERT_NE(at, bytes.end());
    const UInt32 claimed = 1000;
    // The triangle count is the fourth 32-bit word, hence 12 bytes in. memcpy is used because the
    // position in the byte array need not be aligned.
    std::memcpy(&*(at + 12), &claimed, sizeof claimed);
    Mesh* damaged = NewObject<Mesh>();
    ASSERT_TRUE(ReadObjectBytes(*damaged, bytes));
    damaged->Awake(kAwakeLoadedFromFile);
    // Makes sure that loading kept the false count; had it been corrected there, the emission
    // below would prove nothing. Taken at its word, 1000 triangles would need 3000 indices where
    // six exist.
    ASSERT_EQ(damaged->GetSubMesh(0).triangleCount, claimed);

    MeshParticleEmitter& emitter = MakeMeshEmitter(damaged);
    emitter.m_InterpolateTriangles = true;
    emitter.m_MinEmission = emitter.m_MaxEmission = 6400.0f;
    Frame(kFrame);
    ASSERT_EQ(emitter.GetParticles().size(), 100u);
    for (const Particle& p : emitter.GetParticles())
    {
        EXPECT_EQ(p.position.z, 0.0f);
        EXPECT_TRUE(p.position.x >= 0.0f && p.position.x <= 1.0f && p.position.y >= 0.0f && p.position.y <= 1.0f) << p.position.x << ", " << p.position.y;
    }
}

TEST_F(MeshEmitterTest, AShapeThatCannotPlaceParticlesLeavesNoEntries)
{
    // The last strip yields four triangles, (0,0,1), (0,1,1), (1,1,2) and (1,2,2), each with a
    // repeated vertex and so without area. Two indices are one short of a strip's first triangle.
    struct Case
    {
        const char* name;
        std::vector<Vector3f> vertices;
        std::vector<UInt16> indices;
        bool strip;
        bool triangles;
        bool withMesh;
    } cases[] = {
        { "no mesh", {}, {}, false, false, false },
        { "no index", kSquare, {}, false, false, true },
        { "no vertex", {}, { }, false, true, true },
        { "a strip of two indices", kSquare, { 0, 1 }, true, true, true },
        { "a strip of joining triangles only", kSquare, { 0, 0, 1, 1, 2, 2 }, true, true, true },
    };
    for (const Case& c : cases)
    {
        Mesh* mesh = c.withMesh ? NewMesh(c.vertices, {}, c.indices, c.strip) : nullptr;
        MeshParticleEmitter& emitter = MakeMeshEmitter(mesh);
        emitter.m_InterpolateTriangles = c.triangles;
        // Several steps, so that entries left behind by a failed emission would be found even if
        // they appeared only after the first.
        for (int i = 0; i < 3; ++i)
            Frame(kFrame);
        EXPECT_TRUE(emitter.GetParticles().empty()) << c.name;
        DestroyObjectImmediately(&emitter.GetGameObject());
    }
}

TEST_F(MeshEmitterTest, ThirtyTwoBitIndicesAreRefusedAtEveryEmission)
{
    // The mesh tests' fixture: six vertices and 32-bit indices, as a loaded
    // mesh of more vertices than 16 bits reach has them.
    std::ifstream file(std::string(QUARN_SOURCE_DIR) + "/Runtime/Filters/Mesh/Tests/Fixtures/valid-32bit.mesh", std::ios::binary);
    // The extra parentheses keep this from being parsed as the declaration of a function.
    std::vector<UInt8> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    Mesh* mesh = NewObject<Mesh>();
    ASSERT_TRUE(ReadObjectBytes(*mesh, bytes));
    ASSERT_FALSE(mesh->GetUse16BitIndices());
    MeshParticleEmitter& emitter = MakeMeshEmitter(mesh);
    emitter.m_MinEmission = emitter.m_MaxEmission = 640.0f;
    // Starts capturing after the mesh is loaded and set, so the count covers the two steps alone.
    // Two messages mean one for each refused emission, not a single warning for the mesh.
    LogCapture log;
    Frame(kFrame);
    Frame(kFrame);
    EXPECT_TRUE(emitter.GetParticles().empty());
    EXPECT_EQ(log.Count("Mesh particle emitter requires 16 bit index buffers. Please use a mesh with fewer vertices."), 2);
}
