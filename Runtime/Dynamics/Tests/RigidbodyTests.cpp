// Rigid bodies against textbook motion, their switches (constraints,
// kinematic), the scenes they move between, and where colliders attach.

#include "Runtime/Dynamics/Tests/PhysicsTestSupport.h"

#include "External/PhysicsKit/NxPhysics.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Dynamics/PhysicsMath.h"

#include <cmath>

namespace
{
const float kPiF = 3.14159265f;

// The engine's call takes radians, so 90 degrees becomes about 1.5708.
Quaternionf AboutY(float degrees)
{
    return AxisAngleToQuaternion(Vector3f::yAxis, degrees * kPiF / 180.0f);
}

using RigidbodyTest = PhysicsTest;
} // namespace

TEST_F(RigidbodyTest, FreeFallFollowsSemiImplicitEulerAndIsWrittenBack)
{
    // Several step lengths, because the expected fall depends on the step and not just on the time
    // passed.
    for (float dt : { 0.02f, 1.0f / 60.0f, 0.05f })
    {
        m_Time->SetFixedDeltaTime(dt);
        Quarn::GameObject& ball = MakeObject("Ball", Vector3f(0, 10, 0), { "Rigidbody" });
        Rigidbody& body = Get<Rigidbody>(ball);
        Transform& transform = Get<Transform>(ball);
        for (int n = 1; n <= 40; ++n)
        {
            Step();
            // Semi-implicit Euler updates the velocity before the position, so n steps fall g dt^2
            // n (n + 1) / 2. At 9.81 and 0.02 that is 0.0039 after one step and 0.0118 after two,
            // slightly more than g t^2 / 2.
            const float expected = 10.0f - SemiImplicitDistance(kGravity, dt, n);
            // Asserted inside the loop so that the first step off the curve ends the test. The
            // Transform is compared as well, since the step has to write the body's position back.
            ASSERT_NEAR(body.GetPosition().y, expected, 2e-4f) << "dt " << dt << " step " << n;
            ASSERT_NEAR(transform.GetPosition().y, expected, 2e-4f) << "dt " << dt << " step " << n;
        }
        // Velocity grows by g dt in each of the 40 steps, with no drag: at 0.02 and 9.81 that is
        // about 7.85 downwards.
        EXPECT_NEAR(body.GetVelocity().y, -kGravity * dt * 40, 1e-3f);
        DestroyObjectImmediately(&ball);
    }
}

TEST_F(RigidbodyTest, ConstantForcesPushInWorldOrBodySpace)
{
    struct Case
    {
        const char* name;
        float turnDegrees;
        Vector3f force;
        Vector3f relativeForce;
        Vector3f direction;
    };
    // A turn of 90 degrees about y takes z to x, so a relative (0, 0, 4) pushes along +x, and one
    // of -90 along -x. A world force ignores the turn. In the last case 2 N and 2 N add up to the
    // common 4.
    const Case cases[] = {
        { "world force", 0, Vector3f(4, 0, 0), Vector3f::zero, Vector3f::xAxis },
        { "world force on a turned body", 90, Vector3f(4, 0, 0), Vector3f::zero, Vector3f::xAxis },
        { "relative force on a turned body", 90, Vector3f::zero, Vector3f(0, 0, 4), Vector3f::xAxis },
        { "relative force turned back", -90, Vector3f::zero, Vector3f(0, 0, 4), -Vector3f::xAxis },
        { "both", 0, Vector3f(0, 2, 0), Vector3f(0, 2, 0), Vector3f::yAxis },
    };
    const float mass = 2.0f;
    const int steps = 25;
    for (const Case& c : cases)
    {
        Quarn::GameObject& box = MakeObject("Box", Vector3f::zero, { "Rigidbody", "ConstantForce" });
        Get<Transform>(box).SetLocalRotation(AboutY(c.turnDegrees));
        Rigidbody& body = Get<Rigidbody>(box);
        // Gravity is off so that the displacement comes from the constant force alone.
        body.SetUseGravity(false);
        body.SetMass(mass);
        ConstantForce& push = Get<ConstantForce>(box);
        push.SetForce(c.force);
        push.SetRelativeForce(c.relativeForce);
        Step(steps);
        // F t^2 / 2m in the discrete form; the pushes add up to 4 N.
        const float distance = SemiImplicitDistance(4.0f / mass, kTestFixedDeltaTime, steps);
        ExpectNear(Get<Transform>(box).GetPosition(), c.direction * distance, 1e-4f, c.name);
        // The force acts through the centre of mass, so it must not set the body spinning.
        ExpectNear(body.GetAngularVelocity(), Vector3f::zero, 1e-5f, c.name);
        DestroyObjectImmediately(&box);
    }
}

TEST_F(RigidbodyTest, DisabledConstantForceStopsPushingFromTheNextStep)
{
    Quarn::GameObject& box = MakeObject("Box", Vector3f::zero, { "ConstantForce" });
    Rigidbody& body = Get<Rigidbody>(box);
    body.SetUseGravity(false);
    Get<ConstantForce>(box).SetForce(Vector3f(1, 0, 0));
    Step(5);
    const Vector3f velocity = body.GetVelocity();
    // A force of 1 on the default mass adds one dt per step, which shows that mass to be 1.
    EXPECT_NEAR(velocity.x, 5 * kTestFixedDeltaTime, 1e-6f);
    Get<ConstantForce>(box).SetEnabled(false);
    Step(5);
    // Compared exactly: with no force, gravity or drag nothing may change the velocity, not even
    // by rounding.
    EXPECT_EQ(body.GetVelocity().x, velocity.x);
}

TEST_F(RigidbodyTest, AllConstraintsHoldEveryAxisAndOnlyTheirBitsAreKept)
{
    Quarn::GameObject& box = MakeObject("Box", Vector3f(1, 2, 3), { "Rigidbody", "BoxCollider" });
    Rigidbody& body = Get<Rigidbody>(box);
    body.SetConstraints(0xFF);
    // 0x7E keeps bits 1 to 6, the six axes; bits 0 and 7 of 0xFF are dropped.
    EXPECT_EQ(body.GetConstraints(), 0x7E);
    NxActor& actor = *body.GetActor();
    // Read from the kit's actor, since the stored value alone would not show that the flags
    // reached the simulation.
    for (NxBodyFlag axis : { NX_BF_FROZEN_POS_X, NX_BF_FROZEN_POS_Y, NX_BF_FROZEN_POS_Z, NX_BF_FROZEN_ROT_X, NX_BF_FROZEN_ROT_Y, NX_BF_FROZEN_ROT_Z })
        EXPECT_TRUE(actor.readBodyFlag(axis)) << axis;
    // The dropped bits must not end up in other body flags.
    EXPECT_FALSE(actor.readBodyFlag(NX_BF_DISABLE_GRAVITY));
    EXPECT_FALSE(actor.readBodyFlag(NX_BF_KINEMATIC));

    const Quaternionf rotation = body.GetRotation();
    // Gravity is still on, so the frozen axes have to hold against it as well as against the
    // pushes and torques.
    for (int i = 0; i < 20; ++i)
    {
        body.AddForce(Vector3f(50, 50, -50));
        body.AddTorque(Vector3f(30, -20, 10));
        body.AddRelativeTorque(Vector3f(5, 5, 5));
        Step();
    }
    ExpectNear(body.GetPosition(), Vector3f(1, 2, 3), 1e-5f, "position");
    // A quaternion and its negative are the same rotation, so the dot product may be 1 or -1.
    EXPECT_NEAR(std::fabs(Dot(body.GetRotation(), rotation)), 1.0f, 1e-6f);

    body.SetConstraints(0);
    EXPECT_FALSE(actor.readBodyFlag(NX_BF_FROZEN_POS_Y));
    // One step is enough: with the y axis free again, gravity lowers the body below 2.
    Step();
    EXPECT_LT(body.GetPosition().y, 2.0f);
}

TEST_F(RigidbodyTest, KinematicBodiesFollowMovesAndTheirTransforms)
{
    Quarn::GameObject& moved = MakeObject("Moved", Vector3f::zero, { "Rigidbody" });
    Quarn::GameObject& carried = MakeObject("Carried", Vector3f(5, 0, 0), { "Rigidbody" });
    Rigidbody& movedBody = Get<Rigidbody>(moved);
    Rigidbody& carriedBody = Get<Rigidbody>(carried);
    movedBody.SetIsKinematic(true);
    carriedBody.SetIsKinematic(true);
    EXPECT_TRUE(movedBody.GetIsKinematic());

    // Forces and gravity do nothing to a kinematic body.
    movedBody.AddForce(Vector3f(100, 0, 0));
    movedBody.AddRelativeTorque(Vector3f(0, 100, 0));
    Step(3);
    // A tolerance of 0, because a kinematic body may not drift at all.
    ExpectNear(movedBody.GetPosition(), Vector3f::zero, 0, "unpushed");
    ExpectNear(movedBody.GetAngularVelocity(), Vector3f::zero, 0, "unturned");

    // A move reaches its target in the next step, and the step writes it back.
    movedBody.MovePosition(Vector3f(0, 1, 2));
    // A move through the body leaves the Transform as a follower, so the step may write the result
    // back to it.
    EXPECT_FALSE(movedBody.IsTransformDriven());
    Step();
    ExpectNear(movedBody.GetPosition(), Vector3f(0, 1, 2), 1e-5f, "moved body");
    ExpectNear(Get<Transform>(moved).GetPosition(), Vector3f(0, 1, 2), 1e-5f, "moved transform");

    // A body moved through its Transform takes the Transform as its target
    // and is not written back, whatever its actor does.
    Get<Transform>(carried).SetPosition(Vector3f(5, 1, 0));
    EXPECT_TRUE(carriedBody.IsTransformDriven());
    // Sends the actor somewhere other than the Transform. Were both at the same place, a write
    // back would go unnoticed. It comes after SetPosition, so this is the later target.
    carriedBody.GetActor()->moveGlobalPosition(NxVec3(9, 9, 9));
    Step();
    ExpectNear(carriedBody.GetPosition(), Vector3f(9, 9, 9), 1e-5f, "carried body");
    ExpectNear(Get<Transform>(carried).GetPosition(), Vector3f(5, 1, 0), 0, "carried transform");
}

TEST_F(RigidbodyTest, ReactivationKeepsTheVelocityAndRebuildsTheColliders)
{
    Quarn::GameObject& box = MakeObject("Box", Vector3f(0, 10, 0), { "Rigidbody", "BoxCollider" });
    Quarn::GameObject& child = MakeObject("Child", Vector3f(0, 1, 0), { "BoxCollider" }, &Get<Transform>(box));
    Rigidbody& body = Get<Rigidbody>(box);
    // The box is given a spin because the fall alone would leave the angular velocity at zero and
    // its check without meaning.
    body.SetAngularVelocity(Vector3f(0, 2, 0));
    Step(10);
    const Vector3f velocity = body.GetVelocity();
    const Vector3f spin = body.GetAngularVelocity();
    // Makes sure there is a velocity to lose; a body at rest would pass the checks below even if
    // it were reset.
    ASSERT_LT(velocity.y, -1.0f);

    box.Deactivate(kNormalDeactivate);
    // Deactivation parks the actor in another scene instead of releasing it, which is how the
    // velocity survives.
    ASSERT_NE(body.GetActor(), nullptr);
    EXPECT_FALSE(body.IsInMainScene());
    EXPECT_EQ(&body.GetActor()->getScene(), GetInactivePhysicsScene());
    EXPECT_EQ(Get<BoxCollider>(box).GetShape(), nullptr);
    // The child stays active: with the body parked its collider stands alone.
    ASSERT_NE(Get<BoxCollider>(child).GetShape(), nullptr);
    EXPECT_EQ(Get<BoxCollider>(child).GetRigidbody(), nullptr);
    Step(5);
    // Compared exactly, as the steps must not advance the parked body.
    ExpectNear(body.GetVelocity(), velocity, 0, "parked");

    box.Activate();
    EXPECT_TRUE(body.IsInMainScene());
    EXPECT_EQ(&body.GetActor()->getScene(), GetMainPhysicsScene());
    ExpectNear(body.GetVelocity(), velocity, 1e-5f, "linear velocity");
    ExpectNear(body.GetAngularVelocity(), spin, 1e-5f, "angular velocity");
    EXPECT_EQ(Get<BoxCollider>(box).GetRigidbody(), &body);
    // The child was never deactivated itself, so the body has to take its collider back when it
    // returns.
    EXPECT_EQ(Get<BoxCollider>(child).GetRigidbody(), &body);
    // One shape for the box and one for the child; a higher count would mean that an old shape had
    // stayed on the actor.
    EXPECT_EQ(body.GetActor()->getNbShapes(), 2u);
}

TEST_F(RigidbodyTest, ActivationLeavesCollidersOfInactiveChildrenWithoutShapes)
{
    Quarn::GameObject& box = MakeObject("Box", Vector3f::zero, { "Rigidbody" });
    Quarn::GameObject& child = MakeObject("Child", Vector3f(0, 1, 0), { "BoxCollider" }, &Get<Transform>(box));
    // The child is switched off first and by itself, so activating the box does not bring it back,
    // and the rebuilding of colliders has to pass it over.
    child.Deactivate(kNormalDeactivate);
    box.Deactivate(kNormalDeactivate);
    box.Activate();
    EXPECT_EQ(Get<BoxCollider>(child).GetShape(), nullptr);
    EXPECT_EQ(Get<Rigidbody>(box).GetActor()->getNbShapes(), 0u);
}

TEST_F(RigidbodyTest, ChildCollidersAttachToTheNearestBodyWithoutScale)
{
    Quarn::GameObject& root = MakeObject("Root", Vector3f(0, 5, 0), { "Rigidbody" });
    Transform& rootTransform = Get<Transform>(root);
    rootTransform.SetLocalScale(Vector3f(2, 2, 2));
    rootTransform.SetLocalRotation(AboutY(90));
    Quarn::GameObject& middle = MakeObject("Middle", Vector3f(1, 0, 0), {}, &rootTransform);
    Get<Transform>(middle).SetLocalScale(Vector3f(3, 1, 1));
    Quarn::GameObject& leaf = MakeObject("Leaf", Vector3f(0, 1, 0), { "BoxCollider" }, &Get<Transform>(middle));

    BoxCollider& collider = Get<BoxCollider>(leaf);
    Rigidbody& body = Get<Rigidbody>(root);
    // The search goes up past Middle, which has no body, and stops at the root.
    ASSERT_EQ(collider.GetRigidbody(), &body);
    // The leaf sits 2 along the root's x and 2 up, in the root's unscaled
    // space (the root's scale 2 and the middle's 3 along x leave the pose).
    const NxMat34 pose = collider.GetShape()->getLocalPose();
    ExpectNear(FromNx(pose.t), Vector3f(2, 2, 0), 1e-5f, "local pose");
    // Ones on the diagonal mean no rotation: the root's turn of 90 degrees belongs to the actor
    // and must not appear again in the shape's pose.
    EXPECT_NEAR(pose.M(0, 0), 1.0f, 1e-5f);
    EXPECT_NEAR(pose.M(1, 1), 1.0f, 1e-5f);
    // The box itself is scaled: 2 x 3 along x, 2 along y and z.
    ExpectNear(FromNx(collider.GetShape()->isBox()->getDimensions()), Vector3f(3, 1, 1), 1e-5f, "extents");

    // With the body going away, the collider stands alone in the main scene.
    DestroyObjectImmediately(&body);
    // The shape must not vanish with the actor that held it; the collider gets one on a static
    // actor instead.
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_EQ(collider.GetRigidbody(), nullptr);
    EXPECT_FALSE(collider.GetShape()->getActor().isDynamic());
    EXPECT_EQ(&collider.GetShape()->getActor().getScene(), GetMainPhysicsScene());
    // In the world the leaf is at (0, 7, -2): its offset (2, 2, 0) turned 90 degrees about y is
    // (0, 2, -2), added to the root's (0, 5, 0).
    ExpectNear(collider.GetWorldBounds().m_Center, Get<Transform>(leaf).GetPosition(), 1e-5f, "static pose");
}

TEST_F(RigidbodyTest, SolidShapesPlaceTheCentreOfMassAndTriggersDoNot)
{
    Quarn::GameObject& box = MakeObject("Box", Vector3f::zero, { "Rigidbody" });
    Rigidbody& body = Get<Rigidbody>(box);
    body.SetMass(3.0f);
    Quarn::GameObject& side = MakeObject("Side", Vector3f(1, 0, 0), { "BoxCollider" }, &Get<Transform>(box));
    BoxCollider& collider = Get<BoxCollider>(side);
    NxActor& actor = *body.GetActor();

    // With nothing but a trigger the body counts as having no solid shape: its centre of mass is
    // its own origin and its inertia is one on each axis, whatever the mass.
    collider.SetIsTrigger(true);
    EXPECT_FLOAT_EQ(actor.getMass(), 3.0f);
    ExpectNear(FromNx(actor.getCMassLocalPosition()), Vector3f::zero, 0, "trigger: centre of mass");
    ExpectNear(FromNx(actor.getMassSpaceInertiaTensor()), Vector3f::one, 0, "trigger: inertia");

    collider.SetIsTrigger(false);
    // The shape decides where the mass lies and not how much there is, so the mass set above
    // stays.
    EXPECT_FLOAT_EQ(actor.getMass(), 3.0f);
    // The side box is the one solid shape, so the centre of mass moves to its middle, 1 along x.
    ExpectNear(FromNx(actor.getCMassLocalPosition()), Vector3f(1, 0, 0), 1e-5f, "solid: centre of mass");
    // A unit cube of 3 kg: m (1 + 1) / 12 about each axis.
    ExpectNear(FromNx(actor.getMassSpaceInertiaTensor()), Vector3f(0.5f, 0.5f, 0.5f), 1e-5f, "solid: inertia");

    body.SetMass(6.0f);
    EXPECT_FLOAT_EQ(actor.getMass(), 6.0f);
    // The inertia follows the mass without the shape being touched: 6 * 2 / 12 = 1, twice the
    // earlier 0.5.
    ExpectNear(FromNx(actor.getMassSpaceInertiaTensor()), Vector3f::one, 1e-5f, "heavier: inertia");
}

TEST_F(RigidbodyTest, ContinuousCollisionRebuildsTheShapesOnlyWhenTheModeChanges)
{
    Quarn::GameObject& box = MakeObject("Box", Vector3f::zero, { "Rigidbody", "BoxCollider" });
    Rigidbody& body = Get<Rigidbody>(box);
    BoxCollider& collider = Get<BoxCollider>(box);
    EXPECT_EQ(collider.GetShape()->getCCDSkeleton(), nullptr);

    body.SetCollisionDetectionMode(kContinuousDynamicCollision);
    // Asserted before it is used, because the change of mode replaces the shape and the collider
    // must end up with a new one.
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_NE(collider.GetShape()->getCCDSkeleton(), nullptr);
    EXPECT_NE(collider.GetShape()->getFlag(NX_SF_DYNAMIC_DYNAMIC_CCD), 0u);

    // Remembers the shape's address, so that setting the same mode again can be seen to leave the
    // shape in place.
    const NxShape* shape = collider.GetShape();
    body.SetCollisionDetectionMode(kContinuousDynamicCollision);
    EXPECT_EQ(collider.GetShape(), shape);

    body.SetCollisionDetectionMode(kContinuousCollision);
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_NE(collider.GetShape()->getCCDSkeleton(), nullptr);
    // Both continuous modes give the shape a skeleton; the flag for pairs of moving bodies is what
    // sets them apart, and it has to go when the mode steps down.
    EXPECT_EQ(collider.GetShape()->getFlag(NX_SF_DYNAMIC_DYNAMIC_CCD), 0u);
}
