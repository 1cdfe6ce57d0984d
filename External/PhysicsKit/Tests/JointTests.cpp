// Joints against analytic results: pendulum and spring periods, motors, limits,
// distance bands, breaking and the lifetime of joints whose actors go away.
#include "External/PhysicsKit/Tests/PhysicsKitTestUtil.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace kittest::JointTests
{

namespace
{

// The thread's flush modes (flush-to-zero, denormals-are-zero), and its sticky
// mark of an operation on a subnormal number, where the processor has them.
#if defined(__SSE__)
unsigned flushModes()
{
    return _mm_getcsr() & 0x8040u;
}
void clearSubnormalMark()
{
    _mm_setcsr(_mm_getcsr() & ~0x2u);
}
bool subnormalMarked()
{
    return (_mm_getcsr() & 0x2u) != 0;
}
#else
unsigned flushModes()
{
    return 0;
}
void clearSubnormalMark() {}
bool subnormalMarked()
{
    return false;
}
#endif

class JointTest : public KitTest
{
protected:
    // A revolute joint tying body to the world at the world point pivot, about axis.
    NxRevoluteJoint* hinge(NxActor* body, const NxVec3& pivot, const NxVec3& axis, NxRevoluteJointDesc desc = NxRevoluteJointDesc())
    {
        NxVec3 normal = std::fabs(axis.x) < 0.9f ? NxVec3(1, 0, 0) : NxVec3(0, 1, 0);
        normal = normal - axis * normal.dot(axis);
        normal.normalize();
        NxMat34 bodyPose = body->getGlobalPose();
        desc.actor[0] = body;
        desc.localAnchor[0] = bodyPose.multiplyByInverseRT(pivot);
        desc.localAxis[0] = bodyPose.M.multiplyByTranspose(axis);
        desc.localNormal[0] = bodyPose.M.multiplyByTranspose(normal);
        desc.localAnchor[1] = pivot;
        desc.localAxis[1] = axis;
        desc.localNormal[1] = normal;
        NxJoint* joint = scene->createJoint(desc);
        EXPECT_NE(joint, nullptr);
        return joint ? joint->isRevoluteJoint() : nullptr;
    }

    // Welds body (actor 0) to other (actor 1, or the world when null) at the
    // world point anchor, every motion locked, the frames taken from where the
    // two stand now.
    NxD6Joint* weld(NxActor* body, NxActor* other, const NxVec3& anchor) { return d6Between(body, other, anchor, true); }

    // The same on a ball joint: every linear motion locked, every turn free.
    NxD6Joint* ballBetween(NxActor* body, NxActor* other, const NxVec3& anchor) { return d6Between(body, other, anchor, false); }

    NxD6Joint* d6Between(NxActor* body, NxActor* other, const NxVec3& anchor, bool turnsLocked)
    {
        NxD6JointDesc desc;
        desc.xMotion = desc.yMotion = desc.zMotion = NX_D6JOINT_MOTION_LOCKED;
        if (turnsLocked)
            desc.twistMotion = desc.swing1Motion = desc.swing2Motion = NX_D6JOINT_MOTION_LOCKED;
        NxActor* actors[2] = {body, other};
        for (int i = 0; i < 2; ++i) {
            desc.actor[i] = actors[i];
            NxMat34 where = actors[i] ? actors[i]->getGlobalPose() : NxMat34(NxMat33(NxQuat()), NxVec3(0, 0, 0));
            desc.localAnchor[i] = where.multiplyByInverseRT(anchor);
            desc.localAxis[i] = where.M.multiplyByTranspose(NxVec3(1, 0, 0));
            desc.localNormal[i] = where.M.multiplyByTranspose(NxVec3(0, 1, 0));
        }
        NxJoint* joint = scene->createJoint(desc);
        EXPECT_NE(joint, nullptr);
        return joint ? joint->isD6Joint() : nullptr;
    }

    // Hinges body (actor 0) to other (actor 1, or the world when null) at the
    // world point anchor about the world axis, the frames taken from where the
    // two stand now.
    NxRevoluteJoint* hingeBetween(NxActor* body, NxActor* other, const NxVec3& anchor, const NxVec3& axis)
    {
        NxVec3 normal = std::fabs(axis.x) < 0.9f ? NxVec3(1, 0, 0) : NxVec3(0, 1, 0);
        normal = normal - axis * normal.dot(axis);
        normal.normalize();
        NxRevoluteJointDesc desc;
        NxActor* actors[2] = {body, other};
        for (int i = 0; i < 2; ++i) {
            desc.actor[i] = actors[i];
            NxMat34 where = actors[i] ? actors[i]->getGlobalPose() : NxMat34(NxMat33(NxQuat()), NxVec3(0, 0, 0));
            desc.localAnchor[i] = where.multiplyByInverseRT(anchor);
            desc.localAxis[i] = where.M.multiplyByTranspose(axis);
            desc.localNormal[i] = where.M.multiplyByTranspose(normal);
        }
        NxJoint* joint = scene->createJoint(desc);
        EXPECT_NE(joint, nullptr);
        return joint ? joint->isRevoluteJoint() : nullptr;
    }

    // Where a joint's two sides hold its anchor, each in its actor's frame
    // (the world's for none), taken as built: how far it has opened since is
    // the distance between the two.
    struct Anchors
    {
        NxActor* actors[2];
        NxVec3 local[2];

        Anchors(NxActor* a, NxActor* b, const NxVec3& anchor) : actors {a, b}
        {
            for (int i = 0; i < 2; ++i)
                local[i] = actors[i] ? actors[i]->getGlobalPose().multiplyByInverseRT(anchor) : anchor;
        }
        float gap() const
        {
            NxVec3 ends[2];
            for (int i = 0; i < 2; ++i)
                ends[i] = actors[i] ? actors[i]->getGlobalPose() * local[i] : local[i];
            return (ends[0] - ends[1]).magnitude();
        }
    };

    // A case's bodies and joints, each joint with where it holds its anchor.
    struct Watched
    {
        std::vector<NxActor*> bodies;
        std::vector<NxJoint*> joints;
        std::vector<Anchors> anchors;

        void tie(NxJoint* joint, NxActor* body, NxActor* other, const NxVec3& at)
        {
            joints.push_back(joint);
            anchors.emplace_back(body, other, at);
        }
    };

    // Steps count times at the engine's step; the largest gap any step left.
    float stepWatchingGaps(int count, const Watched& watched)
    {
        float worst = 0;
        for (int i = 0; i < count; ++i) {
            step();
            for (const Anchors& joint : watched.anchors)
                worst = std::max(worst, joint.gap());
        }
        return worst;
    }

    // Releases a case's joints, then its bodies.
    void release(const Watched& watched)
    {
        for (NxJoint* joint : watched.joints)
            scene->releaseJoint(*joint);
        for (NxActor* body : watched.bodies)
            scene->releaseActor(*body);
    }

    // Time of the n-th upward zero crossing of f after the start, linearly interpolated.
    template <class F>
    float crossing(F f, int n, float dt, int maxSteps)
    {
        float previous = f();
        for (int i = 1; i <= maxSteps; ++i) {
            step(1, dt);
            float now = f();
            if (previous < 0 && now >= 0 && --n == 0)
                return (i - 1 + previous / (previous - now)) * dt;
            previous = now;
        }
        return -1;
    }
};

class BreakRecorder : public NxUserNotify
{
public:
    bool onJointBreak(NxReal force, NxJoint& joint) override
    {
        forces.push_back(force);
        broken = &joint;
        return releaseIt;
    }
    void onWake(NxActor**, NxU32) override {}
    void onSleep(NxActor**, NxU32) override {}

    std::vector<float> forces;
    NxJoint* broken = nullptr;
    bool releaseIt = true;
};

TEST_F(JointTest, HingePendulumKeepsItsPeriod)
{
    const float length = 1, radius = 0.1f, mass = 1, amplitude = 5;
    NxVec3 pivot(0, 10, 0);
    NxQuat tilt = aboutAxis(amplitude, NxVec3(0, 0, 1));
    NxSphereShapeDesc ball;
    ball.radius = radius;
    NxBodyDesc body;
    body.mass = mass;
    body.angularDamping = 0;
    body.sleepLinearVelocity = body.sleepAngularVelocity = 0;    // slow at the turning points
    NxActorDesc desc;
    desc.body = &body;
    desc.shapes.push_back(&ball);
    desc.globalPose = pose(pivot + tilt.rot(NxVec3(0, -length, 0)), tilt);
    NxActor* bob = scene->createActor(desc);
    ASSERT_NE(hinge(bob, pivot, NxVec3(0, 0, 1)), nullptr);

    float inertia = 0.4f * mass * radius * radius + mass * length * length;
    float period = 2 * kPi * std::sqrt(inertia / (mass * -kGravity * length));
    period *= 1 + radians(amplitude) * radians(amplitude) / 16;    // finite amplitude
    const float dt = 0.01f;
    auto x = [&] { return bob->getGlobalPosition().x; };
    float first = crossing(x, 1, dt, 1000);
    float third = first + crossing(x, 2, dt, 1000);
    ASSERT_GT(first, 0);
    EXPECT_NEAR(third - first, 2 * period, 0.02f * 2 * period);
    // The bob stays on its circle.
    EXPECT_NEAR((bob->getGlobalPosition() - pivot).magnitude(), length, 0.01f);
}

TEST_F(JointTest, HingeSpringOscillatesWithItsStiffness)
{
    scene->setGravity(NxVec3(0, 0, 0));
    // A unit cube of mass 6 has inertia 1 about every axis.
    NxActor* cube = box(NxVec3(0.5f, 0.5f, 0.5f), pose(NxVec3(0, 2, 0)), 6);
    NxRevoluteJointDesc desc;
    desc.flags = NX_RJF_SPRING_ENABLED;
    desc.spring = NxSpringDesc(40, 0, 0);
    NxRevoluteJoint* joint = hinge(cube, NxVec3(0, 2, 0), NxVec3(0, 0, 1), desc);
    ASSERT_NE(joint, nullptr);
    cube->setAngularVelocity(NxVec3(0, 0, 1));
    const float dt = 0.005f;
    float period = 2 * kPi * std::sqrt(1.0f / 40);
    auto angle = [&] { return joint->getAngle(); };
    step(1, dt);
    float first = crossing(angle, 1, dt, 2000);
    float next = crossing(angle, 1, dt, 2000);
    ASSERT_GT(first, 0);
    EXPECT_NEAR(next, period, 0.05f * period);
}

TEST_F(JointTest, HingeMotorDrivesTheTargetVelocityAndLimitsHold)
{
    scene->setGravity(NxVec3(0, 0, 0));
    NxActor* wheel = box(NxVec3(0.5f, 0.5f, 0.1f), pose(NxVec3(0, 2, 0)), 1);
    NxRevoluteJointDesc desc;
    desc.flags = NX_RJF_MOTOR_ENABLED;
    desc.motor.velTarget = 3;
    desc.motor.maxForce = 100;
    NxRevoluteJoint* motor = hinge(wheel, NxVec3(0, 2, 0), NxVec3(0, 0, 1), desc);
    step(20);
    EXPECT_NEAR(motor->getVelocity(), 3, 0.05f);
    EXPECT_NEAR(wheel->getAngularVelocity().z, 3, 0.05f);

    // Limits of +-30 degrees hold a body spun hard.
    NxRevoluteJointDesc limited;
    motor->saveToDesc(limited);
    limited.flags = NX_RJF_LIMIT_ENABLED;
    limited.limit.low.value = radians(-30);
    limited.limit.high.value = radians(30);
    motor->loadFromDesc(limited);
    wheel->setAngularVelocity(NxVec3(0, 0, 0));
    wheel->setGlobalOrientationQuat(NxQuat());
    motor->loadFromDesc(limited);
    wheel->setAngularVelocity(NxVec3(0, 0, 20));
    float highest = 0;
    for (int i = 0; i < 50; ++i) {
        step();
        highest = std::max(highest, motor->getAngle());
    }
    EXPECT_LT(highest, radians(30) + 0.05f);
    EXPECT_GT(highest, radians(30) - 0.05f);
}

TEST_F(JointTest, JointBreaksAboveItsForceAndReportsIt)
{
    BreakRecorder notify;
    scene->setUserNotify(&notify);
    struct Case
    {
        const char* name;
        float limit;    // times the weight
        bool breaks;
    };
    const Case cases[] = {{"weaker than the weight", 0.5f, true}, {"stronger than the weight", 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        notify.forces.clear();
        NxActor* weight = box(NxVec3(0.2f, 0.2f, 0.2f), pose(NxVec3(0, 5, 0)), 3);
        NxRevoluteJointDesc desc;
        desc.maxForce = c.limit * 3 * -kGravity;
        hinge(weight, NxVec3(0, 5.5f, 0), NxVec3(0, 0, 1), desc);
        NxU32 jointsBefore = scene->getNbJoints();
        step(20);
        if (c.breaks) {
            ASSERT_EQ(notify.forces.size(), 1u);
            EXPECT_NEAR(notify.forces[0], 3 * -kGravity, 0.5f);
            EXPECT_EQ(scene->getNbJoints(), jointsBefore - 1);    // released on the notify's word
            EXPECT_LT(weight->getGlobalPosition().y, 4.5f);    // falling since the first step
        } else {
            EXPECT_TRUE(notify.forces.empty());
            EXPECT_NEAR(weight->getGlobalPosition().y, 5, 0.01f);
        }
        scene->releaseActor(*weight);
    }
}

TEST_F(JointTest, BrokenJointKeptByTheNotifyReportsBrokenUntilReloaded)
{
    BreakRecorder notify;
    notify.releaseIt = false;
    scene->setUserNotify(&notify);
    NxActor* weight = box(NxVec3(0.2f, 0.2f, 0.2f), pose(NxVec3(0, 5, 0)), 1);
    NxRevoluteJointDesc desc;
    desc.maxForce = 1;
    NxRevoluteJoint* joint = hinge(weight, NxVec3(0, 5.5f, 0), NxVec3(0, 0, 1), desc);
    step();
    EXPECT_EQ(joint->getState(), NX_JS_BROKEN);
    EXPECT_EQ(notify.broken, joint);
    NxRevoluteJointDesc strong;
    joint->saveToDesc(strong);
    strong.maxForce = NX_MAX_REAL;
    joint->loadFromDesc(strong);
    EXPECT_EQ(joint->getState(), NX_JS_SIMULATING);
}

TEST_F(JointTest, DistanceJointKeepsItsBand)
{
    NxActor* weight = sphere(0.1f, pose(NxVec3(0, 9.5f, 0)), 1);
    NxDistanceJointDesc desc;
    desc.actor[0] = weight;
    desc.localAnchor[1].set(0, 10, 0);
    desc.maxDistance = 2;
    desc.minDistance = 1;
    desc.flags = NX_DJF_MAX_DISTANCE_ENABLED | NX_DJF_MIN_DISTANCE_ENABLED;
    ASSERT_NE(scene->createJoint(desc), nullptr);
    // Too close: pushed out beyond the minimum; then it falls to the maximum and hangs.
    step(10);
    EXPECT_LT(weight->getGlobalPosition().y, 9.01f);
    step(100);
    EXPECT_NEAR(weight->getGlobalPosition().y, 8, 0.01f);
}

TEST_F(JointTest, SoftDistanceJointHangsWhereTheSpringCarriesTheWeight)
{
    NxActor* weight = sphere(0.1f, pose(NxVec3(0, 9, 0)), 1);
    NxDistanceJointDesc desc;
    desc.actor[0] = weight;
    desc.localAnchor[1].set(0, 10, 0);
    desc.maxDistance = 1;
    desc.spring = NxSpringDesc(100, 20, 0);
    desc.flags = NX_DJF_MAX_DISTANCE_ENABLED | NX_DJF_SPRING_ENABLED;
    ASSERT_NE(scene->createJoint(desc), nullptr);
    step(300);
    // Stretched beyond the band by m g / k.
    EXPECT_NEAR(weight->getGlobalPosition().y, 9 - 9.81f / 100, 0.005f);
}

TEST_F(JointTest, LockedD6JointHoldsItsBodyAndAFreeAxisLetsItSlide)
{
    NxActor* held = box(NxVec3(0.5f, 0.5f, 0.5f), pose(NxVec3(0, 3, 0)), 1);
    NxD6JointDesc locked;
    locked.actor[0] = held;
    locked.localAxis[0] = locked.localAxis[1] = NxVec3(1, 0, 0);
    locked.localNormal[0] = locked.localNormal[1] = NxVec3(0, 1, 0);
    locked.localAnchor[1].set(0, 3, 0);
    locked.xMotion = locked.yMotion = locked.zMotion = NX_D6JOINT_MOTION_LOCKED;
    locked.twistMotion = locked.swing1Motion = locked.swing2Motion = NX_D6JOINT_MOTION_LOCKED;
    NxJoint* joint = scene->createJoint(locked);
    ASSERT_NE(joint, nullptr);
    step(50);
    EXPECT_NEAR(held->getGlobalPosition().y, 3, 0.01f);

    // The joint's y axis is world up: freeing it lets the body fall straight down.
    NxD6JointDesc slide;
    joint->isD6Joint()->saveToDesc(slide);
    slide.yMotion = NX_D6JOINT_MOTION_FREE;
    joint->isD6Joint()->loadFromDesc(slide);
    step(50);
    EXPECT_NEAR(held->getGlobalPosition().y, 3 + 0.5f * kGravity * 1.0f, 0.1f);
    EXPECT_NEAR(held->getGlobalPosition().x, 0, 1e-3f);
}

TEST_F(JointTest, WeldedBodiesHoldTheirPlaceUnderTheirWeight)
{
    // Bodies in a row along x, the first welded to the world at its centre and
    // each further one to the one before at its own centre: a cantilever whose
    // far end is heavier than its root, and a chain of three links. Each weld
    // holds the whole weight beyond it, as a beam would; nothing may sag.
    struct Case
    {
        const char* name;
        std::vector<float> masses;
        float spacing;
    };
    const Case cases[] = {
        {"a heavy body beside a light one", {1, 3}, 1.5f},
        {"a chain of three links", {1, 1, 1}, 1.0f},
        {"a chain growing heavier", {1, 2, 4}, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<NxActor*> bodies;
        std::vector<NxJoint*> joints;
        for (size_t i = 0; i < c.masses.size(); ++i) {
            NxVec3 where(float(i) * c.spacing, 5, 0);
            bodies.push_back(box(NxVec3(0.2f, 0.2f, 0.2f), pose(where), c.masses[i]));
            joints.push_back(weld(bodies.back(), i == 0 ? nullptr : bodies[i - 1], where));
        }
        float worst = 0;
        for (int i = 0; i < 150; ++i) {    // 3 s
            step();
            for (size_t k = 0; k < bodies.size(); ++k)
                worst = std::max(worst, (bodies[k]->getGlobalPosition() - NxVec3(float(k) * c.spacing, 5, 0)).magnitude());
        }
        EXPECT_LT(worst, 0.01f);
        for (NxJoint* joint : joints)
            scene->releaseJoint(*joint);
        for (NxActor* body : bodies)
            scene->releaseActor(*body);
    }
}

TEST_F(JointTest, LargeJointedGroupsHoldTogether)
{
    // Groups of 0.2 m boxes of 1 kg held by the world, each of which must stay
    // where it was built: every tie carries the weight and the moment of all
    // that hangs beyond it, and a large group of locked rows must hold as well
    // as a small one.
    // Chains: a row along x, each box tied to the one before at the face
    // between them and the first to the world; welded, or hinged about the
    // vertical so that the weight still lies on the locked rows. After a hub:
    // far off, a loose body with 25 others welded to it, a separate group; the
    // chain after it is solved all the same. Closed: the last link welded to
    // the first too, a loop whose last six rows repeat the others.
    // A hub: one body welded to the world and boxes around it on arms of 1 and
    // 1.5 m, each welded to it alone, so that every row of the group meets the
    // hub's; a wheel: the same with each box welded to the next as well, a
    // rim of loops. A sheet: 15 x 15 boxes 2 cm apart, each welded to the
    // ones beside it, held along one edge or at one corner (a plate of loops
    // whose every weld repeats others). A ladder: two welded chains held at
    // their first links with a rung welded between each pair of links. An
    // A-frame: two legs of welded links pinned to the world at their feet and
    // to each other at the top, a triangle of pins that only stands while the
    // loop through the second foot holds.
    enum Shape
    {
        kChain,
        kChainAfterHub,
        kClosedChain,
        kHub,
        kWheel,
        kSheetByEdge,
        kSheetByCorner,
        kLadder,
        kAFrame,
    };
    struct Case
    {
        const char* name;
        Shape shape;
        int size;    // links, boxes around the hub, boxes along a side
        bool hinged;
    };
    const Case cases[] = {
        {"10 welded links", kChain, 10, false},
        {"30 welded links", kChain, 30, false},
        {"100 welded links", kChain, 100, false},
        {"10 hinged links", kChain, 10, true},
        {"30 hinged links", kChain, 30, true},
        {"100 hinged links", kChain, 100, true},
        {"30 welded links after a hub", kChainAfterHub, 30, false},
        {"100 welded links, the last to the first", kClosedChain, 100, false},
        {"a hub with 20 welded boxes", kHub, 20, false},
        {"a hub with 40 welded boxes", kHub, 40, false},
        {"a wheel of 40 boxes", kWheel, 40, false},
        {"a 15 x 15 sheet held along an edge", kSheetByEdge, 15, false},
        {"a 15 x 15 sheet held at a corner", kSheetByCorner, 15, false},
        {"a ladder of 30 rungs", kLadder, 30, false},
        {"an A-frame of two 7-link legs", kAFrame, 7, false},
    };
    const float size = 0.2f;
    const NxVec3 half(0.5f * size, 0.5f * size, 0.5f * size);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<NxActor*> bodies;    // each must stay where it is
        std::vector<NxActor*> others;
        std::vector<NxJoint*> joints;
        auto add = [&](const NxVec3& where) {
            bodies.push_back(box(half, pose(where), 1));
            return bodies.back();
        };
        auto chain = [&](const NxVec3& start) {
            NxActor* before = nullptr;
            for (int i = 0; i < c.size; ++i) {
                const NxVec3 where = start + NxVec3(float(i) * size, 0, 0), face = where - NxVec3(0.5f * size, 0, 0);
                NxActor* link = add(where);
                if (c.hinged)
                    joints.push_back(hingeBetween(link, before, face, NxVec3(0, 1, 0)));
                else
                    joints.push_back(weld(link, before, face));
                before = link;
            }
        };
        switch (c.shape) {
        case kChainAfterHub:
            others.push_back(box(NxVec3(0.5f, 0.5f, 0.5f), pose(NxVec3(0, 5, 50)), 1));
            for (int i = 0; i < 25; ++i) {
                const NxVec3 where(float(i % 5) - 2, 6.5f + float(i / 5), 50);
                others.push_back(box(half, pose(where), 1));
                joints.push_back(weld(others.back(), others.front(), where));
            }
            chain(NxVec3(0, 5, 0));
            break;
        case kChain:
            chain(NxVec3(0, 5, 0));
            break;
        case kClosedChain:
            chain(NxVec3(0, 5, 0));
            joints.push_back(weld(bodies.back(), bodies.front(), bodies.back()->getGlobalPosition() + NxVec3(0.5f * size, 0, 0)));
            break;
        case kHub:
        case kWheel: {
            NxActor* hub = add(NxVec3(0, 5, 0));
            joints.push_back(weld(hub, nullptr, hub->getGlobalPosition()));
            for (int i = 0; i < c.size; ++i) {
                const float angle = 6.2831853f * float(i) / float(c.size), arm = i % 2 ? 1.5f : 1.0f;
                const NxVec3 where(arm * std::cos(angle), 5 + 0.3f * float(i % 3 - 1), arm * std::sin(angle));
                joints.push_back(weld(add(where), hub, where));
                if (c.shape == kWheel && i > 0)
                    joints.push_back(weld(bodies.back(), bodies[bodies.size() - 2], where));
            }
            if (c.shape == kWheel)
                joints.push_back(weld(bodies[1], bodies.back(), bodies[1]->getGlobalPosition()));
            break;
        }
        case kSheetByEdge:
        case kSheetByCorner: {
            const float pitch = size + 0.02f;
            for (int k = 0; k < c.size; ++k)
                for (int i = 0; i < c.size; ++i) {
                    const NxVec3 where(float(i) * pitch, 5, float(k) * pitch);
                    NxActor* body = add(where);
                    if (i > 0)
                        joints.push_back(weld(body, bodies[bodies.size() - 2], where - NxVec3(0.5f * pitch, 0, 0)));
                    if (k > 0)
                        joints.push_back(weld(body, bodies[bodies.size() - 1 - size_t(c.size)], where - NxVec3(0, 0, 0.5f * pitch)));
                    if (k == 0 && (c.shape == kSheetByEdge || i == 0))
                        joints.push_back(weld(body, nullptr, where - NxVec3(0, 0, 0.5f * pitch)));
                }
            break;
        }
        case kLadder: {
            chain(NxVec3(0, 5, 0));
            chain(NxVec3(0, 5, 0.5f));
            for (int i = 0; i < c.size; ++i)
                joints.push_back(weld(bodies[size_t(c.size + i)], bodies[size_t(i)], bodies[size_t(i)]->getGlobalPosition() + NxVec3(0, 0, 0.25f)));
            break;
        }
        case kAFrame: {
            const float pitch = 0.3f, across = pitch * 0.70710678f, top = 0.15f, foot = top + across * (float(c.size) - 0.5f);
            NxActor* tops[2] = {};
            for (int leg = 0; leg < 2; ++leg) {
                const float side = leg == 0 ? -1.0f : 1.0f;
                const NxVec3 up(-side * across, across, 0), base(side * foot, 5, 0);
                NxActor* before = nullptr;
                for (int i = 0; i < c.size; ++i) {
                    const NxVec3 where = base + up * (float(i) + 0.5f);
                    NxActor* link = add(where);
                    if (before)
                        joints.push_back(weld(link, before, where - up * 0.5f));
                    else
                        joints.push_back(hingeBetween(link, nullptr, base, NxVec3(0, 0, 1)));
                    before = link;
                }
                tops[leg] = before;
            }
            joints.push_back(hingeBetween(tops[1], tops[0], NxVec3(0, tops[0]->getGlobalPosition().y, 0), NxVec3(0, 0, 1)));
            break;
        }
        }
        std::vector<NxVec3> start;
        for (NxActor* body : bodies) {
            start.push_back(body->getGlobalPosition());
            body->wakeUp(1e6f);    // the group solved every step, none asleep
        }
        float worst = 0;
        for (int i = 0; i < 150; ++i) {    // 3 s
            step();
            for (size_t k = 0; k < bodies.size(); ++k)
                worst = std::max(worst, (bodies[k]->getGlobalPosition() - start[k]).magnitude());
        }
        EXPECT_LT(worst, 0.01f);
        for (NxJoint* joint : joints)
            scene->releaseJoint(*joint);
        for (NxActor* body : bodies)
            scene->releaseActor(*body);
        for (NxActor* body : others)
            scene->releaseActor(*body);
    }
}

TEST_F(JointTest, SwingingGroupsHoldAtTheEngineStep)
{
    // Jointed groups in motion at the engine's step of 0.02 s, let go from
    // where they are built: no joint may open by more than 5 cm in any step
    // (the library's own iterations open these by metres).
    // A slack bridge: 100 hinged links of 0.2 m between ends 16 m apart,
    // built as a V, swinging into its sag (a loop through the world). A rope
    // ladder: two ropes of 60 links on ball joints held at the top, a rung on
    // ball joints between each pair, let go at 45 degrees. A chain of 10
    // hinged links of 1 kg let go level, its last link heavier: it swings
    // down and pulls the light links taut.
    enum Shape
    {
        kBridge,
        kLadder,
        kHeavyEnd,
    };
    struct Case
    {
        const char* name;
        Shape shape;
        float endMass;
    };
    const Case cases[] = {
        {"a slack bridge of 100 hinged links", kBridge, 1},
        {"a rope ladder of 60 rungs", kLadder, 1},
        {"a 10-link chain ending in 10 kg", kHeavyEnd, 10},
        {"a 10-link chain ending in 30 kg", kHeavyEnd, 30},
        {"a 10-link chain ending in 100 kg", kHeavyEnd, 100},
    };
    const NxVec3 across(0, 0, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Watched group;
        std::vector<NxActor*>& bodies = group.bodies;
        auto hinged = [&](NxActor* body, NxActor* other, const NxVec3& at) { group.tie(hingeBetween(body, other, at, across), body, other, at); };
        auto balled = [&](NxActor* body, NxActor* other, const NxVec3& at) { group.tie(ballBetween(body, other, at), body, other, at); };
        // A link from the joint at start along the direction, turned to it about z.
        auto link = [&](const NxVec3& start, const NxVec3& along, float length, const NxVec3& half, float mass) {
            bodies.push_back(box(half, pose(start + along * (0.5f * length), aboutAxis(std::atan2(along.y, along.x) / kPi * 180, across)), mass));
            return bodies.back();
        };
        switch (c.shape) {
        case kBridge: {
            const int links = 100;
            const float length = 0.2f, span = 16, half = 0.5f * float(links) * length;
            const float depth = std::sqrt(half * half - 0.25f * span * span);
            const NxVec3 down(0.5f * span / half, -depth / half, 0), up(down.x, -down.y, 0);
            for (int i = 0; i < links; ++i) {
                const bool left = i < links / 2;
                const NxVec3 at = left ? NxVec3(0, 20, 0) + down * (length * float(i)) : NxVec3(0.5f * span, 20 - depth, 0) + up * (length * float(i - links / 2));
                NxActor* before = i == 0 ? nullptr : bodies.back();
                hinged(link(at, left ? down : up, length, NxVec3(0.09f, 0.02f, 0.1f), 1), before, at);
            }
            hinged(bodies.back(), nullptr, NxVec3(span, 20, 0));
            break;
        }
        case kLadder: {
            const int rungs = 60;
            const float pitch = 0.3f, width = 0.5f;
            const NxVec3 along(0.70710678f, -0.70710678f, 0), top(0, 20, 0);
            for (int rope = 0; rope < 2; ++rope)
                for (int i = 0; i < rungs; ++i) {
                    const NxVec3 at = top + along * (pitch * float(i)) + across * (width * float(rope));
                    NxActor* before = i == 0 ? nullptr : bodies.back();
                    balled(link(at, along, pitch, NxVec3(0.135f, 0.02f, 0.02f), 0.2f), before, at);
                }
            for (int i = 0; i < rungs; ++i) {
                const NxVec3 at = top + along * (pitch * (float(i) + 0.5f));
                NxActor* rung = link(at, across, width, NxVec3(0.2f, 0.02f, 0.02f), 0.5f);
                balled(rung, bodies[size_t(i)], at);
                balled(rung, bodies[size_t(rungs + i)], at + across * width);
            }
            break;
        }
        case kHeavyEnd:
            for (int i = 0; i < 10; ++i) {
                const NxVec3 at(float(i), 20, 0);
                NxActor* before = i == 0 ? nullptr : bodies.back();
                hinged(link(at, NxVec3(1, 0, 0), 1, NxVec3(0.4f, 0.4f, 0.4f), i == 9 ? c.endMass : 1), before, at);
            }
            break;
        }
        EXPECT_LT(stepWatchingGaps(300, group), 0.05f);    // 6 s
        release(group);
    }
}

TEST_F(JointTest, AStillGroupStepsWithoutSubnormalsAndAnswersWhatDisturbsIt)
{
    // A hub welded to the world with 20 boxes welded to it on arms of 1.5 and
    // 2.5 m, at rest and awake. Its steps meet no subnormal number (on one,
    // arithmetic costs many times what it does on ordinary numbers) and give
    // the caller's floating-point mode back as it was. Then something
    // disturbs it, and the group answers as a whole: no weld opens by 1 cm
    // (a load laid on it and resting there included).
    enum Disturbance
    {
        kNothing,
        kLoad,
        kHeavier,
        kPush,
        kLetGo,
    };
    struct Case
    {
        const char* name;
        Disturbance what;
    };
    const Case cases[] = {
        {"left alone", kNothing},
        {"a ball laid on a box", kLoad},
        {"a box made five times heavier", kHeavier},
        {"a box pushed sideways", kPush},
        {"let go by the world", kLetGo},
    };
    const unsigned modes = flushModes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Watched hub;
        std::vector<NxActor*>& bodies = hub.bodies;
        auto welded = [&](NxActor* body, NxActor* other, const NxVec3& at) { hub.tie(weld(body, other, at), body, other, at); };
        const NxVec3 half(0.25f, 0.25f, 0.25f);
        bodies.push_back(box(half, pose(NxVec3(0, 5, 0)), 5));
        welded(bodies[0], nullptr, NxVec3(0, 5, 0));
        for (int i = 0; i < 20; ++i) {
            const float angle = 6.2831853f * float(i) / 20, arm = i % 2 ? 2.5f : 1.5f;
            const NxVec3 at(arm * std::cos(angle), 5 + 0.6f * float(i % 3 - 1), arm * std::sin(angle));
            bodies.push_back(box(half, pose(at), float(1 + i % 3)));
            welded(bodies.back(), bodies[0], at);
        }
        for (NxActor* body : bodies)
            body->wakeUp(1e6f);
        bool subnormal = false;
        for (int i = 0; i < 60; ++i) {
            clearSubnormalMark();
            step();
            subnormal = subnormal || subnormalMarked();
        }
        EXPECT_FALSE(subnormal);
        EXPECT_EQ(flushModes(), modes);

        NxActor* ball = nullptr;
        const NxVec3 arm = bodies[1]->getGlobalPosition();    // 1.5 m out, 0.6 m low
        switch (c.what) {
        case kNothing: break;
        case kLoad: ball = sphere(0.2f, pose(arm + NxVec3(0, 0.47f, 0)), 1); break;
        case kHeavier: bodies[1]->setMass(5 * bodies[1]->getMass()); break;
        case kPush: bodies[2]->addForce(NxVec3(0, 0, 10), NX_IMPULSE); break;
        case kLetGo:
            scene->releaseJoint(*hub.joints[0]);
            hub.joints.erase(hub.joints.begin());
            hub.anchors.erase(hub.anchors.begin());
            break;
        }
        EXPECT_LT(stepWatchingGaps(100, hub), 0.01f);    // 2 s
        // The load resting on the box, not fallen through; the hub let go
        // falling freely.
        if (c.what == kLoad) {
            EXPECT_NEAR(ball->getGlobalPosition().y, bodies[1]->getGlobalPosition().y + 0.45f, 0.02f);
        } else if (c.what == kLetGo) {
            EXPECT_NEAR(bodies[0]->getGlobalPosition().y, 5 + 0.5f * kGravity * 4, 0.2f);
        }
        if (ball)
            bodies.push_back(ball);
        release(hub);
    }
}

TEST_F(JointTest, D6PositionDriveBringsTheBodyToItsTarget)
{
    scene->setGravity(NxVec3(0, 0, 0));
    NxActor* body = box(NxVec3(0.2f, 0.2f, 0.2f), pose(NxVec3(0, 0, 0)), 1);
    NxD6JointDesc desc;
    desc.actor[0] = body;
    desc.localAxis[0] = desc.localAxis[1] = NxVec3(1, 0, 0);
    desc.localNormal[0] = desc.localNormal[1] = NxVec3(0, 1, 0);
    desc.yMotion = desc.zMotion = NX_D6JOINT_MOTION_LOCKED;
    desc.twistMotion = desc.swing1Motion = desc.swing2Motion = NX_D6JOINT_MOTION_LOCKED;
    desc.xDrive.driveType = NX_D6JOINT_DRIVE_POSITION;
    desc.xDrive.spring = 50;
    desc.xDrive.damping = 20;
    desc.drivePosition.set(-1.5f, 0, 0);
    NxJoint* joint = scene->createJoint(desc);
    ASSERT_NE(joint, nullptr);
    step(300);
    // Actor 0 relative to actor 1 (the world frame): the body sits at the target.
    EXPECT_NEAR(body->getGlobalPosition().x, -1.5f, 0.02f);
}

TEST_F(JointTest, ReleasedActorLeavesTheJointUnbound)
{
    NxActor* a = box(NxVec3(0.2f, 0.2f, 0.2f), pose(NxVec3(0, 5, 0)), 1);
    NxActor* b = box(NxVec3(0.2f, 0.2f, 0.2f), pose(NxVec3(1, 5, 0)), 1);
    NxDistanceJointDesc desc;
    desc.actor[0] = a;
    desc.actor[1] = b;
    desc.maxDistance = 1;
    desc.flags = NX_DJF_MAX_DISTANCE_ENABLED;
    NxJoint* joint = scene->createJoint(desc);
    ASSERT_NE(joint, nullptr);
    scene->releaseActor(*b);
    EXPECT_EQ(joint->getState(), NX_JS_UNBOUND);
    NxActor* first = nullptr;
    NxActor* second = reinterpret_cast<NxActor*>(1);
    joint->getActors(&first, &second);
    EXPECT_EQ(first, a);
    EXPECT_EQ(second, nullptr);
    step(5);    // nothing refers to the released actor any more
    scene->releaseJoint(*joint);
    EXPECT_EQ(scene->getNbJoints(), 0u);
}

TEST_F(JointTest, InvalidDescriptionsAreRefused)
{
    NxActor* body = box(NxVec3(0.2f, 0.2f, 0.2f), pose(NxVec3()), 1);
    NxRevoluteJointDesc noActor;
    EXPECT_EQ(scene->createJoint(noActor), nullptr);
    NxRevoluteJointDesc zeroAxis;
    zeroAxis.actor[0] = body;
    zeroAxis.localAxis[0].zero();
    EXPECT_EQ(scene->createJoint(zeroAxis), nullptr);
    NxActor* wall = box(NxVec3(0.2f, 0.2f, 0.2f), pose(NxVec3(3, 0, 0)));
    NxRevoluteJointDesc staticOnly;
    staticOnly.actor[0] = wall;
    EXPECT_EQ(scene->createJoint(staticOnly), nullptr);
    EXPECT_EQ(scene->getNbJoints(), 0u);
    EXPECT_FALSE(output.codes.empty());
}

}  // namespace
} // namespace kittest::JointTests
