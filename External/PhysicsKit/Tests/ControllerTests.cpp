// Character controllers: steps just under and just over the step offset, slopes just
// under and just over the slope limit, collision flags, hit reports and the manager.
#include "External/PhysicsKit/Tests/PhysicsKitTestUtil.h"

namespace kittest::ControllerTests
{

namespace
{

// Stores hits in the order in which they are reported. The shapes, normals and lengths vectors
// grow together, so one index describes one shape hit. The controllers made by the fixture share a
// single recorder, so hits from several walkers in a test pile up until they are cleared.
class HitRecorder : public NxUserControllerHitReport
{
public:
    NxControllerAction onShapeHit(const NxControllerShapeHit& hit) override
    {
        shapes.push_back(hit.shape);
        normals.push_back(hit.worldNormal);
        lengths.push_back(hit.length);
        return NX_ACTION_NONE;
    }
    NxControllerAction onControllerHit(const NxControllersHit& hit) override
    {
        controllers.push_back(hit.other);
        return NX_ACTION_NONE;
    }

    std::vector<NxShape*> shapes;
    std::vector<NxVec3> normals;
    std::vector<float> lengths;
    std::vector<NxController*> controllers;
};

class ControllerTest : public KitTest
{
protected:
    // These add up to a standing centre of 0.7 + 0.3 + 0.05 = 1.05: the skin keeps the capsule's
    // bottom 0.05 above the surface. Expected positions in the tests are derived from these
    // values.
    static constexpr float kRadius = 0.3f, kHeight = 1.4f, kSkin = 0.05f, kStep = 0.3f;
    // Height of the centre of a controller standing on y = 0.
    static constexpr float kStanding = kHeight / 2 + kRadius + kSkin;

    void SetUp() override
    {
        KitTest::SetUp();
        manager = NxCreateControllerManager(nullptr);
        ground();
    }

    // The manager goes first, undoing SetUp in reverse order, before the base fixture is torn
    // down.
    void TearDown() override
    {
        NxReleaseControllerManager(manager);
        KitTest::TearDown();
    }

    // Starts 0.01 above the standing height by default, so the capsule does not begin in contact
    // with the ground. If creation fails, the expectation is recorded but the test goes on with a
    // null pointer.
    NxController* controller(float x, float y = kStanding + 0.01f, float slopeDegrees = 45)
    {
        NxCapsuleControllerDesc desc;
        desc.position.set(x, y, 0);
        desc.radius = kRadius;
        desc.height = kHeight;
        desc.skinWidth = kSkin;
        desc.stepOffset = kStep;
        // The limit is passed as a cosine, so a steeper limit is a smaller number: 45 degrees
        // becomes about 0.707.
        desc.slopeLimit = std::cos(radians(slopeDegrees));
        desc.callback = &hits;
        NxController* created = manager->createController(scene, desc);
        EXPECT_NE(created, nullptr);
        return created;
    }

    // Walks along +x with a little gravity; returns the flags of the last move.
    NxU32 walk(NxController* c, int moves, float stride = 0.05f)
    {
        NxU32 flags = 0;
        for (int i = 0; i < moves; ++i) {
            // The downward 0.02 keeps the walker pressed to the ground and lets it follow slopes
            // down; the simulation is stepped after each move so that bodies and triggers keep up.
            c->move(NxVec3(stride, -0.02f, 0), 0xffffffff, 0, flags);
            step();
        }
        return flags;
    }

    NxControllerManager* manager = nullptr;
    HitRecorder hits;
};

TEST_F(ControllerTest, ClimbsAStepUnderTheOffsetAndNotOneOver)
{
    struct Case
    {
        const char* name;
        float stepHeight;
        bool climbs;
    };
    // The two heights are 0.29 and 0.31, so they bracket the offset of 0.3 closely.
    const Case cases[] = {{"just under", kStep - 0.01f, true}, {"just over", kStep + 0.01f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The step's face is at x = 1.
        NxActor* stepBox = box(NxVec3(1, c.stepHeight / 2, 2), pose(NxVec3(2, c.stepHeight / 2, 0)));
        NxController* walker = controller(0);
        // Forty strides of 0.05 cover exactly 2 when nothing blocks them, which is where the
        // climbing walker must end. The blocked one stops with its axis a radius and a skin short
        // of the face, at 1 - 0.3 - 0.05 = 0.65.
        NxU32 flags = walk(walker, 40);
        const NxExtendedVec3& at = walker->getPosition();
        if (c.climbs) {
            EXPECT_NEAR(at.y, c.stepHeight + kStanding, 0.01f);
            EXPECT_NEAR(at.x, 2, 1e-3f);
            EXPECT_EQ(flags, NxU32(NXCC_COLLISION_DOWN));
        } else {
            EXPECT_NEAR(at.y, kStanding, 0.01f);
            EXPECT_NEAR(at.x, 1 - kRadius - kSkin, 0.01f);
            EXPECT_TRUE(flags & NXCC_COLLISION_SIDES);
        }
        // Both are removed so that the next case meets only the ground and its own step.
        manager->releaseController(*walker);
        scene->releaseActor(*stepBox);
    }
}

TEST_F(ControllerTest, WalksUpASlopeUnderTheLimitAndNotOneOver)
{
    const float limit = 45;
    struct Case
    {
        const char* name;
        float degrees;
        bool climbs;
    };
    const Case cases[] = {{"just under", limit - 2, true}, {"just over", limit + 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A ramp whose surface leaves the ground at x = 1 and rises along +x.
        float theta = radians(c.degrees);
        NxQuat tilt = aboutAxis(c.degrees, NxVec3(0, 0, 1));
        // The ramp is a box with a half length of 5, so the middle of its top face lies 5 along
        // the slope from (1, 0). The box's own centre is half a thickness, 0.5, below that along
        // the tilted normal. Placing the top face rather than the centre makes the slope begin at
        // x = 1 for both angles.
        NxVec3 topCentre(1 + 5 * std::cos(theta), 5 * std::sin(theta), 0);
        NxActor* ramp = box(NxVec3(5, 0.5f, 2), pose(topCentre - tilt.rot(NxVec3(0, 0.5f, 0)), tilt));
        NxController* walker = controller(0, kStanding + 0.01f, limit);
        walk(walker, 60);
        const NxExtendedVec3& at = walker->getPosition();
        if (c.climbs) {
            // Well up the ramp, standing on it.
            EXPECT_GT(at.y, kStanding + 1);
            EXPECT_GT(at.x, 2);
        } else {
            // Too steep a ramp must act like a wall: the walker neither gains height nor gets its
            // axis past the foot of the slope.
            EXPECT_NEAR(at.y, kStanding, 0.02f);
            EXPECT_LT(at.x, 1);
        }
        manager->releaseController(*walker);
        scene->releaseActor(*ramp);
    }
}

TEST_F(ControllerTest, WalksOnTriangleMeshes)
{
    // A mesh floor at y = 0.5 over x 2..6, facing up, with a 30 degree ramp leading onto it.
    float rise = 0.5f, run = rise / std::tan(radians(30));
    std::vector<NxVec3> points = {NxVec3(2 - run, 0, -2), NxVec3(2, rise, -2), NxVec3(2, rise, 2), NxVec3(2 - run, 0, 2),
                                  NxVec3(6, rise, -2), NxVec3(6, rise, 2)};
    // The first two triangles are the ramp and the last two the floor. All four are wound to face
    // up; the order matters because mesh faces are hit from their front only.
    std::vector<NxU32> indices = {0, 3, 2, 0, 2, 1, 1, 2, 5, 1, 5, 4};
    NxTriangleMesh* mesh = cookTriangles(points, indices);
    ASSERT_NE(mesh, nullptr);
    NxTriangleMeshShapeDesc shape;
    shape.meshData = mesh;
    actor(shape, pose(NxVec3()), 0);
    NxController* walker = controller(0);
    // Eighty strides of 0.05 make 4. Ending at x = 4 shows that neither the ramp, which begins at
    // 2 - 0.866 = 1.134, nor the seam between the triangles took away any forward movement.
    NxU32 flags = walk(walker, 80);
    EXPECT_EQ(flags, NxU32(NXCC_COLLISION_DOWN));
    EXPECT_NEAR(walker->getPosition().x, 4, 1e-3f);
    EXPECT_NEAR(walker->getPosition().y, rise + kStanding, 0.01f);
}

TEST_F(ControllerTest, FlagsTellWhereTheMoveWasStopped)
{
    box(NxVec3(0.5f, 3, 3), pose(NxVec3(2, 3, 0)));                   // wall at x = 1.5
    box(NxVec3(3, 0.5f, 3), pose(NxVec3(-10, kStanding + 1.5f, 0)));  // ceiling further off
    NxController* walker = controller(0);
    NxU32 flags;
    walker->move(NxVec3(0, -0.1f, 0), 0xffffffff, 0, flags);
    EXPECT_EQ(flags, NxU32(NXCC_COLLISION_DOWN));
    EXPECT_NEAR(walker->getPosition().y, kStanding, 0.01f);
    walker->move(NxVec3(2, 0, 0), 0xffffffff, 0, flags);
    EXPECT_TRUE(flags & NXCC_COLLISION_SIDES);
    EXPECT_NEAR(walker->getPosition().x, 1.5f - kRadius - kSkin, 0.01f);
    // Placed directly under the ceiling instead of walking there. The ceiling's underside is at
    // 1.05 + 1.5 - 0.5 = 2.05, level with the top of the standing capsule, so the upward move is
    // stopped almost at once.
    walker->setPosition(NxExtendedVec3(-10, kStanding, 0));
    walker->move(NxVec3(0, 1, 0), 0xffffffff, 0, flags);
    EXPECT_EQ(flags, NxU32(NXCC_COLLISION_UP));
    EXPECT_LT(walker->getPosition().y, kStanding + 1);
}

TEST_F(ControllerTest, MovesShorterThanTheMinimumAreNotCarriedOut)
{
    NxController* walker = controller(0);
    NxExtendedVec3 before = walker->getPosition();
    // The odd starting value shows that move writes the flags even when it does nothing. The move
    // of 0.01 is below the minimum of 0.05, and the position must stay exactly equal, not just
    // close.
    NxU32 flags = 99;
    walker->move(NxVec3(0.01f, 0, 0), 0xffffffff, 0.05f, flags);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(walker->getPosition().x, before.x);
}

TEST_F(ControllerTest, GroupsNotActivePassThrough)
{
    NxBoxShapeDesc wall;
    wall.dimensions.set(0.5f, 3, 3);
    wall.group = 4;
    actor(wall, pose(NxVec3(2, 3, 0)), 0);
    NxController* walker = controller(0);
    NxU32 flags;
    // The mask has a bit for each group and clears only bit 4, the wall's. The wall fills x from
    // 1.5 to 2.5, so arriving at 4 means the walker went through it.
    walker->move(NxVec3(4, 0, 0), ~(1u << 4), 0, flags);
    EXPECT_NEAR(walker->getPosition().x, 4, 1e-3f);
    EXPECT_FALSE(flags & NXCC_COLLISION_SIDES);
}

TEST_F(ControllerTest, BodiesLandOnTheCapsuleOnlyWhileItsCollisionIsOn)
{
    for (bool collision : {true, false}) {
        SCOPED_TRACE(collision ? "collision on" : "collision off");
        // The two cases stand 5 apart because nothing is released between the rounds; the second
        // crate must not meet the first capsule.
        const float x = collision ? 0 : 5;
        NxController* standing = controller(x);
        standing->setCollision(collision);
        NxActor* crate = box(NxVec3(0.2f, 0.2f, 0.2f), pose(NxVec3(x, 3, 0)), 1);
        // Long enough for the crate to fall from 3 and settle. Its centre then rests 0.2 above the
        // capsule's top, at 2.05 + 0.2 = 2.25, or at 0.2 on the ground.
        step(100);
        // On the capsule's top, or through it onto the ground.
        const float top = kStanding + kHeight / 2 + kRadius;
        EXPECT_NEAR(crate->getGlobalPosition().y, collision ? top + 0.2f : 0.2f, 0.1f);
    }
}

TEST_F(ControllerTest, EveryTouchedShapeIsReportedOncePerMove)
{
    NxActor* wall = box(NxVec3(0.5f, 3, 3), pose(NxVec3(1, 3, 0)));
    NxController* walker = controller(0);
    NxU32 flags;
    walker->move(NxVec3(1, -0.1f, 0), 0xffffffff, 0, flags);
    ASSERT_EQ(hits.shapes.size(), 2u);
    EXPECT_EQ(&hits.shapes[0]->getActor(), wall);    // the side pass comes before the down pass
    EXPECT_NEAR(hits.normals[0].x, -1, 1e-2f);
    EXPECT_NEAR(hits.normals[1].y, 1, 1e-2f);        // the ground
    // The reported length is that of the whole requested move, about 1.005, and not the distance
    // covered before the wall.
    EXPECT_NEAR(hits.lengths[0], NxVec3(1, -0.1f, 0).magnitude(), 1e-5f);

    NxController* other = controller(-2);
    // Only the shapes are cleared, so the recorder's indices no longer match from here on; the
    // checks that follow look at the controllers alone.
    hits.shapes.clear();
    other->move(NxVec3(3, 0, 0), 0xffffffff, 0, flags);
    ASSERT_EQ(hits.controllers.size(), 1u);
    EXPECT_EQ(hits.controllers[0], walker);
}

TEST_F(ControllerTest, ActorMeetsTriggersAndBodies)
{
    struct Recorder : NxUserTriggerReport
    {
        void onTrigger(NxShape&, NxShape& other, NxTriggerFlag status) override { events.emplace_back(&other, status); }
        std::vector<std::pair<NxShape*, NxTriggerFlag>> events;
    } triggers;
    scene->setUserTriggerReport(&triggers);
    NxBoxShapeDesc zone;
    zone.dimensions.set(0.5f, 2, 2);
    zone.shapeFlags = NX_TRIGGER_ENABLE;
    actor(zone, pose(NxVec3(2, 2, 0)), 0);
    NxController* walker = controller(0);
    // Thirty strides of 0.1 carry the walker from 0 to 3, right through the zone between 1.5 and
    // 2.5, so the first event must be its entry.
    walk(walker, 30, 0.1f);
    ASSERT_FALSE(triggers.events.empty());
    EXPECT_EQ(triggers.events[0].second, NX_TRIGGER_STATUS_ENTER);
    EXPECT_EQ(&triggers.events[0].first->getActor(), walker->getActor());
    EXPECT_EQ(walker->getActor()->getNbShapes(), 1u);
}

TEST_F(ControllerTest, FilteredPositionFollowsWithTheSharpness)
{
    NxController* walker = controller(0, 5);
    NxU32 flags;
    // The last argument is the sharpness. The real position jumps from 5 to 6 while the filtered
    // one stays at 5 until updateControllers, which closes half of the gap: 5 + 0.5 * 1 = 5.5.
    walker->move(NxVec3(0, 1, 0), 0xffffffff, 0, flags, 0.5f);
    EXPECT_FLOAT_EQ(float(walker->getFilteredPosition().y), 5);
    manager->updateControllers();
    EXPECT_NEAR(walker->getFilteredPosition().y, 5.5, 1e-5);
    // Setting the position is a jump, so the filtered position and the actor follow at once,
    // without smoothing.
    walker->setPosition(NxExtendedVec3(3, 4, 0));
    EXPECT_EQ(walker->getFilteredPosition().y, 4);
    EXPECT_NEAR(walker->getActor()->getGlobalPosition().x, 3, 1e-5f);
}

TEST_F(ControllerTest, ResizingChangesTheCapsule)
{
    NxController* walker = controller(0);
    auto* capsule = static_cast<NxCapsuleController*>(walker);
    EXPECT_TRUE(capsule->setRadius(0.5f));
    EXPECT_TRUE(capsule->setHeight(1));
    // A refused size must leave the earlier one in force, as the radius of 0.5 read from the shape
    // below shows.
    EXPECT_FALSE(capsule->setRadius(-1));
    NxCapsuleShape* shape = walker->getActor()->getShapes()[0]->isCapsule();
    ASSERT_NE(shape, nullptr);
    EXPECT_FLOAT_EQ(shape->getRadius(), 0.5f);
    EXPECT_FLOAT_EQ(shape->getHeight(), 1);
}

TEST_F(ControllerTest, InvalidDescriptionsAndReleasedScenesAreHandled)
{
    NxCapsuleControllerDesc sideways;
    sideways.radius = 0.3f;
    sideways.height = 1;
    // The radius and height are valid here, so the up direction is the only reason to refuse. The
    // second description keeps its default sizes and is refused too, and neither attempt may be
    // counted by the manager.
    sideways.upDirection = NX_X;
    EXPECT_EQ(manager->createController(scene, sideways), nullptr);
    NxCapsuleControllerDesc flat;
    EXPECT_EQ(manager->createController(scene, flat), nullptr);
    EXPECT_EQ(manager->getNbControllers(), 0u);

    NxController* walker = controller(0);
    // The controller object outlives its scene: it loses its actor, its moves do nothing and
    // report no flags, and the manager can still release it. The fixture's pointer is cleared
    // because the scene behind it is gone.
    sdk->releaseScene(*scene);
    scene = nullptr;
    NxU32 flags = 99;
    walker->move(NxVec3(1, 0, 0), 0xffffffff, 0, flags);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(walker->getActor(), nullptr);
    manager->releaseController(*walker);
}

}  // namespace
} // namespace kittest::ControllerTests
