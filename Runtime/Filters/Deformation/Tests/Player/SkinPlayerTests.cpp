// The player started in this process on a Data folder that the data-building
// tool made from the content beside this file: a camera and a two-bone arm,
// its renderer turned and scaled, its bones turned and one stretched. The
// player loop skins it every frame; the skinned positions and bounds are
// compared with rig_reference.py's linear-blend skinning of the same content
// in numpy (float64). The engine composes the bones' matrices from floats
// through quaternions, so the two agree to a few float roundings, not bit
// for bit.

#include "PlatformDependent/iPhonePlayer/Tests/InProcessPlayer.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Filters/Deformation/Tests/SkinTestSupport.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Graphics/Transform/Transform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace SkinPlayerTests
{

namespace
{
#include "RigGolden.inc"

const char* const kBundle = QUARN_TEST_ASSEMBLY_DIR "/SkinPlayer";
const float kTolerance = 1e-5f;

HeadlessGfxWindow* gWindow = nullptr;

class SkinPlayerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (PrepareInProcessPlayer(gWindow, kBundle))
            RunInProcessPlayer(kBundle, 3);
    }

    static void TearDownTestSuite()
    {
        EndInProcessPlayer(gWindow);
    }

    void SetUp() override
    {
        ASSERT_TRUE(InProcessPlayerIsRunning(gWindow, kBundle));
    }

    static SkinnedMeshRenderer* Arm()
    {
        Quarn::GameObject* body = FindLiveGameObject("Body");
        return body != nullptr ? body->QueryComponent<SkinnedMeshRenderer>() : nullptr;
    }

    static void ExpectPose(SkinnedMeshRenderer& arm, const RigPose& pose)
    {
        SCOPED_TRACE(pose.name);
        const std::vector<Vector3f> positions = SkinnedPositions(arm);
        ASSERT_EQ(positions.size(), std::size(pose.positions));
        for (size_t i = 0; i < positions.size(); ++i)
        {
            for (int axis = 0; axis < 3; ++axis)
                EXPECT_NEAR(positions[i][axis], pose.positions[i][axis], kTolerance) << "vertex " << i << ", axis " << axis;
        }
        const AABB& bounds = arm.GetSkinnedBounds();
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_NEAR(bounds.GetCenter()[axis], pose.centre[axis], kTolerance) << "axis " << axis;
            EXPECT_NEAR(bounds.GetExtent()[axis], pose.extent[axis], kTolerance) << "axis " << axis;
        }
    }
};
} // namespace

// The level as stored after three frames, then the elbow turned between
// frames: the next frame's skin pass bends the arm and its bounds follow
// (the renderer is kept up to date off screen too).
TEST_F(SkinPlayerTest, ThePlayerLoopSkinsTheArmAsLinearBlendSkinningDoes)
{
    EXPECT_EQ(InProcessPlayerErrors(), std::vector<std::string>());
    SkinnedMeshRenderer* arm = Arm();
    ASSERT_NE(arm, nullptr);
    EXPECT_NE(arm->GetUploadedChannels() & (1u << kVertexChannelVertex), 0u) << "the camera drew the arm";
    ExpectPose(*arm, kRigPoses[0]);

    Quarn::GameObject* elbow = FindLiveGameObject("Elbow");
    ASSERT_NE(elbow, nullptr);
    elbow->QueryComponent<Transform>()->SetLocalRotation(Quaternionf(0, 0, 0.707106781f, 0.707106781f));
    RunInProcessPlayerFrame();
    ExpectPose(*arm, kRigPoses[1]);
    EXPECT_EQ(InProcessPlayerErrors(), std::vector<std::string>());
}
} // namespace SkinPlayerTests
