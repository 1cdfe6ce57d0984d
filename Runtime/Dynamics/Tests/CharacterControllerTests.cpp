// Character controllers: the capsule the kit gets, moves over floors, steps
// and ramps, the flags and velocity of a move, the hits scripts hear about,
// the Transform that follows, and a controller the kit will not make.

#include "Runtime/Dynamics/Tests/PhysicsTestSupport.h"

#include "External/PhysicsKit/NxPhysics.h"
#include "Runtime/BaseClasses/TimeManager.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
const float kPi = 3.14159265358979323846f;
// Where a default capsule (height 2, radius 0.5 without bounds to fit,
// skin 0.08) stands on a floor whose top is at 0: half its height plus the
// skin above it.
const float kStandingHeight = 1.08f;

// Starts every test with a frame already run and a floor whose top is at y = 0, so that heights in
// the tests can be read as heights above the floor.
class CharacterControllerTest : public PhysicsTest
{
protected:
    void SetUp() override
    {
        PhysicsTest::SetUp();
        // A frame of 0.05 s, so that moves know their delta time.
        Frame(0.05);
        // A box 1 high centred at -0.5 has its top at 0; it reaches 20 m from the origin along x
        // and z.
        MakeStatic("Floor", Vector3f(0, -0.5f, 0), Vector3f(40, 1, 40));
    }

    BoxCollider& MakeStatic(const char* name, const Vector3f& position, const Vector3f& scale, const Quaternionf& rotation = Quaternionf())
    {
        // The collider exists before the scale is set, so the shape gets its size and rotation
        // through the Transform's changes. The scale serves as the box's size in metres.
        Quarn::GameObject& gameObject = MakeObject(name, position, { "BoxCollider" });
        Get<Transform>(gameObject).SetLocalScale(scale);
        Get<Transform>(gameObject).SetLocalRotation(rotation);
        return Get<BoxCollider>(gameObject);
    }

    CharacterController& MakeController(const char* name, const Vector3f& position)
    {
        return Get<CharacterController>(MakeObject(name, position, { "CharacterController" }));
    }

    static Vector3f KitPosition(const CharacterController& controller)
    {
        // Needs a live capsule: GetKitController is null while the controller is inactive or after
        // the kit refused it.
        const NxExtendedVec3& p = controller.GetKitController()->getPosition();
        return Vector3f(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
    }

    static Vector3f Position(const CharacterController& controller) { return controller.QueryComponent<Transform>()->GetPosition(); }

    // Moves count times by motion; the flags of the last move.
    static UInt32 Walk(CharacterController& controller, const Vector3f& motion, int count)
    {
        UInt32 flags = 0;
        for (int i = 0; i < count; ++i)
            flags = controller.Move(motion);
        return flags;
    }
};
} // namespace

// The kit's height is only the straight part between the half-spheres: the height times the size
// of the y scale, less twice the scaled radius. Radius and height are each kept at or above
// 0.00001.
TEST_F(CharacterControllerTest, TheKitsCapsuleComesFromTheFieldsAndTheWorldScale)
{
    const float kFloor = 0.00001f;
    struct Case
    {
        const char* name;
        Vector3f scale;
        float radius, height;
        float kitRadius, kitHeight;
    };
    // In the second case the radius is 0.3 * 3 = 0.9 and the height 2 - 2 * 0.9 = 0.2. In the
    // third, 0.8 - 2 * 0.5 is negative, so the floor applies. With no radius the height stays the
    // full 2, because the radius is subtracted before its own floor is applied.
    const Case cases[] = {
        { "unscaled", Vector3f(1, 1, 1), 0.3f, 2.0f, 0.3f, 1.4f },
        { "the wider of x and z scales the radius", Vector3f(2, 1, 3), 0.3f, 2.0f, 0.9f, 0.2f },
        { "no room between the half-spheres", Vector3f(1, 1, 1), 0.5f, 0.8f, 0.5f, kFloor },
        { "mirrored axes count by their size", Vector3f(-2, -1, 1), 0.3f, 2.0f, 0.6f, 0.8f },
        { "no radius", Vector3f(1, 1, 1), 0.0f, 2.0f, kFloor, 2.0f },
        { "flattened", Vector3f(1, 0, 1), 0.3f, 2.0f, 0.3f, kFloor },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Quarn::GameObject& gameObject = MakeObject("Walker", Vector3f(0, 5, 0), {});
        // The scale is in place before the controller is added; the part after the loop covers the
        // opposite order.
        Get<Transform>(gameObject).SetLocalScale(c.scale);
        std::string error;
        CharacterController* controller = static_cast<CharacterController*>(AddComponentByName(gameObject, "CharacterController", error));
        ASSERT_NE(controller, nullptr) << error;
        controller->SetRadius(c.radius);
        controller->SetHeight(c.height);
        float radius = 0, height = 0;
        controller->ComputeKitDimensions(radius, height);
        EXPECT_NEAR(radius, c.kitRadius, 1e-6f);
        EXPECT_NEAR(height, c.kitHeight, 1e-6f);
        ASSERT_NE(controller->GetKitController(), nullptr);
        EXPECT_NEAR(controller->GetKitController()->getRadius(), c.kitRadius, 1e-6f) << "resized on the live controller";
        EXPECT_NEAR(controller->GetKitController()->getHeight(), c.kitHeight, 1e-6f);
        // Each case uses the same spot, so the capsule must be gone before the next one is made.
        DestroyObjectImmediately(&gameObject);
    }

    // A new scale reaches a live controller through its Transform.
    CharacterController& controller = MakeController("Walker", Vector3f(0, 5, 0));
    controller.SetRadius(0.3f);
    controller.QueryComponent<Transform>()->SetLocalScale(Vector3f(2, 1, 3));
    // The height was not set here: the default of 2 less twice 0.9 leaves 0.2.
    EXPECT_NEAR(controller.GetKitController()->getRadius(), 0.9f, 1e-6f);
    EXPECT_NEAR(controller.GetKitController()->getHeight(), 0.2f, 1e-6f);
}

TEST_F(CharacterControllerTest, AMoveReportsWhatItTouchedAndItsVelocity)
{
    const float dt = GetTimeManager().GetDeltaTime();
    // The velocity check below divides by the frame's delta time, so the time must be a real one
    // first.
    ASSERT_NEAR(GetTimeManager().GetInvDeltaTime(), 1.0f / dt, 1e-3f);
    ASSERT_GT(GetTimeManager().GetInvDeltaTime(), 1.0f) << "a frame has run";
    struct Case
    {
        const char* name;
        Vector3f start;
        Vector3f motion;
        Vector3f obstacle, obstacleScale;
        UInt32 flags;
        Vector3f end;
    };
    // The wall's near face is at 1.5 - 0.5 = 1, so the capsule stops a radius and a skin short of
    // it, at 0.42. The ceiling's underside is at 2.5, which stops the centre at 1.42. Both start
    // at 1.2, clear of the floor, so that only one flag is raised. Cases that need no obstacle put
    // it at y = -10, out of the way.
    const Case cases[] = {
        { "landing", Vector3f(0, 1.5f, 0), Vector3f(0, -1, 0), Vector3f(0, -10, 0), Vector3f(1, 1, 1),
          kControllerCollidedBelow, Vector3f(0, kStandingHeight, 0) },
        { "at a wall", Vector3f(0, 1.2f, 0), Vector3f(1, 0, 0), Vector3f(1.5f, 1, 0), Vector3f(1, 2, 4),
          kControllerCollidedSides, Vector3f(1.0f - 0.5f - 0.08f, 1.2f, 0) },
        { "under a ceiling", Vector3f(0, 1.2f, 0), Vector3f(0, 1, 0), Vector3f(0, 3, 0), Vector3f(4, 1, 4),
          kControllerCollidedAbove, Vector3f(0, 2.5f - kStandingHeight, 0) },
        { "in the open", Vector3f(0, 4, 0), Vector3f(0.5f, 0.25f, 0), Vector3f(0, -10, 0), Vector3f(1, 1, 1),
          0, Vector3f(0.5f, 4.25f, 0) },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BoxCollider& obstacle = MakeStatic("Obstacle", c.obstacle, c.obstacleScale);
        CharacterController& controller = MakeController("Walker", c.start);
        const UInt32 flags = controller.Move(c.motion);
        EXPECT_EQ(flags, c.flags);
        EXPECT_EQ(controller.GetCollisionFlags(), c.flags);
        const Vector3f end = Position(controller);
        ExpectNear(end, c.end, 0.01f, "where it ended");
        // The velocity comes from the distance really covered, not from the motion asked for: the
        // landing asks for 1 m down but covers 0.42 m, which over 0.05 s is 8.4 m/s.
        ExpectNear(controller.GetVelocity(), (end - c.start) / dt, 1e-3f, "velocity");
        ExpectNear(KitPosition(controller), end, 1e-5f, "the capsule is where the Transform is");
        DestroyObjectImmediately(&controller.GetGameObject());
        DestroyObjectImmediately(&obstacle.GetGameObject());
    }
}

TEST_F(CharacterControllerTest, StepsAndSlopesAreClimbedUpToTheirLimits)
{
    struct Case
    {
        const char* name;
        float slopeLimit;
        float rampDegrees;  // 0: a step instead
        float stepHeight;
        bool climbs;
    };
    // Each limit is tried closely from both sides: one degree either way for the slope, 0.01 m
    // either way around a step offset of 0.3.
    const Case cases[] = {
        { "a 44 degree ramp under a 45 degree limit", 45, 44, 0, true },
        { "a 46 degree ramp over a 45 degree limit", 45, 46, 0, false },
        { "a limit past 90 degrees limits nothing", 100, 70, 0, true },
        { "a step below the offset", 45, 0, 0.29f, true },
        { "a step above the offset", 45, 0, 0.31f, false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BoxCollider* obstacle;
        if (c.rampDegrees > 0)
        {
            // A long board whose top face rises from the floor at x = 1.
            const float angle = c.rampDegrees / 180.0f * kPi;
            const Vector3f up(-std::sin(angle), std::cos(angle), 0);
            const Vector3f along(std::cos(angle), std::sin(angle), 0);
            // Starts at the top face's lower edge (1, 0, 0), goes half the board's length up the
            // slope and half its thickness in below the face. At 44 degrees the centre is near
            // (8.54, 6.59).
            const Vector3f centre = Vector3f(1, 0, 0) + along * 10.0f - up * 0.5f;
            obstacle = &MakeStatic("Ramp", centre, Vector3f(20, 1, 4), AxisAngleToQuaternion(Vector3f::zAxis, angle));
        }
        else
        {
            // The step covers x = 1 to 3 and rests on the floor, since its centre is at half its
            // height.
            obstacle = &MakeStatic("Step", Vector3f(2, c.stepHeight * 0.5f, 0), Vector3f(2, c.stepHeight, 4));
        }
        CharacterController& controller = MakeController("Walker", Vector3f(0, kStandingHeight, 0));
        controller.SetSlopeLimit(c.slopeLimit);
        // Makes the capsule again, now with the new limit in the controller's fields.
        controller.Create(nullptr);
        // Thirty moves ask for 3 m forward in all, well past the obstacle's edge at x = 1. The
        // downward part keeps the capsule pressed to the ground.
        Walk(controller, Vector3f(0.1f, -0.05f, 0), 30);
        const Vector3f end = Position(controller);
        if (c.climbs)
        {
            // For the 0.29 step the centre must end above 1.08 + 0.28 = 1.36; for a ramp, above
            // 1.58. The check on x rules out a capsule that rose without getting past the edge.
            EXPECT_GT(end.y, kStandingHeight + (c.stepHeight > 0 ? c.stepHeight - 0.01f : 0.5f));
            EXPECT_GT(end.x, 2.0f);
        }
        else
        {
            EXPECT_LT(end.y, kStandingHeight + 0.05f) << "it stays on the floor";
            EXPECT_LT(end.x, 1.5f);
            // One more push must report the side, which shows that the obstacle stopped the walk
            // and not a lack of moves.
            EXPECT_NE(controller.Move(Vector3f(0.1f, -0.05f, 0)) & kControllerCollidedSides, 0u);
        }
        DestroyObjectImmediately(&controller.GetGameObject());
        DestroyObjectImmediately(&obstacle->GetGameObject());
    }
}

// One move touches two shapes, so two messages are expected, however often the capsule meets the
// same shape on the way.
TEST_F(CharacterControllerTest, EachTouchedShapeIsToldOncePerMoveToThoseWhoListen)
{
    MakeStatic("Wall", Vector3f(1.5f, 1, 0), Vector3f(1, 2, 4));
    CharacterController& controller = MakeController("Walker", Vector3f(0, 1.3f, 0));
    AddProbe(controller.GetGameObject());
    // Into the wall and down onto the floor in one move, twice.
    for (int i = 0; i < 2; ++i)
    {
        // The first move ends against both the wall and the floor. The second starts there and
        // must report both again, so a hit is counted per move and not only on first contact.
        controller.Move(Vector3f(1, -0.5f, 0));
        EXPECT_EQ(PhysicsMessageProbe::TakeNames(), (std::vector<std::string>{ "Walker OnControllerColliderHit", "Walker OnControllerColliderHit" }));
    }
    // Standing still against both: a move too short to make is no touch.
    controller.SetMinMoveDistance(0.5f);
    // The motion is 0.1 long, below the minimum of 0.5, so the move is dropped before it can
    // report the wall or the floor.
    controller.Move(Vector3f(0.1f, 0, 0));
    EXPECT_TRUE(PhysicsMessageProbe::Take().empty());
}

// A move changes the Transform without OnTransformChanged; the message comes later, once, from the
// frame's own placement. Other components therefore don't hear of every single move.
TEST_F(CharacterControllerTest, TheTransformFollowsSilentlyOnAMoveAndAudiblyOncePerFrame)
{
    CharacterController& controller = MakeController("Walker", Vector3f(0, 3, 0));
    controller.SetCenter(Vector3f(0, 0.5f, 0));
    PhysicsMessageProbe& probe = AddProbe(controller.GetGameObject());
    // Must be on before the first move, or the check for a silent move would pass without proving
    // anything.
    probe.m_RecordTransformChanges = true;
    Transform& transform = *controller.QueryComponent<Transform>();
    const std::vector<std::string> told = { "Walker OnTransformChanged" };

    controller.Move(Vector3f(0, -5, 0));
    // The centre lies 0.5 above the Transform and stands at 1.08, so the Transform itself ends at
    // 0.58.
    EXPECT_NEAR(transform.GetPosition().y, kStandingHeight - 0.5f, 0.01f) << "the centre stands where a centred capsule would";
    EXPECT_EQ(PhysicsMessageProbe::TakeNames(), (std::vector<std::string>{ "Walker OnControllerColliderHit" })) << "a move moves its Transform silently";

    Frame(0.05);
    EXPECT_EQ(PhysicsMessageProbe::TakeNames(), told) << "the frame's placement tells the other components";
    EXPECT_NEAR(transform.GetPosition().y, kStandingHeight - 0.5f, 0.01f);

    // Moving the Transform teleports the capsule; a new centre rebuilds it there.
    transform.SetPosition(Vector3f(3, 4, 0));
    // The kit's position is the capsule's centre: 4 plus the offset of 0.5.
    ExpectNear(KitPosition(controller), Vector3f(3, 4.5f, 0), 1e-5f, "teleported");
    transform.SetLocalScale(Vector3f(2, 2, 2));
    controller.SetCenter(Vector3f(0, 1, 0));
    // The scale applies to the centre's offset as well: 4 + 2 * 1 = 6.
    ExpectNear(KitPosition(controller), Vector3f(3, 6, 0), 1e-5f, "rebuilt at the scaled centre");
    ExpectNear(controller.GetWorldCenter(), Vector3f(3, 6, 0), 1e-5f, "world centre");
}

// Spoils a working controller in two ways and checks that it goes on as a plain record: moves
// report nothing, setters still store, and the Transform obeys whoever sets it.
TEST_F(CharacterControllerTest, AControllerTheKitRefusesStaysWithoutOne)
{
    struct Case
    {
        const char* name;
        void (*spoil)(CharacterController&);
    };
    const Case cases[] = {
        { "a negative step offset", [](CharacterController& c) {
              // The step offset needs an explicit Create to reach the kit, while SetCenter in the
              // next case rebuilds the capsule by itself.
              c.SetStepOffset(-1.0f);
              c.Create(nullptr);
          } },
        { "a centre that is not finite", [](CharacterController& c) { c.SetCenter(Vector3f(std::numeric_limits<float>::infinity(), 0, 0)); } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CharacterController& controller = MakeController("Walker", Vector3f(0, 3, 0));
        AddProbe(controller.GetGameObject());
        // Shows that there was a capsule before, so that the null below is the work of spoil.
        ASSERT_NE(controller.GetKitController(), nullptr);
        // Must exist before spoil runs, to catch the kit's message as it is written.
        LogRecorder log;
        c.spoil(controller);
        EXPECT_EQ(controller.GetKitController(), nullptr);
        EXPECT_EQ(controller.GetShape(), nullptr);
        EXPECT_EQ(log.Count("createController"), 1) << "the kit says why";

        // Everything still answers, and nothing moves.
        EXPECT_EQ(controller.Move(Vector3f(0, -5, 0)), 0u);
        EXPECT_EQ(Position(controller), Vector3f(0, 3, 0));
        controller.SetRadius(0.4f);
        controller.SetHeight(1.5f);
        // Set from outside, the position must hold through the next frame: with no capsule, the
        // frame's placement has nothing to pull the Transform back to.
        controller.QueryComponent<Transform>()->SetPosition(Vector3f(1, 3, 0));
        Frame(0.05);
        EXPECT_EQ(Position(controller), Vector3f(1, 3, 0));
        EXPECT_EQ(controller.GetRadius(), 0.4f);
        DestroyObjectImmediately(&controller.GetGameObject());
    }
}

TEST_F(CharacterControllerTest, AnInactiveControllerHasNoCapsuleUntilItIsActiveAgain)
{
    CharacterController& controller = MakeController("Walker", Vector3f(0, 3, 0));
    Quarn::GameObject& gameObject = controller.GetGameObject();
    gameObject.Deactivate(kNormalDeactivate);
    EXPECT_EQ(controller.GetKitController(), nullptr);
    EXPECT_EQ(controller.Move(Vector3f(0, -5, 0)), 0u);
    RaycastHit hit;
    EXPECT_FALSE(m_Physics->Raycast(Ray(Vector3f(0, 10, 0), Vector3f(0, -1, 0)), 5.0f, hit, -1)) << "nothing to hit";

    // Moved while there is no capsule to teleport; activation has to pick up the new position.
    controller.QueryComponent<Transform>()->SetPosition(Vector3f(2, 3, 0));
    gameObject.Activate();
    ASSERT_NE(controller.GetKitController(), nullptr);
    ExpectNear(KitPosition(controller), Vector3f(2, 3, 0), 1e-5f, "made again where it is now");
    EXPECT_NE(controller.Move(Vector3f(0, -5, 0)) & kControllerCollidedBelow, 0u);

    // Ray casts meet the capsule once the step has moved its actor there.
    Step();
    // The ray starts at y = 10 and could reach -10, so the capsule is met before the floor.
    ASSERT_TRUE(m_Physics->Raycast(Ray(Vector3f(2, 10, 0), Vector3f(0, -1, 0)), 20.0f, hit, -1));
    EXPECT_EQ(hit.collider, &controller);
    // The capsule's centre stands at 1.08 and half its height of 2 lies above that, so the hit is
    // at 2.08.
    EXPECT_NEAR(hit.point.y, kStandingHeight + 1.0f, 0.01f) << "the top of the capsule";

    // The kit's clean-up takes the capsules; the components are left without.
    ReleaseControllerManager();
    // The component must not keep a pointer to a capsule released with the manager; the move after
    // it then does nothing and returns 0.
    EXPECT_EQ(controller.GetKitController(), nullptr);
    EXPECT_EQ(controller.Move(Vector3f(1, 0, 0)), 0u);
    // The manager has to be back before Awake can make a capsule. Awake is called by hand because
    // the game object stayed active and nothing else would trigger it.
    CreateControllerManager();
    controller.Awake(kAwakeDefault);
    EXPECT_NE(controller.GetKitController(), nullptr);
}
