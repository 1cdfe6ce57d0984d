// Ray casts against analytic results: distance, impact, normal, face and
// barycentric coordinates, and the filters (groups, triggers, shape types, length).
#include "External/PhysicsKit/Tests/PhysicsKitTestUtil.h"

namespace kittest::RaycastTests
{

namespace
{

// Places actors, casts rays at them and compares the hits with values worked out by hand. No test
// here steps the scene, so the queries must see actors as soon as they are created, moved or
// released. The primitive shapes share checkHit, while the mesh and hull tests check the fields
// that matter to them. Tests that loop over cases at one place release each target before the
// next, as a leftover would be hit instead. The later tests cover filters, starts inside a shape,
// moved shapes and refused input.
class RaycastTest : public KitTest
{
protected:
    void expectVec(const NxVec3& actual, const NxVec3& expected, float tolerance = 1e-4f)
    {
        EXPECT_NEAR(actual.x, expected.x, tolerance);
        EXPECT_NEAR(actual.y, expected.y, tolerance);
        EXPECT_NEAR(actual.z, expected.z, tolerance);
    }
};

// The direction must have unit length, because checkHit finds the impact as origin + dir *
// distance.
struct RayCase
{
    const char* name;
    NxVec3 origin, dir;
    float distance;
    NxVec3 normal;
};

void checkHit(NxScene* scene, const RayCase& c, NxActor* target)
{
    SCOPED_TRACE(c.name);
    NxRaycastHit hit;
    NxShape* shape = scene->raycastClosestShape(NxRay(c.origin, c.dir), NX_ALL_SHAPES, hit);
    // A miss leaves checkHit alone; the caller carries on and still releases its target.
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(&shape->getActor(), target);
    EXPECT_EQ(hit.shape, shape);
    EXPECT_NEAR(hit.distance, c.distance, 1e-4f);
    // Built from the expected distance, not the reported one, so a wrong distance cannot hide a
    // wrong impact. Face on: 5 - 1 * 4 gives x = 1, the face of the box.
    NxVec3 impact = c.origin + c.dir * c.distance;
    EXPECT_NEAR(hit.worldImpact.distance(impact), 0, 1e-4f);
    // The length of the difference checks direction and unit length together.
    EXPECT_NEAR(hit.worldNormal.distance(c.normal), 0, 1e-4f);
    EXPECT_EQ(hit.faceID, 0u);
    EXPECT_EQ(hit.u, 0);
    EXPECT_EQ(hit.v, 0);
}

TEST_F(RaycastTest, BoxesGiveDistanceNormalAndImpact)
{
    const float root2 = std::sqrt(2.0f);
    struct Case
    {
        RayCase ray;
        NxVec3 halfExtents;
        NxQuat rotation;
    };
    NxVec3 diagonal(1, 1, 0);
    diagonal.normalize();
    // The turned cases give the sums. A quarter turn about y brings the half extent 3 onto x, so
    // the distance is 5 - 3 = 2. At 45 degrees about z the near faces satisfy |x| + |y| = root2,
    // so at y = 0.3 the ray meets x = 1.114 after 3.886, on the face with the diagonal normal.
    const Case cases[] = {
        {{"face on", NxVec3(5, 0.5f, 0.5f), NxVec3(-1, 0, 0), 4, NxVec3(1, 0, 0)}, NxVec3(1, 2, 3), NxQuat()},
        {{"turned a quarter about y", NxVec3(5, 0.5f, 0.5f), NxVec3(-1, 0, 0), 2, NxVec3(1, 0, 0)}, NxVec3(1, 2, 3), aboutAxis(90, NxVec3(0, 1, 0))},
        {{"from below", NxVec3(0.2f, -7, 0.1f), NxVec3(0, 1, 0), 5, NxVec3(0, -1, 0)}, NxVec3(1, 2, 3), NxQuat()},
        {{"turned 45 degrees about z", NxVec3(5, 0.3f, 0.5f), NxVec3(-1, 0, 0), 5 - (root2 - 0.3f), diagonal}, NxVec3(1, 1, 1), aboutAxis(45, NxVec3(0, 0, 1))},
    };
    for (const Case& c : cases) {
        NxActor* target = box(c.halfExtents, pose(NxVec3(), c.rotation));
        checkHit(scene, c.ray, target);
        scene->releaseActor(*target);
    }
}

TEST_F(RaycastTest, SpheresAndCapsulesGiveDistanceNormalAndImpact)
{
    NxActor* ball = sphere(2, pose(NxVec3(0, 5, 0)));
    const float root3 = std::sqrt(3.0f);
    // The ray passes 1 beside the centre of a sphere of radius 2, so it enters root3 before the
    // middle, at z = -1.732. The normal is the offset (1, 0, -root3) divided by the radius 2.
    checkHit(scene, {"sphere, off centre", NxVec3(1, 5, -10), NxVec3(0, 0, 1), 10 - root3, NxVec3(0.5f, 0, -root3 / 2)}, ball);
    // Left in place, the ball would reach up to y = 7 and stop the ray that comes down on the
    // capsule's top cap.
    scene->releaseActor(*ball);

    struct Case
    {
        RayCase ray;
        NxQuat rotation;
    };
    // The height 2 is the distance between the cap centres, which puts them at y = 1 and -1 and
    // the tip at 1.5: 10 - 1.5 = 8.5. On the flank, y = 1.3 is 0.3 above the cap centre, so x =
    // sqrt(0.25 - 0.09) = 0.4, the distance is 4.6 and the normal (0.4, 0.3) / 0.5.
    const Case cases[] = {
        {{"capsule side", NxVec3(5, 0.3f, 0), NxVec3(-1, 0, 0), 4.5f, NxVec3(1, 0, 0)}, NxQuat()},
        {{"capsule top cap", NxVec3(0, 10, 0), NxVec3(0, -1, 0), 8.5f, NxVec3(0, 1, 0)}, NxQuat()},
        {{"capsule cap flank", NxVec3(5, 1.3f, 0), NxVec3(-1, 0, 0), 4.6f, NxVec3(0.8f, 0.6f, 0)}, NxQuat()},
        {{"capsule lying along x", NxVec3(10, 0, 0), NxVec3(-1, 0, 0), 8.5f, NxVec3(1, 0, 0)}, aboutAxis(90, NxVec3(0, 0, 1))},
    };
    for (const Case& c : cases) {
        NxCapsuleShapeDesc capsule;
        capsule.radius = 0.5f;
        capsule.height = 2;
        NxActor* target = actor(capsule, pose(NxVec3(), c.rotation), 0);
        checkHit(scene, c.ray, target);
        scene->releaseActor(*target);
    }
}

TEST_F(RaycastTest, TriangleMeshGivesFaceAndBarycentricCoordinates)
{
    // A 2 x 2 quad in the plane y = 1, facing up, as two triangles.
    std::vector<NxVec3> points = {NxVec3(0, 1, 0), NxVec3(2, 1, 0), NxVec3(2, 1, 2), NxVec3(0, 1, 2)};
    // The winding decides which side is the front. Both triangles turn so that their normal is +y;
    // with two indices swapped, the ray from above would pass through.
    std::vector<NxU32> indices = {0, 3, 2, 0, 2, 1};
    NxTriangleMesh* mesh = cookTriangles(points, indices);
    ASSERT_NE(mesh, nullptr);
    NxTriangleMeshShapeDesc shape;
    shape.meshData = mesh;
    // The offset of 10 shows that the actor's pose is applied: world x 11.5 is 1.5 in the mesh.
    NxActor* floor = actor(shape, pose(NxVec3(10, 0, 0)), 0);

    // The point (1.5, 1, 0.5) lies in triangle 1 (0, 2, 1): (1 - u - v) p0 + u p2 + v p1.
    NxRaycastHit hit;
    ASSERT_NE(scene->raycastClosestShape(NxRay(NxVec3(11.5f, 4, 0.5f), NxVec3(0, -1, 0)), NX_ALL_SHAPES, hit), nullptr);
    EXPECT_EQ(&hit.shape->getActor(), floor);
    EXPECT_EQ(hit.faceID, 1u);
    EXPECT_NEAR(hit.distance, 3, 1e-4f);
    // From z, 2u = 0.5 gives u = 0.25; from x, 2u + 2v = 1.5 gives v = 0.5. So u belongs to the
    // triangle's second index and v to its third.
    EXPECT_NEAR(hit.u, 0.25f, 1e-4f);
    EXPECT_NEAR(hit.v, 0.5f, 1e-4f);
    expectVec(hit.worldNormal, NxVec3(0, 1, 0));
    expectVec(hit.worldImpact, NxVec3(11.5f, 1, 0.5f));

    // The same point from below meets the back of the faces and goes through.
    EXPECT_EQ(scene->raycastClosestShape(NxRay(NxVec3(11.5f, -4, 0.5f), NxVec3(0, 1, 0)), NX_ALL_SHAPES, hit), nullptr);
}

TEST_F(RaycastTest, ConvexHullGivesDistanceAndNormal)
{
    std::vector<NxVec3> cube;
    // The three low bits of i choose the signs of x, y and z: i = 5 gives (1, -1, 1).
    for (int i = 0; i < 8; ++i)
        cube.push_back(NxVec3((i & 1) ? 1 : -1, (i & 2) ? 1 : -1, (i & 4) ? 1 : -1));
    cube.push_back(NxVec3(0, 0, 0));    // inside: not a hull vertex
    NxConvexMesh* hull = cookHull(cube);
    ASSERT_NE(hull, nullptr);
    EXPECT_EQ(hull->getNbVertices(), 8u);
    NxConvexShapeDesc shape;
    shape.meshData = hull;
    // A quarter turn maps the cube onto itself, so the top stays at y = 1 and the distance is 6 -
    // 1 = 5.
    NxActor* target = actor(shape, pose(NxVec3(0, 0, 0), aboutAxis(90, NxVec3(0, 1, 0))), 0);
    NxRaycastHit hit;
    ASSERT_NE(scene->raycastClosestShape(NxRay(NxVec3(0.3f, 6, 0.2f), NxVec3(0, -1, 0)), NX_ALL_SHAPES, hit), nullptr);
    EXPECT_EQ(&hit.shape->getActor(), target);
    EXPECT_NEAR(hit.distance, 5, 1e-4f);
    expectVec(hit.worldNormal, NxVec3(0, 1, 0));
}

TEST_F(RaycastTest, FiltersChooseWhatARayMeets)
{
    // Along the ray, in order: a trigger, a box on group 2, a dynamic box, a static wall.
    NxBoxShapeDesc triggerShape;
    triggerShape.dimensions.set(0.5f, 0.5f, 0.5f);
    triggerShape.shapeFlags = NX_TRIGGER_ENABLE;
    NxActor* trigger = actor(triggerShape, pose(NxVec3(2, 0, 0)), 0);
    NxBoxShapeDesc ignored;
    ignored.dimensions.set(0.5f, 0.5f, 0.5f);
    ignored.group = 2;
    // Not expected in any case: it stands nearer than the moving box and the wall, so it would be
    // hit if the group mask were ignored.
    NxActor* grouped = actor(ignored, pose(NxVec3(4, 0, 0)), 0);
    // Kinematic, yet it counts as a dynamic shape for the type filter.
    NxActor* moving = box(NxVec3(0.5f, 0.5f, 0.5f), pose(NxVec3(6, 0, 0)), 1, true);
    NxActor* wall = box(NxVec3(0.5f, 5, 5), pose(NxVec3(8, 0, 0)));
    const NxRay ray(NxVec3(0, 0, 0), NxVec3(1, 0, 0));

    struct Case
    {
        const char* name;
        NxShapesType type;
        NxU32 groups;
        float maxDist;
        NxActor* expected;
    };
    // Bit n of the mask admits group n. NxU32(-5) is 0xfffffffb, all bits but bit 2. The length
    // 5.4 ends just short of the moving box, whose near face is at 6 - 0.5 = 5.5.
    const Case cases[] = {
        {"everything", NX_ALL_SHAPES, 0xffffffff, NX_MAX_F32, trigger},
        {"every layer but 2, trigger made ray-proof", NX_ALL_SHAPES, NxU32(-5), NX_MAX_F32, moving},
        {"static shapes only", NX_STATIC_SHAPES, NxU32(-5), NX_MAX_F32, wall},
        {"dynamic shapes only", NX_DYNAMIC_SHAPES, 0xffffffff, NX_MAX_F32, moving},
        {"too short", NX_DYNAMIC_SHAPES, 0xffffffff, 5.4f, nullptr},
        {"no groups", NX_ALL_SHAPES, 0, NX_MAX_F32, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set anew for each case because the flag stays on the shape. Without it the trigger,
        // static and in group 0, would be the first hit of the static case.
        trigger->getShapes()[0]->setFlag(NX_SF_DISABLE_RAYCASTING, c.groups != 0xffffffff);
        NxRaycastHit hit;
        NxShape* shape = scene->raycastClosestShape(ray, c.type, hit, c.groups, c.maxDist);
        EXPECT_EQ(shape ? &shape->getActor() : nullptr, c.expected);
        EXPECT_EQ(scene->raycastAnyShape(ray, c.type, c.groups, c.maxDist), c.expected != nullptr);
    }
    (void)grouped;
}

TEST_F(RaycastTest, RayStartingInsideAShapeMeetsTheNextOne)
{
    // The ray starts at the centre of this box and leaves through x = 1, which must not count as a
    // hit; the sphere begins at 5 - 0.5 = 4.5.
    box(NxVec3(1, 1, 1), pose(NxVec3()));
    NxActor* beyond = sphere(0.5f, pose(NxVec3(5, 0, 0)));
    NxRaycastHit hit;
    ASSERT_NE(scene->raycastClosestShape(NxRay(NxVec3(0, 0, 0), NxVec3(1, 0, 0)), NX_ALL_SHAPES, hit), nullptr);
    EXPECT_EQ(&hit.shape->getActor(), beyond);
    EXPECT_NEAR(hit.distance, 4.5f, 1e-4f);
}

TEST_F(RaycastTest, MovedBodiesAreFoundWhereTheyAre)
{
    NxActor* body = box(NxVec3(0.5f, 0.5f, 0.5f), pose(NxVec3(0, 0, 0)), 1);
    body->setGlobalPosition(NxVec3(20, 0, 0));
    NxRaycastHit hit;
    ASSERT_NE(scene->raycastClosestShape(NxRay(NxVec3(20, 10, 0), NxVec3(0, -1, 0)), NX_ALL_SHAPES, hit), nullptr);
    EXPECT_NEAR(hit.distance, 9.5f, 1e-4f);
    // The old place must be empty. This has to come before the wall is created, which starts at
    // the origin and would be hit.
    EXPECT_EQ(scene->raycastClosestShape(NxRay(NxVec3(0, 10, 0), NxVec3(0, -1, 0)), NX_ALL_SHAPES, hit), nullptr);

    // A collider's static shape moved through its global pose, the usual way to place one.
    NxActor* wall = box(NxVec3(1, 1, 1), pose(NxVec3()));
    // Moves the shape relative to its actor, which stays at the origin, so the local offset
    // becomes -30.
    wall->getShapes()[0]->setGlobalPose(pose(NxVec3(-30, 0, 0)));
    ASSERT_NE(scene->raycastClosestShape(NxRay(NxVec3(-30, 10, 0), NxVec3(0, -1, 0)), NX_ALL_SHAPES, hit), nullptr);
    EXPECT_NEAR(hit.distance, 9, 1e-4f);

    // Told the pose it has, it stays; after its actor moved (taking the
    // shape 40 to the right), the same global pose brings it back.
    wall->getShapes()[0]->setGlobalPose(pose(NxVec3(-30, 0, 0)));
    ASSERT_NE(scene->raycastClosestShape(NxRay(NxVec3(-30, 10, 0), NxVec3(0, -1, 0)), NX_ALL_SHAPES, hit), nullptr);
    EXPECT_NEAR(hit.distance, 9, 1e-4f);
    wall->setGlobalPosition(NxVec3(40, 0, 0));
    // The offset of -30 travels with the actor: 40 - 30 = 10.
    ASSERT_NE(scene->raycastClosestShape(NxRay(NxVec3(10, 10, 0), NxVec3(0, -1, 0)), NX_ALL_SHAPES, hit), nullptr);
    EXPECT_EQ(scene->raycastClosestShape(NxRay(NxVec3(-30, 10, 0), NxVec3(0, -1, 0)), NX_ALL_SHAPES, hit), nullptr);
    // The actor stays at 40, so the local offset has to become -70.
    wall->getShapes()[0]->setGlobalPose(pose(NxVec3(-30, 0, 0)));
    ASSERT_NE(scene->raycastClosestShape(NxRay(NxVec3(-30, 10, 0), NxVec3(0, -1, 0)), NX_ALL_SHAPES, hit), nullptr);
    EXPECT_NEAR(hit.distance, 9, 1e-4f);
    EXPECT_EQ(scene->raycastClosestShape(NxRay(NxVec3(10, 10, 0), NxVec3(0, -1, 0)), NX_ALL_SHAPES, hit), nullptr);
}

TEST_F(RaycastTest, InvalidRaysAreRefused)
{
    box(NxVec3(1, 1, 1), pose(NxVec3()));
    NxRaycastHit hit;
    const float nan = std::nanf("");
    EXPECT_EQ(scene->raycastClosestShape(NxRay(NxVec3(nan, 0, 0), NxVec3(1, 0, 0)), NX_ALL_SHAPES, hit), nullptr);
    // The box lies 4 ahead on this ray, so the false comes from the negative length and not from a
    // miss.
    EXPECT_FALSE(scene->raycastAnyShape(NxRay(NxVec3(5, 0, 0), NxVec3(-1, 0, 0)), NX_ALL_SHAPES, 0xffffffff, -1));
    // One error for each refused call; this tells a refusal from a plain miss, which returns the
    // same value.
    EXPECT_EQ(output.codes.size(), 2u);
}

}  // namespace
} // namespace kittest::RaycastTests
