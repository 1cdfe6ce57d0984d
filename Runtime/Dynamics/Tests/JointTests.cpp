// Joints: what reaches the kit (read back through its descriptions), the
// kit joint's lifetime, and hinges against closed forms through components on
// game objects and the player loop's fixed steps.

#include "Runtime/Dynamics/Tests/PhysicsTestSupport.h"

#include "External/PhysicsKit/NxPhysics.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Dynamics/HingeJoint.h"
#include "Runtime/Dynamics/PhysicsMath.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
using JointTest = PhysicsTest;

const float kJointTestPi = 3.14159265f;

// The hinge's counterpart of the six-axis reader: a missing kit joint is recorded as a failure
// without ending the test, and the description then returns as constructed.
NxRevoluteJointDesc ReadHinge(HingeJoint& hinge)
{
    NxRevoluteJointDesc desc;
    NxJoint* joint = hinge.GetKitJoint();
    EXPECT_NE(joint, nullptr);
    if (joint != nullptr && joint->isRevoluteJoint() != nullptr)
        joint->isRevoluteJoint()->saveToDesc(desc);
    return desc;
}
} // namespace

TEST_F(JointTest, TheFramesReachTheKitWithoutScaleAndWithTheirFallbacks)
{
    struct Case
    {
        const char* name;
        Vector3f scale;
        Vector3f anchor;
        Vector3f axis;
        Vector3f kitAnchor;  // in the body's frame
        Vector3f kitAxis;
    };
    // Zero and unnormalised axes must reach the kit as unit vectors, (0, 0, 3) as (0, 0, 1). The
    // kit's frames know no scale, so the anchor has to carry it: (0, 1, 0) under a scale of 2
    // becomes (0, 2, 0), while the axis stays as it is.
    const Case cases[] = {
        { "a zero anchor: the normal is any orthogonal one", Vector3f::one, Vector3f::zero, Vector3f(0, 0, 1), Vector3f::zero, Vector3f(0, 0, 1) },
        { "a zero axis acts as X", Vector3f::one, Vector3f(0, 1, 0), Vector3f::zero, Vector3f(0, 1, 0), Vector3f(1, 0, 0) },
        { "an unnormalised axis", Vector3f::one, Vector3f(0, 1, 0), Vector3f(0, 0, 3), Vector3f(0, 1, 0), Vector3f(0, 0, 1) },
        { "scale 2 doubles the anchor in the world once", Vector3f(2, 2, 2), Vector3f(0, 1, 0), Vector3f(1, 0, 0), Vector3f(0, 2, 0), Vector3f(1, 0, 0) },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Quarn::GameObject& body = MakeObject("Body", Vector3f(3, 4, 5), {});
        Get<Transform>(body).SetLocalScale(c.scale);
        std::string error;
        // The hinge is added after the scale is set, so its kit joint is made for a body that is
        // already scaled. Adding it by name also brings the Rigidbody that is fetched below.
        HingeJoint* hinge = static_cast<HingeJoint*>(AddComponentByName(body, "HingeJoint", error));
        ASSERT_NE(hinge, nullptr) << error;
        hinge->SetAnchor(c.anchor);
        hinge->SetAxis(c.axis);
        // Neither setter is followed by CreateJoint, so this reads what the setters wrote to the
        // live joint.
        const NxRevoluteJointDesc desc = ReadHinge(*hinge);
        ExpectNear(FromNx(desc.localAnchor[0]), c.kitAnchor, 1e-5f, "own anchor");
        ExpectNear(FromNx(desc.localAxis[0]), c.kitAxis, 1e-5f, "own axis");
        // The body is not rotated, so its anchor only needs its position added. With scale 2 that
        // is (3, 4, 5) + (0, 2, 0) = (3, 6, 5); scaling twice would give (3, 8, 5).
        ExpectNear(FromNx(desc.localAnchor[1]), Vector3f(3, 4, 5) + c.kitAnchor, 1e-5f, "world anchor");
        ExpectNear(FromNx(desc.localAxis[1]), c.kitAxis, 1e-5f, "world axis");
        // The normal may be any direction across the axis, so the test asks only for unit length
        // and a right angle.
        const Vector3f normal = FromNx(desc.localNormal[0]);
        EXPECT_NEAR(Magnitude(normal), 1.0f, 1e-5f);
        EXPECT_NEAR(Dot(normal, c.kitAxis), 0.0f, 1e-5f);
        EXPECT_EQ(desc.actor[0], Get<Rigidbody>(body).GetActor());
        EXPECT_EQ(desc.actor[1], nullptr);
        // The cast goes through Object* first because a void* forgets its type: the pointer can
        // only be turned back correctly as the type it was stored from.
        EXPECT_EQ(desc.userData, static_cast<void*>(static_cast<Object*>(hinge)));
        DestroyObjectImmediately(&body);
    }
    // Destroying each body must have taken its kit joint out of the scene too.
    EXPECT_EQ(GetMainPhysicsScene()->getNbJoints(), 0u);
}

TEST_F(JointTest, BreakLimitsConnectionsAndTheKitJointsLifetime)
{
    Quarn::GameObject& door = MakeObject("Door", Vector3f(0, 1, 0), { "HingeJoint" });
    Quarn::GameObject& frame = MakeObject("Frame", Vector3f(1, 1, 0), { "Rigidbody" });
    Quarn::GameObject& other = MakeObject("Other", Vector3f(2, 1, 0), { "Rigidbody" });
    HingeJoint& hinge = Get<HingeJoint>(door);
    NxScene& scene = *GetMainPhysicsScene();
    // The two plain rigid bodies add no joints, so the later counts concern the door's hinge
    // alone.
    ASSERT_EQ(scene.getNbJoints(), 1u);

    NxRevoluteJointDesc desc = ReadHinge(hinge);
    EXPECT_EQ(desc.maxForce, 3.4028235e38f) << "infinity becomes the largest float";
    EXPECT_EQ(desc.maxTorque, 3.4028235e38f);
    hinge.SetBreakForce(120.0f);
    // Infinity is set explicitly here, next to a finite force, to show that the two limits are
    // converted independently of each other.
    hinge.SetBreakTorque(std::numeric_limits<float>::infinity());
    hinge.CreateJoint();
    desc = ReadHinge(hinge);
    EXPECT_EQ(desc.maxForce, 120.0f);
    EXPECT_EQ(desc.maxTorque, 3.4028235e38f);

    // Refreshing without a change keeps the kit joint.
    NxJoint* before = hinge.GetKitJoint();
    hinge.CreateJoint();
    // Comparing pointers tells a kept joint from one that was released and made again with the
    // same values.
    EXPECT_EQ(hinge.GetKitJoint(), before);

    // A connected body is a slot change: the old kit joint goes, a new one comes.
    hinge.SetConnectedBody(&Get<Rigidbody>(frame));
    hinge.CreateJoint();
    // A count of 2 would mean that the old kit joint outlived the change of body.
    EXPECT_EQ(scene.getNbJoints(), 1u);
    desc = ReadHinge(hinge);
    EXPECT_EQ(desc.actor[1], Get<Rigidbody>(frame).GetActor());
    // The pivot is at the door's origin, (0, 1, 0). Less the frame's position, (1, 1, 0), that is
    // (-1, 0, 0).
    ExpectNear(FromNx(desc.localAnchor[1]), Vector3f(-1, 0, 0), 1e-5f, "anchor in the frame's space");
    hinge.SetConnectedBody(&Get<Rigidbody>(other));
    hinge.CreateJoint();
    EXPECT_EQ(scene.getNbJoints(), 1u);
    EXPECT_EQ(ReadHinge(hinge).actor[1], Get<Rigidbody>(other).GetActor());

    // An inactive connected body is the world.
    other.Deactivate(kNormalDeactivate);
    hinge.CreateJoint();
    // The component still refers to the other body, but an inactive body cannot hold the far end,
    // so the slot becomes null, which stands for the world.
    EXPECT_EQ(ReadHinge(hinge).actor[1], nullptr);

    // A body cannot be jointed to itself.
    hinge.SetConnectedBody(&Get<Rigidbody>(door));
    // The consistency check clears the reference to the joint's own body, which leaves the hinge
    // joined to the world.
    hinge.CheckConsistency();
    EXPECT_EQ(hinge.GetConnectedBody(), nullptr);

    // The kit joint lives only while its object is active: deactivation releases it, activation
    // makes another, and destroying the door takes that one away as well.
    door.Deactivate(kNormalDeactivate);
    EXPECT_EQ(hinge.GetKitJoint(), nullptr);
    EXPECT_EQ(scene.getNbJoints(), 0u);
    door.Activate();
    EXPECT_NE(hinge.GetKitJoint(), nullptr);
    DestroyObjectImmediately(&door);
    EXPECT_EQ(scene.getNbJoints(), 0u);
}

TEST_F(JointTest, AJointWithoutARigidbodyJoinsNothingAndSaysWhere)
{
    // Data can hold a joint without its body: the component rules only act
    // when components are added by name.
    Quarn::GameObject& lone = MakeObject("Lone Hinge", Vector3f::zero, {});
    LogRecorder log;
    HingeJoint* hinge = NewObject<HingeJoint>();
    // This route skips the rules that would add a Rigidbody, so CreateJoint has to cope without
    // one: it makes no kit joint and logs the object's name.
    lone.AddComponentInternal(hinge);
    hinge->CreateJoint();
    EXPECT_EQ(hinge->GetKitJoint(), nullptr);
    EXPECT_EQ(GetMainPhysicsScene()->getNbJoints(), 0u);
    EXPECT_GE(log.Count("\"Lone Hinge\" needs a Rigidbody"), 1);
}

TEST_F(JointTest, HingeFieldsReachTheRevoluteDescription)
{
    struct Case
    {
        const char* name;
        JointLimits limits;
        JointMotor motor;
        JointSpring spring;
        bool useLimits, useMotor, useSpring;
        float low, lowBounce, high, highBounce;
        float velocity, springTarget;
        // The cases show limits alone as 1, motor with spring as 6, all three as 7 and none as 0.
        NxU32 flags;
    };
    // The use switches change the flags and not the values: with nothing used, a motor of 180
    // degrees per second still arrives as 3.1415927 and a spring target of 90 as 1.5707964.
    const Case cases[] = {
        { "limits swapped whole", { 30, 0.5f, 0, -30, 0.25f, 0 }, {}, {}, true, false, false, -0.5235988f, 0.25f, 0.5235988f, 0.5f, 0, 0, 1 },
        { "in order", { -10, 0, 0, 20, 0, 0 }, { 180, 5, 1 }, { 3, 1, 90 }, true, true, true,
          -0.17453294f, 0, 0.34906587f, 0, 3.1415927f, 1.5707964f, 7 },
        { "nothing used", {}, { 180, 5, 0 }, { 3, 1, 90 }, false, false, false, 0, 0, 0, 0, 3.1415927f, 1.5707964f, 0 },
        { "motor and spring", {}, { -90, 2, 0 }, { 1, 0, -45 }, false, true, true, 0, 0, 0, 0, -1.5707964f, -0.7853982f, 6 },
    };
    Quarn::GameObject& door = MakeObject("Door", Vector3f(0, 1, 0), { "HingeJoint" });
    HingeJoint& hinge = Get<HingeJoint>(door);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // One hinge serves all the cases, so each case sets every field; anything left out would
        // carry over from the case before.
        hinge.SetLimits(c.limits);
        hinge.SetMotor(c.motor);
        hinge.SetSpring(c.spring);
        hinge.SetUseLimits(c.useLimits);
        hinge.SetUseMotor(c.useMotor);
        hinge.SetUseSpring(c.useSpring);
        hinge.CreateJoint();
        const NxRevoluteJointDesc desc = ReadHinge(hinge);
        EXPECT_FLOAT_EQ(desc.limit.low.value, c.low);
        EXPECT_FLOAT_EQ(desc.limit.low.restitution, c.lowBounce);
        EXPECT_FLOAT_EQ(desc.limit.high.value, c.high);
        EXPECT_FLOAT_EQ(desc.limit.high.restitution, c.highBounce);
        EXPECT_EQ(desc.limit.low.hardness, 0.0f);
        EXPECT_FLOAT_EQ(desc.motor.velTarget, c.velocity);
        // Force, spring and damper cross without conversion and are compared exactly. The free
        // spin setting is a number on the component and a bool in the kit, so any nonzero value
        // counts as true.
        EXPECT_EQ(desc.motor.maxForce, c.motor.force);
        EXPECT_EQ(desc.motor.freeSpin, c.motor.freeSpin != 0);
        EXPECT_EQ(desc.spring.spring, c.spring.spring);
        EXPECT_EQ(desc.spring.damper, c.spring.damper);
        EXPECT_FLOAT_EQ(desc.spring.targetValue, c.springTarget);
        EXPECT_EQ(desc.flags, c.flags);
    }
}

TEST_F(JointTest, AHingePendulumSwingsWithThePeriodOfItsClosedForm)
{
    // A 0.1 m cube 2 m below the pivot, released at 5 degrees: a physical
    // pendulum, T = 2 pi sqrt(I / (m g d)) with I = m (d^2 + s^2 / 6).
    const float length = 2.0f;
    const float size = 0.1f;
    // The closed form holds for small swings. At 5 degrees, 0.0873 radians, the true period is
    // longer by about the angle squared over 16, or 0.05 percent, far inside the 2 percent
    // allowed.
    const float start = 5.0f * kJointTestPi / 180.0f;
    const Vector3f pivot(0, 10, 0);
    Quarn::GameObject& bob = MakeObject("Bob", pivot + Vector3f(length * std::sin(start), -length * std::cos(start), 0),
                                        { "BoxCollider", "HingeJoint" });
    Get<BoxCollider>(bob).SetSize(Vector3f(size, size, size));
    Rigidbody& body = Get<Rigidbody>(bob);
    body.SetMass(2.0f);
    body.SetDrag(0.0f);
    body.SetAngularDrag(0.0f);
    HingeJoint& hinge = Get<HingeJoint>(bob);
    hinge.SetAxis(Vector3f(0, 0, 1));
    // The anchor is given in the body's space. The bob is neither turned nor scaled, so the plain
    // difference to the pivot serves, about (-0.174, 1.992, 0).
    hinge.SetAnchor(pivot - Get<Transform>(bob).GetPosition());

    // Timed by the crossings of the vertical.
    const float measured = MeasuredPeriod([&] { return Get<Transform>(bob).GetPosition().x - pivot.x; }, 400);
    // The mass cancels out, so the 2 kg set above does not appear. The cube's own inertia adds
    // 0.01 / 6, about 0.0017, to a length squared of 4, so the bob is close to a point mass.
    const float expected = 2.0f * kJointTestPi * std::sqrt((length * length + size * size / 6.0f) / (kGravity * length));
    EXPECT_NEAR(measured, expected, expected * 0.02f);
    // This is the whole distance from the pivot, so it must equal the length and not 0.
    const float pivotDrift = Magnitude(Get<Transform>(bob).GetPosition() - pivot);
    EXPECT_NEAR(pivotDrift, length, 0.01f) << "the hinge holds the bob at its length";
}

TEST_F(JointTest, AHingeHoldsAWeightBelowItsBreakForceAndBreaksAbove)
{
    struct Case
    {
        float weightOverBreakForce;
        bool breaks;
    };
    // The weight is 3 g. Divided by 0.7 the break force is about 4.29 g and the hinge holds;
    // divided by 1.4 it is about 2.14 g and the hinge gives way.
    const Case cases[] = { { 0.7f, false }, { 1.4f, true } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.weightOverBreakForce);
        const float mass = 3.0f;
        Quarn::GameObject& weight = MakeObject("Weight", Vector3f(0, 5, 0), { "BoxCollider", "HingeJoint" });
        Get<Rigidbody>(weight).SetMass(mass);
        AddProbe(weight);
        HingeJoint& hinge = Get<HingeJoint>(weight);
        // The pivot is straight above the body, so the weight hangs at rest from the first step,
        // and the case that holds can expect y to stay at 5.
        hinge.SetAnchor(Vector3f(0, 1, 0));
        hinge.SetBreakForce(mass * kGravity / c.weightOverBreakForce);
        hinge.CreateJoint();
        // Breaking destroys the component and leaves the hinge reference dangling, so the ID is
        // taken before stepping and used for the lookups afterwards.
        const int jointID = hinge.GetInstanceID();
        Step(50);
        const std::vector<PhysicsMessageProbe::Event> events = PhysicsMessageProbe::Take();
        if (c.breaks)
        {
            // ASSERT, because the next lines index into the list.
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0].message, "OnJointBreak");
            EXPECT_GT(events[0].force, mass * kGravity / c.weightOverBreakForce);
            EXPECT_EQ(Object::IDToPointer(jointID), nullptr) << "the component is gone";
            EXPECT_LT(Get<Transform>(weight).GetPosition().y, 4.0f) << "the weight fell";
        }
        else
        {
            EXPECT_TRUE(events.empty());
            EXPECT_NE(Object::IDToPointer(jointID), nullptr);
            EXPECT_NEAR(Get<Transform>(weight).GetPosition().y, 5.0f, 0.01f);
        }
        DestroyObjectImmediately(&weight);
        EXPECT_EQ(GetMainPhysicsScene()->getNbJoints(), 0u) << "released once, not twice";
    }
}

TEST_F(JointTest, SpringAndFixedJointsReachTheirKitDescriptions)
{
    struct Case
    {
        float minDistance, maxDistance;
        float kitMin, kitMax;
    };
    // The first pair is the wrong way round, 2 before 1, and must reach the kit as 1 and 2. Equal
    // distances and a minimum of 0 are in order and go through unchanged.
    const Case cases[] = { { 2, 1, 1, 2 }, { 1, 1, 1, 1 }, { 0, 0.5f, 0, 0.5f } };
    Quarn::GameObject& hung = MakeObject("Hung", Vector3f(0, 2, 0), { "SpringJoint" });
    SpringJoint& spring = Get<SpringJoint>(hung);
    for (const Case& c : cases)
    {
        spring.SetMinDistance(c.minDistance);
        spring.SetMaxDistance(c.maxDistance);
        spring.CreateJoint();
        NxDistanceJointDesc desc;
        ASSERT_NE(spring.GetKitJoint(), nullptr);
        spring.GetKitJoint()->isDistanceJoint()->saveToDesc(desc);
        EXPECT_EQ(desc.minDistance, c.kitMin);
        EXPECT_EQ(desc.maxDistance, c.kitMax);
        EXPECT_EQ(desc.flags, 7u);
        // No setter touches the spring or the damper, so these are the component's defaults.
        EXPECT_EQ(desc.spring.spring, 2.0f);
        EXPECT_EQ(desc.spring.damper, 0.2f);
        EXPECT_EQ(desc.maxForce, 3.4028235e38f);
    }

    Quarn::GameObject& welded = MakeObject("Welded", Vector3f(5, 2, 0), { "FixedJoint" });
    FixedJoint& fixed = Get<FixedJoint>(welded);
    ASSERT_NE(fixed.GetKitJoint(), nullptr);
    NxD6JointDesc desc;
    fixed.GetKitJoint()->isD6Joint()->saveToDesc(desc);
    const NxD6JointMotion motions[] = { desc.xMotion, desc.yMotion, desc.zMotion, desc.swing1Motion, desc.swing2Motion, desc.twistMotion };
    for (NxD6JointMotion motion : motions)
        EXPECT_EQ(motion, NX_D6JOINT_MOTION_LOCKED);
    Step(25);
    // Gravity has acted for 25 steps by now, so staying in place shows that the weld carries the
    // body.
    ExpectNear(Get<Transform>(welded).GetPosition(), Vector3f(5, 2, 0), 0.001f, "a welded body does not fall");
}

TEST_F(JointTest, ABodyOnASpringJointHangsAndOscillatesAsItsClosedForm)
{
    // Damper 0: the weight hangs m g / k beyond the band's maximum and swings
    // about there with period 2 pi sqrt(m / k); started half that stretch
    // below, it never leaves the spring's reach.
    const float mass = 2.0f;
    const float k = 50.0f;
    const float band = 0.5f;
    // The extra length at which the spring balances the weight: 2 g / 50, or 0.04 g.
    const float stretch = mass * kGravity / k;
    const Vector3f hook(0, 10, 0);
    Quarn::GameObject& weight = MakeObject("Weight", hook, { "SpringJoint" });
    Rigidbody& body = Get<Rigidbody>(weight);
    body.SetMass(mass);
    body.SetDrag(0.0f);
    SpringJoint& spring = Get<SpringJoint>(weight);
    // With a zero anchor the spring's world end is the body's own position, which is the hook for
    // as long as the joint is being set up. The body must therefore be moved down only after
    // CreateJoint.
    spring.SetAnchor(Vector3f::zero);
    spring.SetSpring(k);
    spring.SetDamper(0.0f);
    spring.SetMinDistance(0.0f);
    spring.SetMaxDistance(band);
    spring.CreateJoint();
    // The world end stays at the hook; the weight is moved down from it.
    Get<Transform>(weight).SetPosition(hook - Vector3f(0, band + 1.5f * stretch, 0));

    // The start is 1.5 stretches beyond the band and the balance point 1, so the swing runs
    // between 0.5 and 1.5. The spring stays taut throughout, which the closed form needs.
    const float rest = hook.y - band - stretch;
    // Each extreme starts on the far side of the swing, the lowest at the hook and the highest at
    // 0, so the first sample replaces both.
    float lowest = hook.y, highest = 0.0f;
    // The callback does two jobs: it records the extremes of the swing and returns the height
    // above the balance point, whose sign changes time the period.
    const float measured = MeasuredPeriod(
        [&] {
            const float y = Get<Transform>(weight).GetPosition().y;
            lowest = std::min(lowest, y);
            highest = std::max(highest, y);
            return y - rest;
        },
        400);
    // Gravity shifts the middle of the swing but not its period: sqrt(2 / 50) is 0.2, which gives
    // about 1.257 seconds.
    const float expected = 2.0f * kJointTestPi * std::sqrt(mass / k);
    EXPECT_NEAR(measured, expected, expected * 0.02f);
    EXPECT_NEAR((lowest + highest) * 0.5f, rest, stretch * 0.02f) << "the middle of the swing";
}

TEST_F(JointTest, AHingeMotorReachesItsVelocityAndTheLimitsHold)
{
    // A weightless door on a vertical hinge: its motor turns it at the target
    // speed, and with limits it comes to rest at the limit it runs into.
    struct Case
    {
        const char* name;
        float velocity;  // degrees per second
        bool limits;
        float expectedAngle;  // degrees; unused without limits
    };
    const Case cases[] = {
        { "free motor", 90.0f, false, 0 },
        { "free motor backwards", -45.0f, false, 0 },
        { "up to the high limit", 180.0f, true, 45.0f },
        { "down to the low limit", -180.0f, true, -30.0f },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Quarn::GameObject& door = MakeObject("Door", Vector3f(0, 2, 0), { "BoxCollider", "HingeJoint" });
        Rigidbody& body = Get<Rigidbody>(door);
        body.SetUseGravity(false);
        body.SetAngularDrag(0.0f);
        HingeJoint& hinge = Get<HingeJoint>(door);
        // The pivot is half a metre to the side of the body's origin, so the door swings around a
        // line beside its middle instead of spinning in place.
        hinge.SetAnchor(Vector3f(0.5f, 0, 0));
        hinge.SetAxis(Vector3f(0, 1, 0));
        JointMotor motor;
        motor.targetVelocity = c.velocity;
        motor.force = 100.0f;
        hinge.SetMotor(motor);
        hinge.SetUseMotor(true);
        JointLimits limits;
        limits.min = -30.0f;
        limits.max = 45.0f;
        hinge.SetLimits(limits);
        // The limits are set in every case but act only where this switch is on, so the free motor
        // cases must turn as if there were none.
        hinge.SetUseLimits(c.limits);
        hinge.CreateJoint();
        Step(25);
        const Quaternionf rotation = Get<Transform>(door).GetRotation();
        // The hinge turns about Y alone, so y and w hold the sine and cosine of half the angle.
        const float angle = 2.0f * std::atan2(rotation.y, rotation.w) * 180.0f / kJointTestPi;
        if (c.limits)
        {
            // The extra steps let the door reach its limit and settle there, with the motor still
            // pushing against it.
            Step(50);
            const Quaternionf held = Get<Transform>(door).GetRotation();
            EXPECT_NEAR(2.0f * std::atan2(held.y, held.w) * 180.0f / kJointTestPi, c.expectedAngle, 1.5f);
        }
        else
        {
            EXPECT_NEAR(Get<Rigidbody>(door).GetAngularVelocity().y * 180.0f / kJointTestPi, c.velocity, std::fabs(c.velocity) * 0.02f);
            // The slack is what the motor turns in a tenth of a second, 9 degrees at 90 per
            // second. A slow run-up would fall behind by more than that even if the final speed
            // were right.
            EXPECT_NEAR(angle, c.velocity * 25 * kTestFixedDeltaTime, std::fabs(c.velocity) * 0.1f) << "at speed from the start";
        }
        DestroyObjectImmediately(&door);
    }
}

TEST_F(JointTest, AFixedJointFromDataWeldsAtTheBodysOrigin)
{
    // A fixed joint stores no anchor: loaded, it keeps (0, 0, 0), the body's
    // origin, and welds there to the world.
    Quarn::GameObject& welded = MakeObject("Welded", Vector3f(5, 2, 0), { "Rigidbody", "BoxCollider" });
    FixedJoint* fixed = NewObject<FixedJoint>();
    welded.AddComponentInternal(fixed);
    // Stands in for loading: this awake has to create the kit joint, as nothing here calls
    // CreateJoint.
    fixed->Awake(kAwakeLoadedFromFile);
    ASSERT_NE(fixed->GetKitJoint(), nullptr);
    NxD6JointDesc desc;
    fixed->GetKitJoint()->isD6Joint()->saveToDesc(desc);
    ExpectNear(FromNx(desc.localAnchor[0]), Vector3f::zero, 1e-6f, "the body's anchor");
    // The body's position plus a zero anchor. A world end anywhere else would pull the body away
    // during the steps below.
    ExpectNear(FromNx(desc.localAnchor[1]), Vector3f(5, 2, 0), 1e-6f, "the world's anchor");
    Step(25);
    ExpectNear(Get<Transform>(welded).GetPosition(), Vector3f(5, 2, 0), 0.001f, "held where it was");
}
