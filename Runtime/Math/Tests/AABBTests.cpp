/*
 * Checks the box type and its intersection tests against answers worked out independently.
 * Transforms are compared with ReferenceBox, which carries the eight corners in long double and
 * boxes the images, over a table of matrices or poses crossed with kBoxes. The distance, sphere,
 * box and frustum tests use small tables whose expected values can be found by hand, with touching
 * cases that fix which side of the boundary counts as a hit. Each table row has a name that is
 * printed when it fails.
 */
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Intersection.h"
#include "Runtime/Math/MathUtility.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Tests/MathTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <type_traits>

namespace mathtest::AABBTests
{
namespace ref = reference;

namespace
{
// The independent answer for a carried box: every corner through the textbook
// map (in long double), then the smallest box around the eight images.
template<class Map>
void ReferenceBox(const AABB& box, Map map, ref::Vec3& center, ref::Vec3& extent)
{
    ref::Real lo[3], hi[3];
    // An inverted box, so that the first corner replaces both bounds on each axis.
    for (int i = 0; i < 3; ++i)
    {
        lo[i] = std::numeric_limits<ref::Real>::infinity();
        hi[i] = -std::numeric_limits<ref::Real>::infinity();
    }
    for (int corner = 0; corner < 8; ++corner)
    {
        // Bits 0, 1 and 2 of corner pick the sign on x, y and z: corner 5 (binary 101) is +x, -y,
        // +z. The centre is widened before the sum, so adding the extent does not round in float.
        const ref::Vec3 p{ static_cast<ref::Real>(box.m_Center.x) + ((corner & 1) ? box.m_Extent.x : -box.m_Extent.x),
                           static_cast<ref::Real>(box.m_Center.y) + ((corner & 2) ? box.m_Extent.y : -box.m_Extent.y),
                           static_cast<ref::Real>(box.m_Center.z) + ((corner & 4) ? box.m_Extent.z : -box.m_Extent.z) };
        const ref::Vec3 q = map(p);
        const ref::Real c[3] = { q.x, q.y, q.z };
        for (int i = 0; i < 3; ++i)
        {
            lo[i] = std::min(lo[i], c[i]);
            hi[i] = std::max(hi[i], c[i]);
        }
    }
    // Half the sum and half the difference of the bounds give back the centre and extent form that
    // AABB stores.
    center = ref::Vec3{ (lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2 };
    extent = ref::Vec3{ (hi[0] - lo[0]) / 2, (hi[1] - lo[1]) / 2, (hi[2] - lo[2]) / 2 };
}

// Treats p as having w = 1 and skips the bottom row, so there is no perspective divide. The
// matrices in MatrixCases are affine, with a bottom row of 0, 0, 0, 1.
ref::Vec3 ApplyAffine(const ref::Mat4& m, const ref::Vec3& p)
{
    return ref::Vec3{ m.m[0][0] * p.x + m.m[0][1] * p.y + m.m[0][2] * p.z + m.m[0][3],
                      m.m[1][0] * p.x + m.m[1][1] * p.y + m.m[1][2] * p.z + m.m[1][3],
                      m.m[2][0] * p.x + m.m[2][1] * p.y + m.m[2][2] * p.z + m.m[2][3] };
}

// The transpose is the inverse for a rotation matrix, which is how the pose test below uses it.
ref::Mat3 Transposed(const ref::Mat3& m)
{
    ref::Mat3 t{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            t.m[r][c] = m.m[c][r];
    return t;
}

::testing::AssertionResult BoxNear(const ref::Vec3& center, const ref::Vec3& extent, const AABB& actual)
{
    ::testing::AssertionResult c = Near(center, actual.m_Center, 1e-5L);
    // Centre and extent are compared apart, so a failure says which of the two is off.
    if (!c)
        return c << " (centre)";
    ::testing::AssertionResult e = Near(extent, actual.m_Extent, 1e-5L);
    if (!e)
        return e << " (extent)";
    return ::testing::AssertionSuccess();
}

// One box centred on the origin, one off centre with uneven extents, and one of extent 0, which
// has to stay a single point under any of the transforms.
const AABB kBoxes[] = {
    AABB(Vector3f(0, 0, 0), Vector3f(1, 2, 3)),
    AABB(Vector3f(1.5f, -2, 0.25f), Vector3f(0.5f, 0.125f, 4)),
    AABB(Vector3f(-3, 7, 2), Vector3f(0, 0, 0)),
};

// A named affine transform in long double. The tests narrow it to float for the engine and use the
// original for the reference.
struct MatrixCase
{
    const char* name;
    ref::Mat4 matrix;
};

// The negative scales catch an extent computed without absolute values, and the shear catches code
// that assumes perpendicular axes. The combined case applies scale first, then rotation, then
// translation.
std::vector<MatrixCase> MatrixCases()
{
    std::vector<MatrixCase> cases = {
        { "identity", ref::Identity4() },
        { "translation", ref::Translation(3, -4, 5) },
        { "quarter turn about z", ref::Embed(ref::RotationZ(ref::kPi / 2)) },
        { "mirror and stretch", ref::Scaling(-2, 0.5L, -1) },
        { "rotate, scale, move", ref::Multiply(ref::Multiply(ref::Translation(1, 2, 3), ref::Embed(ref::EulerRotation(0.3L, -1.1L, 2.0L))), ref::Scaling(1.5L, -0.75L, 2)) },
        { "shear", ref::Mat4{ { { 1, 0.5L, 0, 0 }, { 0, 1, -0.25L, 2 }, { 0.75L, 0, 1, -1 }, { 0, 0, 0, 1 } } } },
    };
    return cases;
}
}

TEST(AABB, LaidOutAsCentreThenExtent)
{
    // Two packed vectors of three floats make 24 bytes. These checks run at compile time, so a
    // changed layout stops the build.
    static_assert(sizeof(AABB) == 24 && std::is_standard_layout_v<AABB>);
    static_assert(offsetof(AABB, m_Center) == 0 && offsetof(AABB, m_Extent) == 12);
    const AABB box(Vector3f(1, 2, 3), Vector3f(0.5f, 1, 2));
    // Centre minus and plus extent: on z, 3 - 2 = 1 and 3 + 2 = 5. The numbers are exact in
    // binary, so equality can be tested without a tolerance.
    EXPECT_EQ(box.CalculateMin(), Vector3f(0.5f, 1, 1));
    EXPECT_EQ(box.CalculateMax(), Vector3f(1.5f, 3, 5));
}

TEST(AABB, CornerFormConvertsBothWaysAndGrowsFromEmpty)
{
    // Starting with the minimum at +infinity and the maximum at -infinity lets the first point set
    // both corners without a special case for an empty box.
    MinMaxAABB corners;
    EXPECT_EQ(corners.m_Min, Vector3f::infinityVec);
    EXPECT_EQ(corners.m_Max, -Vector3f::infinityVec);

    // One point: both corners, so a box of extent 0 around it.
    corners.Encapsulate(Vector3f(1, -2, 3));
    EXPECT_EQ(corners.m_Min, Vector3f(1, -2, 3));
    EXPECT_EQ(corners.m_Max, Vector3f(1, -2, 3));
    AABB box = MinMaxAABBToAABB(corners);
    EXPECT_EQ(box, AABB(Vector3f(1, -2, 3), Vector3f::zero));

    // More points: the per-axis extremes.
    corners.Encapsulate(Vector3f(-1, 4, 3));
    corners.Encapsulate(Vector3f(0, 0, 7));
    EXPECT_EQ(corners.m_Min, Vector3f(-1, -2, 3));
    EXPECT_EQ(corners.m_Max, Vector3f(1, 4, 7));
    box = MinMaxAABBToAABB(corners);
    // On y the corners -2 and 4 give centre 1 and extent 3; on z, 3 and 7 give centre 5 and extent
    // 2.
    EXPECT_EQ(box, AABB(Vector3f(0, 1, 5), Vector3f(1, 3, 2)));
    const MinMaxAABB back = AABBToMinMaxAABB(box);
    EXPECT_EQ(back.m_Min, corners.m_Min);
    EXPECT_EQ(back.m_Max, corners.m_Max);

    // Init has to bring a used box back to the empty state that construction gave it.
    corners.Init();
    EXPECT_EQ(corners.m_Min, Vector3f::infinityVec);
    EXPECT_EQ(corners.m_Max, -Vector3f::infinityVec);

    // The centre form grows through its corners; a point inside changes nothing.
    AABB grown(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    grown.Encapsulate(Vector3f(3, 0.5f, -1));
    // On x the range -1 to 1 stretches to -1 to 3, so the centre moves to 1 and the extent becomes
    // 2. On z the point lies on the face and changes nothing.
    EXPECT_EQ(grown, AABB(Vector3f(1, 0, 0), Vector3f(2, 1, 1)));
    grown.Encapsulate(Vector3f(0, 0, 0));
    EXPECT_EQ(grown, AABB(Vector3f(1, 0, 0), Vector3f(2, 1, 1)));
}

// Runs each matrix against each box, once through the 4x4 overload and once through the 3x3 one.
TEST(AABB, TransformMatchesTheBoxAroundTheCarriedCorners)
{
    for (const MatrixCase& c : MatrixCases())
    {
        const Matrix4x4f m = ToFloat(c.matrix);
        Matrix3x3f m3;
        m3.FromMatrix4x4(m);
        ref::Mat4 linear = c.matrix;
        // Clearing the translation column keeps the matrix 4x4, so the same ApplyAffine can serve
        // as reference for the 3x3 overload.
        linear.m[0][3] = linear.m[1][3] = linear.m[2][3] = 0;
        for (const AABB& box : kBoxes)
        {
            ref::Vec3 center, extent;
            ReferenceBox(box, [&](const ref::Vec3& p) { return ApplyAffine(c.matrix, p); }, center, extent);
            EXPECT_TRUE(BoxNear(center, extent, TransformAABB(box, m))) << c.name;

            // The 3x3 form leaves the translation out.
            ReferenceBox(box, [&](const ref::Vec3& p) { return ApplyAffine(linear, p); }, center, extent);
            EXPECT_TRUE(BoxNear(center, extent, TransformAABB(box, m3))) << c.name << " (3x3)";
        }
    }
}

// On x and y the extents 1 and 2 change places under the turn, while the centre goes from +x to
// +y. The tolerance is there because a float quarter turn has a cosine that is not exactly 0.
TEST(AABB, QuarterTurnSwapsExtentsAndMirroringKeepsThemPositive)
{
    const AABB box(Vector3f(1, 0, 0), Vector3f(1, 2, 3));
    Matrix4x4f turn;
    QuaternionToMatrix(AxisAngleToQuaternion(Vector3f::zAxis, kPI / 2), turn);
    const AABB turned = TransformAABB(box, turn);
    EXPECT_NEAR(turned.m_Extent.x, 2.0f, 1e-6f);
    EXPECT_NEAR(turned.m_Extent.y, 1.0f, 1e-6f);
    EXPECT_NEAR(turned.m_Extent.z, 3.0f, 1e-6f);
    EXPECT_NEAR(turned.m_Center.y, 1.0f, 1e-6f);

    Matrix4x4f mirror;
    mirror.SetScale(Vector3f(-1, -2, 1));
    // The y extent 2 times the scale -2 must come out as 4, not -4, while the centre does take the
    // sign: x goes from 1 to -1.
    EXPECT_EQ(TransformAABB(box, mirror), AABB(Vector3f(-1, 0, 0), Vector3f(1, 4, 3)));
}

// Checks the forward and the inverse pose transform each against the reference, then runs one
// after the other.
TEST(AABB, PoseTransformsMatchTheCarriedCornersAndUndoEachOther)
{
    struct Pose
    {
        Quaternionf rotation;
        Vector3f position;
    };
    const Pose poses[] = {
        { Quaternionf::identity, Vector3f(0, 0, 0) },
        { Quaternionf::identity, Vector3f(2, -3, 4) },
        { AxisAngleToQuaternion(Vector3f(0, 1, 0), 1.0f), Vector3f(-1, 0.5f, 2) },
        { NormalizeSafe(Quaternionf(0.3f, -0.5f, 0.2f, 0.8f)), Vector3f(5, 5, -5) },
    };
    for (const Pose& pose : poses)
    {
        const ref::Mat3 r = RotationOf(pose.rotation);
        const ref::Mat3 rt = Transposed(r);
        const ref::Vec3 p = ToRef(pose.position);
        for (const AABB& box : kBoxes)
        {
            ref::Vec3 center, extent;
            ReferenceBox(box, [&](const ref::Vec3& v) {
                const ref::Vec3 q = ref::Apply(r, v);
                return ref::Vec3{ q.x + p.x, q.y + p.y, q.z + p.z };
            }, center, extent);
            const AABB world = TransformAABBByPose(box, pose.rotation, pose.position);
            EXPECT_TRUE(BoxNear(center, extent, world));

            // Undoing a pose reverses its order: take the position off first, then turn back with
            // the transpose. Here box itself is the input, not the world box.
            ReferenceBox(box, [&](const ref::Vec3& v) { return ref::Apply(rt, ref::Vec3{ v.x - p.x, v.y - p.y, v.z - p.z }); }, center, extent);
            EXPECT_TRUE(BoxNear(center, extent, InverseTransformAABBByPose(box, pose.rotation, pose.position)));

            // Back into the body: the centre returns; a turned box only grows.
            const AABB back = InverseTransformAABBByPose(world, pose.rotation, pose.position);
            EXPECT_TRUE(Near(ToRef(box.m_Center), back.m_Center, 1e-5L));
            // Each step boxes a turned box, so the size is not restored. For the box with extents
            // 1, 2, 3 turned 1 radian about y, the x extent goes from 1 to about 3.06 and then to
            // about 3.73. The slack covers float rounding.
            for (int i = 0; i < 3; ++i)
                EXPECT_GE(back.m_Extent[i], box.m_Extent[i] - 1e-5f);
        }
    }
}

TEST(AABB, SquaredDistanceFromPointToBox)
{
    const AABB unit(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    const AABB moved(Vector3f(10, -5, 2), Vector3f(2, 1, 0.5f));
    const struct
    {
        const char* name;
        // A reference, so unit and moved have to outlive the table.
        const AABB& box;
        Vector3f point;
        float expected;
    } cases[] = {
        { "centre", unit, Vector3f(0, 0, 0), 0 },
        { "inside", unit, Vector3f(0.5f, -0.9f, 0.1f), 0 },
        { "on a face", unit, Vector3f(1, 0, 0), 0 },
        { "on a corner", unit, Vector3f(-1, 1, -1), 0 },
        { "beyond +x", unit, Vector3f(3, 0, 0), 4 },
        { "beyond -y", unit, Vector3f(0, -4, 0.5f), 9 },
        { "off an edge", unit, Vector3f(3, 3, 0), 8 },
        { "off a corner", unit, Vector3f(-2, 2, -3), 1 + 1 + 4 },
        { "moved box", moved, Vector3f(13, -5, 3), 1 + 0.25f },
    };
    // Only the overshoot per axis counts, squared and summed. For the moved box, 13 is 1 past the
    // x face at 12 and 3 is 0.5 past the z face at 2.5: 1 + 0.25. Points inside or on the surface
    // give 0.
    for (const auto& c : cases)
        EXPECT_EQ(CalculateSqrDistance(c.point, c.box), c.expected) << c.name;
}

// Bare contact does not count as an intersection, for spheres or for boxes.
TEST(AABB, BoxAgainstSphereAndBoxIsStrict)
{
    const AABB unit(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    const struct
    {
        const char* name;
        Sphere sphere;
        bool expected;
    } spheres[] = {
        { "centre inside", Sphere(Vector3f(0.5f, 0, 0), 0.1f), true },
        { "overlapping a face", Sphere(Vector3f(2.5f, 0, 0), 2), true },
        { "touching a face", Sphere(Vector3f(3, 0, 0), 2), false },
        { "separated", Sphere(Vector3f(3, 0, 0), 1.5f), false },
        { "touching an edge", Sphere(Vector3f(4, 5, 0), 5), false },
        { "past an edge", Sphere(Vector3f(4, 5, 0), 5.01f), true },
    };
    // The centre (4, 5, 0) is 3 and 4 away from the nearest edge, so its distance is exactly 5:
    // radius 5 only touches, 5.01 overlaps.
    for (const auto& c : spheres)
        EXPECT_EQ(IntersectAABBSphere(unit, c.sphere), c.expected) << c.name;

    const struct
    {
        const char* name;
        AABB other;
        bool expected;
    } boxes[] = {
        { "same box", unit, true },
        { "inside", AABB(Vector3f(0.2f, 0.2f, 0.2f), Vector3f(0.1f, 0.1f, 0.1f)), true },
        { "overlapping", AABB(Vector3f(1.5f, 0.5f, -0.5f), Vector3f(1, 1, 1)), true },
        { "sharing a face", AABB(Vector3f(2, 0, 0), Vector3f(1, 1, 1)), false },
        { "sharing an edge", AABB(Vector3f(2, -2, 0), Vector3f(1, 1, 1)), false },
        { "separated on x", AABB(Vector3f(-3, 0, 0), Vector3f(1, 1, 1)), false },
        { "separated on z only", AABB(Vector3f(0.5f, 0.5f, 2.5f), Vector3f(1, 1, 1)), false },
        { "thin, crossing", AABB(Vector3f(0, 0, 0), Vector3f(5, 0.01f, 0.01f)), true },
    };
    // Both argument orders are tried, since the answer must not depend on which box comes first.
    for (const auto& c : boxes)
    {
        EXPECT_EQ(IntersectAABBAABB(unit, c.other), c.expected) << c.name;
        EXPECT_EQ(IntersectAABBAABB(c.other, unit), c.expected) << c.name << " (swapped)";
    }
}

TEST(AABB, FrustumRejectsOnlyBoxesWhollyOutsideOnePlane)
{
    // The cube -10 .. 10 on every axis, inner sides facing the origin.
    Plane cube[6] = {
        Plane(Vector3f(1, 0, 0), 10), Plane(Vector3f(-1, 0, 0), 10),
        Plane(Vector3f(0, 1, 0), 10), Plane(Vector3f(0, -1, 0), 10),
        Plane(Vector3f(0, 0, 1), 10), Plane(Vector3f(0, 0, -1), 10),
    };
    const struct
    {
        const char* name;
        AABB box;
        bool expected;
    } cases[] = {
        { "inside", AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), true },
        { "straddling a plane", AABB(Vector3f(10, 0, 0), Vector3f(1, 1, 1)), true },
        { "touching a plane from outside", AABB(Vector3f(11, 0, 0), Vector3f(1, 1, 1)), true },
        { "just outside a plane", AABB(Vector3f(11.5f, 0, 0), Vector3f(1, 1, 1)), false },
        { "outside the far plane", AABB(Vector3f(0, 0, -20), Vector3f(1, 1, 1)), false },
        { "enclosing the volume", AABB(Vector3f(0, 0, 0), Vector3f(50, 50, 50)), true },
    };
    // A box passes a plane when the signed distance of its centre plus its reach along the normal
    // is not negative. Centre x = 11 gives -1 + 1 = 0 and passes; 11.5 gives -1.5 + 1 = -0.5 and
    // is rejected.
    for (const auto& c : cases)
        EXPECT_EQ(IntersectAABBFrustum(c.box, cube), c.expected) << c.name;

    // Each plane is tested alone: a box beyond a corner of a slanted volume, on
    // the inner side of every plane, passes although it lies outside.
    const float s = std::sqrt(0.5f);
    // The first two planes keep the points with x >= |y|. The z pair is repeated to fill the six
    // places.
    Plane wedge[6] = {
        Plane(Vector3f(s, s, 0), 0), Plane(Vector3f(s, -s, 0), 0),
        Plane(Vector3f(0, 0, 1), 10), Plane(Vector3f(0, 0, -1), 10),
        Plane(Vector3f(0, 0, 1), 10), Plane(Vector3f(0, 0, -1), 10),
    };
    // The box ends at x = -1, outside the wedge. Against each slanted plane its centre is at about
    // -1.41 but its reach is (1 + 3) * s, about 2.83, so neither plane rejects it.
    const AABB behindApex(Vector3f(-2, 0, 0), Vector3f(1, 3, 1));
    EXPECT_TRUE(IntersectAABBFrustum(behindApex, wedge));
}
} // namespace mathtest::AABBTests
