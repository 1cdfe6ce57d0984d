// Mesh cooking and the meshes made from cooked data: what is accepted, what is
// refused (truncated or altered data), sharing between shapes, and mesh shapes in use.
#include "External/PhysicsKit/Tests/PhysicsKitTestUtil.h"

namespace kittest::CookingTests
{

namespace
{

// Cooking is opened for each test in SetUp, after the base fixture, so a test may close it without
// affecting the next one.
class CookingTest : public KitTest
{
protected:
    // A closed box mesh from -h to h, wound outwards.
    static void boxMesh(const NxVec3& h, std::vector<NxVec3>& points, std::vector<NxU32>& indices)
    {
        // The bits of i choose the corner's signs, bit 0 for x, bit 1 for y and bit 2 for z:
        // corner 5 is (+x, -y, +z). The indices depend on this numbering and list two triangles
        // per face, in the order -z, +z, -y, +y, -x, +x.
        points.clear();
        for (int i = 0; i < 8; ++i)
            points.push_back(NxVec3((i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z));
        indices = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                   2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    }

    // The box mesh from -h to h, cooked into a mesh of the SDK.
    NxTriangleMesh* cookBox(const NxVec3& h)
    {
        std::vector<NxVec3> points;
        std::vector<NxU32> indices;
        boxMesh(h, points, indices);
        return cookTriangles(points, indices);
    }

    bool cookInto(BufferStream& stream, const std::vector<NxVec3>& points, const std::vector<NxU32>& indices, NxU32 flags = 0)
    {
        return NxCookTriangleMesh(triangleDesc(points, indices, flags), stream);
    }

    void SetUp() override
    {
        KitTest::SetUp();
        ASSERT_TRUE(NxInitCooking(nullptr, &output));
    }
};

TEST_F(CookingTest, TruncatedOrAlteredDataIsRefused)
{
    std::vector<NxVec3> points;
    std::vector<NxU32> indices;
    boxMesh(NxVec3(1, 1, 1), points, indices);
    BufferStream whole;
    ASSERT_TRUE(cookInto(whole, points, indices));

    struct Case
    {
        const char* name;
        size_t keep;        // bytes kept
        long flip;          // byte to alter, or -1
    };
    const Case cases[] = {
        {"whole", whole.bytes.size(), -1},
        {"truncated in the vertices", 40, -1},
        {"truncated before the end mark", whole.bytes.size() - 2, -1},
        {"a vertex altered", whole.bytes.size(), 20},
        {"the signature altered", whole.bytes.size(), 0},
        {"empty", 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BufferStream damaged;
        // Each case damages its own copy, so the cooked original stays intact for the later cases
        // and for the convex check at the end. A byte to alter must lie within the bytes kept.
        damaged.bytes.assign(whole.bytes.begin(), whole.bytes.begin() + c.keep);
        if (c.flip >= 0)
            damaged.bytes[c.flip] ^= 0x40;
        NxTriangleMesh* mesh = sdk->createTriangleMesh(damaged);
        // Of all the cases, only the complete and unaltered copy may produce a mesh; a single
        // flipped bit in a vertex is enough for a refusal.
        EXPECT_EQ(mesh != nullptr, c.keep == whole.bytes.size() && c.flip < 0);
        if (mesh) {
            EXPECT_EQ(mesh->getNbTriangles(), 12u);
            // Released at once, since no shape uses it.
            sdk->releaseTriangleMesh(*mesh);
        }
    }
    // Convex data is not a triangle mesh, nor the other way round.
    EXPECT_EQ(sdk->createConvexMesh(whole), nullptr);
}

TEST_F(CookingTest, DescriptionsThatCannotBeCookedAreRefused)
{
    std::vector<NxVec3> points = {NxVec3(0, 0, 0), NxVec3(1, 0, 0), NxVec3(0, 0, 1)};
    BufferStream stream;
    EXPECT_FALSE(cookInto(stream, points, {0, 1, 5}));    // index out of range
    EXPECT_FALSE(cookInto(stream, {}, {}));
    // One triangle given twice, as a single-triangle collision list is handed over.
    EXPECT_TRUE(cookInto(stream, points, {0, 2, 1, 0, 2, 1}));
    // Three points span no volume, so no hull can be computed from them.
    NxConvexMeshDesc flat;
    flat.numVertices = 3;
    flat.pointStrideBytes = sizeof(NxVec3);
    flat.points = points.data();
    flat.flags = NX_CF_COMPUTE_CONVEX;
    EXPECT_FALSE(NxCookConvexMesh(flat, stream));

    // The same kind of triangle was accepted above, so only the closed cooking can be the cause of
    // this refusal.
    NxCloseCooking();
    EXPECT_FALSE(cookInto(stream, points, {0, 2, 1}));
}

TEST_F(CookingTest, FlippedNormalsTurnTheFacesAround)
{
    std::vector<NxVec3> points = {NxVec3(-1, 0, -1), NxVec3(1, 0, -1), NxVec3(0, 0, 1)};
    // The edges (2, 0, 0) and (1, 0, 2) have the cross product (0, -4, 0), so the face points
    // down.
    std::vector<NxU32> down = {0, 1, 2};    // wound to face -y
    struct Case
    {
        const char* name;
        NxU32 flags;
        float fromY;
    };
    const Case cases[] = {{"as wound, seen from below", 0, -5}, {"flipped, seen from above", NX_MF_FLIPNORMALS, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BufferStream stream;
        ASSERT_TRUE(cookInto(stream, points, down, c.flags));
        NxTriangleMesh* mesh = sdk->createTriangleMesh(stream);
        ASSERT_NE(mesh, nullptr);
        NxTriangleMeshShapeDesc shape;
        shape.meshData = mesh;
        NxActor* sheet = actor(shape, pose(NxVec3()), 0);
        NxRaycastHit hit;
        // Mesh faces are hit only from the front, so each case casts two rays at the sheet: one
        // from the side the face looks to, which must hit, and one from the opposite side, which
        // must pass through.
        EXPECT_NE(scene->raycastClosestShape(NxRay(NxVec3(0, c.fromY, 0), NxVec3(0, c.fromY > 0 ? -1.0f : 1.0f, 0)), NX_ALL_SHAPES, hit), nullptr);
        EXPECT_EQ(scene->raycastClosestShape(NxRay(NxVec3(0, -c.fromY, 0), NxVec3(0, c.fromY > 0 ? 1.0f : -1.0f, 0)), NX_ALL_SHAPES, hit), nullptr);
        scene->releaseActor(*sheet);
        sdk->releaseTriangleMesh(*mesh);
    }
}

TEST_F(CookingTest, SharedMeshLivesUntilItsLastShapeGoes)
{
    NxTriangleMesh* mesh = cookBox(NxVec3(1, 1, 1));
    ASSERT_NE(mesh, nullptr);
    NxTriangleMeshShapeDesc shape;
    shape.meshData = mesh;
    NxActor* first = actor(shape, pose(NxVec3(-5, 0, 0)), 0);
    NxActor* second = actor(shape, pose(NxVec3(5, 0, 0)), 0);
    // Each shape holds one reference, and the caller's own pointer does not count as one.
    EXPECT_EQ(mesh->getReferenceCount(), 2u);
    // Releasing a mesh in use only marks the caller as done with it; the ray below shows that the
    // second shape still has its triangles after the first actor is gone. The mesh pointer must
    // not be used once the second actor is released.
    sdk->releaseTriangleMesh(*mesh);    // still used: kept
    scene->releaseActor(*first);
    EXPECT_EQ(mesh->getReferenceCount(), 1u);
    NxRaycastHit hit;
    EXPECT_NE(scene->raycastClosestShape(NxRay(NxVec3(5, 5, 0), NxVec3(0, -1, 0)), NX_ALL_SHAPES, hit), nullptr);
    scene->releaseActor(*second);    // the last user frees it
}

TEST_F(CookingTest, BodiesRestOnMeshesAndHullsHaveTheirMass)
{
    NxTriangleMesh* floorMesh = cookBox(NxVec3(5, 0.5f, 5));
    ASSERT_NE(floorMesh, nullptr);
    NxTriangleMeshShapeDesc floor;
    floor.meshData = floorMesh;
    // The floor is 0.5 thick on either side of its centre, so putting it at -0.5 brings its top to
    // y = 0.
    actor(floor, pose(NxVec3(0, -0.5f, 0)), 0);

    // A 1 x 2 x 3 hull of density 2 weighs 12 with the box's inertia.
    std::vector<NxVec3> points;
    std::vector<NxU32> indices;
    boxMesh(NxVec3(0.5f, 1, 1.5f), points, indices);
    NxConvexMesh* hull = cookHull(points);
    ASSERT_NE(hull, nullptr);
    NxConvexShapeDesc shape;
    shape.meshData = hull;
    NxBodyDesc body;
    NxActorDesc desc;
    // Having a body makes the actor dynamic, and its mass comes from the density: 1 * 2 * 3 * 2 =
    // 12.
    desc.body = &body;
    desc.density = 2;
    desc.shapes.push_back(&shape);
    desc.globalPose = pose(NxVec3(0, 1.5f, 0));
    NxActor* block = scene->createActor(desc);
    ASSERT_NE(block, nullptr);
    EXPECT_NEAR(block->getMass(), 12, 1e-3f);
    NxVec3 inertia = block->getMassSpaceInertiaTensor();
    // The three moments of a box add up to m / 12 * 2 * (1 + 4 + 9), here 28. The sum is compared
    // because it does not depend on the order in which the principal axes are listed.
    EXPECT_NEAR(inertia.x + inertia.y + inertia.z, 12.0f / 12 * (2 * (4 + 9 + 1)), 1e-2f);
    // The block starts 0.5 above the floor and has a half height of 1, so its centre must come to
    // rest at y = 1.
    step(60);
    EXPECT_NEAR(block->getGlobalPosition().y, 1, 0.02f);
}

TEST_F(CookingTest, SkeletonsAreCreatedAndSharedByShapes)
{
    std::vector<NxVec3> points;
    std::vector<NxU32> indices;
    boxMesh(NxVec3(0.25f, 0.25f, 0.25f), points, indices);
    NxSimpleTriangleMesh mesh = triangleDesc(points, indices);
    NxCCDSkeleton* skeleton = sdk->createCCDSkeleton(mesh);
    ASSERT_NE(skeleton, nullptr);
    NxBoxShapeDesc shape;
    shape.dimensions.set(0.5f, 0.5f, 0.5f);
    shape.ccdSkeleton = skeleton;
    NxActor* fast = actor(shape, pose(NxVec3(0, 5, 0)), 1);
    EXPECT_EQ(skeleton->getReferenceCount(), 1u);
    EXPECT_EQ(fast->getShapes()[0]->getCCDSkeleton(), skeleton);
    // Released while the shape still refers to it, as with the shared mesh above; the actor, its
    // last user, goes afterwards.
    sdk->releaseCCDSkeleton(*skeleton);
    scene->releaseActor(*fast);

    // A description without vertices must give no skeleton, though the rest of it is unchanged
    // from the one accepted above.
    mesh.numVertices = 0;
    EXPECT_EQ(sdk->createCCDSkeleton(mesh), nullptr);
}

}  // namespace
} // namespace kittest::CookingTests
