// The new collider kinds against closed forms, through components on game
// objects and the player loop's fixed steps: rolling, resting, suspension
// and rays.

#include "Runtime/Dynamics/Tests/PhysicsTestSupport.h"

#include "External/PhysicsKit/NxPhysics.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Dynamics/PhysicsMath.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Misc/Tests/PlacedGameObject.h"

#include <cmath>
#include <string>
#include <vector>

namespace
{
using ClosedFormTest = PhysicsTest;

// Steps small scenes and compares what comes out, such as rest heights, rolling speed, spring
// compression or ray hits, with values worked out by hand. The simulated tests build their
// objects, run a fixed number of frames of one fixed step, then read the Transform, the Rigidbody
// or the kit's shape. AddKind attaches a collider to an object that already exists, MakeFloorBox
// gives a ground with its top at height 0, and NewTessellatedSphere gives a mesh of known radius.
// The frame counts include time to settle, so shortening them can fail a test although the
// colliders are right.
const int kFreezeRotation = 0x70;
const float kClosedFormPi = 3.14159265f;

// The cast is not checked at run time: className must name T or a class derived from it. T may be
// a base, as in the cube test, which asks for Collider and gets a box or a mesh collider.
template<class T>
T& AddKind(Quarn::GameObject& gameObject, const char* className)
{
    std::string error;
    Quarn::Component* component = AddComponentByName(gameObject, className, error);
    EXPECT_NE(component, nullptr) << error;
    return static_cast<T&>(*component);
}

// A static floor: a box 40 x 1 x 40 whose top is at height 0 at x.
Quarn::GameObject& MakeFloorBox(PhysicsTest& test, float x)
{
    (void)test;
    // A box 1 high centred at -0.5 has its top at 0, so a body's rest height equals the height of
    // its centre above its lowest point.
    Quarn::GameObject& floor = MakePlacedGameObject("Floor", Vector3f(x, -0.5f, 0), { "BoxCollider" });
    floor.QueryComponent<BoxCollider>()->SetSize(Vector3f(40, 1, 40));
    return floor;
}

// A latitude-longitude sphere of radius r: every vertex on the sphere.
Mesh* NewTessellatedSphere(float r, int segments, int rows)
{
    std::vector<Vector3f> vertices;
    for (int j = 0; j <= rows; ++j)
    {
        // Theta runs from 0 at the bottom pole to pi at the top, rows + 1 rings in all. The two
        // end rings shrink to a point, so one triangle of each quad beside a pole has practically
        // no area.
        const float theta = kClosedFormPi * static_cast<float>(j) / static_cast<float>(rows);
        for (int i = 0; i < segments; ++i)
        {
            const float phi = 2.0f * kClosedFormPi * static_cast<float>(i) / static_cast<float>(segments);
            vertices.emplace_back(r * std::sin(theta) * std::cos(phi), -r * std::cos(theta), r * std::sin(theta) * std::sin(phi));
        }
    }
    std::vector<SInt32> triangles;
    for (int j = 0; j < rows; ++j)
    {
        for (int i = 0; i < segments; ++i)
        {
            const SInt32 a = j * segments + i;
            // The modulo joins the last column to the first, so the seam needs no second set of
            // vertices.
            const SInt32 b = j * segments + (i + 1) % segments;
            const SInt32 d = a + segments;
            const SInt32 c = b + segments;
            // Wound so that the cross product of the first two edges points out of the sphere; the
            // ray test expects normals that face outward.
            triangles.insert(triangles.end(), { a, d, c, a, c, b });
        }
    }
    Mesh* mesh = NewObject<Mesh>();
    mesh->SetVertices(vertices.data(), vertices.size());
    mesh->SetIndicesInt(triangles.data(), triangles.size(), 0, false);
    return mesh;
}
} // namespace

// A solid sphere has inertia 2/5 m r^2, so rolling without slipping divides the sliding
// acceleration g sin(slope) by 1 + 2/5, which gives the factor 5/7.
TEST_F(ClosedFormTest, ASphereRollsDownAnInclineAtFiveSeventhsOfTheSlidingAcceleration)
{
    const float slope = 20.0f / 180.0f * kClosedFormPi;
    const float radius = 0.5f;
    // The incline's own y and x axes after its turn by -slope about z. Positions are projected on
    // them to separate height above the surface from distance rolled.
    const Vector3f up(std::sin(slope), std::cos(slope), 0);
    const Vector3f downhill(std::cos(slope), -std::sin(slope), 0);
    Quarn::GameObject& incline = MakeObject("Incline", Vector3f::zero, { "BoxCollider" });
    Get<Transform>(incline).SetRotation(AxisAngleToQuaternion(Vector3f::zAxis, -slope));
    Get<BoxCollider>(incline).SetSize(Vector3f(60, 1, 10));

    // Half the box's thickness plus the radius puts the ball in contact from the first step, so no
    // time is lost falling.
    const Vector3f start = up * (0.5f + radius);
    Quarn::GameObject& ball = MakeObject("Ball", start, { "Rigidbody" });
    AddKind<SphereCollider>(ball, "SphereCollider").SetRadius(radius);
    Rigidbody& body = Get<Rigidbody>(ball);
    // The closed form has no damping, so both drags must be zero.
    body.SetDrag(0);
    body.SetAngularDrag(0);

    const float acceleration = 5.0f / 7.0f * kGravity * std::sin(slope);
    const int steps = 50;
    for (int i = 0; i < steps; ++i)
        Frame(kTestFixedDeltaTime);
    const float travelled = Dot(Get<Transform>(ball).GetPosition() - start, downhill);
    // The distance depends on the step as well as the total time. Semi-implicit stepping covers a
    // dt^2 n(n + 1) / 2, which for 50 steps is 2% more than a t^2 / 2 and would overrun the 1%
    // tolerance.
    const float expected = SemiImplicitDistance(acceleration, kTestFixedDeltaTime, steps);
    EXPECT_NEAR(travelled, expected, 0.01f * expected);
    // Still on the incline, and turning as fast as it rolls.
    EXPECT_NEAR(Dot(Get<Transform>(ball).GetPosition(), up), 0.5f + radius, 0.03f);
    const float speed = Magnitude(body.GetVelocity());
    EXPECT_NEAR(Magnitude(body.GetAngularVelocity()) * radius, speed, 0.02f * speed);
}

TEST_F(ClosedFormTest, CapsulesRestOnTheFloorInEveryDirectionAndSleep)
{
    struct Case
    {
        int direction;
        Vector3f scale;
        float height;  // of the centre at rest: the scaled radius lying down, half the scaled height standing
    };
    // The heights fit a default radius of 0.5 scaled by the larger of x and z, and a height scaled
    // by y, whatever the direction. In the first case y is 1.5 yet the capsule lies at 0.5; in the
    // last the x scale of 2 gives 1.0; standing, 2 * 1.5 / 2 gives 1.5.
    const Case cases[] = {
        { 0, Vector3f(1, 1.5f, 1), 0.5f },
        { 1, Vector3f(1, 1.5f, 1), 1.5f },
        { 2, Vector3f(1, 1.5f, 1), 0.5f },
        { 0, Vector3f(2, 1, 0.5f), 1.0f },
    };
    MakeFloorBox(*this, 0);
    std::vector<Quarn::GameObject*> pills;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        // The pills stand at x = -12, -4, 4 and 12, clear of one another and within the floor's 20
        // to either side, and drop 0.2 to their rest.
        Quarn::GameObject& pill = MakeObject("Pill", Vector3f(-12.0f + 8.0f * static_cast<float>(i), c.height + 0.2f, 0), { "Rigidbody" });
        Get<Transform>(pill).SetLocalScale(c.scale);
        CapsuleCollider& capsule = AddKind<CapsuleCollider>(pill, "CapsuleCollider");
        capsule.SetHeight(2);
        capsule.SetDirection(c.direction);
        // Standing on a round end is balanced only while nothing turns it.
        Get<Rigidbody>(pill).SetConstraints(kFreezeRotation);
        pills.push_back(&pill);
    }
    for (int i = 0; i < 250; ++i)
        Frame(kTestFixedDeltaTime);
    std::vector<Vector3f> settled;
    for (size_t i = 0; i < pills.size(); ++i)
    {
        SCOPED_TRACE(cases[i].direction);
        settled.push_back(Get<Transform>(*pills[i]).GetPosition());
        EXPECT_NEAR(settled.back().y, cases[i].height, 0.03f);
        EXPECT_TRUE(Get<Rigidbody>(*pills[i]).IsSleeping());
    }
    // The second run starts from sleeping bodies, so the positions are compared exactly: a
    // sleeping body must not move at all.
    for (int i = 0; i < 100; ++i)
        Frame(kTestFixedDeltaTime);
    for (size_t i = 0; i < pills.size(); ++i)
        EXPECT_EQ(Get<Transform>(*pills[i]).GetPosition(), settled[i]) << "no drift while asleep";
}

// At rest the four springs share the weight equally, since the hubs are placed symmetrically about
// the body. Each pushes with k (compression - target * travel) = m g / 4, and the damper adds
// nothing once motion has stopped.
TEST_F(ClosedFormTest, AFourWheeledBodySettlesWhereTheSpringsCarryItsWeight)
{
    MakeFloorBox(*this, 0);
    const float mass = 100.0f;
    const float travel = 0.2f;
    const float radius = 0.3f;
    JointSpring spring;
    spring.spring = 10000.0f;
    spring.damper = 1000.0f;
    // A fraction of the suspension travel, not a length: 0.5 of 0.2 m puts the spring's neutral
    // point at 0.1 m of compression.
    spring.targetPosition = 0.5f;

    Quarn::GameObject& car = MakeObject("Car", Vector3f(0, 0.4f, 0), { "Rigidbody", "BoxCollider" });
    Get<Rigidbody>(car).SetMass(mass);
    Get<BoxCollider>(car).SetSize(Vector3f(2, 0.2f, 3));
    std::vector<WheelCollider*> wheels;
    for (const Vector3f& corner : { Vector3f(1, 0, 1.5f), Vector3f(-1, 0, 1.5f), Vector3f(1, 0, -1.5f), Vector3f(-1, 0, -1.5f) })
    {
        Quarn::GameObject& hub = MakeObject("Hub", corner, {}, &Get<Transform>(car));
        WheelCollider& wheel = AddKind<WheelCollider>(hub, "WheelCollider");
        wheel.SetRadius(radius);
        wheel.SetSuspensionDistance(travel);
        wheel.SetSuspensionSpring(spring);
        // Stops the test here, because the shape is dereferenced after the run.
        ASSERT_NE(wheel.GetShape(), nullptr);
        wheels.push_back(&wheel);
    }
    for (int i = 0; i < 300; ++i)
        Frame(kTestFixedDeltaTime);

    // This is 0.1 m for the target plus 100 g / 40000 for the load.
    const float expected = spring.targetPosition * travel + mass * kGravity / (4.0f * spring.spring);
    for (WheelCollider* wheel : wheels)
    {
        NxWheelContactData contact;
        // The kit returns null for a wheel that touches nothing, which would leave no contact data
        // to compare.
        ASSERT_NE(wheel->GetShape()->isWheel()->getContact(contact), nullptr);
        // Fully extended, the wheel reaches travel + radius = 0.5 m; whatever the contact distance
        // falls short of that is compression.
        const float compression = travel + radius - contact.contactPosition;
        EXPECT_NEAR(compression, expected, 0.01f * expected);
    }
}

TEST_F(ClosedFormTest, ABoxRestsAsHighOnCookedCubesAsOnABox)
{
    Mesh* cube = NewObject<Mesh>();
    {
        const float h = 5.0f;
        const Vector3f corners[8] = {
            { h, -h, -h }, { h, -h, h }, { h, h, -h }, { h, h, h }, { -h, -h, -h }, { -h, -h, h }, { -h, h, -h }, { -h, h, h },
        };
        // Two triangles to a face over eight shared corners, wound so that the normals point
        // outward.
        const SInt32 triangles[36] = {
            0, 3, 1, 0, 2, 3, 3, 6, 7, 3, 2, 6, 1, 7, 5, 1, 3, 7, 4, 7, 6, 4, 5, 7, 1, 4, 0, 5, 4, 1, 4, 2, 0, 4, 6, 2,
        };
        cube->SetVertices(corners, 8);
        cube->SetIndicesInt(triangles, 36, 0, false);
    }
    struct Case
    {
        const char* name;
        const char* floorKind;
        bool convex;
        float above;  // the kit rounds hulls by 4 mm outside their faces
    };
    // The plain box must stay first: its result is the reference for the other two.
    const Case cases[] = {
        { "box", "BoxCollider", false, 0.0f },
        { "convex", "MeshCollider", true, 0.004f },
        { "triangle mesh", "MeshCollider", false, 0.0f },
    };
    std::vector<Quarn::GameObject*> boxes;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        // Floors 10 wide set 20 apart leave gaps of 10, so the cases cannot touch one another.
        const float x = 20.0f * static_cast<float>(i);
        Quarn::GameObject& floor = MakeObject("Floor", Vector3f(x, -5, 0), {});
        Collider& collider = AddKind<Collider>(floor, cases[i].floorKind);
        if (MeshCollider* mesh = dynamic_cast<MeshCollider*>(&collider))
        {
            mesh->SetSharedMesh(PPtr<Mesh>(cube));
            mesh->SetConvex(cases[i].convex);
        }
        else
            static_cast<BoxCollider&>(collider).SetSize(Vector3f(10, 10, 10));
        ASSERT_NE(collider.GetShape(), nullptr) << cases[i].name;
        boxes.push_back(&MakeObject("Box", Vector3f(x, 1.5f, 0), { "Rigidbody", "BoxCollider" }));
    }
    for (int i = 0; i < 150; ++i)
        Frame(kTestFixedDeltaTime);
    const float onBox = Get<Transform>(*boxes[0]).GetPosition().y;
    EXPECT_NEAR(onBox, 0.5f, 0.03f);
    // The 1 mm tolerance is tighter than the hull's 4 mm, so a missing or unexpected offset shows
    // up.
    for (size_t i = 1; i < boxes.size(); ++i)
        EXPECT_NEAR(Get<Transform>(*boxes[i]).GetPosition().y, onBox + cases[i].above, 1e-3f) << cases[i].name;
    for (Quarn::GameObject* box : boxes)
        DestroyObjectImmediately(box);
    DestroyObjectImmediately(cube);
}

TEST_F(ClosedFormTest, RaysHitACookedSphereWithinItsTessellation)
{
    const float radius = 2.0f;
    const int segments = 24;
    const int rows = 16;
    Mesh* sphere = NewTessellatedSphere(radius, segments, rows);
    const Vector3f centre(1, 2, 3);
    Quarn::GameObject& ball = MakeObject("Ball", centre, {});
    AddKind<MeshCollider>(ball, "MeshCollider").SetSharedMesh(PPtr<Mesh>(sphere));
    // The faces' deepest points lie this far inside the sphere.
    const float inside = radius * (1.0f - std::cos(kClosedFormPi / rows) * std::cos(kClosedFormPi / segments));
    int tried = 0;
    // Starting at 1 leaves out the bottom pole, and 11 values of j by 12 of i make the 132 rays
    // counted below.
    for (int j = 1; j < 12; ++j)
    {
        for (int i = 0; i < 12; ++i)
        {
            // The offsets of 0.05 and 0.1 turn the rays off the mesh's rings and columns. Without
            // them i * 30 degrees would fall exactly on a column, and rays would aim at edges.
            const float theta = kClosedFormPi * static_cast<float>(j) / 12.0f + 0.05f;
            const float phi = 2.0f * kClosedFormPi * static_cast<float>(i) / 12.0f + 0.1f;
            const Vector3f outward(std::sin(theta) * std::cos(phi), -std::cos(theta), std::sin(theta) * std::sin(phi));
            // Starts 10 from the centre and points at it, so the near surface is about 8 away,
            // well within the ray's length of 20.
            const Ray ray(centre + outward * 10.0f, -outward);
            RaycastHit hit;
            ASSERT_TRUE(m_Physics->Raycast(ray, 20.0f, hit, -1)) << theta << " " << phi;
            const float reach = Magnitude(hit.point - centre);
            EXPECT_LE(reach, radius + 1e-4f);
            EXPECT_GE(reach, radius - inside - 1e-4f);
            // A flat face's normal differs from the sphere's, so up to 22.5 degrees is allowed; a
            // normal facing inward would fail.
            EXPECT_GT(Dot(hit.normal, outward), std::cos(kClosedFormPi / 8.0f));
            ++tried;
        }
    }
    EXPECT_EQ(tried, 132);
    // The object goes before the mesh, so its collider is gone when the mesh is destroyed.
    DestroyObjectImmediately(&ball);
    DestroyObjectImmediately(sphere);
}
