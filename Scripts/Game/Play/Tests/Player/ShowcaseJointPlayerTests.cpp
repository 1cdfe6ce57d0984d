// The showcase level in the player, on the build's own bundle, for three
// seconds of game time: the falling crate sets the hinged sign swinging, and
// the hung weight's hinge lets go when the second weight lands on it, its
// script writing the breaking force on the label.

#include "PlatformDependent/iPhonePlayer/Tests/InProcessPlayer.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Dynamics/HingeJoint.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Text/TextMesh.h"
#include "cmake/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace ShowcaseJointPlayerTests
{

namespace
{
const std::string kShowcaseBundle = std::string(QUARN_DATA_DIR) + "/..";
// At the 1/60 s step the player is started with, 180 frames make the three seconds.
const int kShowcaseFrames = 180;

HeadlessGfxWindow* gShowcaseWindow = nullptr;
std::unique_ptr<ScratchFolder> gShowcaseHome;

struct ShowcaseRun
{
    bool started = false;
    bool signHingeAtStart = false;
    bool weightHingeAtStart = false;
    // The largest turn over all frames, either way, since a swinging sign may be passing through
    // its rest position at any single moment.
    float largestSignTurn = 0.0f;  // degrees about z
    bool signHingeAtEnd = false;
    bool weightHingeAtEnd = false;
    // Positive when the weight has moved down.
    float hungWeightDrop = 0.0f;
    std::string label;
    std::vector<std::string> errors;
};
ShowcaseRun gShowcaseRun;

// Looks the object up anew on each call, so a hinge that has broken is not reached through an old
// pointer. Null means that the object or its hinge is gone.
HingeJoint* ShowcaseHinge(const char* name)
{
    Quarn::GameObject* gameObject = FindLiveGameObject(name);
    return gameObject != nullptr ? gameObject->QueryComponent<HingeJoint>() : nullptr;
}

Transform* ShowcaseTransform(const char* name)
{
    Quarn::GameObject* gameObject = FindLiveGameObject(name);
    return gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
}

class ShowcaseJointPlayer : public ::testing::Test
{
protected:
    // Plays the level once and records what happened; the tests only check the record.
    static void SetUpTestSuite()
    {
        gShowcaseHome = std::make_unique<ScratchFolder>();
        ::setenv("XDG_CONFIG_HOME", (*gShowcaseHome / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (*gShowcaseHome / "data").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (*gShowcaseHome / "cache").c_str(), 1);
        if (!PrepareInProcessPlayer(gShowcaseWindow, kShowcaseBundle))
            return;
        // A single frame runs before the hinges are first looked up, so they are recorded before
        // the crate and the second weight have had time to fall.
        RunInProcessPlayer(kShowcaseBundle, 1, 1.0 / 60.0, "Sandbox");
        ShowcaseRun& run = gShowcaseRun;
        run.started = true;
        run.signHingeAtStart = ShowcaseHinge("Sign") != nullptr;
        run.weightHingeAtStart = ShowcaseHinge("Hung Weight") != nullptr;
        Transform* weight = ShowcaseTransform("Hung Weight");
        const float weightStart = weight != nullptr ? weight->GetPosition().y : 0.0f;
        for (int frame = 0; frame < kShowcaseFrames; ++frame)
        {
            RunInProcessPlayerFrame();
            if (Transform* sign = ShowcaseTransform("Sign"))
            {
                const Quaternionf q = sign->GetRotation();
                // For a turn about z alone, q.z and q.w are the sine and cosine of half the angle,
                // hence the doubling: z 0.0436 and w 0.9990 give 2 x 2.5 = 5 degrees.
                const float turn = std::fabs(2.0f * std::atan2(q.z, q.w)) * 180.0f / 3.14159265f;
                run.largestSignTurn = std::max(run.largestSignTurn, turn);
            }
        }
        run.signHingeAtEnd = ShowcaseHinge("Sign") != nullptr;
        run.weightHingeAtEnd = ShowcaseHinge("Hung Weight") != nullptr;
        // Fetched again, because the object may have been destroyed during the frames. If it is
        // gone the drop stays 0 and the test fails, so a vanished weight does not pass for a
        // fallen one.
        weight = ShowcaseTransform("Hung Weight");
        run.hungWeightDrop = weight != nullptr ? weightStart - weight->GetPosition().y : 0.0f;
        Quarn::GameObject* label = FindLiveGameObject("Break Label");
        TextMesh* text = label != nullptr ? label->QueryComponent<TextMesh>() : nullptr;
        // The substitute text lacks the expected prefix, so a missing label fails the test and
        // shows in its message.
        run.label = text != nullptr ? text->GetText() : "(no label)";
        run.errors = InProcessPlayerErrors();
    }
    static void TearDownTestSuite()
    {
        // The player has to end before the folder that holds its settings goes.
        EndInProcessPlayer(gShowcaseWindow);
        gShowcaseHome.reset();
    }
    void SetUp() override { ASSERT_TRUE(InProcessPlayerIsRunning(gShowcaseWindow, kShowcaseBundle)); }
};
} // namespace

TEST_F(ShowcaseJointPlayer, TheCrateSetsTheHingedSignSwinging)
{
    ASSERT_TRUE(gShowcaseRun.started);
    EXPECT_TRUE(gShowcaseRun.signHingeAtStart);
    EXPECT_TRUE(gShowcaseRun.signHingeAtEnd) << "the sign's hinge holds";
    EXPECT_GT(gShowcaseRun.largestSignTurn, 5.0f);
}

TEST_F(ShowcaseJointPlayer, TheHungWeightLetsGoWhenTheSecondLandsAndTheScriptShowsTheForce)
{
    ASSERT_TRUE(gShowcaseRun.started);
    EXPECT_TRUE(gShowcaseRun.weightHingeAtStart);
    EXPECT_FALSE(gShowcaseRun.weightHingeAtEnd) << "the hinge broke and is gone";
    EXPECT_GT(gShowcaseRun.hungWeightDrop, 0.5f) << "and the weight fell";
    const std::string prefix = "The hinge let go at ";
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the label begins with the prefix. It must hold before the next line skips that many
    // characters.
    ASSERT_EQ(gShowcaseRun.label.rfind(prefix, 0), 0u) << gShowcaseRun.label;
    // Reads the number right after the prefix and ignores text behind it; a label without a number
    // gives 0, which fails the check below.
    const float force = std::strtof(gShowcaseRun.label.c_str() + prefix.size(), nullptr);
    EXPECT_GT(force, 15.0f) << "above the hinge's break force";
}

TEST_F(ShowcaseJointPlayer, NothingLogsAnError)
{
    std::string all;
    for (const std::string& error : gShowcaseRun.errors)
        all += error + "\n";
    EXPECT_TRUE(gShowcaseRun.errors.empty()) << all;
}
} // namespace ShowcaseJointPlayerTests
