// Mesh colliders and the cooking behind them: the kit's memory stream, the
// mesh's cooked kit meshes (shared, owned, from the loading thread), and
// shapes that outlive their mesh.

#include "Runtime/Dynamics/Tests/PhysicsTestSupport.h"

#include "External/PhysicsKit/NxPhysics.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Dynamics/MemoryStream.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/MeshFilter.h"

#include <string>
#include <thread>
#include <vector>

namespace
{
using MeshColliderTest = PhysicsTest;

// A closed cube of edge `size` around the origin, faces wound outward.
Mesh* NewCollisionCube(float size = 1.0f)
{
    // Bits of a corner's index give its signs: 4 means negative x, 2 means positive y, 1 means
    // positive z. Corner 6 = 4 + 2 is therefore (-h, h, -h).
    const float h = size * 0.5f;
    const Vector3f corners[8] = {
        { h, -h, -h }, { h, -h, h }, { h, h, -h }, { h, h, h }, { -h, -h, -h }, { -h, -h, h }, { -h, h, -h }, { -h, h, h },
    };
    // Two triangles to a face, in the order +x, +y, +z, -x, -y, -z. The index order sets the
    // facing: for 0, 3, 1 the cross product of the edges 0-3 and 0-1 points along +x, away from
    // the centre. Swapping two indices of a triangle would turn it inward.
    const SInt32 triangles[36] = {
        0, 3, 1, 0, 2, 3, 3, 6, 7, 3, 2, 6, 1, 7, 5, 1, 3, 7, 4, 7, 6, 4, 5, 7, 1, 4, 0, 5, 4, 1, 4, 2, 0, 4, 6, 2,
    };
    Mesh* mesh = NewObject<Mesh>();
    mesh->SetVertices(corners, 8);
    mesh->SetIndicesInt(triangles, 36, 0, false);
    return mesh;
}

// Passes the lists on unchecked, so a test can build degenerate or empty meshes. The caller
// destroys the mesh, as with NewCollisionCube.
Mesh* NewMeshOfTriangles(const std::vector<Vector3f>& vertices, const std::vector<SInt32>& triangles)
{
    Mesh* mesh = NewObject<Mesh>();
    mesh->SetVertices(vertices.data(), vertices.size());
    mesh->SetIndicesInt(triangles.data(), triangles.size(), 0, false);
    return mesh;
}

// Cooks into a temporary stream and copies the result out, so that two cooks can be compared byte
// for byte. An empty vector stands for a failed cook.
std::vector<unsigned char> CookedBytes(const Mesh& mesh, bool convex, const Matrix4x4f& scale, int kind)
{
    MemoryStream stream;
    if (!mesh.CookPhysicsMesh(convex, scale, kind, stream))
        return {};
    // Ends at the write position, not at the capacity: the buffer grows ahead of its contents, and
    // the tail holds nothing that was cooked.
    return std::vector<unsigned char>(stream.GetData(), stream.GetData() + stream.GetWritePosition());
}

// The mesh is assigned only after the component exists, so this also covers replacing whatever
// mesh the collider took on being added. A null mesh is allowed and leaves the collider without
// one.
MeshCollider& AddMeshColliderFor(Quarn::GameObject& gameObject, Mesh* mesh)
{
    std::string error;
    MeshCollider* collider = static_cast<MeshCollider*>(AddComponentByName(gameObject, "MeshCollider", error));
    EXPECT_NE(collider, nullptr) << error;
    collider->SetSharedMesh(PPtr<Mesh>(mesh));
    return *collider;
}

// Gives null both when the collider has no shape and when its shape is of another kind, such as a
// convex hull. isTriangleMesh() acts as a checked downcast.
NxTriangleMesh* KitTrianglesOf(const MeshCollider& collider)
{
    NxTriangleMeshShape* shape = collider.GetShape() != nullptr ? collider.GetShape()->isTriangleMesh() : nullptr;
    return shape != nullptr ? &shape->getTriangleMesh() : nullptr;
}
} // namespace

TEST(MemoryStreamTest, GrowsBeforeItFillsAndRefusesReadsPastItsEnd)
{
    struct Case
    {
        size_t initial;
        std::vector<size_t> writes;
        size_t capacity;
    };
    // The expected capacities fit one rule: a write that reaches or passes the capacity adds 4096
    // bytes, or twice its own size if it is larger than 4096. So 4096 + 2 * 5000 = 14096 and 16 +
    // 2 * 4097 = 8210, while an empty write adds nothing.
    const Case cases[] = {
        { 0, { 10 }, 4096 },
        { 0, { 10, 5000 }, 14096 },
        { 4096, { 4096 }, 8192 },     // filling it exactly already grows it
        { 4096, { 4095 }, 4096 },
        { 16, { 4097 }, 8210 },
        { 0, { 0 }, 0 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.capacity);
        MemoryStream stream(nullptr, c.initial);
        size_t written = 0;
        for (size_t size : c.writes)
        {
            // Each write is filled with the low byte of its own size, for example 5000 % 256 =
            // 136, so the check on the last byte can tell the second write from the first.
            std::vector<unsigned char> bytes(size, static_cast<unsigned char>(size));
            stream.storeBuffer(bytes.data(), static_cast<NxU32>(size));
            written += size;
        }
        EXPECT_EQ(stream.GetCapacity(), c.capacity);
        EXPECT_EQ(stream.GetWritePosition(), written);
        // With nothing written, written - 1 would wrap around to a huge index, so the empty write
        // is left out.
        if (!c.writes.empty() && c.writes.back() != 0)
        {
            EXPECT_EQ(stream.GetData()[written - 1], static_cast<unsigned char>(c.writes.back()));
        }
    }

    // Typed values come back in order; a read past the capacity leaves the
    // destination and the position as they were.
    const unsigned char caller[6] = { 1, 0, 2, 0, 0, 0 };
    MemoryStream reader(caller, sizeof(caller));
    // On a little-endian machine the bytes 1, 0 make the word 1; the byte after them is 2. That
    // leaves the read position at 3 of 6.
    EXPECT_EQ(reader.readWord(), 1u);
    EXPECT_EQ(reader.readByte(), 2u);
    double big = 7.0;
    // Eight bytes from position 3 would end at 11, past the 6 available, so big has to keep its
    // 7.0.
    reader.readBuffer(&big, sizeof(big));
    EXPECT_EQ(big, 7.0);
    EXPECT_EQ(reader.GetReadPosition(), 3u);
    // Only three bytes remain, so this four-byte read is refused as well and comes back as 0.
    EXPECT_EQ(reader.readDword(), 0u);
    // Caller memory is never written.
    reader.storeDword(0xffffffffu);
    EXPECT_EQ(caller[5], 0u);

    MemoryStream values;
    // Reading and writing keep separate positions, so the values can be read from the start
    // without a rewind. The reads have to follow the order and the types of the stores.
    values.storeFloat(1.5f).storeDouble(-2.25).storeDword(9);
    EXPECT_EQ(values.readFloat(), 1.5f);
    EXPECT_EQ(values.readDouble(), -2.25);
    EXPECT_EQ(values.readDword(), 9u);
}

TEST_F(MeshColliderTest, CookingScalesAndTurnsTheTrianglesAndDoublesALoneOne)
{
    Mesh* cube = NewCollisionCube(1);
    Mesh* bigCube = NewCollisionCube(2);
    std::vector<SInt32> turned;
    {
        std::vector<UInt32> indices = cube->GetCollisionTriangles();
        // Swapping the last two indices of each triangle reverses its winding: 0, 3, 1 becomes 0,
        // 1, 3. The corner list and the order of the triangles stay the same, which a byte
        // comparison depends on.
        for (size_t t = 0; t < indices.size(); t += 3)
            turned.insert(turned.end(), { SInt32(indices[t]), SInt32(indices[t + 2]), SInt32(indices[t + 1]) });
    }
    Mesh* turnedCube = NewMeshOfTriangles(cube->GetVertices(), turned);
    Matrix4x4f doubled;
    doubled.SetScale(Vector3f(2, 2, 2));

    const std::vector<unsigned char> plain = CookedBytes(*cube, false, Matrix4x4f::identity, kNoScaleTransform);
    // A failed cook gives an empty vector, and two of those would compare equal, so the plain cube
    // is first shown to cook at all.
    ASSERT_FALSE(plain.empty());
    struct Case
    {
        const char* name;
        Mesh* mesh;
        const Matrix4x4f* matrix;
        int kind;
        Mesh* same;  // cooked unscaled, it gives the same bytes
    };
    // Each row names a mesh whose unscaled cook must match. bigCube shares the cube's index list
    // and has corners at 1 instead of 0.5, just what a scale of 2 makes of them. The mirrored row
    // uses the identity matrix, so only the winding can differ.
    const Case cases[] = {
        { "mirrored turns every face", cube, &Matrix4x4f::identity, kOddNegativeScaleTransform, turnedCube },
        { "uniform scale moves the points", cube, &doubled, kUniformScaleTransform, bigCube },
        { "non-uniform scale too", cube, &doubled, kNonUniformScaleTransform, bigCube },
        { "a scale matrix without a scaled kind is left out", cube, &doubled, kNoScaleTransform, cube },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CookedBytes(*c.mesh, false, *c.matrix, c.kind), CookedBytes(*c.same, false, Matrix4x4f::identity, kNoScaleTransform));
    }

    // A lone triangle goes to the kit twice; nothing at all is refused, silently.
    LogRecorder log;
    Mesh* lone = NewMeshOfTriangles({ Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 0) }, { 0, 1, 2 });
    NxTriangleMesh* kitLone = static_cast<NxTriangleMesh*>(lone->CreatePhysicsMesh(false, Matrix4x4f::identity, kNoScaleTransform));
    ASSERT_NE(kitLone, nullptr);
    // One triangle went in and two come out, which shows the doubling in the kit mesh itself.
    EXPECT_EQ(kitLone->getNbTriangles(), 2u);
    // This kit mesh came straight from CreatePhysicsMesh and belongs to the caller, so the test
    // releases it. The pointers from the GetShared calls are not released here.
    GetPhysicsSDK()->releaseTriangleMesh(*kitLone);
    Mesh* empty = NewObject<Mesh>();
    EXPECT_EQ(empty->CreatePhysicsMesh(false, Matrix4x4f::identity, kNoScaleTransform), nullptr);
    EXPECT_EQ(empty->GetSharedConvexMesh(), nullptr);
    EXPECT_EQ(empty->GetSharedTriangleMesh(), nullptr);
    EXPECT_TRUE(log.Messages().empty());

    for (Mesh* mesh : { cube, bigCube, turnedCube, lone, empty })
        DestroyObjectImmediately(mesh);
}

TEST_F(MeshColliderTest, UnscaledCollidersShareTheMeshsKitMeshScaledOnesCookTheirOwn)
{
    Mesh* cube = NewCollisionCube();
    Quarn::GameObject& a = MakeObject("A", Vector3f(0, 0, 0), {});
    Quarn::GameObject& b = MakeObject("B", Vector3f(5, 0, 0), {});
    Quarn::GameObject& scaled = MakeObject("Scaled", Vector3f(-5, 0, 0), {});
    // The scale is in place before the collider is added, so its very first shape is built scaled.
    Get<Transform>(scaled).SetLocalScale(Vector3f(2, 2, 2));
    MeshCollider& first = AddMeshColliderFor(a, cube);
    MeshCollider& second = AddMeshColliderFor(b, cube);
    MeshCollider& own = AddMeshColliderFor(scaled, cube);

    NxTriangleMesh* shared = cube->GetSharedTriangleMesh();
    ASSERT_NE(shared, nullptr);
    EXPECT_TRUE(first.UsesSharedMesh());
    EXPECT_EQ(KitTrianglesOf(first), shared);
    EXPECT_EQ(KitTrianglesOf(second), shared);
    EXPECT_FALSE(own.UsesSharedMesh());
    ASSERT_NE(KitTrianglesOf(own), nullptr);
    EXPECT_NE(KitTrianglesOf(own), shared);
    // Two references for the two unscaled colliders. The scaled one holds a kit mesh of its own
    // and does not count here.
    EXPECT_EQ(shared->getReferenceCount(), 2u);
    NxBounds3 bounds;
    own.GetShape()->getWorldBounds(bounds);
    // The cube's edge of 1 times the scale of 2, measured in world space.
    EXPECT_NEAR(bounds.max.x - bounds.min.x, 2.0f, 1e-4f);

    // Setting the mesh it was built from keeps the shape; a release keeps the shared kit mesh.
    const NxShape* shape = first.GetShape();
    first.SetSharedMesh(PPtr<Mesh>(cube));
    EXPECT_EQ(first.GetShape(), shape);
    // Deactivating drops the shape and with it one reference, 2 to 1. The mesh still hands out the
    // same kit mesh, so activating again finds it without a new cook.
    a.Deactivate(kNormalDeactivate);
    EXPECT_EQ(first.GetShape(), nullptr);
    EXPECT_EQ(shared->getReferenceCount(), 1u);
    EXPECT_EQ(cube->GetSharedTriangleMesh(), shared);
    a.Activate();
    EXPECT_EQ(KitTrianglesOf(first), shared);

    // Back to unit scale, the scaled one takes the shared kit mesh as well.
    Get<Transform>(scaled).SetLocalScale(Vector3f::one);
    // The change of scale alone rebuilt the shape; nothing was set on the collider.
    EXPECT_TRUE(own.UsesSharedMesh());
    EXPECT_EQ(KitTrianglesOf(own), shared);

    // Convex: the shared hull.
    second.SetConvex(true);
    ASSERT_NE(second.GetShape(), nullptr);
    ASSERT_NE(second.GetShape()->isConvexMesh(), nullptr);
    // Comparing addresses shows that the hull is the one the mesh hands out, not an equal copy
    // cooked for this collider.
    EXPECT_EQ(&second.GetShape()->isConvexMesh()->getConvexMesh(), cube->GetSharedConvexMesh());

    // After the mesh changed, new shapes cook from what it holds now.
    std::vector<Vector3f> grown = cube->GetVertices();
    for (Vector3f& v : grown)
        v = v * 3.0f;
    // Corners at 0.5 move to 1.5, so a shape cooked from the new points is 3 wide, while the
    // shared kit mesh still describes the old cube of width 1.
    cube->SetVertices(grown.data(), grown.size());
    EXPECT_TRUE(cube->IsPhysicsDataOutOfDate());
    Quarn::GameObject& late = MakeObject("Late", Vector3f(0, 10, 0), {});
    MeshCollider& fresh = AddMeshColliderFor(late, cube);
    // The shared kit mesh is out of date by now, so the new collider must cook its own even though
    // its scale is one.
    EXPECT_FALSE(fresh.UsesSharedMesh());
    fresh.GetShape()->getWorldBounds(bounds);
    EXPECT_NEAR(bounds.max.x - bounds.min.x, 3.0f, 1e-4f);
    // Shapes built before the change stay on the old shared kit mesh; changing the vertices does
    // not rebuild them.
    EXPECT_EQ(KitTrianglesOf(first), shared);

    // The colliders go before their mesh here. ShapesOutliveTheMeshTheyWereBuiltFrom takes the
    // opposite order.
    DestroyObjectImmediately(&late);
    DestroyObjectImmediately(&a);
    DestroyObjectImmediately(&b);
    DestroyObjectImmediately(&scaled);
    DestroyObjectImmediately(cube);
}

TEST_F(MeshColliderTest, MeshesWithTooFewTrianglesGiveNoShapeAndNoMessage)
{
    LogRecorder log;
    struct Case
    {
        const char* name;
        std::vector<Vector3f> vertices;
        std::vector<SInt32> triangles;
        bool shape;
    };
    // A single triangle still gives a shape, because the cooking hands a lone one to the kit
    // twice. The other rows have no triangles, one with vertices and one without.
    const Case cases[] = {
        { "one triangle", { Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 0) }, { 0, 1, 2 }, true },
        { "no triangles", { Vector3f(0, 0, 0), Vector3f(0, 0, 1) }, {}, false },
        { "no vertices", {}, {}, false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Mesh* mesh = NewMeshOfTriangles(c.vertices, c.triangles);
        Quarn::GameObject& holder = MakeObject("Holder", Vector3f::zero, {});
        MeshCollider& collider = AddMeshColliderFor(holder, mesh);
        EXPECT_EQ(collider.GetShape() != nullptr, c.shape);
        DestroyObjectImmediately(&holder);
        DestroyObjectImmediately(mesh);
    }
    // Without a mesh at all.
    Quarn::GameObject& bare = MakeObject("Bare", Vector3f::zero, {});
    // A null mesh must end the same way as an empty one: no shape, and nothing added to the log
    // that has been recorded since the start of the test.
    EXPECT_EQ(AddMeshColliderFor(bare, nullptr).GetShape(), nullptr);
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(MeshColliderTest, TheDefaultsTakeTheMeshFilters)
{
    Mesh* cube = NewCollisionCube();
    Quarn::GameObject& shown = MakeObject("Shown", Vector3f::zero, { "MeshFilter" });
    // The filter has its mesh before the collider is added, since the default is taken at that
    // moment.
    Get<MeshFilter>(shown).SetSharedMesh(PPtr<Mesh>(cube));
    std::string error;
    // Added directly and not through AddMeshColliderFor, which would assign a mesh itself and hide
    // the default.
    MeshCollider* collider = static_cast<MeshCollider*>(AddComponentByName(shown, "MeshCollider", error));
    ASSERT_NE(collider, nullptr) << error;
    EXPECT_EQ(collider->GetSharedMesh().GetInstanceID(), cube->GetInstanceID());
    // The shape is there without a call to SetSharedMesh, so taking the default also builds it.
    EXPECT_NE(collider->GetShape(), nullptr);
    EXPECT_FALSE(collider->GetConvex());
    DestroyObjectImmediately(&shown);
    DestroyObjectImmediately(cube);
}

TEST_F(MeshColliderTest, ShapesOutliveTheMeshTheyWereBuiltFrom)
{
    // A falling box lands on a floor whose mesh is destroyed under it; the
    // floor keeps colliding, then is rebuilt (without its mesh: no shape) and destroyed.
    Mesh* floorMesh = NewCollisionCube(10);
    // A cube of edge 10 centred at y = -5 has its top at y = 0, which is the floor the box falls
    // onto.
    Quarn::GameObject& floor = MakeObject("Floor", Vector3f(0, -5, 0), {});
    Quarn::GameObject& pivot = MakeObject("Pivot", Vector3f::zero, {});
    MeshCollider& collider = AddMeshColliderFor(floor, floorMesh);
    Mesh* convexMesh = NewCollisionCube(1);
    // Resting on the floor from x = 2.5 to 3.5, the rock is out of the way of the box that falls
    // at x = 0. It puts a convex kit mesh through the same loss as the floor's triangle mesh.
    Quarn::GameObject& rock = MakeObject("Rock", Vector3f(3, 0.5f, 0), {});
    MeshCollider& hull = AddMeshColliderFor(rock, convexMesh);
    hull.SetConvex(true);
    ASSERT_NE(collider.GetShape(), nullptr);
    Quarn::GameObject& box = MakeObject("Box", Vector3f(0, 2, 0), { "Rigidbody", "BoxCollider" });

    // Both meshes go before the first frame, so every contact in the loop is made against shapes
    // whose mesh no longer exists.
    DestroyObjectImmediately(floorMesh);
    DestroyObjectImmediately(convexMesh);
    for (int i = 0; i < 100; ++i)
        Frame(kTestFixedDeltaTime);
    // Half the box's edge above the floor's top at 0. Without the floor's shape it would have kept
    // falling.
    EXPECT_NEAR(Get<Transform>(box).GetPosition().y, 0.5f, 0.05f);
    ASSERT_NE(collider.GetShape(), nullptr);

    // A new parent rebuilds the shape; the kit mesh went with its mesh.
    Get<Transform>(floor).SetParent(&Get<Transform>(pivot));
    Get<Transform>(rock).SetParent(&Get<Transform>(pivot));
    EXPECT_EQ(collider.GetShape(), nullptr);
    EXPECT_EQ(hull.GetShape(), nullptr);
    // A few more frames show that the scene still steps after the shapes and their kit meshes are
    // gone.
    for (int i = 0; i < 3; ++i)
        Frame(kTestFixedDeltaTime);
    DestroyObjectImmediately(&floor);
    DestroyObjectImmediately(&rock);
}

TEST_F(MeshColliderTest, TheLoadingThreadCooksWhatTheUsageFlagsAskFor)
{
    struct Case
    {
        const char* name;
        int flags;
        bool triangles;
        bool convex;
    };
    // Bit 4 asks for the triangle mesh and bit 2 for the hull, so 6 asks for both.
    const Case cases[] = {
        { "both", 6, true, true },
        { "the triangle mesh", 4, true, false },
        { "the hull", 2, false, true },
        { "neither", 0, false, false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Mesh* cube = NewCollisionCube();
        cube->SetMeshUsageFlags(c.flags);
        std::thread loading([cube] { cube->ThreadAwake(); });
        // The join comes before this thread touches the mesh again, so ThreadAwake and Awake
        // cannot overlap.
        loading.join();
        // What Awake makes now came from the loading thread: the mesh holds
        // no triangles any more to cook from.
        cube->Clear();
        // The second flag says that ThreadAwake has already run, so Awake picks up what was cooked
        // there.
        cube->Awake(kAwakeLoadedFromFile | kAwakeThreadAwakeDone);
        NxTriangleMesh* triangles = cube->GetSharedTriangleMesh();
        EXPECT_EQ(triangles != nullptr, c.triangles);
        if (triangles != nullptr)
        {
            // The cube's 36 indices make 12 triangles.
            EXPECT_EQ(triangles->getNbTriangles(), 12u);
        }
        EXPECT_EQ(cube->GetSharedConvexMesh() != nullptr, c.convex);
        DestroyObjectImmediately(cube);
    }

    // A cook that failed leaves a stream that makes nothing, and says nothing.
    LogRecorder log;
    // Three points on the x axis enclose no volume, so no hull can be made of them.
    Mesh* flat = NewMeshOfTriangles({ Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(2, 0, 0) }, { 0, 1, 2 });
    flat->SetMeshUsageFlags(2);
    std::thread loading([flat] { flat->ThreadAwake(); });
    loading.join();
    flat->Awake(kAwakeLoadedFromFile | kAwakeThreadAwakeDone);
    int reports = 0;
    // Only messages that name createConvexMesh count: they would mean that Awake tried to build a
    // hull from the failed cook. Other messages are not judged here.
    for (const std::string& message : log.Messages())
        reports += message.find("createConvexMesh") != std::string::npos ? 1 : 0;
    EXPECT_EQ(reports, 0);
    DestroyObjectImmediately(flat);
}
