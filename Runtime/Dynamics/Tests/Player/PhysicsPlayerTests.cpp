// The player started in this process, as the shell starts it, on a Data
// folder that the data-building tool made from the content beside this file:
// physics settings, a crate above a static box, a character standing on it
// and a box pushed by a constant force. The frames run on a virtual clock, 60 a second, for three
// seconds of game time; each test checks one side of that run. The player
// shuts down when the tests are done, as on the platform's termination.

#include "External/PhysicsKit/NxPhysics.h"
#include "PlatformDependent/iPhonePlayer/Tests/InProcessPlayer.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Dynamics/CharacterController.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Graphics/Transform/Transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace PhysicsPlayerTests
{

namespace
{
const char* const kBundle = QUARN_TEST_ASSEMBLY_DIR "/PhysicsPlayer";
const int kFrames = 180;

HeadlessGfxWindow* gWindow = nullptr;

class PhysicsPlayerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (PrepareInProcessPlayer(gWindow, kBundle))
            RunInProcessPlayer(kBundle, kFrames);
    }

    static void TearDownTestSuite()
    {
        EndInProcessPlayer(gWindow);
    }

    void SetUp() override
    {
        ASSERT_TRUE(InProcessPlayerIsRunning(gWindow, kBundle));
        ASSERT_NE(GetPhysicsSDK(), nullptr);
    }

    static Rigidbody* BodyOf(const char* name)
    {
        Quarn::GameObject* gameObject = FindLiveGameObject(name);
        return gameObject != nullptr ? gameObject->QueryComponent<Rigidbody>() : nullptr;
    }
};
} // namespace

TEST_F(PhysicsPlayerTest, TheCrateFallsOntoTheStaticBoxAndRestsThere)
{
    EXPECT_EQ(InProcessPlayerErrors(), std::vector<std::string>());
    Rigidbody* crate = BodyOf("Crate");
    ASSERT_NE(crate, nullptr);
    Transform* transform = crate->QueryComponent<Transform>();
    // The ground's top is at 0.5; the unit crate's centre rests 0.5 above it.
    const Vector3f position = transform->GetPosition();
    EXPECT_NEAR(position.y, 1.0f, 0.02f);
    EXPECT_NEAR(position.x, 0.0f, 0.01f);
    EXPECT_NEAR(position.z, 0.0f, 0.01f);
    EXPECT_LT(Magnitude(crate->GetVelocity()), 0.05f);
    EXPECT_NEAR(crate->GetPosition().y, position.y, 1e-4f);
    EXPECT_NEAR(std::fabs(Dot(transform->GetRotation(), Quaternionf())), 1.0f, 1e-3f) << "lands flat";
}

TEST_F(PhysicsPlayerTest, TheSettingsFromTheDataReachTheKit)
{
    PhysicsManager* manager = GetPhysicsManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_TRUE(manager->IsPersistent()) << "read from mainData";
    EXPECT_EQ(manager->GetSolverIterationCount(), 8);
    EXPECT_NEAR(GetPhysicsSDK()->getParameter(NX_DEFAULT_SLEEP_LIN_VEL_SQUARED), 0.04f, 1e-6f);
    EXPECT_EQ(BodyOf("Crate")->GetActor()->getSolverIterationCount(), 8u);
}

TEST_F(PhysicsPlayerTest, TheConstantForcePushesInEveryFixedStep)
{
    Rigidbody* pushed = BodyOf("Pushed");
    ASSERT_NE(pushed, nullptr);
    // 1 N on 0.5 kg for every step since the time was reset, the first at 0.
    const TimeManager& time = GetTimeManager();
    const int steps = static_cast<int>(std::lround(time.GetFixedTime() / time.GetFixedDeltaTime())) + 1;
    EXPECT_GT(steps, 100);
    EXPECT_NEAR(pushed->GetVelocity().x, 2.0f * steps * time.GetFixedDeltaTime(), 1e-4f);
    EXPECT_NEAR(pushed->GetPosition().y, 5.0f, 1e-6f);
}

TEST_F(PhysicsPlayerTest, TheCharacterStandsWhereTheDataPutItWithItsCapsule)
{
    Quarn::GameObject* walker = FindLiveGameObject("Walker");
    ASSERT_NE(walker, nullptr);
    CharacterController* controller = walker->QueryComponent<CharacterController>();
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->GetHeight(), 1.2f);
    EXPECT_EQ(controller->GetRadius(), 0.25f);
    EXPECT_EQ(controller->GetSlopeLimit(), 30.0f);
    EXPECT_EQ(controller->GetStepOffset(), 0.2f);
    EXPECT_EQ(controller->GetCenter(), Vector3f(0, 0.6f, 0));
    ASSERT_NE(controller->GetKitController(), nullptr);
    EXPECT_NEAR(controller->GetKitController()->getHeight(), 0.7f, 1e-6f);

    // Placed every frame where its capsule is, which nothing moved.
    EXPECT_EQ(walker->QueryComponent<Transform>()->GetPosition(), Vector3f(1.5f, 0.58f, 1.5f));
    RaycastHit hit;
    ASSERT_TRUE(GetPhysicsManager()->Raycast(Ray(Vector3f(1.5f, 10, 1.5f), Vector3f(0, -1, 0)), 20.0f, hit, -1));
    EXPECT_EQ(hit.collider, controller);
    EXPECT_NEAR(hit.point.y, 0.58f + 1.2f, 1e-3f) << "the capsule's top";
}
} // namespace PhysicsPlayerTests
