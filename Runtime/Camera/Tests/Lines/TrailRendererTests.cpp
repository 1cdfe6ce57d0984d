// The trail's recording, expiry, visibility, re-queuing and autodestruction
// over frames of the player's clock; the line renderer's points and bounds;
// both stored forms.

#include "Runtime/Filters/Particles/Tests/ParticleTestSupport.h"

#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Camera/LineRenderer.h"
#include "Runtime/Camera/TrailRenderer.h"
#include "Runtime/Math/Quaternion.h"

namespace
{
// A power of two, so a frame's length is exact in binary floating point and equal times can be
// compared with ==.
const float kFrame = 1.0f / 64.0f;

// Each test drives a real trail component through TrailFrame and reads its state afterwards. Tests
// that need the clock and the trail out of step call Frame and ApplyAllQueuedSceneUpdates
// themselves.
class TrailTest : public ParticleTest
{
protected:
    TrailRenderer& MakeTrail(const Vector3f& position = Vector3f::zero)
    {
        Quarn::GameObject& object = MakeObject("Comet", position, { "TrailRenderer" });
        return Get<TrailRenderer>(object);
    }

    // One frame of the player loop as far as trails go: the clock, then the
    // scene-update pass.
    void TrailFrame(float seconds = kFrame)
    {
        // The clock moves first, so the update that follows records and expires points against the
        // new time.
        Frame(seconds);
        Renderer::ApplyAllQueuedSceneUpdates();
    }

    // Narrowed to float to compare with the point times, which the tests read as floats.
    float Now() const { return static_cast<float>(m_Time->GetCurTime()); }
};
} // namespace

TEST_F(TrailTest, APointIsRecordedOnlyPastTheMinimumDistance)
{
    // 1/16 a frame against 0.1: the squared distance must exceed 0.01
    // (1/256 does not, 1/64 does), so every second frame records.
    TrailRenderer& trail = MakeTrail();
    Transform& transform = Get<Transform>(trail.GetGameObject());
    TrailFrame();
    ASSERT_EQ(trail.GetPointCount(), 1u) << "the first update records where the object is";
    std::vector<size_t> counts;
    for (int i = 1; i <= 8; ++i)
    {
        // Multiples of 1/16 are exact, so the squared distances in the comment above hold without
        // rounding.
        transform.SetLocalPosition(Vector3f(0.0625f * i, 0.0f, 0.0f));
        TrailFrame();
        counts.push_back(trail.GetPointCount());
    }
    // Recorded at x = 0, 0.125, 0.25, 0.375 and 0.5. The distance counts from the last recorded
    // point, not the last frame: at i = 1 it is 1/16 and too short, at i = 2 it is 1/8 from the
    // origin and recorded.
    EXPECT_EQ(counts, (std::vector<size_t>{ 1, 2, 2, 3, 3, 4, 4, 5 }));
    EXPECT_EQ(trail.GetPoint(0), Vector3f(0.5f, 0.0f, 0.0f)) << "newest first";
    EXPECT_EQ(trail.GetPoint(4), Vector3f::zero);

    // Standing still records nothing, even when the transform is told about.
    const size_t before = trail.GetPointCount();
    transform.SetLocalPosition(Vector3f(0.5f, 0.0f, 0.0f));
    TrailFrame();
    EXPECT_EQ(trail.GetPointCount(), before);
}

TEST_F(TrailTest, PointsExpireStrictlyAfterTheirLifetime)
{
    TrailRenderer& trail = MakeTrail();
    TrailFrame();
    ASSERT_EQ(trail.GetPointCount(), 1u);
    const float recorded = trail.GetPointTime(0);
    // The lifetime that ends exactly at a frame of the clock, 64 frames on.
    for (int i = 0; i < 64; ++i)
        Frame(kFrame);
    // Only the clock ran in the loop above, so the trail has not yet looked at its point. The
    // lifetime is taken from the clock itself, which puts the coming update right on the boundary.
    trail.m_Time = Now() - recorded;
    // The float sum must give back the present time exactly, or the next check would no longer
    // test the boundary.
    ASSERT_EQ(recorded + trail.m_Time, Now());
    Renderer::ApplyAllQueuedSceneUpdates();
    EXPECT_EQ(trail.GetPointCount(), 1u) << "now = recorded + lifetime keeps it";
    TrailFrame();
    // This also pins that the update which empties the trail of a still object does not record a
    // new point.
    EXPECT_EQ(trail.GetPointCount(), 0u) << "the first update after removes it";
}

TEST_F(TrailTest, VisibleFromThreePointsAndQueuedEveryFrame)
{
    TrailRenderer& trail = MakeTrail();
    Transform& transform = Get<Transform>(trail.GetGameObject());
    std::vector<bool> visible;
    for (int i = 0; i < 4; ++i)
    {
        // One unit a frame is well past the minimum distance, so the counts run 1, 2, 3, 4 and the
        // third frame is the first visible one.
        transform.SetLocalPosition(Vector3f(0.0f, static_cast<float>(i), 0.0f));
        TrailFrame();
        visible.push_back(trail.GetVisible());
        EXPECT_TRUE(trail.IsQueuedForSceneUpdate()) << "it queues itself again";
    }
    EXPECT_EQ(visible, (std::vector<bool>{ false, false, true, true }));
    TrailFrame();
    EXPECT_TRUE(trail.IsInScene());

    // Standing still, it shrinks away and leaves the scene.
    trail.m_Time = 0.25f;
    // The newest point was recorded one frame before this loop, so it ends up 21/64 s old, past
    // the lifetime of 16/64 s.
    for (int i = 0; i < 20; ++i)
        TrailFrame();
    EXPECT_EQ(trail.GetPointCount(), 0u);
    EXPECT_FALSE(trail.GetVisible());
    EXPECT_FALSE(trail.IsInScene());
}

TEST_F(TrailTest, AutodestructionOnceArmedAndShrunk)
{
    struct Case
    {
        const char* name;
        bool autodestruct;
        int moves; // frames that move the object one unit
        bool destroyed;
    } cases[] = {
        { "armed by three points, then shrunk", true, 3, true },
        { "never more than two points", true, 2, false },
        { "off", false, 3, false },
    };
    for (const Case& c : cases)
    {
        TrailRenderer& trail = MakeTrail();
        trail.SetAutodestruct(c.autodestruct);
        // Eight frames, long enough for three points recorded in successive frames to exist
        // together. The last is recorded at i = 2 and outlives its time at i = 11, well within the
        // 40 frames.
        trail.m_Time = 0.125f;
        Transform& transform = Get<Transform>(trail.GetGameObject());
        // Taken up front because the references may dangle once the object is destroyed; from then
        // on only the ID is used.
        const int id = trail.GetGameObject().GetInstanceID();
        bool destroyed = false;
        for (int i = 0; i < 40 && !destroyed; ++i)
        {
            // The first move sets the origin, where the object already is, so the number of moves
            // equals the number of points recorded.
            if (i < c.moves)
                transform.SetLocalPosition(Vector3f(static_cast<float>(i), 0.0f, 0.0f));
            TrailFrame();
            // Run before the lookup, so that a destruction left to a delayed call counts in this
            // same frame.
            RunDelayedCalls();
            destroyed = Object::IDToPointer(id) == nullptr;
        }
        EXPECT_EQ(destroyed, c.destroyed) << c.name;
        if (!destroyed)
            DestroyObjectImmediately(&trail.GetGameObject());
    }
}

TEST_F(TrailTest, StoredForms)
{
    StoredForm trail;
    ASSERT_TRUE(DescribeStoredForm("TrailRenderer", [](Object& o) { static_cast<TrailRenderer&>(o).SetAutodestruct(true); }, trail));
    EXPECT_TRUE(trail.roundTrips);
    // Only the trail's own fields at the end are compared, so the fields stored ahead of them are
    // not pinned here.
    const std::vector<std::string> tail(trail.fields.end() - 6, trail.fields.end());
    EXPECT_EQ(tail, (std::vector<std::string>{ "m_Time:float", "m_StartWidth:float", "m_EndWidth:float", "m_Colors:Gradient",
                                               "m_MinVertexDistance:float", "m_Autodestruct:bool" }));

    StoredForm line;
    ASSERT_TRUE(DescribeStoredForm("LineRenderer", [](Object&) {}, line));
    EXPECT_TRUE(line.roundTrips);
    const std::vector<std::string> lineTail(line.fields.end() - 3, line.fields.end());
    EXPECT_EQ(lineTail, (std::vector<std::string>{ "m_Positions:vector", "m_Parameters:LineParameters", "m_UseWorldSpace:bool" }));

    // Reading "m_Autodestruct" true keeps an armed trail armed.
    TrailRenderer& armed = MakeTrail();
    armed.SetAutodestruct(true);
    Transform& transform = Get<Transform>(armed.GetGameObject());
    for (int i = 0; i < 3; ++i)
    {
        transform.SetLocalPosition(Vector3f(static_cast<float>(i), 0.0f, 0.0f));
        TrailFrame();
    }
    ASSERT_EQ(armed.GetAutodestructState(), 2);
    // The stored field is a bool and cannot hold state 2, so the armed state has to survive in the
    // object that is read into.
    std::vector<UInt8> bytes = WriteObjectBytes(armed);
    ASSERT_TRUE(ReadObjectBytes(armed, bytes));
    EXPECT_EQ(armed.GetAutodestructState(), 2);
}

TEST_F(TrailTest, LinePointsGiveTheBoundsAndTheVisibility)
{
    Quarn::GameObject& object = MakeObject("Line", Vector3f(10, 0, 0), {});
    std::string error;
    LineRenderer* line = static_cast<LineRenderer*>(AddComponent(object, LineRenderer::GetClassIDStatic(), nullptr, error));
    ASSERT_NE(line, nullptr) << error;
    EXPECT_EQ(line->m_Positions, (std::vector<Vector3f>{ Vector3f(0, 0, 0), Vector3f(0, 0, 1) }));
    EXPECT_TRUE(line->GetVisible());
    AABB bounds;
    line->GetWorldAABB(bounds);
    // Centre and extent: z runs from 0 to 1, and the object's x of 10 plays no part.
    EXPECT_EQ(bounds, AABB(Vector3f(0, 0, 0.5f), Vector3f(0, 0, 0.5f))) << "world points as they are";
    line->GetLocalAABB(bounds);
    // World points seen from the object: 0 - 10 = -10 in x.
    EXPECT_EQ(bounds.GetCenter(), Vector3f(-10, 0, 0.5f));

    line->m_UseWorldSpace = false;
    line->GetWorldAABB(bounds);
    EXPECT_EQ(bounds.GetCenter(), Vector3f(10, 0, 0.5f)) << "local points carried by the transform";

    line->m_Positions.resize(1);
    // The points were changed directly in the field; the visibility is checked after Awake has run
    // on the new count.
    line->Awake(kAwakeCreatedAtRunTime);
    EXPECT_FALSE(line->GetVisible()) << "one point draws nothing";
}
