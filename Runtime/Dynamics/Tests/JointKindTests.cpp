// Character and configurable joints: what reaches the kit's six-axis
// description (read back through it), and their limits and free axes
// through components on game objects and the player loop's fixed steps.

#include "Runtime/Dynamics/Tests/PhysicsTestSupport.h"

#include "External/PhysicsKit/NxPhysics.h"
#include "Runtime/Dynamics/PhysicsMath.h"

#include <cmath>
#include <string>

namespace
{
using JointKindTest = PhysicsTest;

// The components take angles in degrees and the kit's description holds radians, so a limit of 70
// reads back as 1.2217305.
const float kJointKindRadiansPerDegree = 3.14159265f / 180.0f;

// Reads the live kit joint back into a fresh description. EXPECT is used because a function that
// returns a value cannot use ASSERT; without a six-axis joint the description comes back as its
// constructor left it, and the caller's checks run against those values.
NxD6JointDesc JointKindReadSixAxis(Joint& joint)
{
    NxD6JointDesc desc;
    NxJoint* kitJoint = joint.GetKitJoint();
    EXPECT_NE(kitJoint, nullptr);
    if (kitJoint != nullptr && kitJoint->isD6Joint() != nullptr)
        kitJoint->isD6Joint()->saveToDesc(desc);
    return desc;
}

SoftJointLimit JointKindLimit(float limit, float bounciness = 0.0f, float spring = 0.0f, float damper = 0.0f)
{
    SoftJointLimit soft;
    soft.limit = limit;
    soft.bounciness = bounciness;
    soft.spring = spring;
    soft.damper = damper;
    return soft;
}

// The value gets the tolerant comparison because it may have been converted from degrees to
// radians. Restitution, spring and damping cross without conversion, so they must match exactly.
void JointKindExpectKitLimit(const NxJointLimitSoftDesc& kit, float value, float restitution, float spring, float damping)
{
    EXPECT_FLOAT_EQ(kit.value, value);
    EXPECT_EQ(kit.restitution, restitution);
    EXPECT_EQ(kit.spring, spring);
    EXPECT_EQ(kit.damping, damping);
}

// The signed angle (degrees) of a rotation about a unit axis, taken from the
// rotation's part about that axis.
float JointKindAngleAbout(const Quaternionf& q, const Vector3f& axis)
{
    // For a turn about the unit axis this dot product is the sine of half the angle and q.w its
    // cosine, hence atan2 and the doubling. A quarter turn about Y has y = w = 0.7071, which gives
    // 45 and then 90 degrees. The result depends on the quaternion's sign: a turn of 40 held as -q
    // would read as -320.
    const float along = q.x * axis.x + q.y * axis.y + q.z * axis.z;
    return 2.0f * std::atan2(along, q.w) / kJointKindRadiansPerDegree;
}
} // namespace

TEST_F(JointKindTest, CharacterJointLimitsAndDrivesReachTheSixAxisDescription)
{
    Quarn::GameObject& limb = MakeObject("Limb", Vector3f(0, 3, 0), { "CharacterJoint" });
    CharacterJoint& joint = Get<CharacterJoint>(limb);

    // The defaults: no linear motion, every angle limited, the second swing at 0.
    NxD6JointDesc desc = JointKindReadSixAxis(joint);
    EXPECT_EQ(desc.xMotion, NX_D6JOINT_MOTION_LOCKED);
    EXPECT_EQ(desc.yMotion, NX_D6JOINT_MOTION_LOCKED);
    EXPECT_EQ(desc.zMotion, NX_D6JOINT_MOTION_LOCKED);
    EXPECT_EQ(desc.twistMotion, NX_D6JOINT_MOTION_LIMITED);
    EXPECT_EQ(desc.swing1Motion, NX_D6JOINT_MOTION_LIMITED);
    EXPECT_EQ(desc.swing2Motion, NX_D6JOINT_MOTION_LIMITED);
    // In degrees the default twist range is -20 to 70 and the first swing 40. The spin test below
    // relies on these same defaults.
    JointKindExpectKitLimit(desc.twistLimit.low, -0.34906587f, 0, 0, 0);
    JointKindExpectKitLimit(desc.twistLimit.high, 1.2217305f, 0, 0, 0);
    JointKindExpectKitLimit(desc.swing1Limit, 0.6981317f, 0, 0, 0);
    JointKindExpectKitLimit(desc.swing2Limit, 0.0f, 0, 0, 0);
    for (const NxJointDriveDesc* drive : { &desc.swingDrive, &desc.twistDrive, &desc.slerpDrive })
    {
        EXPECT_EQ(drive->driveType, 0u);
        EXPECT_EQ(drive->spring, 50.0f);
        EXPECT_EQ(drive->damping, 5.0f);
        EXPECT_EQ(drive->forceLimit, 20.0f);
    }
    // The same value that the configurable joint gives further down for its rotation drive modes 1
    // and 2.
    EXPECT_EQ(desc.flags, 1u);
    ExpectNear(FromNx(desc.driveAngularVelocity), Vector3f::zero, 0.0f, "the target angular velocity starts at rest");
    ExpectNear(FromNx(desc.localNormal[0]), Vector3f(0, 1, 0), 1e-6f, "the swing axis is the normal");

    // Twist limits given the wrong way round are exchanged whole.
    joint.SetLowTwistLimit(JointKindLimit(30, 0.5f, 2, 3));
    joint.SetHighTwistLimit(JointKindLimit(-10, 0.25f, 4, 5));
    joint.SetSwing1Limit(JointKindLimit(15, 0.1f, 6, 7));
    joint.CreateJoint();
    desc = JointKindReadSixAxis(joint);
    // The limit given as high, -10 degrees with bounciness 0.25, spring 4 and damper 5, must
    // arrive as low in one piece. Exchanging the angles alone would leave 0.5, 2 and 3 beside -10
    // and fail here.
    JointKindExpectKitLimit(desc.twistLimit.low, -0.17453294f, 0.25f, 4, 5);
    JointKindExpectKitLimit(desc.twistLimit.high, 0.5235988f, 0.5f, 2, 3);
    JointKindExpectKitLimit(desc.swing1Limit, 0.2617994f, 0.1f, 6, 7);

    // Out-of-range limits are clamped by the consistency check.
    joint.SetLowTwistLimit(JointKindLimit(-300));
    joint.SetHighTwistLimit(JointKindLimit(250));
    joint.SetSwing1Limit(JointKindLimit(200));
    joint.SetSwing2Limit(JointKindLimit(-5));
    // The results are read from the component, not from the kit. Twist stops at -180 and 180, so
    // -300 and 250 land on the ends; a swing of 200 comes down to 180 and one of -5 comes up to 0.
    joint.CheckConsistency();
    EXPECT_EQ(joint.GetLowTwistLimit().limit, -180.0f);
    EXPECT_EQ(joint.GetHighTwistLimit().limit, 180.0f);
    EXPECT_EQ(joint.GetSwing1Limit().limit, 180.0f);
    EXPECT_EQ(joint.GetSwing2Limit().limit, 0.0f);

    // A new swing axis reaches a live joint at once, an inactive one only on its next creation.
    joint.SetSwingAxis(Vector3f(0, 0, 1));
    // There is no CreateJoint between the setter and this reading, so the setter itself has to
    // update the live kit joint.
    ExpectNear(FromNx(JointKindReadSixAxis(joint).localNormal[0]), Vector3f(0, 0, 1), 1e-6f, "live");
    limb.Deactivate(kNormalDeactivate);
    joint.SetSwingAxis(Vector3f(0, 1, 0));
    // Deactivation released the kit joint, and the setter must store the axis without bringing a
    // joint back. Activation then builds a new one from the stored axis.
    EXPECT_EQ(joint.GetKitJoint(), nullptr);
    limb.Activate();
    ExpectNear(FromNx(JointKindReadSixAxis(joint).localNormal[0]), Vector3f(0, 1, 0), 1e-6f, "after activation");
}

TEST_F(JointKindTest, CharacterJointTwistAndSwingStopAtTheirLimits)
{
    // A weightless limb spun about each joint axis in turn comes to rest at
    // the limit that lies that way: twist low -20 and high 70, swing 40 about
    // the swing axis, and the second swing, limited at 0, does not move.
    struct Case
    {
        const char* name;
        Vector3f spin;  // radians per second, world space (the joint frame is the world's)
        Vector3f axis;
        float expected;  // degrees
    };
    // The expected angles are the default limits, as no case sets its own. The second swing is
    // limited with a limit of 0 rather than given the locked motion, so the last case tests that a
    // zero range holds like a lock.
    const Case cases[] = {
        { "twist up to the high limit", Vector3f(3, 0, 0), Vector3f(1, 0, 0), 70.0f },
        { "twist down to the low limit", Vector3f(-3, 0, 0), Vector3f(1, 0, 0), -20.0f },
        { "swing to its limit", Vector3f(0, 3, 0), Vector3f(0, 1, 0), 40.0f },
        { "the other way too", Vector3f(0, -3, 0), Vector3f(0, 1, 0), -40.0f },
        { "the locked second swing", Vector3f(0, 0, 3), Vector3f(0, 0, 1), 0.0f },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Quarn::GameObject& limb = MakeObject("Limb", Vector3f(0, 3, 0), { "BoxCollider", "CharacterJoint" });
        // The component list names no Rigidbody, yet there is one to fetch: adding a joint by name
        // brings the body it needs.
        Rigidbody& body = Get<Rigidbody>(limb);
        body.SetUseGravity(false);
        // With gravity and angular drag both out of the way, only the joint can stop the spin, so
        // the angle at rest is the joint's doing.
        body.SetAngularDrag(0.0f);
        CharacterJoint& joint = Get<CharacterJoint>(limb);
        // The pivot has to sit at the body's origin. Around any other point the turn would carry
        // the body along an arc, and the position check below would fail.
        joint.SetAnchor(Vector3f::zero);
        Step();
        body.SetAngularVelocity(c.spin);
        Step(100);
        const Quaternionf rotation = Get<Transform>(limb).GetRotation();
        EXPECT_NEAR(JointKindAngleAbout(rotation, c.axis), c.expected, 2.0f);
        ExpectNear(Get<Transform>(limb).GetPosition(), Vector3f(0, 3, 0), 0.01f, "no linear motion");
        // The next case puts its limb at the same place, so this one and its collider must be gone
        // first.
        DestroyObjectImmediately(&limb);
    }
}

TEST_F(JointKindTest, ConfigurableJointFieldsReachTheSixAxisDescription)
{
    Quarn::GameObject& sled = MakeObject("Sled", Vector3f(0, 3, 0), { "ConfigurableJoint" });
    ConfigurableJoint& joint = Get<ConfigurableJoint>(sled);

    NxD6JointDesc desc = JointKindReadSixAxis(joint);
    const NxD6JointMotion motions[] = { desc.xMotion, desc.yMotion, desc.zMotion, desc.twistMotion, desc.swing1Motion, desc.swing2Motion };
    for (NxD6JointMotion motion : motions)
        EXPECT_EQ(motion, NX_D6JOINT_MOTION_FREE);
    for (const NxJointDriveDesc* drive : { &desc.xDrive, &desc.yDrive, &desc.zDrive, &desc.swingDrive, &desc.twistDrive, &desc.slerpDrive })
    {
        // The largest float, so these drives have no practical force limit, unlike the character
        // joint's 20.
        EXPECT_EQ(drive->driveType, 0u);
        EXPECT_EQ(drive->forceLimit, 3.4028235e38f);
    }
    // An angle of 5 degrees in radians; the projection distance beside it needs no conversion.
    EXPECT_FLOAT_EQ(desc.projectionAngle, 0.08726647f);
    EXPECT_FLOAT_EQ(desc.projectionDistance, 0.1f);
    EXPECT_EQ(desc.flags, 0u);

    struct Case
    {
        int rotationDriveMode;
        NxU32 flags;
    };
    // Mode 0 leaves the flags clear, while modes 1 and 2 must both give 1.
    const Case modes[] = { { 0, 0 }, { 1, 1 }, { 2, 1 } };
    for (const Case& c : modes)
    {
        joint.SetRotationDriveMode(c.rotationDriveMode);
        joint.CreateJoint();
        EXPECT_EQ(JointKindReadSixAxis(joint).flags, c.flags) << "rotation drive mode " << c.rotationDriveMode;
    }

    // Angular X limits the wrong way round are exchanged whole; the linear
    // limit stays in metres; drives and targets go across as they are.
    joint.SetMotion(0, ConfigurableJoint::kLimited);
    // The motion indices run over the linear axes first and then the angular ones: the checks
    // below find index 0 in xMotion, 3 in twistMotion and 5 in swing2Motion.
    joint.SetMotion(3, ConfigurableJoint::kLimited);
    joint.SetMotion(5, ConfigurableJoint::kLocked);
    // The low limit is the first argument, so 45 before -45 is the wrong way round. After the
    // exchange -45 is low and keeps its bounciness of 0.25.
    joint.SetAngularXLimits(JointKindLimit(45, 0.5f), JointKindLimit(-45, 0.25f));
    joint.SetLinearLimit(JointKindLimit(1.5f, 0.1f, 2, 3));
    // Angular Z is the kit's second swing: these 90 degrees come out as 1.5707964 in swing2Limit.
    joint.SetAngularZLimit(JointKindLimit(90));
    JointDrive drive;
    drive.mode = 3;
    drive.positionSpring = 10;
    drive.positionDamper = 1;
    drive.maximumForce = 50;
    // Drive index 4 is angular X, which must fill twistDrive and leave swingDrive at its default
    // type of 0.
    joint.SetDrive(4, drive);
    joint.SetTargetPosition(Vector3f(1, 2, 3));
    joint.SetTargetVelocity(Vector3f(0, 1, 0));
    // Mode 1 must become NX_JPM_POINT_MINDIST. The distance crosses as 0.5, and the angle of 10
    // degrees as 0.17453294.
    joint.SetProjection(1, 0.5f, 10);
    joint.CreateJoint();
    desc = JointKindReadSixAxis(joint);
    EXPECT_EQ(desc.xMotion, NX_D6JOINT_MOTION_LIMITED);
    EXPECT_EQ(desc.twistMotion, NX_D6JOINT_MOTION_LIMITED);
    EXPECT_EQ(desc.swing2Motion, NX_D6JOINT_MOTION_LOCKED);
    JointKindExpectKitLimit(desc.twistLimit.low, -0.7853982f, 0.25f, 0, 0);
    JointKindExpectKitLimit(desc.twistLimit.high, 0.7853982f, 0.5f, 0, 0);
    JointKindExpectKitLimit(desc.linearLimit, 1.5f, 0.1f, 2, 3);
    JointKindExpectKitLimit(desc.swing2Limit, 1.5707964f, 0, 0, 0);
    EXPECT_EQ(desc.twistDrive.driveType, 3u);
    EXPECT_EQ(desc.twistDrive.spring, 10.0f);
    EXPECT_EQ(desc.twistDrive.damping, 1.0f);
    EXPECT_EQ(desc.twistDrive.forceLimit, 50.0f);
    EXPECT_EQ(desc.swingDrive.driveType, 0u) << "the angular X drive is the twist drive only";
    ExpectNear(FromNx(desc.drivePosition), Vector3f(1, 2, 3), 0.0f, "drive position");
    ExpectNear(FromNx(desc.driveLinearVelocity), Vector3f(0, 1, 0), 0.0f, "drive velocity");
    EXPECT_EQ(desc.projectionMode, NX_JPM_POINT_MINDIST);
    EXPECT_EQ(desc.projectionDistance, 0.5f);
    EXPECT_FLOAT_EQ(desc.projectionAngle, 0.17453294f);
}

TEST_F(JointKindTest, AWorldSpaceConfigurableJointKeepsItsAxisThroughTheSetters)
{
    // The body turned a quarter about Y: in its own space world Z is -X.
    struct Case
    {
        const char* name;
        bool worldSpace;
        Vector3f worldAxis;  // what the world's slot holds
    };
    const Case cases[] = {
        { "in world space the axis is the world's", true, Vector3f(0, 0, 1) },
        { "in the body's space it turns with the body", false, Vector3f(1, 0, 0) },
    };
    // A positive quarter about Y takes Z to X, which is why the body-space case expects (1, 0, 0)
    // in the world's slot for an axis set as (0, 0, 1).
    const Quaternionf quarter = AxisAngleToQuaternion(Vector3f(0, 1, 0), 90.0f * kJointKindRadiansPerDegree);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Quarn::GameObject& sled = MakeObject("Sled", Vector3f(0, 3, 0), { "ConfigurableJoint" });
        Get<Transform>(sled).SetRotation(quarter);
        ConfigurableJoint& joint = Get<ConfigurableJoint>(sled);
        joint.SetConfiguredInWorldSpace(c.worldSpace);
        // Welded: frames that do not agree would pull the body away.
        for (int i = 0; i < 6; ++i)
            joint.SetMotion(i, ConfigurableJoint::kLocked);
        joint.SetAxis(Vector3f(0, 0, 1));
        joint.CreateJoint();
        // Configuring in world space exchanges the kit's two slots: the world, a null actor, takes
        // slot 0 and the body slot 1. A setter that wrote to fixed slots would put the body's
        // frame on the world.
        const int own = c.worldSpace ? 1 : 0;
        const int world = 1 - own;
        // The same direction seen from the turned body: (-1, 0, 0) in the world-space case and (0,
        // 0, 1) in the body-space case.
        const Vector3f ownAxis = Get<Transform>(sled).InverseTransformDirection(c.worldAxis);
        // The first pass reads the joint as CreateJoint left it. The other two call a setter and
        // read again without CreateJoint, so the setter alone must keep both frames in their right
        // slots.
        for (const char* when : { "after creation", "after the axis setter", "after the anchor setter" })
        {
            SCOPED_TRACE(when);
            if (std::string(when) == "after the axis setter")
                joint.SetAxis(Vector3f(0, 0, 1));
            if (std::string(when) == "after the anchor setter")
                joint.SetAnchor(Vector3f(0, 0.5f, 0));
            const NxD6JointDesc desc = JointKindReadSixAxis(joint);
            EXPECT_EQ(desc.actor[own], Get<Rigidbody>(sled).GetActor());
            EXPECT_EQ(desc.actor[world], nullptr);
            ExpectNear(FromNx(desc.localAxis[world]), c.worldAxis, 1e-5f, "the world's axis");
            ExpectNear(FromNx(desc.localAxis[own]), ownAxis, 1e-5f, "the body's axis");
        }
        // Nothing jumps: the body stays where it was put.
        Step(10);
        // Gravity is still on, so the weld has to carry the body's weight as well as keep it from
        // jumping.
        ExpectNear(Get<Transform>(sled).GetPosition(), Vector3f(0, 3, 0), 1e-3f, "no jump");
        DestroyObjectImmediately(&sled);
    }
}

TEST_F(JointKindTest, AConfigurableJointWithOneFreeLinearAxisSlidesAlongItAlone)
{
    // The free axis slopes down at 45 degrees: the body slides along it with
    // g sin 45 and leaves it by nothing.
    const Vector3f start(0, 5, 0);
    Quarn::GameObject& sled = MakeObject("Sled", start, { "BoxCollider", "ConfigurableJoint" });
    Rigidbody& body = Get<Rigidbody>(sled);
    body.SetDrag(0.0f);
    ConfigurableJoint& joint = Get<ConfigurableJoint>(sled);
    // Starts at 1 because index 0, motion along the joint's own axis, must keep its default of
    // free. The other two linear axes and all three angular ones are locked.
    for (int i = 1; i < 6; ++i)
        joint.SetMotion(i, ConfigurableJoint::kLocked);
    const Vector3f slope = NormalizeVector3(Vector3f(1, -1, 0));
    joint.SetAxis(slope);
    joint.SetAnchor(Vector3f::zero);
    joint.CreateJoint();
    const int steps = 50;
    Step(steps);
    const Vector3f moved = Get<Transform>(sled).GetPosition() - start;
    const float along = Dot(moved, slope);
    // The pull along the slope is gravity times the axis's downward part, sqrt(0.5) or about
    // 0.7071. Drag was set to 0 above so that nothing else enters the sum.
    const float expected = SemiImplicitDistance(kGravity * std::sqrt(0.5f), kTestFixedDeltaTime, steps);
    EXPECT_NEAR(along, expected, expected * 0.02f);
    // Taking away the part along the slope leaves the sideways drift, which the two locked linear
    // axes must keep under 5 mm.
    EXPECT_LT(Magnitude(moved - slope * along), 0.005f) << "off the axis";
    EXPECT_NEAR(JointKindAngleAbout(Get<Transform>(sled).GetRotation(), Vector3f(0, 0, 1)), 0.0f, 0.5f) << "no turning";
}
