// The physics manager in the player loop: fixed steps, poses written back
// parents first, bodies shown between steps, and frozen time.

#include "Runtime/Dynamics/Tests/PhysicsTestSupport.h"

#include "External/PhysicsKit/NxPhysics.h"
#include "Runtime/BaseClasses/TimeManager.h"

#include <cmath>
#include <string>

namespace
{
using SteppingTest = PhysicsTest;

// y after n fixed steps of 0.1 s from rest at 10.
float FallenTo(int n)
{
    return 10.0f - SemiImplicitDistance(kGravity, 0.1f, n);
}
} // namespace

TEST_F(SteppingTest, BodiesAreShownBetweenStepsAsTheyAsk)
{
    m_Time->SetFixedDeltaTime(0.1f);
    Quarn::GameObject& plain = MakeObject("Plain", Vector3f(0, 10, 0), { "Rigidbody" });
    Quarn::GameObject& interpolated = MakeObject("Interpolated", Vector3f(2, 10, 0), { "Rigidbody" });
    Quarn::GameObject& extrapolated = MakeObject("Extrapolated", Vector3f(4, 10, 0), { "Rigidbody" });
    Get<Rigidbody>(interpolated).SetInterpolation(kInterpolate);
    Get<Rigidbody>(extrapolated).SetInterpolation(kExtrapolate);
    Get<Rigidbody>(extrapolated).SetAngularVelocity(Vector3f(0, 1, 0));

    // Frame times 0 (a fixed step at 0), 0.02 (none), 0.15 (one at 0.1):
    // half-way between the second simulated state and the next.
    Frame(0.0);
    Frame(0.0);
    Frame(0.13);
    ASSERT_NEAR(m_Time->GetCurTime(), 0.15, 1e-6);

    EXPECT_NEAR(Get<Transform>(plain).GetPosition().y, FallenTo(2), 1e-4f);
    EXPECT_NEAR(Get<Transform>(interpolated).GetPosition().y, (FallenTo(1) + FallenTo(2)) * 0.5f, 1e-4f);
    // The extrapolated body runs ahead along its velocity for the 0.05 s since
    // its last state, and turns on along its spin.
    const float velocity = -kGravity * 0.1f * 2;
    const Vector3f shown = Get<Transform>(extrapolated).GetPosition();
    EXPECT_NEAR(shown.y, FallenTo(2) + velocity * 0.05f, 1e-4f);
    EXPECT_NEAR(shown.x, 4.0f, 1e-6f);
    const float angle = 1.0f * (0.1f * 2 + 0.05f);
    const Quaternionf turned = AxisAngleToQuaternion(Vector3f::yAxis, angle);
    EXPECT_NEAR(std::fabs(Dot(Get<Transform>(extrapolated).GetRotation(), turned)), 1.0f, 1e-5f);

    // The bodies themselves are where the simulation left them.
    EXPECT_NEAR(Get<Rigidbody>(interpolated).GetPosition().y, FallenTo(2), 1e-4f);
    EXPECT_NEAR(Get<Rigidbody>(extrapolated).GetPosition().y, FallenTo(2), 1e-4f);
}

TEST_F(SteppingTest, AMoveIsBlendedTowardAndATeleportIsLeftAlone)
{
    m_Time->SetFixedDeltaTime(0.1f);
    Quarn::GameObject& box = MakeObject("Box", Vector3f(0, 10, 0), { "Rigidbody" });
    Rigidbody& body = Get<Rigidbody>(box);
    body.SetInterpolation(kInterpolate);
    Frame(0.0);
    Frame(0.0);
    Frame(0.13);

    // 0.06 s after the last state: 60 % of the way to where the body now is.
    body.MovePosition(Vector3f(0, 20, 0));
    EXPECT_FALSE(body.GetInterpolationNode()->skip);
    Frame(0.01);
    const float blended = FallenTo(1) * 0.4f + 20.0f * 0.6f;
    EXPECT_NEAR(Get<Transform>(box).GetPosition().y, blended, 1e-3f);

    // No blend toward a teleport: the Transform waits for the next step.
    body.SetPosition(Vector3f(0, 30, 0));
    EXPECT_TRUE(body.GetInterpolationNode()->skip);
    Frame(0.01);
    EXPECT_NEAR(Get<Transform>(box).GetPosition().y, blended, 1e-3f);
    Frame(0.05);
    EXPECT_FALSE(body.GetInterpolationNode()->skip);
    EXPECT_GT(Get<Transform>(box).GetPosition().y, 29.0f);
}

TEST_F(SteppingTest, FrozenTimeSimulatesNothingAndKeepsTheRecords)
{
    Quarn::GameObject& falling = MakeObject("Falling", Vector3f(0, 10, 0), { "Rigidbody" });
    Quarn::GameObject& interpolated = MakeObject("Interpolated", Vector3f(2, 10, 0), { "Rigidbody" });
    Get<Rigidbody>(interpolated).SetInterpolation(kInterpolate);
    for (int frame = 0; frame < 6; ++frame)
        Frame(0.03);
    const Vector3f fallingAt = Get<Transform>(falling).GetPosition();
    const Vector3f interpolatedAt = Get<Transform>(interpolated).GetPosition();
    const Vector3f velocity = Get<Rigidbody>(falling).GetVelocity();
    ASSERT_LT(fallingAt.y, 10.0f);

    m_Time->SetTimeScale(0.0f);
    m_Physics->GetTriggerRecords().push_back(TriggerRecord{ 1, nullptr, nullptr });
    for (int frame = 0; frame < 5; ++frame)
        Frame(0.03);
    EXPECT_EQ(Get<Transform>(falling).GetPosition(), fallingAt);
    EXPECT_EQ(Get<Transform>(interpolated).GetPosition(), interpolatedAt);
    EXPECT_EQ(Get<Rigidbody>(falling).GetVelocity(), velocity);
    // What the kit reported waits for the next fixed step.
    EXPECT_EQ(m_Physics->GetTriggerRecords().size(), 1u);

    m_Time->SetTimeScale(1.0f);
    Frame(0.03);
    EXPECT_LT(Get<Transform>(falling).GetPosition().y, fallingAt.y);
    EXPECT_TRUE(m_Physics->GetTriggerRecords().empty());
}

TEST_F(SteppingTest, ParentsAreWrittenBeforeTheirChildren)
{
    // Three nested bodies falling side by side: whatever order they were made
    // in, each Transform ends where its own body is.
    Quarn::GameObject& leaf = MakeObject("Leaf", Vector3f(0, 10, 0), {});
    Quarn::GameObject& middle = MakeObject("Middle", Vector3f(0, 10, 0), {});
    Quarn::GameObject& root = MakeObject("Root", Vector3f(0, 10, 0), {});
    Get<Transform>(middle).SetParent(&Get<Transform>(root), false);
    Get<Transform>(leaf).SetParent(&Get<Transform>(middle), false);
    std::string error;
    for (Quarn::GameObject* gameObject : { &leaf, &middle, &root })
        ASSERT_NE(AddComponentByName(*gameObject, "Rigidbody", error), nullptr) << error;
    Get<Rigidbody>(middle).SetVelocity(Vector3f(1, 0, 0));
    Get<Rigidbody>(leaf).SetVelocity(Vector3f(0, 0, 2));

    Step(10);
    for (Quarn::GameObject* gameObject : { &leaf, &middle, &root })
    {
        const Vector3f body = Get<Rigidbody>(*gameObject).GetPosition();
        const Vector3f shown = Get<Transform>(*gameObject).GetPosition();
        EXPECT_NEAR(shown.x, body.x, 1e-4f) << gameObject->GetName();
        EXPECT_NEAR(shown.y, body.y, 1e-4f) << gameObject->GetName();
        EXPECT_NEAR(shown.z, body.z, 1e-4f) << gameObject->GetName();
    }
    EXPECT_NEAR(Get<Transform>(leaf).GetPosition().z, 10 * kTestFixedDeltaTime * 2, 1e-4f);
}

TEST_F(SteppingTest, ABodyBelowTooDeepAHierarchyIsStillWrittenBack)
{
    Transform* parent = nullptr;
    for (int depth = 0; depth <= 70; ++depth)
    {
        Quarn::GameObject& link = MakeObject("Link", Vector3f::zero, {}, parent);
        parent = &Get<Transform>(link);
    }
    LogRecorder log;
    std::string error;
    Quarn::GameObject& deepest = parent->GetGameObject();
    ASSERT_NE(AddComponentByName(deepest, "Rigidbody", error), nullptr) << error;
    EXPECT_GE(log.Count("Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange"), 1);

    Step(3);
    EXPECT_NEAR(parent->GetPosition().y, -SemiImplicitDistance(kGravity, kTestFixedDeltaTime, 3), 1e-5f);
}
