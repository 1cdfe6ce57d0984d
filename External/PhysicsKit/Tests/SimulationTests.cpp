// Rigid bodies against analytic results: integration, forces, damping, bounces,
// friction, sleep, filtering and kinematic motion.
#include "External/PhysicsKit/Tests/PhysicsKitTestUtil.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace kittest::SimulationTests
{

namespace
{

class SimulationTest : public KitTest
{
};

// Semi-implicit Euler: v(k+1) = v(k) + g dt, x(k+1) = x(k) + v(k+1) dt.
TEST_F(SimulationTest, FreeFallFollowsTheSemiImplicitStep)
{
    struct Case
    {
        const char* name;
        float dt;
        int steps;
        float upwardSpeed;
    };
    const Case cases[] = {
        {"dropped, 50 Hz", 0.02f, 50, 0},
        {"thrown up, 60 Hz", 1.0f / 60.0f, 90, 7},
        {"dropped, 100 Hz", 0.01f, 37, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NxActor* ball = sphere(0.5f, pose(NxVec3(0, 100, 0)), 2);
        ball->setLinearVelocity(NxVec3(0, c.upwardSpeed, 0));
        step(c.steps, c.dt);
        double n = c.steps, dt = c.dt, g = kGravity;
        double height = 100 + n * c.upwardSpeed * dt + g * dt * dt * n * (n + 1) / 2;
        double speed = c.upwardSpeed + g * dt * n;
        EXPECT_NEAR(ball->getGlobalPosition().y, height, 1e-3 + 1e-5 * std::fabs(height));
        EXPECT_NEAR(ball->getLinearVelocity().y, speed, 1e-4 + 1e-5 * std::fabs(speed));
        EXPECT_FLOAT_EQ(ball->getGlobalPosition().x, 0);
        scene->releaseActor(*ball);
    }
}

TEST_F(SimulationTest, FixedTimingStepsInWholeStepsAndKeepsTheRest)
{
    scene->setTiming(0.01f, 8, NX_TIMESTEP_FIXED);
    NxActor* ball = sphere(0.5f, pose(NxVec3(0, 100, 0)), 1);
    auto speedAfter = [](int steps) { return kGravity * 0.01f * steps; };
    struct Case
    {
        const char* name;
        float elapsed;
        int totalSteps;
    };
    const Case cases[] = {
        {"two and a half steps", 0.025f, 2},
        {"the half left over and a half more", 0.005f, 3},
        {"nothing", 0, 3},
        {"more than eight steps: the rest is dropped", 0.2f, 11},
        {"no remainder carried from the dropped time", 0.005f, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene->simulate(c.elapsed);
        scene->fetchResults(NX_RIGID_BODY_FINISHED, true);
        EXPECT_NEAR(ball->getLinearVelocity().y, speedAfter(c.totalSteps), 1e-4f);
    }
}

TEST_F(SimulationTest, ForceModesChangeTheVelocityAsTheirUnitsSay)
{
    scene->setGravity(NxVec3(0, 0, 0));
    const float mass = 4, dt = 0.02f;
    struct Case
    {
        const char* name;
        NxForceMode mode;
        float expected;    // speed after one step for a push of 10
    };
    const Case cases[] = {
        {"force", NX_FORCE, 10 * dt / mass},
        {"impulse", NX_IMPULSE, 10 / mass},
        {"velocity change", NX_VELOCITY_CHANGE, 10},
        {"smooth impulse", NX_SMOOTH_IMPULSE, 10 / mass},
        {"smooth velocity change", NX_SMOOTH_VELOCITY_CHANGE, 10},
        {"acceleration", NX_ACCELERATION, 10 * dt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NxActor* body = box(NxVec3(0.5f, 0.5f, 0.5f), pose(NxVec3()), mass);
        body->addForce(NxVec3(10, 0, 0), c.mode);
        step(1, dt);
        EXPECT_NEAR(body->getLinearVelocity().x, c.expected, 1e-4f);
        // A force acts for one step only.
        step(1, dt);
        EXPECT_NEAR(body->getLinearVelocity().x, c.expected, 1e-4f);
        scene->releaseActor(*body);
    }
}

TEST_F(SimulationTest, LocalForceAndTorqueFollowTheActorsRotation)
{
    scene->setGravity(NxVec3(0, 0, 0));
    NxActor* body = box(NxVec3(0.5f, 0.5f, 0.5f), pose(NxVec3(), aboutAxis(90, NxVec3(0, 1, 0))), 1);
    body->addLocalForce(NxVec3(0, 0, 10), NX_VELOCITY_CHANGE);
    step();
    // Local +z of a body turned 90 degrees about y is world +x.
    EXPECT_NEAR(body->getLinearVelocity().x, 10, 1e-4f);
    EXPECT_NEAR(body->getLinearVelocity().z, 0, 1e-4f);

    // Unit cube of mass 1: inertia 1/6 about every axis; a torque impulse of 1 turns it at 6 rad/s.
    body->addLocalTorque(NxVec3(0, 0, 1), NX_IMPULSE);
    step();
    EXPECT_NEAR(body->getAngularVelocity().x, 6, 1e-3f);
}

TEST_F(SimulationTest, KinematicBodiesIgnoreForces)
{
    NxActor* body = box(NxVec3(0.5f, 0.5f, 0.5f), pose(NxVec3(0, 5, 0)), 1, true);
    body->addForce(NxVec3(100, 0, 0), NX_IMPULSE);
    step(10);
    EXPECT_FLOAT_EQ(body->getGlobalPosition().x, 0);
    EXPECT_FLOAT_EQ(body->getGlobalPosition().y, 5);
}

TEST_F(SimulationTest, DampingScalesTheVelocityEveryStep)
{
    scene->setGravity(NxVec3(0, 0, 0));
    NxActor* body = sphere(0.5f, pose(NxVec3()), 1);
    body->setLinearDamping(5);
    body->setLinearVelocity(NxVec3(10, 0, 0));
    const float dt = 0.02f;
    step(20, dt);
    EXPECT_NEAR(body->getLinearVelocity().x, 10 * std::pow(1 / (1 + 5 * dt), 20), 1e-3f);
}

TEST_F(SimulationTest, RestitutionGivesTheReboundSpeed)
{
    struct Case
    {
        const char* name;
        float restitution;
    };
    const Case cases[] = {{"no bounce", 0}, {"half", 0.5f}, {"lively", 0.8f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        setDefaultMaterial(0.5f, 0.5f, c.restitution);
        ground();
        NxActor* ball = sphere(0.5f, pose(NxVec3(0, 5.5f, 0)), 1);
        const float dt = 0.005f;
        float impact = 0, rebound = 0;
        for (int i = 0; i < 400 && rebound <= 0; ++i) {
            float before = ball->getLinearVelocity().y;
            step(1, dt);
            float after = ball->getLinearVelocity().y;
            if (before < 0 && after > before + 1) {
                impact = -before;
                rebound = std::max(after, 0.0f);
                if (after <= 0)
                    break;
            }
        }
        ASSERT_GT(impact, 9.0f);    // fell about 5 m
        EXPECT_NEAR(rebound, c.restitution * impact, 0.03f * impact + 0.05f);
    }
}

TEST_F(SimulationTest, BounceThresholdStopsSlowBounces)
{
    setDefaultMaterial(0.5f, 0.5f, 1);
    sdk->setParameter(NX_BOUNCE_THRESHOLD, -5);
    ground();
    NxActor* ball = sphere(0.5f, pose(NxVec3(0, 1.5f, 0)), 1);    // lands at about 4.4 m/s
    step(100, 0.005f);
    EXPECT_LT(ball->getGlobalPosition().y, 0.55f);
}

// The incline is a static box turned about z; the block rests on it, aligned.
class InclineTest : public KitTest
{
protected:
    NxActor* blockOnIncline(float degrees)
    {
        NxQuat tilt = aboutAxis(degrees, NxVec3(0, 0, 1));
        box(NxVec3(20, 1, 5), pose(NxVec3(), tilt));
        // Up the slope normal: 1 (incline half height) + 0.25 (block half height).
        NxVec3 normal = tilt.rot(NxVec3(0, 1, 0));
        return box(NxVec3(0.25f, 0.25f, 0.25f), pose(normal * 1.25f, tilt), 1);
    }
    // Distance travelled down the slope.
    float slid(NxActor* block, float degrees)
    {
        NxVec3 down = aboutAxis(degrees, NxVec3(0, 0, 1)).rot(NxVec3(-1, 0, 0));
        NxVec3 start = aboutAxis(degrees, NxVec3(0, 0, 1)).rot(NxVec3(0, 1.25f, 0));
        return (block->getGlobalPosition() - start).dot(down);
    }
};

TEST_F(InclineTest, BlockSlidesOnlyAboveTheFrictionAngle)
{
    const float mu = 0.5f;
    const float frictionAngle = std::atan(mu) / kPi * 180;    // 26.57 degrees
    struct Case
    {
        const char* name;
        float degrees;
    };
    const Case cases[] = {{"3 degrees below", frictionAngle - 3}, {"3 degrees above", frictionAngle + 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        setDefaultMaterial(mu, mu, 0);
        NxActor* block = blockOnIncline(c.degrees);
        const float t = 1;
        step(100, 0.01f);
        float theta = radians(c.degrees);
        float a = -kGravity * (std::sin(theta) - mu * std::cos(theta));
        if (a <= 0)
            EXPECT_LT(std::fabs(slid(block, c.degrees)), 0.01f);
        else
            EXPECT_NEAR(slid(block, c.degrees), 0.5f * a * t * t, 0.1f * 0.5f * a * t * t);
    }
}

TEST_F(InclineTest, StaticFrictionHoldsWhileDynamicFrictionActsWhenSliding)
{
    // Between the two friction angles (16.7 and 31 degrees): at rest it holds, pushed it slides on.
    const float staticMu = 0.6f, dynamicMu = 0.3f, degrees = 25;
    setDefaultMaterial(staticMu, dynamicMu, 0);
    NxActor* resting = blockOnIncline(degrees);
    step(100, 0.01f);
    EXPECT_LT(std::fabs(slid(resting, degrees)), 0.01f);

    TearDown();
    SetUp();
    setDefaultMaterial(staticMu, dynamicMu, 0);
    NxActor* pushed = blockOnIncline(degrees);
    NxVec3 down = aboutAxis(degrees, NxVec3(0, 0, 1)).rot(NxVec3(-1, 0, 0));
    pushed->setLinearVelocity(down * 1.0f);
    step(100, 0.01f);
    float theta = radians(degrees);
    float a = -kGravity * (std::sin(theta) - dynamicMu * std::cos(theta));
    EXPECT_NEAR(slid(pushed, degrees), 1.0f + 0.5f * a, 0.15f * (1.0f + 0.5f * a));
}

TEST_F(SimulationTest, RestingBodyFallsAsleepAndWakesWhenPushed)
{
    ground();
    NxActor* block = box(NxVec3(0.5f, 0.5f, 0.5f), pose(NxVec3(0, 0.5f, 0)), 1);
    step(100);
    EXPECT_TRUE(block->isSleeping());
    block->addForce(NxVec3(0, 50, 0), NX_IMPULSE);
    EXPECT_FALSE(block->isSleeping());
    step();
    EXPECT_GT(block->getGlobalPosition().y, 0.6f);
}

// However a ball comes to touch a floor (falling onto it in the steps, or the
// floor made or placed under it, or the ball placed on it, between two steps
// of a scene that has already stepped), the next steps find the pair and the
// ball rests on the floor.
TEST_F(SimulationTest, PairsAreFoundHoweverTwoBodiesComeToTouch)
{
    enum Arrival { kFalls, kFloorMade, kFloorPlaced, kBallPlaced };
    const struct
    {
        const char* name;
        Arrival arrival;
    } cases[] = {
        {"falling onto the floor", kFalls},
        {"the floor made under it", kFloorMade},
        {"the floor placed under it", kFloorPlaced},
        {"the ball placed on the floor", kBallPlaced},
    };
    const NxVec3 floorSize(5, 1, 5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NxActor* floor = c.arrival == kFloorMade ? nullptr : box(floorSize, pose(NxVec3(c.arrival == kFloorPlaced ? 100.0f : 0.0f, -1, 0)));
        NxActor* ball = sphere(0.5f, pose(NxVec3(c.arrival == kBallPlaced ? -100.0f : 0.0f, 0.6f, 0)), 1);
        step(3);
        if (c.arrival == kFloorMade)
            floor = box(floorSize, pose(NxVec3(0, -1, 0)));
        else if (c.arrival == kFloorPlaced)
            floor->setGlobalPosition(NxVec3(0, -1, 0));
        else if (c.arrival == kBallPlaced) {
            ball->setGlobalPosition(NxVec3(0, 0.5f, 0));
            ball->setLinearVelocity(NxVec3(0, 0, 0));
        }
        step(50);
        EXPECT_NEAR(ball->getGlobalPosition().y, 0.5f, 0.05f);
        EXPECT_NEAR(ball->getLinearVelocity().y, 0, 0.1f);
        scene->releaseActor(*ball);
        scene->releaseActor(*floor);
    }
}

// A scene keeps only a few dozen contacts ready; the ones past them come from
// the heap and behave alike, and each goes back where it came from when its
// pair parts.
TEST_F(SimulationTest, MoreTouchingPairsThanTheSceneKeepsReadyAllHold)
{
    ground();
    std::vector<NxActor*> balls;
    for (int i = 0; i < 300; ++i)
        balls.push_back(sphere(0.4f, pose(NxVec3(static_cast<float>(i % 20), 0.45f, static_cast<float>(i / 20))), 1));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first contacts" : "contacts made again after half the balls were lifted off");
        step(40);
        for (NxActor* ball : balls)
            ASSERT_NEAR(ball->getGlobalPosition().y, 0.4f, 0.05f);
        for (size_t i = 0; i < balls.size(); i += 2)
            balls[i]->setGlobalPosition(balls[i]->getGlobalPosition() + NxVec3(0, 50, 0));
        step(2);
        for (size_t i = 0; i < balls.size(); i += 2) {
            balls[i]->setGlobalPosition(balls[i]->getGlobalPosition() - NxVec3(0, 49.55f, 0));
            balls[i]->setLinearVelocity(NxVec3(0, 0, 0));
            balls[i]->wakeUp();
        }
    }
    for (NxActor* ball : balls)
        scene->releaseActor(*ball);
}

TEST_F(SimulationTest, IgnoredGroupPairsPassThroughEachOther)
{
    // Ways a ball resting on a floor (group 3) comes to be in a group the floor's ignores.
    struct Case
    {
        const char* name;
        void (*ignore)(NxScene& scene, NxShape& ball);
    };
    const Case cases[] = {
        {"the pair of groups is switched off",
         [](NxScene& s, NxShape&) {
             s.setGroupCollisionFlag(5, 3, false);
             EXPECT_FALSE(s.getGroupCollisionFlag(3, 5));
         }},
        {"the ball's shape moves to an ignored group",
         [](NxScene& s, NxShape& ball) {
             s.setGroupCollisionFlag(6, 3, false);
             ball.setGroup(6);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sdk->releaseScene(*scene);
        NxSceneDesc desc;
        desc.gravity.set(0, kGravity, 0);
        desc.timeStepMethod = NX_TIMESTEP_VARIABLE;
        scene = sdk->createScene(desc);
        ASSERT_NE(scene, nullptr);
        NxBoxShapeDesc floor;
        floor.dimensions.set(10, 0.5f, 10);
        floor.group = 3;
        actor(floor, pose(NxVec3(0, -0.5f, 0)), 0);
        NxSphereShapeDesc ball;
        ball.radius = 0.5f;
        ball.group = 5;
        NxActor* body = actor(ball, pose(NxVec3(0, 1, 0)), 1);
        // Landed, and still awake.
        step(25);
        EXPECT_NEAR(body->getGlobalPosition().y, 0.5f, 0.05f);

        c.ignore(*scene, *body->getShapes()[0]);
        step(50);
        EXPECT_LT(body->getGlobalPosition().y, -2);
    }
}

TEST_F(SimulationTest, KinematicTargetIsReachedWithTheVelocityThatLeadsThere)
{
    NxActor* mover = box(NxVec3(0.5f, 0.5f, 0.5f), pose(NxVec3(0, 0.5f, 0)), 1, true);
    mover->moveGlobalPosition(NxVec3(0.2f, 0.5f, 0));
    EXPECT_FLOAT_EQ(mover->getGlobalPosition().x, 0);    // moves during the step, not before
    step(1, 0.02f);
    EXPECT_NEAR(mover->getGlobalPosition().x, 0.2f, 1e-5f);
    EXPECT_NEAR(mover->getLinearVelocity().x, 10, 1e-3f);
    step(1, 0.02f);
    EXPECT_NEAR(mover->getLinearVelocity().x, 0, 1e-3f);
}

TEST_F(SimulationTest, KinematicBodyPushesDynamicOnes)
{
    ground();
    NxActor* pusher = box(NxVec3(0.5f, 0.5f, 0.5f), pose(NxVec3(-2, 0.5f, 0)), 1, true);
    NxActor* block = box(NxVec3(0.5f, 0.5f, 0.5f), pose(NxVec3(0, 0.5f, 0)), 1);
    for (int i = 1; i <= 100; ++i) {
        pusher->moveGlobalPosition(NxVec3(-2 + i * 0.03f, 0.5f, 0));
        step();
    }
    EXPECT_GT(block->getGlobalPosition().x, 0.9f);
}

TEST_F(SimulationTest, FrozenAxesHoldTheBody)
{
    NxActor* body = sphere(0.5f, pose(NxVec3(0, 5, 0)), 1);
    body->raiseBodyFlag(NX_BF_FROZEN_POS_Y);
    body->setLinearVelocity(NxVec3(1, 1, 0));
    step(10);
    EXPECT_FLOAT_EQ(body->getGlobalPosition().y, 5);
    EXPECT_NEAR(body->getGlobalPosition().x, 0.2f, 1e-4f);
    body->clearBodyFlag(NX_BF_FROZEN_POS_Y);
    body->raiseBodyFlag(NX_BF_DISABLE_GRAVITY);
    body->setLinearVelocity(NxVec3(0, 0, 0));
    step(10);
    EXPECT_FLOAT_EQ(body->getGlobalPosition().y, 5);
}

TEST_F(SimulationTest, NonFiniteValuesAreRefusedAndLeaveTheBodyAsItWas)
{
    NxActor* body = sphere(0.5f, pose(NxVec3(0, 5, 0)), 2);
    const float nan = std::nanf("");
    body->setLinearVelocity(NxVec3(nan, 0, 0));
    body->setAngularVelocity(NxVec3(0, nan, 0));
    body->addForce(NxVec3(0, 0, nan), NX_IMPULSE);
    body->setGlobalPosition(NxVec3(nan, 0, 0));
    body->setLinearDamping(nan);
    body->setMass(nan);
    body->setCMassOffsetLocalPosition(NxVec3(nan, 0, 0));
    EXPECT_EQ(output.codes.size(), 7u);
    step(10);
    EXPECT_TRUE(body->getGlobalPose().isFinite());
    EXPECT_FLOAT_EQ(body->getMass(), 2);
    EXPECT_NEAR(body->getGlobalPosition().x, 0, 1e-6f);
}

TEST_F(SimulationTest, MaximumAngularVelocityLimitsSpin)
{
    scene->setGravity(NxVec3(0, 0, 0));
    NxActor* body = sphere(0.5f, pose(NxVec3()), 1);
    body->setMaxAngularVelocity(3);
    body->setAngularVelocity(NxVec3(0, 50, 0));
    step();
    EXPECT_NEAR(body->getAngularVelocity().magnitude(), 3, 1e-4f);
}

#if defined(__SSE__)
TEST_F(SimulationTest, AStepGivesTheCallersFloatingPointModeBackWhateverItWas)
{
    // The step flushes subnormal numbers for itself; a caller that flushes
    // them too, or rounds another way, computes as it did once the step is
    // over. The status flags (the low six bits) are the step's to raise. A
    // box resting on the ground and a link swinging on a hinge: contacts and
    // a joint solved in each step.
    constexpr unsigned kFlushToZero = 0x8000, kDenormalsAreZero = 0x0040, kTowardZero = 0x6000, kFlags = 0x3f;
    struct Case
    {
        const char* name;
        unsigned modes;
    };
    const Case cases[] = {
        {"nothing flushed", 0},
        {"flush to zero", kFlushToZero},
        {"denormals are zero", kDenormalsAreZero},
        {"both flushes", kFlushToZero | kDenormalsAreZero},
        {"both flushes, rounding toward zero", kFlushToZero | kDenormalsAreZero | kTowardZero},
    };
    ground();
    box(NxVec3(0.5f, 0.5f, 0.5f), pose(NxVec3(0, 0.5f, 0)), 1);
    NxActor* swinging = box(NxVec3(0.5f, 0.1f, 0.1f), pose(NxVec3(3.5f, 5, 0)), 1);
    NxRevoluteJointDesc hinge;
    hinge.actor[0] = swinging;
    hinge.localAnchor[0] = NxVec3(-0.5f, 0, 0);
    hinge.localAnchor[1] = NxVec3(3, 5, 0);
    hinge.localAxis[0] = hinge.localAxis[1] = NxVec3(0, 0, 1);
    hinge.localNormal[0] = hinge.localNormal[1] = NxVec3(1, 0, 0);
    ASSERT_NE(scene->createJoint(hinge), nullptr);
    const unsigned before = _mm_getcsr();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const unsigned word = (before & ~(kFlushToZero | kDenormalsAreZero | kTowardZero | kFlags)) | c.modes;
        _mm_setcsr(word);
        step(5);
        const unsigned after = _mm_getcsr();
        _mm_setcsr(before);
        EXPECT_EQ(after & ~kFlags, word);
    }
    EXPECT_LT(swinging->getGlobalPosition().y, 4.5f);    // the steps swung it
}

TEST_F(SimulationTest, ABodyHeldAwakeWhoseSpinDiesAwayStepsWithoutSubnormalNumbers)
{
    // Damped from 1 rad/s, the spin's square falls below the smallest normal
    // number after about 2,200 steps and the spin itself after about 4,400:
    // arithmetic on numbers between costs many times what it does on
    // ordinary ones, in the library's step and in the kit's own work around it.
    constexpr unsigned kSubnormalOperand = 0x2;
    scene->setGravity(NxVec3(0, 0, 0));
    NxBoxShapeDesc shape;
    shape.dimensions.set(0.5f, 0.5f, 0.5f);
    NxBodyDesc held;
    held.mass = 1;
    held.angularDamping = 1;
    held.angularVelocity.set(0.6f, 0.8f, 0);
    held.sleepLinearVelocity = held.sleepAngularVelocity = 0;    // never slow enough to sleep
    NxActorDesc desc;
    desc.shapes.push_back(&shape);
    desc.body = &held;
    desc.globalPose = pose(NxVec3(0, 5, 0));
    NxActor* body = scene->createActor(desc);
    ASSERT_NE(body, nullptr);
    int marked = 0;
    for (int i = 0; i < 5000; ++i) {
        _mm_setcsr(_mm_getcsr() & ~kSubnormalOperand);
        step();
        marked += (_mm_getcsr() & kSubnormalOperand) != 0;
    }
    EXPECT_EQ(marked, 0);
    EXPECT_FALSE(body->isSleeping());
    EXPECT_LT(body->getAngularVelocity().magnitude(), 1e-30f);
}
#endif

}  // namespace
} // namespace kittest::SimulationTests
