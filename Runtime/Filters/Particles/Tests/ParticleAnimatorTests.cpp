// The animator's colour keys, damping and growth over whole seconds, the
// largest-size bound, the stopped simulation, and autodestruction.

#include "Runtime/Filters/Particles/Tests/ParticleTestSupport.h"

#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// Builds small particle systems with an emitter and an animator and checks the numbers the
// animator leaves behind. Some tests run whole frames through the fixture, so that emission and
// simulation act together; others fill a particle array by hand and call Simulate on it with an
// EmitterInfo of their own, which keeps the emitter's births out of the result. The random
// generator of the animator and the plain-loops switch outlive a single call, so tests that depend
// on them copy or restore them around the step. The last test needs no scene and works on a bare
// array.
class AnimatorTest : public ParticleTest
{
protected:
    // A still system of point-like particles with an animator; one particle
    // a burst when one-shot.
    EllipsoidParticleEmitter& MakeSystem(bool oneShot = true)
    {
        // Both components sit on one game object, which is how AnimatorOf later finds the animator
        // from the emitter.
        Quarn::GameObject& system = MakeObject("System", Vector3f::zero, { "EllipsoidParticleEmitter", "ParticleAnimator" });
        EllipsoidParticleEmitter& emitter = Get<EllipsoidParticleEmitter>(system);
        emitter.m_Ellipsoid = Vector3f::zero;
        emitter.m_OneShot = oneShot;
        // Equal minimum and maximum leave nothing to chance: a one-shot system emits exactly one
        // particle, which the tests then read at index 0.
        emitter.m_MinEmission = emitter.m_MaxEmission = 1.0f;
        return emitter;
    }
    ParticleAnimator& AnimatorOf(ParticleEmitter& emitter) { return Get<ParticleAnimator>(emitter.GetGameObject()); }
};
} // namespace

// Five keys span four intervals, so a life of 4 seconds passes one interval a second and
// whole-second frames land on the keys themselves.
TEST_F(AnimatorTest, DefaultKeysPassOneKeyEveryQuarterOfTheLife)
{
    EllipsoidParticleEmitter& emitter = MakeSystem();
    emitter.m_MinEnergy = emitter.m_MaxEnergy = 4.0f;
    // The birth frame leaves 4.001 (the key index at its limit, weight 255):
    // 180 + floor(255 x (10 - 180) / 256) = 10; then one key a second.
    const struct
    {
        float energy;
        UInt8 alpha;
    } frames[] = { { 4.001f, 10 }, { 3.001f, 180 }, { 2.001f, 255 }, { 1.001f, 180 }, { 0.001f, 10 } };
    // The first pass is the birth frame and the later ones age the same particle by a second each.
    // The size is asserted before index 0 is read, since a failed ASSERT leaves the test instead
    // of reading an empty array.
    for (const auto& f : frames)
    {
        Frame(1.0f);
        ASSERT_EQ(emitter.GetParticles().size(), 1u);
        EXPECT_NEAR(emitter.GetParticles()[0].energy, f.energy, 1e-5f);
        EXPECT_EQ(emitter.GetParticles()[0].color, ColorRGBA32(255, 255, 255, f.alpha)) << f.energy;
    }
    // Emission goes off first so that no new burst can refill the array. The particle has 0.001
    // seconds left, and a frame of one second ends it.
    emitter.m_Emit = false;
    Frame(1.0f);
    EXPECT_TRUE(emitter.GetParticles().empty());
}

// Damping and growth are rates per second, so a step has to apply their power of the frame time.
// With damping 0.5 at two frames a second the factor is 0.5^(1/2) = 0.7071 a frame, and twice that
// gives 0.5; a growth of 1 gives 2^(1/2) a frame and 2 after the second. A plain factor per frame
// would fail at one of the two rates.
TEST_F(AnimatorTest, DampingAndGrowthHoldPerSecondWhateverTheFrameRate)
{
    struct Case
    {
        const char* name;
        float damping, sizeGrow;
        float speedAfterASecond, sizeAfterASecond; // of speed 1 and size 1
    } cases[] = {
        { "halving", 0.5f, 0.0f, 0.5f, 1.0f },
        { "no damping", 1.0f, 0.0f, 1.0f, 1.0f },
        { "doubling size", 1.0f, 1.0f, 1.0f, 2.0f },
        { "shrinking by half", 1.0f, -0.5f, 1.0f, 0.5f },
    };
    for (const Case& c : cases)
    {
        // Both rates are powers of two, so the frame time is exact in a float and the frames add
        // up to exactly one second.
        for (int framesPerSecond : { 2, 64 })
        {
            EllipsoidParticleEmitter& emitter = MakeSystem();
            // A life far longer than the measured second keeps the first particle alive
            // throughout, so the values read belong to it.
            emitter.m_MinEnergy = emitter.m_MaxEnergy = 10.0f;
            emitter.m_MinSize = emitter.m_MaxSize = 1.0f;
            emitter.m_LocalVelocity = Vector3f(0.0f, 0.0f, 1.0f);
            ParticleAnimator& animator = AnimatorOf(emitter);
            animator.m_Damping = c.damping;
            animator.m_SizeGrow = c.sizeGrow;
            const float dt = 1.0f / framesPerSecond;
            // The birth frame's simulation counts: one second is this many frames.
            for (int i = 0; i < framesPerSecond; ++i)
                Frame(dt);
            ASSERT_EQ(emitter.GetParticles().size(), 1u);
            const Particle& p = emitter.GetParticles()[0];
            EXPECT_NEAR(Magnitude(p.velocity), c.speedAfterASecond, 1e-5f) << c.name << " at " << framesPerSecond;
            EXPECT_NEAR(p.size, c.sizeAfterASecond, 1e-5f) << c.name << " at " << framesPerSecond;
            // The system goes before the next one is built, so that later frames do not step it as
            // well. The emitter reference must not be used after this.
            DestroyObjectImmediately(&emitter.GetGameObject());
        }
    }

    // Damping 0 stops a particle in its first frame.
    EllipsoidParticleEmitter& emitter = MakeSystem();
    // Zero to any positive power is zero, so the velocity is compared exactly here, without the
    // tolerance used above.
    emitter.m_LocalVelocity = Vector3f(0.0f, 3.0f, 0.0f);
    AnimatorOf(emitter).m_Damping = 0.0f;
    Frame(1.0f / 64.0f);
    ASSERT_EQ(emitter.GetParticles().size(), 1u);
    EXPECT_EQ(emitter.GetParticles()[0].velocity, Vector3f::zero);
}

// The expected growth term is (1 + growth) to the power of the longest life: 2^3 = 8 for three
// seconds and 1^100 = 1 without growth. 2^1000 is beyond the range of a float, and the bound
// expected there is 1e30 instead of infinity. A growth of -2 would make the base negative; the
// term expected is then 0, which leaves the emitted size.
TEST_F(AnimatorTest, TheLargestParticleSizeStaysFinite)
{
    const float kInfinity = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        float sizeGrow, maxEnergy;
        float expected; // largest emitted size 0.5 plus the growth term
    } cases[] = {
        { "doubling for 3 seconds: the sum", 1.0f, 3.0f, 0.5f + 8.0f },
        { "no growth", 0.0f, 100.0f, 1.5f },
        { "growth over a long life", 1.0f, 1000.0f, 1e30f },
        { "shrinking faster than the size", -2.0f, 3.0f, 0.5f },
    };
    for (const Case& c : cases)
    {
        EllipsoidParticleEmitter& emitter = MakeSystem(false);
        // 64 particles a second at 64 frames a second is one a frame.
        emitter.m_MinEmission = emitter.m_MaxEmission = 64.0f;
        emitter.m_MinSize = emitter.m_MaxSize = 0.5f;
        emitter.m_MinEnergy = emitter.m_MaxEnergy = c.maxEnergy;
        AnimatorOf(emitter).m_SizeGrow = c.sizeGrow;
        Frame(1.0f / 64.0f);
        Frame(1.0f / 64.0f);
        const float largest = emitter.GetInfo().maxParticleSize;
        EXPECT_EQ(largest, c.expected) << c.name;
        EXPECT_NE(largest, kInfinity) << c.name;
        // The particles themselves must stay valid too, not just the bound. With growth -2 the
        // base is -1, and a fractional power of it, such as 1/64, is NaN in floating point.
        for (const Particle& p : emitter.GetParticles())
            EXPECT_TRUE(std::isfinite(p.size) && p.size >= 0.0f) << c.name << ": size " << p.size;
        DestroyObjectImmediately(&emitter.GetGameObject());
    }
}

TEST_F(AnimatorTest, AStoppedSimulationNeitherAgesMovesNorKills)
{
    EllipsoidParticleEmitter& emitter = MakeSystem();
    // The 64 stopped frames below last a full second, four times this life, so a particle that
    // still aged would be gone by the end.
    emitter.m_MinEnergy = emitter.m_MaxEnergy = 0.25f;
    emitter.m_LocalVelocity = Vector3f(1.0f, 0.0f, 0.0f);
    // One frame runs with the simulation on, since there has to be a living particle and its
    // bounds before the stop can be tested.
    Frame(1.0f / 64.0f);
    ASSERT_EQ(emitter.GetParticles().size(), 1u);
    // A copy, not a reference: the later frames work on the array itself, and a reference would
    // compare the particle with itself.
    const Particle before = emitter.GetParticles()[0];
    const MinMaxAABB bounds = emitter.GetInfo().bounds;
    AnimatorOf(emitter).m_StopSimulation = true;
    for (int i = 0; i < 64; ++i)
        Frame(1.0f / 64.0f);
    ASSERT_EQ(emitter.GetParticles().size(), 1u);
    // The comparisons are exact because a stopped step must not touch the values at all, not even
    // by a rounding error.
    EXPECT_EQ(emitter.GetParticles()[0].energy, before.energy);
    EXPECT_EQ(emitter.GetParticles()[0].position, before.position);
    EXPECT_EQ(emitter.GetInfo().bounds.GetMax(), bounds.GetMax()) << "the bounds are kept";
}

TEST_F(AnimatorTest, TheBoundsHoldTheMovedSurvivorsOnEveryAxis)
{
    ParticleAnimator& animator = AnimatorOf(MakeSystem());
    // Damping 1 leaves the velocities whole, so the half-second step moves the first particle to 1
    // - 4 x 0.5 = -1 and the second to 2 + 2 x 0.5 = 3.
    animator.m_Damping = 1.0f;
    // Each extreme on its own particle and axis; a dying particle far out and
    // a particle whose motion turns NaN must not widen the box.
    const struct
    {
        Vector3f position, velocity;
        float energy;
    } particles[] = {
        { Vector3f(1.0f, 0.0f, 0.0f), Vector3f(-4.0f, 0.0f, 0.0f), 10.0f },  // to x = -1
        { Vector3f(0.0f, 2.0f, 0.0f), Vector3f(0.0f, 2.0f, 0.0f), 10.0f },   // to y = 3
        { Vector3f(100.0f, 100.0f, 100.0f), Vector3f::zero, 0.25f },         // dies
        { Vector3f(0.0f, 0.0f, -2.0f), Vector3f::zero, 10.0f },
        { Vector3f(0.0f, 0.0f, 0.0f), Vector3f(std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f), 10.0f },
        { Vector3f(2.0f, -1.0f, 5.0f), Vector3f::zero, 10.0f },
    };
    ParticleArray array;
    for (const auto& c : particles)
    {
        Particle p{};
        p.position = c.position;
        p.velocity = c.velocity;
        p.size = 1.0f;
        p.energy = p.startEnergy = c.energy;
        array.push_back(p);
    }
    EmitterInfo info;
    info.useWorldSpace = true;
    info.bounds.Init();
    // The step of 0.5 seconds is longer than the 0.25 left to the third particle, which dies in
    // it, and far shorter than the 10 seconds of the others.
    animator.Simulate(array, info, 0.5f);
    // Five of six remain: the particle with the NaN motion stays in the array and is merely left
    // out of the box.
    EXPECT_EQ(array.size(), 5u);
    // The lower corner takes x from the first particle, y from the last and z from the fourth; the
    // upper one takes y from the second and x and z from the last.
    EXPECT_EQ(info.bounds.GetMin(), Vector3f(-1.0f, -1.0f, -2.0f));
    EXPECT_EQ(info.bounds.GetMax(), Vector3f(2.0f, 3.0f, 5.0f));
}

TEST_F(AnimatorTest, EveryLivingParticleTakesThreeDrawsAndADyingOneNone)
{
    // The draws of a particle are taken ahead of its motion: the generator
    // handed back must not keep those of a particle that died instead, least
    // of all when the dead one is the last to be stepped.
    const struct
    {
        const char* name;
        std::vector<float> energies; // 0.25 dies in the step
    } cases[] = {
        { "no particles", {} },
        { "one that dies", { 0.25f } },
        { "all live", { 10.0f, 10.0f, 10.0f } },
        { "the first dies", { 0.25f, 10.0f, 10.0f } },
        { "the last dies", { 10.0f, 10.0f, 0.25f } },
        { "all die", { 0.25f, 0.25f, 0.25f } },
    };
    ParticleAnimator& animator = AnimatorOf(MakeSystem());
    // A random force on all three axes gives each of a particle's three draws a use.
    animator.m_RndForce = Vector3f(1.0f, 1.0f, 1.0f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ParticleArray array;
        size_t living = 0;
        for (float energy : c.energies)
        {
            Particle p{};
            p.size = 1.0f;
            p.energy = p.startEnergy = energy;
            array.push_back(p);
            // The step below takes 0.5 seconds, so this counts the particles that outlive it.
            living += energy > 0.5f ? 1 : 0;
        }
        // A copy of the generator is advanced by hand to where the step should leave the real one:
        // with two survivors of three that is 6 draws, not 9.
        Rand expected = GetParticleAnimatorRand();
        for (size_t i = 0; i < 3 * living; ++i)
            expected.Get();
        EmitterInfo info;
        info.bounds.Init();
        animator.Simulate(array, info, 0.5f);
        ASSERT_EQ(array.size(), living);
        // The generators are compared by their next number. This moves the real one on by a draw,
        // which does no harm because the next case takes a fresh copy.
        EXPECT_EQ(GetParticleAnimatorRand().Get(), expected.Get());
    }
}

// The same start is stepped twice, once in the default form and once with plain loops only, and
// the two results must agree to the last bit. Any difference in rounding, in the order of removals
// or in the number of draws shows up here.
TEST_F(AnimatorTest, LargeSystemsStepAsTheOneParticleFormDoes)
{
    // Enough particles for the large-system paths; lives that end at every
    // point of the colour keys (and one in its birth frame), lives without a
    // start (an infinite key position), a motion that turns NaN, signed
    // zeros on the bounds and spins. Over frames the removals reorder them.
    ParticleArray start;
    // A fixed seed gives the same particles in every run, so a failing index can be found again.
    Rand values(7);
    for (int i = 0; i < 3600; ++i)
    {
        Particle p{};
        p.position = Vector3f(RandomRangeFloat(values, -5.0f, 5.0f), RandomRangeFloat(values, -5.0f, 5.0f), i % 17 == 0 ? -0.0f : 0.0f);
        p.velocity = Vector3f(RandomRangeFloat(values, -2.0f, 2.0f), RandomRangeFloat(values, -2.0f, 2.0f), RandomRangeFloat(values, -1.0f, 1.0f));
        if (i == 90)
            p.velocity.y = std::numeric_limits<float>::quiet_NaN();
        p.size = RandomRangeFloat(values, 0.1f, 2.0f);
        p.angularVelocity = i % 3 == 0 ? RandomRangeFloat(values, -3.0f, 3.0f) : 0.0f;
        // Every 29th particle has a start energy of zero, so dividing by it gives no finite key
        // position.
        p.startEnergy = i % 29 == 5 ? 0.0f : RandomRangeFloat(values, 0.05f, 2.0f);
        // The extra 0.3 seconds put the energy above the start energy at first, so the step also
        // meets lives that have not reached the first key. Particle 41 has less than one step of
        // 1/30 second left and dies in the first frame.
        p.energy = i == 41 ? 0.01f : p.startEnergy + 0.3f;
        // The casts wrap at 256. The varied colours help to tell particles apart when the colours
        // are kept and a removal has put one in the wrong place.
        p.color = ColorRGBA32(UInt8(i), UInt8(3 * i), 200, 255);
        start.push_back(p);
    }
    ParticleAnimator& animator = AnimatorOf(MakeSystem());
    animator.m_Force = Vector3f(0.0f, -9.81f, 0.5f);
    animator.m_RndForce = Vector3f(1.0f, 2.0f, 0.5f);
    animator.m_Damping = 0.8f;
    animator.m_SizeGrow = 0.3f;
    animator.m_WorldRotationAxis = Vector3f(0.2f, 1.0f, -0.4f);
    animator.m_ColorAnimation[1] = ColorRGBA32(0, 128, 255, 60);
    animator.m_ColorAnimation[3] = ColorRGBA32(255, 0, 17, 250);
    // Kept so that both forms start from the same random numbers; without restoring it the second
    // form would draw different forces.
    const Rand generator = GetParticleAnimatorRand();
    for (bool animateColor : { true, false })
    {
        SCOPED_TRACE(animateColor ? "colours animated" : "colours kept");
        animator.m_DoesAnimateColor = animateColor;
        ParticleArray results[2];
        Vector3f bounds[2][2];
        uint32_t nextDraw[2];
        for (int form = 0; form < 2; ++form)
        {
            SetParticlePlainLoopsOnly(form == 1);
            GetParticleAnimatorRand() = generator;
            results[form] = start;
            EmitterInfo info;
            info.useWorldSpace = true;
            for (int frame = 0; frame < 30; ++frame)
            {
                // The box is reset before every step, so the bounds compared at the end are those
                // of the last frame.
                info.bounds.Init();
                animator.Simulate(results[form], info, 1.0f / 30.0f);
            }
            bounds[form][0] = info.bounds.GetMin();
            bounds[form][1] = info.bounds.GetMax();
            nextDraw[form] = GetParticleAnimatorRand().Get();
        }
        // The switch goes back before the assertions, because a failed ASSERT returns at once and
        // would leave later tests on the plain loops.
        SetParticlePlainLoopsOnly(false);
        // The 30 frames last one second. Energies begin at the start energy plus 0.3, so lives
        // with a start below 0.7 end, about a third of the range from 0.05 to 2, as do those
        // without a start. That leaves roughly 2300 of 3600. Changing the lives or the number of
        // frames can push the count under this limit.
        ASSERT_GT(results[1].size(), 2048u) << "still a large system at the end";
        ASSERT_LT(results[1].size(), start.size()) << "some died";
        ASSERT_EQ(results[0].size(), results[1].size());
        // Bytes are compared instead of values: a NaN is unequal to itself, which would fail a
        // correct result, and -0 equals +0, which would hide a wrong sign.
        for (size_t i = 0; i < results[1].size(); ++i)
            EXPECT_EQ(std::memcmp(&results[0][i], &results[1][i], sizeof(Particle)), 0) << "particle " << i;
        EXPECT_EQ(std::memcmp(bounds[0], bounds[1], sizeof(bounds[0])), 0) << "the bounds";
        EXPECT_EQ(nextDraw[0], nextDraw[1]) << "as many draws";
    }
}

// The system is destroyed when its array is empty after it has held particles. One that never
// emitted is not armed and stays, and one whose particles live a full second never empties within
// the 40 frames, which last 0.625 seconds. A life of 0.05 seconds is over after about three
// frames.
TEST_F(AnimatorTest, AutodestructionFollowsTheSystemsLife)
{
    struct Case
    {
        const char* name;
        bool emit;        // "m_Emit" at the start
        int stopEmittingAt; // frame at which "m_Emit" goes off; -1 never
        bool oneShot;
        float energy;
        bool destroyed;
    } cases[] = {
        { "one-shot: after its first burst", true, -1, true, 0.05f, true },
        { "never emitting", false, -1, false, 0.05f, false },
        { "emitted and switched off", true, 2, false, 0.05f, true },
        { "still emitting", true, -1, false, 1.0f, false },
        // The rate is held to the capacity of 7: the array empties between
        // particles, which ends an armed system.
        { "emitting more sparsely than the particles live", true, -1, false, 0.05f, true },
    };
    for (const Case& c : cases)
    {
        EllipsoidParticleEmitter& emitter = MakeSystem(c.oneShot);
        emitter.m_Emit = c.emit;
        // Three particles in a one-shot burst; otherwise 128 a second, which asks for two a frame.
        emitter.m_MinEmission = emitter.m_MaxEmission = c.oneShot ? 3.0f : 128.0f;
        emitter.m_MinEnergy = emitter.m_MaxEnergy = c.energy;
        AnimatorOf(emitter).SetAutodestruct(true);
        // The id is taken while the object exists. Once the system is destroyed the emitter
        // reference is dead, and looking up the id is the way left to ask.
        const int id = emitter.GetGameObject().GetInstanceID();
        bool destroyed = false;
        // The loop stops at the destruction, since another pass would reach through the dead
        // emitter.
        for (int frame = 0; frame < 40 && !destroyed; ++frame)
        {
            if (frame == c.stopEmittingAt)
                emitter.m_Emit = false;
            if (c.oneShot && frame > 0)
            {
                EXPECT_LE(emitter.GetParticles().size(), 3u) << c.name << ": no second burst";
            }
            Frame(1.0f / 64.0f);
            // Delayed calls run before the lookup, so that a destruction put off until then counts
            // in the same frame.
            RunDelayedCalls();
            destroyed = Object::IDToPointer(id) == nullptr;
        }
        EXPECT_EQ(destroyed, c.destroyed) << c.name;
        if (!destroyed)
            DestroyObjectImmediately(&emitter.GetGameObject());
    }
}

// Reading the setting as on must not throw away the armed state, or a system read back after its
// last birth would not be destroyed when it empties. Reading it as off must still disarm.
TEST_F(AnimatorTest, ReadingAutodestructKeepsAnArmedState)
{
    EllipsoidParticleEmitter& emitter = MakeSystem(false);
    ParticleAnimator& animator = AnimatorOf(emitter);
    animator.SetAutodestruct(true);
    // 640 a second is ten particles in the single frame below, enough to arm the system at once.
    emitter.m_MinEmission = emitter.m_MaxEmission = 640.0f;
    Frame(1.0f / 64.0f);
    ASSERT_EQ(animator.GetAutodestructState(), ParticleAnimator::kAutodestructArmed);
    std::vector<UInt8> bytes = WriteObjectBytes(animator);
    ASSERT_TRUE(ReadObjectBytes(animator, bytes));
    EXPECT_EQ(animator.GetAutodestructState(), ParticleAnimator::kAutodestructArmed);
    animator.SetAutodestruct(false);
    bytes = WriteObjectBytes(animator);
    // Switched on again after the bytes were written as off, so that the read has a state to
    // change.
    animator.SetAutodestruct(true);
    ASSERT_TRUE(ReadObjectBytes(animator, bytes));
    EXPECT_EQ(animator.GetAutodestructState(), ParticleAnimator::kAutodestructOff);
}

TEST(RemoveParticleAt, TheLastParticleTakesTheFreedPlace)
{
    ParticleArray particles(4);
    // The energy serves as a label for the original index.
    for (int i = 0; i < 4; ++i)
        particles[i].energy = static_cast<float>(i);
    const size_t capacity = particles.capacity();
    // Removal does not keep the order: 0, 1, 2, 3 becomes 0, 3, 2. A loop that removes at an index
    // has to look at that index again, as it now holds a particle not yet visited.
    RemoveParticleAt(particles, 1);
    ASSERT_EQ(particles.size(), 3u);
    EXPECT_EQ(particles[0].energy, 0.0f);
    EXPECT_EQ(particles[1].energy, 3.0f);
    EXPECT_EQ(particles[2].energy, 2.0f);
    // Index 2 is now the last place, so there is no other particle to move in and the array just
    // gets shorter. The capacity stays, so removals do not reallocate.
    RemoveParticleAt(particles, 2);
    EXPECT_EQ(particles.size(), 2u);
    EXPECT_EQ(particles.capacity(), capacity);
}
