// Ray queries against a small scene of boxes, checked against the analytic
// intersection of a ray with an oriented box, and the argument handling of
// the scripts' ray cast.

#include "Runtime/Dynamics/Tests/PhysicsTestSupport.h"

#include "Runtime/Export/Generated/InternalCalls.h"
#include "Runtime/Math/Matrix3x3.h"

#include <cmath>
#include <limits>
#include <string>

namespace
{
// Serves both as the length of an unbounded ray and as the starting interval of the slab method.
const float kInfinity = std::numeric_limits<float>::infinity();
// In two's complement -5 is ~(1 << 2): every layer bit is set but bit 2, the layer named below.
const SInt32 kAllButIgnoreRaycast = -5;
const int kIgnoreRaycastLayer = 2;

// Takes a box's own vectors to the world, or with the inverse rotation the world's vectors to the
// box.
Vector3f Rotate(const Quaternionf& rotation, const Vector3f& v)
{
    Matrix3x3f m;
    QuaternionToMatrix(rotation, m);
    return m.MultiplyVector3(v);
}

struct AnalyticHit
{
    float distance;
    Vector3f point;
    Vector3f normal;
};

// The entry of a ray (unit direction) into a box of centre, rotation and
// half extents, by the slab method in the box's own space; false when the
// ray misses it or starts inside.
bool IntersectBox(const Ray& ray, const Vector3f& centre, const Quaternionf& rotation, const Vector3f& half, AnalyticHit& hit)
{
    // In the box's space its faces lie at plus and minus half on each axis. A rotation keeps
    // lengths, so distances found there hold in the world too.
    const Quaternionf inverse = Inverse(rotation);
    const Vector3f origin = Rotate(inverse, ray.origin - centre);
    const Vector3f direction = Rotate(inverse, ray.direction);
    // Starts as the whole line; each axis then narrows it to the stretch that lies between its two
    // faces.
    float entry = -kInfinity, exit = kInfinity;
    Vector3f normal;
    for (int axis = 0; axis < 3; ++axis)
    {
        // A ray parallel to this pair of faces would divide by nearly zero. It misses if it runs
        // outside them; otherwise the axis sets no limit.
        if (std::fabs(direction[axis]) < 1e-9f)
        {
            if (std::fabs(origin[axis]) > half[axis])
                return false;
            continue;
        }
        // For the wall at z 10, half 0.5 and a ray from z 0 along +z, the origin is -10 here, so
        // near is (-0.5 + 10) / 1 = 9.5 and far is 10.5.
        float nearT = (-half[axis] - origin[axis]) / direction[axis];
        float farT = (half[axis] - origin[axis]) / direction[axis];
        // With a negative direction the ray meets the positive face first, so the two swap.
        if (nearT > farT)
            std::swap(nearT, farT);
        // The ray is inside the box once it has passed the last of its near faces, so the largest
        // near value is the entry and that face gives the normal.
        if (nearT > entry)
        {
            entry = nearT;
            normal = Vector3f::zero;
            // The normal points against the ray: travel along +z enters through the face whose
            // normal is -z.
            normal[axis] = direction[axis] > 0 ? -1.0f : 1.0f;
        }
        exit = std::min(exit, farT);
    }
    // An entry past the exit means the stretches never overlap, which is a miss. A negative entry
    // means the box begins behind the origin.
    if (entry > exit || entry < 0.0f)
        return false;
    // The point comes from the world ray, while the normal was found in the box's space and has to
    // be turned back.
    hit = AnalyticHit{ entry, ray.GetPoint(entry), Rotate(rotation, normal) };
    return true;
}

class RaycastTest : public PhysicsTest
{
protected:
    // A static box of the Transform's scale (its collider is a unit box).
    BoxCollider& MakeBox(const char* name, const Vector3f& position, const Vector3f& scale, const Quaternionf& rotation = Quaternionf())
    {
        Quarn::GameObject& gameObject = MakeObject(name, position, { "BoxCollider" });
        Transform& transform = Get<Transform>(gameObject);
        transform.SetLocalScale(scale);
        transform.SetLocalRotation(rotation);
        return Get<BoxCollider>(gameObject);
    }

    // Half the scale is the half extent because the collider is a unit box, and the local scale
    // will do because MakeBox gives its objects no parent. The hit is filled in only when the
    // result is true.
    static bool ExpectedHit(BoxCollider& box, const Ray& ray, AnalyticHit& hit)
    {
        const Transform& transform = *box.QueryComponent<Transform>();
        return IntersectBox(ray, transform.GetPosition(), transform.GetRotation(), transform.GetLocalScale() * 0.5f, hit);
    }
};
} // namespace

TEST_F(RaycastTest, TheClosestHitMatchesTheBoxItEnters)
{
    // Its near face is at z 9.5, the number that the limited distances below are chosen around.
    BoxCollider& wall = MakeBox("Wall", Vector3f(0, 0, 10), Vector3f(6, 6, 1));
    // Stands between the origin and the wall, so the mask alone decides which of the two a ray
    // along z reports.
    BoxCollider& ignored = MakeBox("Ignored", Vector3f(0, 0, 5), Vector3f(1, 1, 1));
    ignored.GetGameObject().SetLayer(kIgnoreRaycastLayer);
    // The axis is divided by its length, sqrt(2), to make it a unit vector. The tilt gives a
    // normal off the world axes, which tests how normals are turned.
    BoxCollider& turned = MakeBox("Turned", Vector3f(2, 0, 5), Vector3f(1, 2, 1), AxisAngleToQuaternion(Vector3f(0, 1, 1) / std::sqrt(2.0f), 0.6f));
    BoxCollider& floor = MakeBox("Floor", Vector3f(0, -3, 5), Vector3f(20, 1, 20));
    Quarn::GameObject& hidden = MakeObject("Hidden", Vector3f(-2, 0, 5), { "Rigidbody", "BoxCollider" });
    Get<Rigidbody>(hidden).SetIsKinematic(true);
    hidden.Deactivate(kNormalDeactivate);
    MakeBox("Gone", Vector3f(-4, 0, 5), Vector3f(1, 1, 1)).GetGameObject().Deactivate(kNormalDeactivate);

    struct Case
    {
        const char* name;
        Vector3f origin;
        Vector3f direction;
        float distance;
        SInt32 mask;
        BoxCollider* expected;
    };
    const Vector3f forward(0, 0, 1);
    // The limits 9.0 and 9.6 lie on either side of the wall's face at 9.5. At x -2 the limit of 7
    // also ends the ray before the wall, so a hit there could only be the inactive box, whose face
    // would be at 4.5.
    const Case cases[] = {
        { "straight into the wall", Vector3f(1, 1, 0), forward, kInfinity, -1, &wall },
        { "the first box on the way", Vector3f(0, 0, 0), forward, kInfinity, -1, &ignored },
        { "mask -5 passes layer 2", Vector3f(0, 0, 0), forward, kInfinity, kAllButIgnoreRaycast, &wall },
        { "only layer 2", Vector3f(0, 0.4f, 20), -forward, kInfinity, 1 << kIgnoreRaycastLayer, &ignored },
        { "a turned box, slanting", Vector3f(-1, 1, 0), Vector3f(0.5f, -0.2f, 1), kInfinity, -1, &turned },
        { "down onto the floor", Vector3f(3, 4, 3), Vector3f(0.2f, -1, 0.1f), kInfinity, -1, &floor },
        { "short of the wall", Vector3f(1, 1, 0), forward, 9.0f, -1, nullptr },
        { "just reaching the wall", Vector3f(1, 1, 0), forward, 9.6f, -1, &wall },
        { "an inactive body has no shapes", Vector3f(-2, 0, 0), forward, 7.0f, -1, nullptr },
        { "an inactive collider has no shape", Vector3f(-4, 0, 0), forward, 7.0f, -1, nullptr },
        { "away from everything", Vector3f(0, 0, 0), -forward, kInfinity, -1, nullptr },
        { "no layer at all", Vector3f(1, 1, 0), forward, kInfinity, 0, nullptr },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The direction needs unit length so that distances along the ray are world units, both in
        // the query and in IntersectBox.
        const Ray ray(c.origin, NormalizeVector3(c.direction));
        RaycastHit hit;
        // No real hit has a negative distance, so this value shows later whether a miss left the
        // record alone.
        hit.distance = -1.0f;
        const bool found = m_Physics->Raycast(ray, c.distance, hit, c.mask);
        GameManager* hook = GetManagerFromTable(kPhysicsManager);
        // Asks the same question through the manager table, where the answer is just yes or no; it
        // has to match the full query for every case.
        EXPECT_EQ(hook->RaycastAny(ray, c.distance, c.mask), c.expected != nullptr) << "the any-hit query agrees";
        // Asserted because the lines after a hit dereference the expected box, which is null for a
        // miss.
        ASSERT_EQ(found, c.expected != nullptr);
        if (!found)
        {
            EXPECT_EQ(hit.distance, -1.0f) << "a miss writes nothing";
            continue;
        }
        AnalyticHit expected;
        // Also guards the table: a case naming a box that its ray does not enter fails here.
        ASSERT_TRUE(ExpectedHit(*c.expected, ray, expected));
        EXPECT_EQ(hit.collider, c.expected) << (hit.collider != nullptr ? hit.collider->GetName() : "none");
        EXPECT_NEAR(hit.distance, expected.distance, 1e-3f);
        ExpectNear(hit.point, expected.point, 1e-3f, "point");
        ExpectNear(hit.normal, expected.normal, 1e-3f, "normal");
        EXPECT_EQ(hit.faceID, 0) << "boxes have no faces to tell";
    }
}

TEST_F(RaycastTest, TriggersStopRaysOnlyWhenTheSettingSaysSo)
{
    // The top face is at y 0.5, where the ray ends up when it passes the trigger.
    BoxCollider& floor = MakeBox("Floor", Vector3f(0, 0, 0), Vector3f(10, 1, 10));
    for (bool hitTriggers : { false, true })
    {
        SCOPED_TRACE(hitTriggers ? "triggers are hit" : "triggers are passed");
        SetRaycastsHitTriggers(hitTriggers);
        BoxCollider& zone = MakeBox("Zone", Vector3f(0, 3, 0), Vector3f(2, 2, 2));
        zone.SetIsTrigger(true);
        // The shape is made again once both the setting and the trigger flag are in place, so the
        // ray meets one built under them.
        zone.RecreateShape();
        RaycastHit hit;
        const Ray down(Vector3f(0, 10, 0), Vector3f(0, -1, 0));
        ASSERT_TRUE(m_Physics->Raycast(down, kInfinity, hit, -1));
        EXPECT_EQ(hit.collider, hitTriggers ? &zone : &floor);
        // The zone is 2 high around y 3, so its top is at 4; the floor's is at 0.5.
        EXPECT_NEAR(hit.point.y, hitTriggers ? 4.0f : 0.5f, 1e-4f);
        // Removed so that the second round meets a single zone, made after the setting changed.
        DestroyObjectImmediately(&zone.GetGameObject());
    }
}

TEST_F(RaycastTest, TheScriptsRayCastNormalisesItsDirectionAndClearsTheCollider)
{
    MakeBox("Floor", Vector3f(0, 0, 0), Vector3f(10, 1, 10));
    struct Case
    {
        const char* name;
        Vector3f direction;
        float distance;
        bool hits;
        float expectedDistance;
    };
    // The ray starts at y 5 and the floor's top is at 0.5, so a hit is 4.5 away. In the third case
    // a direction of length 10 used as it stands would reach 40 units; a miss at limit 4 proves it
    // was normalised. The last two directions are too short to normalise and count as misses.
    const Case cases[] = {
        { "a long direction counts in world units", Vector3f(0, -10, 0), kInfinity, true, 4.5f },
        { "a unit direction", Vector3f(0, -1, 0), 5.0f, true, 4.5f },
        { "too short to reach", Vector3f(0, -10, 0), 4.0f, false, 0.0f },
        { "no direction", Vector3f(0, 0, 0), kInfinity, false, 0.0f },
        { "barely a direction", Vector3f(0, -0.00001f, 0), kInfinity, false, 0.0f },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RaycastHit hit;
        // A recognisable value, to tell a point written by the call from one left untouched.
        hit.point = Vector3f(7, 7, 7);
        // Whatever the caller's record held: the answer replaces it.
        hit.collider = reinterpret_cast<Collider*>(&hit);
        const bool found = Physics_INTERNAL_CALL_Internal_Raycast(Vector3f(0, 5, 0), c.direction, hit, c.distance, kAllButIgnoreRaycast);
        EXPECT_EQ(found, c.hits);
        // Without the scripting runtime no collider has a managed wrapper.
        EXPECT_EQ(hit.collider, nullptr);
        if (c.hits)
        {
            EXPECT_NEAR(hit.distance, c.expectedDistance, 1e-4f);
            ExpectNear(hit.point, Vector3f(0, 0.5f, 0), 1e-4f, "point");
        }
        else
        {
            EXPECT_EQ(hit.point, Vector3f(7, 7, 7)) << "a miss writes only the collider";
        }
    }
}
