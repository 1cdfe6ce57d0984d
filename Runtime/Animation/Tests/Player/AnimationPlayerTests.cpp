// The player started in this process on a Data folder that the data-building
// tool made from the content beside this file: Animation components in a
// scene that name clip assets. Frames run on a virtual clock, 60 a second,
// for 1.5 seconds of game time; each test checks one component.

#include "PlatformDependent/iPhonePlayer/Tests/InProcessPlayer.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Graphics/Transform/Transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace AnimationPlayerTests
{

namespace
{
const char* const kBundle = QUARN_TEST_ASSEMBLY_DIR "/AnimationPlayer";
// 90 frames at 60 a second make the 1.5 seconds.
const int kFrames = 90;

HeadlessGfxWindow* gWindow = nullptr;

// The player runs once for the whole suite, and the tests look at the scene as its last frame left
// it. They only read, so their order does not matter.
class AnimationPlayerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Frames run only if the preparation succeeded. Otherwise SetUp reports the failure in
        // each test.
        if (PrepareInProcessPlayer(gWindow, kBundle))
            RunInProcessPlayer(kBundle, kFrames);
    }

    static void TearDownTestSuite() { EndInProcessPlayer(gWindow); }

    void SetUp() override
    {
        // A fatal check, so that no test body looks for objects in a player that did not start.
        // Errors logged during the run fail the test but let it go on.
        ASSERT_TRUE(InProcessPlayerIsRunning(gWindow, kBundle));
        EXPECT_EQ(InProcessPlayerErrors(), std::vector<std::string>());
    }

    static Animation& AnimationOf(const char* name)
    {
        Quarn::GameObject* gameObject = FindLiveGameObject(name);
        EXPECT_NE(gameObject, nullptr) << name;
        Animation* animation = gameObject != nullptr ? gameObject->QueryComponent<Animation>() : nullptr;
        EXPECT_NE(animation, nullptr) << name;
        return *animation;
    }

    static Vector3f PositionOf(const char* name)
    {
        return FindLiveGameObject(name)->QueryComponent<Transform>()->GetLocalPosition();
    }
};
} // namespace

TEST_F(AnimationPlayerTest, ALoopingClipPlaysFromTheLevelsStart)
{
    Animation& slider = AnimationOf("Slider");
    // Fatal, because the next line takes the state at index 0.
    ASSERT_EQ(slider.GetStateCount(), 1);
    const AnimationState& slide = *slider.GetStateAtIndex(0);
    EXPECT_TRUE(slide.IsEnabled());
    EXPECT_EQ(slide.GetWrapMode(), kWrapModeLoop) << "the clip's own mode";
    // It started with the level (the clock's 0) and ran every frame since.
    EXPECT_NEAR(slide.GetTime(), GetTimeManager().GetCurTime(), 1e-6);
    // Guards the comparison above, which would also hold if neither clock had moved. The bound
    // lies a little under 1.5 to leave room for the first frames.
    EXPECT_GT(slide.GetTime(), 1.4);
    EXPECT_NEAR(PositionOf("Slider").x, slide.GetWrappedTime(), 1e-5f) << "the pose of the last sample";
    EXPECT_GT(GetAnimationManagerPtr()->GetAnimationCount(), 0u);
}

TEST_F(AnimationPlayerTest, AOnceClipStopsOnItsLastPose)
{
    Animation& hopper = AnimationOf("Hopper");
    EXPECT_EQ(hopper.GetStateCount(), 2);
    EXPECT_FALSE(hopper.IsPlaying());
    // The clip has stopped and its state no longer plays, so the height of 1 can only remain from
    // the final sample at its end.
    EXPECT_NEAR(PositionOf("Hopper").y, 1.0f, 1e-6f);
    EXPECT_EQ(PositionOf("Hopper").x, 0.0f) << "the other clip never played";
}

TEST_F(AnimationPlayerTest, APhysicsAnimationMovesInTheFixedSteps)
{
    Animation& drifter = AnimationOf("Drifter");
    const AnimationState& drift = *drifter.GetStateAtIndex(0);
    EXPECT_EQ(GetAnimationManagerPtr()->GetPhysicsAnimationCount(), 1u);
    EXPECT_NEAR(drift.GetTime(), GetTimeManager().GetFixedTime(), 1e-6) << "the fixed clock, not the frame's";
    // Fixed steps are 0.02 s, so the time must be a whole number of them: 1.48 s would be 74
    // steps. A time taken from the 60 Hz frames would usually fall between two steps.
    const double steps = drift.GetTime() / 0.02;
    EXPECT_NEAR(steps, std::round(steps), 1e-3);
    Quarn::GameObject* body = FindLiveGameObject("Body");
    ASSERT_NE(body, nullptr);
    EXPECT_NEAR(body->QueryComponent<Transform>()->GetLocalPosition().x, drift.GetWrappedTime(), 1e-5f);
    EXPECT_EQ(PositionOf("Drifter").x, 0.0f) << "the child is animated, not the component's object";
}

TEST_F(AnimationPlayerTest, AComponentThatDoesNotPlayAutomaticallyWaits)
{
    Animation& still = AnimationOf("Still");
    EXPECT_FALSE(still.GetPlayAutomatically());
    // States are made on demand, so an empty list shows that neither the start of the level nor a
    // frame touched this component.
    EXPECT_TRUE(still.GetStates().empty()) << "nothing asked for its states";
    // The object keeps its x of 5, so no clip was sampled onto it.
    EXPECT_EQ(PositionOf("Still").x, 5.0f);
}
} // namespace AnimationPlayerTests
