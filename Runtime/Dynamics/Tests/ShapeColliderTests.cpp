// Sphere, capsule, ray-cast and wheel colliders: their kit sizes from the
// fields and the Transform's scale, poses and bounds, setters on live
// shapes, and the continuous-collision skeletons of the solid kinds.

#include "Runtime/Dynamics/Tests/PhysicsTestSupport.h"

#include "External/PhysicsKit/NxPhysics.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Dynamics/PhysicsMath.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/MeshFilter.h"

#include <functional>
#include <string>
#include <vector>

namespace
{
using ShapeColliderTest = PhysicsTest;

// Adds a component by its class name and hands it back as its own type. The cast is unchecked, so
// T has to be the class that className names.
template<class T>
T& AddShapeCollider(Quarn::GameObject& gameObject, const char* className)
{
    std::string error;
    Quarn::Component* component = AddComponentByName(gameObject, className, error);
    EXPECT_NE(component, nullptr) << error;
    return static_cast<T&>(*component);
}

// What the SDK was handed for the last skeleton.
struct RecordedSkeleton
{
    // Vertices in the order the kit was given them, which lets a test check the first and last
    // one.
    std::vector<Vector3f> points;
    // Flat list of indices into points, three in a row for each triangle.
    std::vector<UInt32> triangles;
};
// A global because the observer is installed as a plain function pointer and has no object to
// write into.
RecordedSkeleton gRecordedSkeleton;

// Copies the whole mesh while the kit is calling, so the test can look at it after the skeleton
// has been released.
void RecordSkeleton(const NxSimpleTriangleMesh& mesh)
{
    // Starts from empty, otherwise a second skeleton would be appended to the first and the counts
    // would add up.
    gRecordedSkeleton = RecordedSkeleton();
    const unsigned char* points = static_cast<const unsigned char*>(mesh.points);
    for (NxU32 i = 0; i < mesh.numVertices; ++i)
    {
        // The stride is in bytes, so the offset is added to a byte pointer before the cast to
        // float.
        const float* p = reinterpret_cast<const float*>(points + i * mesh.pointStrideBytes);
        gRecordedSkeleton.points.emplace_back(p[0], p[1], p[2]);
    }
    const unsigned char* triangles = static_cast<const unsigned char*>(mesh.triangles);
    for (NxU32 i = 0; i < mesh.numTriangles; ++i)
    {
        // Reads each index as 32 bits wide, again stepping by the mesh's own byte stride.
        const UInt32* t = reinterpret_cast<const UInt32*>(triangles + i * mesh.triangleStrideBytes);
        gRecordedSkeleton.triangles.insert(gRecordedSkeleton.triangles.end(), { t[0], t[1], t[2] });
    }
}

// Column 1 of the rotation is the shape's local Y axis in world space, the axis along which a kit
// capsule runs.
Vector3f AxisOf(const NxShape& shape)
{
    return FromNx(shape.getGlobalPose().M.getColumn(1));
}
} // namespace

TEST_F(ShapeColliderTest, SphereRadiusTakesTheLargestAbsoluteScale)
{
    struct Case
    {
        Vector3f scale;
        float radius;
        float kitRadius;
    };
    // The radius is multiplied by the largest absolute scale: for (1, -3, 2) that is 3, so 0.5
    // becomes 1.5. A zero scale ends at the floor of 0.00001 instead of a radius of nothing, and a
    // radius of -1 at scale 2 comes out as 2.
    const Case cases[] = {
        { Vector3f(1, -3, 2), 0.5f, 1.5f },
        { Vector3f(1, 1, 1), 0.25f, 0.25f },
        { Vector3f(0, 0, 0), 0.5f, 0.00001f },
        { Vector3f(2, 2, 2), -1.0f, 2.0f },
    };
    for (const Case& c : cases)
    {
        Quarn::GameObject& ball = MakeObject("Ball", Vector3f::zero, {});
        Get<Transform>(ball).SetLocalScale(c.scale);
        SphereCollider& sphere = AddShapeCollider<SphereCollider>(ball, "SphereCollider");
        sphere.SetRadius(c.radius);
        EXPECT_FLOAT_EQ(sphere.GetScaledRadius(), c.kitRadius);
        ASSERT_NE(sphere.GetShape(), nullptr);
        // The kit's own sphere has to agree with the collider's computed radius, not just the
        // getter.
        EXPECT_FLOAT_EQ(sphere.GetShape()->isSphere()->getRadius(), c.kitRadius);
        DestroyObjectImmediately(&ball);
    }
}

// The radius takes the larger absolute scale of X and Z, and the height takes that of Y even when
// the capsule lies along X or Z. The kit's height is the distance between the cap centres, so
// twice the scaled radius comes off, and both sizes stop at 0.00001.
TEST_F(ShapeColliderTest, CapsuleHeightTakesTheYScaleWhateverItsDirection)
{
    struct Case
    {
        const char* name;
        Vector3f scale;
        float radius;
        float height;
        int direction;
        float kitRadius;
        float kitHeight;
    };
    // Tall case: 3 * 2 - 2 * 0.5 = 5. Z case: the radius is 0.25 * 3 = 0.75 and the height 4 * 1 -
    // 2 * 0.75 = 2.5. Stretched along X: the radius is 2, so 1 - 4 is negative and the height
    // drops to the floor.
    const Case cases[] = {
        { "unit, height all caps", Vector3f(1, 1, 1), 0.5f, 1, 1, 0.5f, 0.00001f },
        { "along X, stretched along X", Vector3f(4, 1, 1), 0.5f, 1, 0, 2.0f, 0.00001f },
        { "along Y, tall", Vector3f(1, 2, 1), 0.5f, 3, 1, 0.5f, 5.0f },
        { "along Z, the larger of X and Z", Vector3f(1, 1, -3), 0.25f, 4, 2, 0.75f, 2.5f },
        { "flattened", Vector3f(0, 0, 0), 0.5f, 2, 1, 0.00001f, 0.00001f },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Quarn::GameObject& pill = MakeObject("Pill", Vector3f::zero, {});
        Get<Transform>(pill).SetLocalScale(c.scale);
        CapsuleCollider& capsule = AddShapeCollider<CapsuleCollider>(pill, "CapsuleCollider");
        capsule.SetRadius(c.radius);
        capsule.SetHeight(c.height);
        capsule.SetDirection(c.direction);
        // Builds the shape anew from the final fields. A radius set on a live shape does not
        // refresh the kit's height, so without this the result could hang on the order of the
        // setters.
        capsule.RecreateShape();
        EXPECT_FLOAT_EQ(capsule.GetScaledDimensions().x, c.kitRadius);
        EXPECT_FLOAT_EQ(capsule.GetScaledDimensions().y, c.kitHeight);
        ASSERT_NE(capsule.GetShape(), nullptr);
        EXPECT_FLOAT_EQ(capsule.GetShape()->isCapsule()->getRadius(), c.kitRadius);
        EXPECT_FLOAT_EQ(capsule.GetShape()->isCapsule()->getHeight(), c.kitHeight);
        DestroyObjectImmediately(&pill);
    }
}

// Checks the collider's computed bounds and the kit's against the same numbers, so a wrong axis in
// either one shows. The radius is never set here and stays at its default of 0.5.
TEST_F(ShapeColliderTest, CapsuleDirectionsTurnTheKitCapsuleAndItsBounds)
{
    struct Case
    {
        int direction;
        Vector3f extent;
    };
    // Radius 0.5 and height 3: 2 between the caps' centres, 1.5 from the centre to a tip.
    const Case cases[] = {
        { 0, Vector3f(1.5f, 0.5f, 0.5f) },
        { 1, Vector3f(0.5f, 1.5f, 0.5f) },
        { 2, Vector3f(0.5f, 0.5f, 1.5f) },
        { 5, Vector3f(0.5f, 1.5f, 0.5f) },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.direction);
        Quarn::GameObject& pill = MakeObject("Pill", Vector3f(1, 2, 3), {});
        CapsuleCollider& capsule = AddShapeCollider<CapsuleCollider>(pill, "CapsuleCollider");
        capsule.SetHeight(3);
        capsule.SetCenter(Vector3f(0, 0, 1));
        capsule.SetDirection(c.direction);
        const AABB bounds = capsule.GetWorldBounds();
        // The object stands at (1, 2, 3) with unit scale and no rotation, so the local centre (0,
        // 0, 1) simply adds up to (1, 2, 4).
        ExpectNear(bounds.m_Center, Vector3f(1, 2, 4), 1e-5f, "centre");
        ExpectNear(bounds.m_Extent, c.extent, 1e-5f, "extent");
        // The static actor's shape sits where the collider says.
        ASSERT_NE(capsule.GetShape(), nullptr);
        NxBounds3 kit;
        capsule.GetShape()->getWorldBounds(kit);
        // The kit reports corners while AABB holds a centre and half sizes, hence half the
        // difference here and half the sum below.
        ExpectNear(FromNx((kit.max - kit.min) * 0.5f), c.extent, 1e-4f, "kit extent");
        ExpectNear(FromNx((kit.max + kit.min) * 0.5f), Vector3f(1, 2, 4), 1e-4f, "kit centre");
        DestroyObjectImmediately(&pill);
    }
}

TEST_F(ShapeColliderTest, SettersReachLiveShapes)
{
    Quarn::GameObject& body = MakeObject("Body", Vector3f::zero, { "Rigidbody" });
    Get<Transform>(body).SetLocalScale(Vector3f(1, 2, 1));
    CapsuleCollider& capsule = AddShapeCollider<CapsuleCollider>(body, "CapsuleCollider");
    capsule.SetHeight(4);
    ASSERT_NE(capsule.GetShape(), nullptr);
    // Height 4 at Y scale 2 is 8, less two caps of radius 0.5, which leaves 7.
    EXPECT_FLOAT_EQ(capsule.GetShape()->isCapsule()->getHeight(), 7.0f);
    // A new radius leaves the kit's height as it was.
    capsule.SetRadius(1);
    EXPECT_FLOAT_EQ(capsule.GetShape()->isCapsule()->getRadius(), 1.0f);
    EXPECT_FLOAT_EQ(capsule.GetShape()->isCapsule()->getHeight(), 7.0f);
    // Setting the same height again is not skipped: it works the kit's height out with the new
    // radius, 8 - 2 * 1 = 6.
    capsule.SetHeight(capsule.GetHeight());
    EXPECT_FLOAT_EQ(capsule.GetShape()->isCapsule()->getHeight(), 6.0f);

    // A centre off the body moves its centre of mass with it.
    capsule.SetCenter(Vector3f(1, 0, 0));
    ExpectNear(FromNx(Get<Rigidbody>(body).GetActor()->getCMassLocalPosition()), Vector3f(1, 0, 0), 1e-4f, "centre of mass");

    Quarn::GameObject& ball = MakeObject("Ball", Vector3f(0, 5, 0), { "Rigidbody" });
    SphereCollider& sphere = AddShapeCollider<SphereCollider>(ball, "SphereCollider");
    // The scale changes after the shape exists, so the Transform's change has to reach it: 0.5 * 3
    // = 1.5.
    Get<Transform>(ball).SetLocalScale(Vector3f(3, 3, 3));
    EXPECT_FLOAT_EQ(sphere.GetShape()->isSphere()->getRadius(), 1.5f);
    sphere.SetCenter(Vector3f(0, 1, 0));
    // The centre is scaled along with the object: 5 + 1 * 3 = 8.
    ExpectNear(FromNx(sphere.GetShape()->getGlobalPose().t), Vector3f(0, 8, 0), 1e-4f, "scaled centre");
}

// Adding a collider to an object with a mesh sizes it from the mesh's local bounds. The two
// corners give a centre of (0, 1, 0) and extents of (1, 0.5, 0.5).
TEST_F(ShapeColliderTest, FittedDefaultsFollowTheMeshBounds)
{
    Mesh* mesh = NewObject<Mesh>();
    const Vector3f corners[2] = { Vector3f(-1, 0.5f, -0.5f), Vector3f(1, 1.5f, 0.5f) };
    mesh->SetVertices(corners, 2);
    Quarn::GameObject& shown = MakeObject("Shown", Vector3f::zero, { "MeshFilter" });
    // The mesh has to be in place before a collider is added, because the fitting happens as part
    // of adding it.
    Get<MeshFilter>(shown).SetSharedMesh(PPtr<Mesh>(mesh));

    SphereCollider& sphere = AddShapeCollider<SphereCollider>(shown, "SphereCollider");
    // The sphere takes the largest extent, here X.
    EXPECT_FLOAT_EQ(sphere.GetRadius(), 1.0f);
    ExpectNear(sphere.GetCenter(), Vector3f(0, 1, 0), 1e-6f, "sphere centre");
    DestroyObjectImmediately(&sphere);

    CapsuleCollider& capsule = AddShapeCollider<CapsuleCollider>(shown, "CapsuleCollider");
    // The radius comes from the wider horizontal extent, 1, and the height is the full Y size, 2 *
    // 0.5 = 1.
    EXPECT_FLOAT_EQ(capsule.GetRadius(), 1.0f);
    EXPECT_FLOAT_EQ(capsule.GetHeight(), 1.0f);
    DestroyObjectImmediately(&capsule);

    RaycastCollider& ray = AddShapeCollider<RaycastCollider>(shown, "RaycastCollider");
    // The ray's length matches the Y extent of 0.5.
    EXPECT_FLOAT_EQ(ray.GetLength(), 0.5f);
    ExpectNear(ray.GetCenter(), Vector3f(0, 1, 0), 1e-6f, "ray centre");
    DestroyObjectImmediately(&ray);

    // Extents (1, 0.5, 0.5): radius 0.5, travel 0.05 (no body: no shape, but fitted).
    WheelCollider& wheel = AddShapeCollider<WheelCollider>(shown, "WheelCollider");
    EXPECT_FLOAT_EQ(wheel.GetRadius(), 0.5f);
    EXPECT_FLOAT_EQ(wheel.GetSuspensionDistance(), 0.05f);
    EXPECT_EQ(wheel.GetForwardFriction().extremumValue, 20000.0f);

    // Without bounds the table's defaults.
    Quarn::GameObject& bare = MakeObject("Bare", Vector3f::zero, {});
    EXPECT_FLOAT_EQ(AddShapeCollider<SphereCollider>(bare, "SphereCollider").GetRadius(), 0.5f);
    DestroyObjectImmediately(&shown);
    // The test made this mesh itself and so destroys it, after the object whose MeshFilter refers
    // to it.
    DestroyObjectImmediately(mesh);
}

// Each skeleton must be a closed surface with one consistent winding, built in the collider's
// local space. The counts fit a closed triangle hull, where points - edges + triangles is 2: the
// box has 8 - 18 + 12, the sphere 6 - 12 + 8 and the capsule 10 - 24 + 16.
TEST_F(ShapeColliderTest, SkeletonsAreClosedHullsAroundTheCentre)
{
    Quarn::GameObject& holder = MakeObject("Holder", Vector3f(7, 7, 7), {});
    BoxCollider& box = AddShapeCollider<BoxCollider>(holder, "BoxCollider");
    box.SetSize(Vector3f(2, 4, 6));
    box.SetCenter(Vector3f(1, 0, 0));
    SphereCollider& sphere = AddShapeCollider<SphereCollider>(MakeObject("S", Vector3f::zero, {}), "SphereCollider");
    sphere.SetRadius(2);
    sphere.SetCenter(Vector3f(0, 1, 0));
    CapsuleCollider& along = AddShapeCollider<CapsuleCollider>(MakeObject("C", Vector3f::zero, {}), "CapsuleCollider");
    along.SetRadius(1);
    along.SetHeight(4);
    along.SetDirection(0);
    along.SetCenter(Vector3f(0, 0, 1));

    struct Case
    {
        const char* name;
        Collider* collider;
        Vector3f centre;
        size_t points;
        size_t triangles;
        Vector3f first;
        Vector3f last;
    };
    // Factor 0.5; the Transform (position or scale) is never applied.
    const Case cases[] = {
        { "box", &box, Vector3f(1, 0, 0), 8, 12, Vector3f(1.5f, -1, -1.5f), Vector3f(0.5f, 1, 1.5f) },
        { "sphere", &sphere, Vector3f(0, 1, 0), 6, 8, Vector3f(0, 0, 0), Vector3f(0, 2, 0) },
        // The capsule's -Y tip turned onto +X by the quarter turn about Z.
        { "capsule along X", &along, Vector3f(0, 0, 1), 10, 16, Vector3f(1.5f, 0, 1), Vector3f(-1.5f, 0, 1) },
    };
    // The observer is kit-wide state, so it is taken out again after the loop to keep later
    // skeletons from being recorded.
    NxSetCCDSkeletonObserver(&RecordSkeleton);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NxCCDSkeleton* skeleton = c.collider->CreateCCDSkeleton(0.5f);
        ASSERT_NE(skeleton, nullptr);
        // Can be released before the checks because the observer has already copied the points and
        // triangles.
        GetPhysicsSDK()->releaseCCDSkeleton(*skeleton);
        const RecordedSkeleton recorded = gRecordedSkeleton;
        ASSERT_EQ(recorded.points.size(), c.points);
        ASSERT_EQ(recorded.triangles.size(), c.triangles * 3);
        ExpectNear(recorded.points.front(), c.first, 1e-5f, "first");
        ExpectNear(recorded.points.back(), c.last, 1e-5f, "last");
        // Every face wound the same way round the centre, and every edge
        // shared by two faces that run it in opposite directions.
        std::vector<int> edgeUses(c.points * c.points, 0);
        // Keeps the sign of the first triangle. Either winding is accepted, as long as the others
        // match it.
        float winding = 0.0f;
        for (size_t t = 0; t < recorded.triangles.size(); t += 3)
        {
            const Vector3f& a = recorded.points[recorded.triangles[t]];
            const Vector3f& b = recorded.points[recorded.triangles[t + 1]];
            const Vector3f& d = recorded.points[recorded.triangles[t + 2]];
            // The face normal dotted with the direction from the hull's centre to the middle of
            // the face. Its sign tells inward from outward, and zero means a degenerate face or
            // one in a plane through the centre.
            const float facing = Dot(Cross(b - a, d - a), (a + b + d) / 3.0f - c.centre);
            EXPECT_NE(facing, 0.0f) << "triangle " << t / 3;
            if (t == 0)
                winding = facing;
            // The product is positive only when both signs agree, so a single flipped triangle
            // fails here.
            EXPECT_GT(facing * winding, 0.0f) << "triangle " << t / 3;
            for (int e = 0; e < 3; ++e)
                ++edgeUses[recorded.triangles[t + e] * c.points + recorded.triangles[t + (e + 1) % 3]];
        }
        // The table counts directed edges at from * points + to. An edge run as 2-5 by one face
        // must be run as 5-2 by its neighbour, so unequal counts mean a hole or a flipped face.
        // Pairs that share no edge compare 0 with 0.
        for (size_t from = 0; from < c.points; ++from)
            for (size_t to = 0; to < c.points; ++to)
                EXPECT_EQ(edgeUses[from * c.points + to], edgeUses[to * c.points + from]) << from << "-" << to;
    }
    NxSetCCDSkeletonObserver(nullptr);
}

TEST_F(ShapeColliderTest, ARaycastColliderIsAThinSegmentDownItsAxis)
{
    struct Case
    {
        bool trigger;
        float scaleY;
        float radius;
        float height;
    };
    // The height is the length times the absolute Y scale, 2 * 3 = 6 for the mirrored case, and a
    // zero scale falls to the floor. A trigger gets the thicker radius of 0.05 at the same length.
    const Case cases[] = {
        { false, 1, 0.00001f, 2 },
        { true, 1, 0.05f, 2 },
        { false, 0, 0.00001f, 0.00001f },
        { false, -3, 0.00001f, 6 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.scaleY);
        Quarn::GameObject& probe = MakeObject("Probe", Vector3f::zero, {});
        Get<Transform>(probe).SetLocalScale(Vector3f(1, c.scaleY, 1));
        RaycastCollider& ray = AddShapeCollider<RaycastCollider>(probe, "RaycastCollider");
        ray.SetIsTrigger(c.trigger);
        ray.SetLength(2);
        ray.SetCenter(Vector3f(0, 1, 0));
        ray.RecreateShape();
        ASSERT_NE(ray.GetShape(), nullptr);
        NxCapsuleShape* capsule = ray.GetShape()->isCapsule();
        EXPECT_FLOAT_EQ(capsule->getRadius(), c.radius);
        EXPECT_FLOAT_EQ(capsule->getHeight(), c.height);
        // Masks out the one flag, so other capsule flags may be set without failing the test.
        EXPECT_EQ(capsule->getCapsuleFlags() & NX_SWEPT_SHAPE, static_cast<NxU32>(NX_SWEPT_SHAPE));
        DestroyObjectImmediately(&probe);
    }

    // At unit scale its middle sits half a length below the centre, pointing down.
    Quarn::GameObject& probe = MakeObject("Probe", Vector3f::zero, {});
    RaycastCollider& ray = AddShapeCollider<RaycastCollider>(probe, "RaycastCollider");
    ray.SetLength(2);
    ray.SetCenter(Vector3f(0, 1, 0));
    ExpectNear(FromNx(ray.GetShape()->getGlobalPose().t), Vector3f::zero, 1e-5f, "middle");
    ExpectNear(AxisOf(*ray.GetShape()), Vector3f(0, -1, 0), 1e-5f, "axis");

    // A new parent keeps the shape; its pose follows.
    Quarn::GameObject& holder = MakeObject("Holder", Vector3f(0, 3, 0), {});
    // Kept only to compare addresses: a rebuilt shape would show up as another pointer.
    const NxShape* before = ray.GetShape();
    Get<Transform>(probe).SetParent(&Get<Transform>(holder));
    EXPECT_EQ(ray.GetShape(), before);
    Get<Transform>(holder).SetPosition(Vector3f(0, 5, 0));
    // The probe keeps its world position when it gets its parent, so moving the holder from y = 3
    // to y = 5 lifts the ray's middle from 0 to 2.
    ExpectNear(FromNx(ray.GetShape()->getGlobalPose().t), Vector3f(0, 2, 0), 1e-4f, "moved with its parent");
}

// A wheel with no Rigidbody above it logs an error and stays without a shape, yet the component
// itself lives on. With a body, each setter in the table must wake the actor, even when the value
// is the one already held.
TEST_F(ShapeColliderTest, WheelsNeedABodyAndWakeItOnEveryChange)
{
    LogRecorder log;
    Quarn::GameObject& loose = MakeObject("Loose", Vector3f::zero, {});
    WheelCollider& lost = AddShapeCollider<WheelCollider>(loose, "WheelCollider");
    EXPECT_EQ(lost.GetShape(), nullptr);
    // At least one message, since each attempt to create the shape logs again.
    EXPECT_GE(log.Count("WheelCollider requires an attached Rigidbody to function."), 1);

    // On a child of the body: the shape goes on the parent's actor.
    Quarn::GameObject& car = MakeObject("Car", Vector3f(0, 10, 0), { "Rigidbody", "BoxCollider" });
    Quarn::GameObject& corner = MakeObject("Corner", Vector3f(1, -1, 1), {}, &Get<Transform>(car));
    // X and Z are made large on purpose of the check: if either fed into the sizes, the radius
    // would be 5 and not 2.
    Get<Transform>(corner).SetLocalScale(Vector3f(5, 2, 5));
    WheelCollider& wheel = AddShapeCollider<WheelCollider>(corner, "WheelCollider");
    ASSERT_NE(wheel.GetShape(), nullptr);
    EXPECT_EQ(&wheel.GetShape()->getActor(), Get<Rigidbody>(car).GetActor());
    EXPECT_FALSE(wheel.GetIsTrigger());
    // Only the Y scale sizes it.
    NxWheelShape* kit = wheel.GetShape()->isWheel();
    EXPECT_FLOAT_EQ(kit->getRadius(), 2.0f);
    EXPECT_FLOAT_EQ(kit->getSuspensionTravel(), 0.2f);

    // Zero mass is raised to 0.00001, which keeps the inverse finite at 1 / 0.00001 = 100000.
    wheel.SetMass(0);
    EXPECT_FLOAT_EQ(wheel.GetMass(), 0.00001f);
    EXPECT_FLOAT_EQ(kit->getInverseWheelMass(), 100000.0f);

    struct Case
    {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {
        { "the same forward friction", [&] { wheel.SetForwardFriction(wheel.GetForwardFriction()); } },
        { "the same sideways friction", [&] { wheel.SetSidewaysFriction(wheel.GetSidewaysFriction()); } },
        { "the same spring", [&] { wheel.SetSuspensionSpring(wheel.GetSuspensionSpring()); } },
        { "a new radius", [&] { wheel.SetRadius(0.5f); } },
        { "a new centre", [&] { wheel.SetCenter(Vector3f(0, 0.1f, 0)); } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NxActor& actor = wheel.GetShape()->getActor();
        // Put to sleep anew for each case, so each change has to do the waking by itself.
        actor.putToSleep();
        ASSERT_TRUE(actor.isSleeping());
        c.change();
        EXPECT_FALSE(actor.isSleeping());
    }
    // The loop's last radius was 0.5, and the corner's Y scale of 2 makes it 1.
    EXPECT_FLOAT_EQ(kit->getRadius(), 1.0f);

    WheelFrictionCurve grip;
    grip.extremumValue = 3;
    grip.stiffnessFactor = 2;
    wheel.SetSidewaysFriction(grip);
    // Sideways friction ends up in the kit's lateral function; the forward curve goes to the
    // longitudinal one.
    EXPECT_FLOAT_EQ(kit->getLateralTireForceFunction().extremumValue, 3.0f);
    EXPECT_FLOAT_EQ(kit->getLateralTireForceFunction().stiffnessFactor, 2.0f);
}
