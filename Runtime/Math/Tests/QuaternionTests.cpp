/*
 * Checks the engine's single-precision quaternion functions against long double results from the
 * reference namespace, or against values simple enough to work out by hand. Inputs and expected
 * rotations mostly come from FromAxisAngle, which does not call the engine's own axis-angle
 * function, so an engine error cannot cancel itself out. Two quaternions can stand for one
 * rotation, and angles repeat each turn, so results are compared as matrices or through
 * SameQuaternion and SameAngle, which remove that ambiguity. The tests share no state and can run
 * in any order.
 */
#include "Runtime/Math/MathUtility.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Tests/MathTestSupport.h"

#include <gtest/gtest.h>

namespace mathtest::QuaternionTests
{
namespace ref = reference;

namespace
{
Quaternionf FromAxisAngle(const ref::Vec3& axis, long double angle)
{
    // Callers may pass an axis of any length except zero: a zero axis would divide 0 by 0 here and
    // put NaN into the quaternion.
    const ref::Vec3 u = ref::Normalized(axis);
    const long double s = std::sin(angle / 2);
    // The parts are axis * sin(angle / 2) and cos(angle / 2), rounded to float only at the end. A
    // half turn about y gives (0, 1, 0, 0) up to rounding.
    return Quaternionf(static_cast<float>(u.x * s), static_cast<float>(u.y * s), static_cast<float>(u.z * s), static_cast<float>(std::cos(angle / 2)));
}

// q and -q are the same rotation.
::testing::AssertionResult SameQuaternion(const Quaternionf& expected, const Quaternionf& actual, float tolerance)
{
    // A negative dot product means actual lies nearer to -expected, so it is flipped first.
    // Expected (0, 0, 0, 1) and actual (0, 0, 0, -1) give -1, and after the flip they match.
    const float sign = Dot(expected, actual) < 0 ? -1.0f : 1.0f;
    const Quaternionf a = actual * sign;
    // Written as "within tolerance" so that a NaN component makes the comparison false and ends in
    // the failure branch.
    if (std::fabs(a.x - expected.x) <= tolerance && std::fabs(a.y - expected.y) <= tolerance && std::fabs(a.z - expected.z) <= tolerance &&
        std::fabs(a.w - expected.w) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected +-(" << expected.x << ", " << expected.y << ", " << expected.z << ", " << expected.w << ") but was (" << actual.x
                                         << ", " << actual.y << ", " << actual.z << ", " << actual.w << ")";
}

// Angles compared modulo a full turn.
::testing::AssertionResult SameAngle(long double expected, float actual, long double tolerance)
{
    // fmod keeps the sign of its first argument, so d lies strictly within one turn of zero and a
    // single correction below brings it into -pi to pi. Expected -1 and actual 5.28 give 6.28,
    // which becomes about -0.003.
    long double d = std::fmod(static_cast<long double>(actual) - expected, 2 * ref::kPi);
    if (d > ref::kPi)
        d -= 2 * ref::kPi;
    if (d < -ref::kPi)
        d += 2 * ref::kPi;
    if (std::fabs(d) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected " << static_cast<double>(expected) << " but was " << actual;
}

// The classical slerp: q1 (q1^-1 q2)^t along the shorter arc, in long double.
ref::Mat3 ReferenceSlerp(const Quaternionf& q1, const Quaternionf& q2, long double t)
{
    long double a[4] = { q1.x, q1.y, q1.z, q1.w };
    long double b[4] = { q2.x, q2.y, q2.z, q2.w };
    long double d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    // Negating b keeps its rotation but makes the angle between the two quaternions at most 90
    // degrees, which is the shorter way round.
    if (d < 0)
    {
        for (long double& e : b)
            e = -e;
        d = -d;
    }
    // Rounding can push the dot product of two unit quaternions slightly above 1, where acos would
    // return NaN. Theta is half the angle of the rotation that leads from q1 to q2.
    const long double theta = std::acos(std::fmin(d, 1.0L));
    long double r[4];
    // Divides by sin(theta), so the two inputs must be different rotations; equal ones would give
    // 0 / 0.
    for (int i = 0; i < 4; ++i)
        r[i] = (a[i] * std::sin((1 - t) * theta) + b[i] * std::sin(t * theta)) / std::sin(theta);
    return ref::QuaternionRotation(r[0], r[1], r[2], r[3]);
}
}

TEST(Quaternion, LayoutAndIdentity)
{
    static_assert(sizeof(Quaternionf) == 16 && std::is_standard_layout_v<Quaternionf>);
    EXPECT_EQ(Quaternionf(), Quaternionf(0, 0, 0, 1));
    EXPECT_EQ(Quaternionf::identity, Quaternionf(0, 0, 0, 1));
}

TEST(Quaternion, ProductComposesRotationsRightToLeft)
{
    TestRandom random(11);
    for (int n = 0; n < 20; ++n)
    {
        const Quaternionf a = FromAxisAngle(ToRef(random.InBox(1)), random.Range(-3, 3));
        const Quaternionf b = FromAxisAngle(ToRef(random.InBox(1)), random.Range(-3, 3));
        // With column vectors the product of the matrices applies b first and then a, and
        // QuaternionMultiply(a, b) must keep that order. The next check repeats this through the
        // engine's own matrix conversion, with a wider tolerance.
        EXPECT_TRUE(Near(ref::Multiply(RotationOf(a), RotationOf(b)), ToFloat(RotationOf(QuaternionMultiply(a, b))), 1e-6L));
        Matrix3x3f m;
        QuaternionToMatrix(QuaternionMultiply(a, b), m);
        EXPECT_TRUE(Near(ref::Multiply(RotationOf(a), RotationOf(b)), m, 2e-6L));
        EXPECT_TRUE(SameQuaternion(Quaternionf(0, 0, 0, 1), QuaternionMultiply(a, Inverse(a)), 1e-6f));
    }
    // Inverse only negates x, y and z. The squared length here is 30 and is not divided out, so
    // the result undoes the rotation only for unit quaternions.
    EXPECT_EQ(Inverse(Quaternionf(1, 2, 3, 4)), Quaternionf(-1, -2, -3, 4));
}

TEST(Quaternion, ToMatrixMatchesAxisAngleReference)
{
    const Quaternionf q = FromAxisAngle({ 1, -2, 0.5L }, 2.5L);
    Matrix4x4f m;
    // The matrix starts with a translation because the expected matrix has none: the conversion
    // must overwrite the whole 4x4 matrix, not just its rotation part.
    m.SetTranslate(Vector3f(5, 5, 5));
    QuaternionToMatrix(q, m);
    EXPECT_TRUE(Near(ref::Embed(ref::AxisAngleRotation({ 1, -2, 0.5L }, 2.5L)), m, 1e-6L));
}

TEST(Quaternion, MatrixToQuaternionCoversEveryBranch)
{
    // The trace of a rotation is 1 + 2 cos(angle): about 2.76 for 0.5, about -1 for 3.1 and 0 for
    // a third of a turn. Near a half turn w is close to 0, and the largest diagonal element
    // belongs to the main axis, so x, y and z each need a case.
    const struct
    {
        const char* name;
        ref::Vec3 axis;
        long double angle;
    } cases[] = {
        { "positive trace", { 1, 2, 3 }, 0.5L },
        { "half turn about x", { 1, 0.01L, 0.02L }, 3.1L },
        { "half turn about y", { 0.02L, 1, -0.01L }, 3.1L },
        { "half turn about z", { -0.01L, 0.02L, 1 }, 3.1L },
        { "exact half turn about y", { 0, 1, 0 }, ref::kPi },
        { "zero trace", { 1, 1, 1 }, 2 * ref::kPi / 3 },
    };
    for (const auto& c : cases)
    {
        const Quaternionf q = MatrixToQuaternion(ToFloat(ref::AxisAngleRotation(c.axis, c.angle)));
        EXPECT_TRUE(SameQuaternion(FromAxisAngle(c.axis, c.angle), q, 2e-6f)) << c.name;
        EXPECT_NEAR(Magnitude(q), 1.0f, 1e-6f) << c.name;
    }
}

TEST(Quaternion, EulerAnglesComposeYThenXThenZ)
{
    const float cases[][3] = { { 0, 0, 0 }, { 0.3f, 0, 0 }, { 0, 1.2f, 0 }, { 0, 0, -2 }, { 0.5f, 1.0f, 1.5f }, { -1.0f, 4.0f, 2.5f }, { 1.5f, -0.4f, 0.2f } };
    for (const auto& e : cases)
    {
        const Quaternionf q = EulerToQuaternion(Vector3f(e[0], e[1], e[2]));
        // The name gives the order of the matrix product, Ry * Rx * Rz; a vector is therefore
        // turned about z first. Comparing matrices also makes the sign of q irrelevant.
        EXPECT_TRUE(Near(ref::EulerRotation(e[0], e[1], e[2]), ToFloat(RotationOf(q)), 1e-6L)) << e[0] << ", " << e[1] << ", " << e[2];
    }
    // Python: the rotation for (90, 0, 0) degrees, (sin 45, 0, 0, cos 45).
    EXPECT_TRUE(SameQuaternion(Quaternionf(0.70710677f, 0, 0, 0.70710677f), EulerToQuaternion(Vector3f(kPI / 2, 0, 0)), 1e-7f));
}

TEST(Quaternion, EulerRoundTripReturnsTheAnglesInOneTurn)
{
    TestRandom random(12);
    for (int n = 0; n < 200; ++n)
    {
        // x within (-pi/2, pi/2), away from the poles, where the decomposition is unique.
        const float x = random.Range(-1.5f, 1.5f);
        // y and z span almost a full turn each way, while results come back within one positive
        // turn: -6 returns as about 0.283. That is why SameAngle is used.
        const float y = random.Range(-6.0f, 6.0f);
        const float z = random.Range(-6.0f, 6.0f);
        const Vector3f euler = QuaternionToEuler(EulerToQuaternion(Vector3f(x, y, z)));
        EXPECT_TRUE(SameAngle(x, euler.x, 1e-4L));
        EXPECT_TRUE(SameAngle(y, euler.y, 1e-4L));
        EXPECT_TRUE(SameAngle(z, euler.z, 1e-4L));
        for (int i = 0; i < 3; ++i)
        {
            // Angles down to -0.0001 may stay negative. One just below that is raised by a turn
            // and ends just under 6.2830853, which is 2 pi - 0.0001.
            EXPECT_GE(euler[i], -0.0001f);
            EXPECT_LE(euler[i], 6.2830853f);
        }
    }
}

TEST(Quaternion, MatrixToEulerAtThePolesPutsTheTurnIntoY)
{
    for (float x : { kPI / 2, -kPI / 2 })
    {
        // At a pole, y and z turn about the same vertical line, so only their combination
        // survives: y - z = 0.25 at +pi/2 and y + z = 0.75 at -pi/2. The false result reports
        // this, yet euler is still filled with a usable answer whose z is 0.
        const Matrix3x3f m = ToFloat(ref::EulerRotation(x, 0.5L, 0.25L));
        Vector3f euler;
        EXPECT_FALSE(MatrixToEuler(m, euler)) << x;
        EXPECT_EQ(euler.z, 0.0f);
        EXPECT_TRUE(SameAngle(x, euler.x, 1e-6L));
        // The same rotation, with all of the turn about the vertical in y.
        EXPECT_TRUE(Near(ToRef(m), ToFloat(ref::EulerRotation(euler.x, euler.y, euler.z)), 1e-5L)) << x;
    }
    Vector3f euler;
    EXPECT_TRUE(MatrixToEuler(ToFloat(ref::EulerRotation(0.2L, 0.3L, 0.4L)), euler));
}

TEST(Quaternion, MakePositiveMovesOneTurnAndLeavesTinyNegatives)
{
    // -0.00005 is inside the tolerance and is not moved; -0.001 is moved up a turn.
    const Vector3f small = QuaternionToEuler(EulerToQuaternion(Vector3f(0, -0.00005f, 0)));
    EXPECT_NEAR(small.y, -0.00005f, 1e-7f);
    const Vector3f moved = QuaternionToEuler(EulerToQuaternion(Vector3f(0, -0.001f, 0)));
    // -0.001 + 6.2831853 is about 6.282185; the tolerance covers the float rounding of the round
    // trip.
    EXPECT_NEAR(moved.y, 6.2821856f, 1e-6f);
    // ToEuler does not normalise: a scaled quaternion skews the matrix, not the rule.
    EXPECT_EQ(QuaternionToEuler(Quaternionf(0, 0, 0, 1)), Vector3f(0, 0, 0));
}

TEST(Quaternion, AxisAngle)
{
    EXPECT_EQ(AxisAngleToQuaternion(Vector3f(0, 0, 0), 1.0f), Quaternionf::identity);
    // An axis this short counts as having no direction, just like the zero vector.
    EXPECT_EQ(AxisAngleToQuaternion(Vector3f(0, 0, 1e-7f), 1.0f), Quaternionf::identity);
    const Quaternionf unit = AxisAngleToQuaternion(Vector3f(0, 0.6f, 0.8f), 1.3f);
    const Quaternionf scaled = AxisAngleToQuaternion(Vector3f(0, 6, 8), 1.3f);
    EXPECT_TRUE(SameQuaternion(unit, scaled, 1e-7f));
    // Ties the engine's direction of rotation to the reference; the check above would also pass if
    // both results turned the wrong way.
    EXPECT_TRUE(SameQuaternion(FromAxisAngle({ 0, 0.6L, 0.8L }, 1.3L), unit, 1e-7f));
}

TEST(Quaternion, FromToRotation)
{
    EXPECT_EQ(FromToQuaternionSafe(Vector3f(0, 0, 0), Vector3f(1, 0, 0)), Quaternionf::identity);
    EXPECT_EQ(FromToQuaternionSafe(Vector3f(1, 0, 0), Vector3f(0, 0, 1e-6f)), Quaternionf::identity);

    // Any lengths: the rotation of the directions.
    const Quaternionf q = FromToQuaternionSafe(Vector3f(2, 0, 0), Vector3f(0, 0, 5));
    // The cross product of +x and +z is -y, so the quarter turn is about -y; the lengths 2 and 5
    // have no influence.
    EXPECT_TRUE(SameQuaternion(FromAxisAngle({ 0, -1, 0 }, ref::kPi / 2), q, 1e-6f));

    TestRandom random(13);
    for (int n = 0; n < 30; ++n)
    {
        const Vector3f from = random.InBox(3);
        const Vector3f to = random.InBox(3);
        const ref::Vec3 f = ref::Normalized(ToRef(from)), t = ref::Normalized(ToRef(to));
        const ref::Vec3 axis = ref::CrossProduct(f, t);
        // atan2 of the cross product's length and the dot product gives an angle from 0 to pi and
        // stays accurate near both ends, where acos loses digits.
        const Quaternionf expected = FromAxisAngle(axis, std::atan2(ref::Length(axis), ref::DotProduct(f, t)));
        EXPECT_TRUE(SameQuaternion(expected, FromToQuaternionSafe(from, to), 2e-6f));
    }

    // Opposite vectors: a half turn about an axis perpendicular to both; from +x the
    // axis comes from the cross product with +y, so the turn is about y.
    const Quaternionf half = FromToQuaternionSafe(Vector3f(1, 0, 0), Vector3f(-1, 0, 0));
    EXPECT_TRUE(SameQuaternion(Quaternionf(0, 1, 0, 0), half, 1e-7f));
    const Quaternionf other = FromToQuaternionSafe(Vector3f(0, 0.6f, 0.8f), Vector3f(0, -0.6f, -0.8f));
    // Many axes are perpendicular to this pair, so the test fixes only the properties each of them
    // has: w is cos(90 degrees) = 0, and the axis has no component along the vectors.
    EXPECT_NEAR(other.w, 0.0f, 1e-6f);
    EXPECT_NEAR(other.y * 0.6f + other.z * 0.8f, 0.0f, 1e-6f) << "the axis is perpendicular to the vectors";
}

TEST(Quaternion, LookRotation)
{
    const Vector3f views[] = { Vector3f(0, 0, 1), Vector3f(1, 0, 0), Vector3f(3, 4, -5), Vector3f(-0.2f, -1, 0.1f) };
    for (const Vector3f& view : views)
    {
        Quaternionf q;
        ASSERT_TRUE(LookRotationToQuaternion(view, Vector3f(0, 1, 0), q));
        const ref::Mat3 r = RotationOf(q);
        // +Z goes to the view direction, and +Y to the unit vector in the plane of
        // view and up that is perpendicular to view, on up's side.
        EXPECT_TRUE(Near(ref::Normalized(ToRef(view)), ToFloat(r).MultiplyVector3(Vector3f::zAxis), 1e-6L));
        const ref::Vec3 v = ref::Normalized(ToRef(view));
        // This is up - v * dot(v, up) with up = (0, 1, 0), where the dot product is just v.y. It
        // would be zero for a vertical view, so none of the views is parallel to up.
        ref::Vec3 expectedUp{ -v.x * v.y, 1 - v.y * v.y, -v.z * v.y };
        expectedUp = ref::Normalized(expectedUp);
        EXPECT_TRUE(Near(expectedUp, ToFloat(r).MultiplyVector3(Vector3f::yAxis), 1e-6L));
    }

    // The odd values act as a marker: a zero view, a view parallel to up and a zero up must each
    // return false and leave the output as it was.
    Quaternionf untouched(1, 2, 3, 4);
    EXPECT_FALSE(LookRotationToQuaternion(Vector3f(0, 0, 0), Vector3f(0, 1, 0), untouched));
    EXPECT_FALSE(LookRotationToQuaternion(Vector3f(0, 2, 0), Vector3f(0, 1, 0), untouched));
    EXPECT_FALSE(LookRotationToQuaternion(Vector3f(0, 0, 1), Vector3f(0, 0, 0), untouched));
    EXPECT_EQ(untouched, Quaternionf(1, 2, 3, 4));
    Matrix3x3f m;
    EXPECT_FALSE(LookRotationToMatrix(Vector3f(0, 0, 1e-6f), Vector3f(0, 1, 0), m));
}

TEST(Quaternion, SlerpFollowsTheGreatArc)
{
    const Quaternionf a = FromAxisAngle({ 0, 1, 0 }, 0.3L);
    const Quaternionf b = FromAxisAngle({ 1, 1, 0 }, 2.0L);
    // The dot product of a and b is about 0.62, below the 0.95 limit, so this exercises the true
    // spherical form. The last two values of t show that it extrapolates instead of clamping.
    for (float t : { 0.0f, 0.25f, 0.5f, 0.9f, 1.0f, 1.5f, -0.5f })
        EXPECT_TRUE(Near(ReferenceSlerp(a, b, t), ToFloat(RotationOf(Slerp(a, b, t))), 2e-6L)) << t;

    // The shorter arc: -b is the same rotation as b.
    EXPECT_TRUE(SameQuaternion(Slerp(a, b, 0.3f), Slerp(a, -b, 0.3f), 1e-7f));

    // q2 = -q1 is the same rotation: every t gives q1.
    const Quaternionf negated = -a;
    for (float t : { 0.0f, 0.5f, 1.0f, 2.0f })
        EXPECT_TRUE(SameQuaternion(a, Slerp(a, negated, t), 1e-7f)) << t;

    // Close rotations (cosine 0.95 or more) take the normalised linear form.
    const Quaternionf c = FromAxisAngle({ 0, 1, 0 }, 0.5L);
    // Both turn about y, 0.2 apart, so the dot product is cos(0.1), about 0.995. The assertion
    // stops the test if changed inputs no longer reach the linear form.
    ASSERT_GE(Dot(a, c), 0.95f);
    EXPECT_EQ(Slerp(a, c, 0.4f), Lerp(a, c, 0.4f));
    // ... which only approximates the arc: for 0.2 radians apart it is off by about 1e-5.
    EXPECT_TRUE(Near(ReferenceSlerp(a, c, 0.4L), ToFloat(RotationOf(Slerp(a, c, 0.4f))), 5e-5L));
}

TEST(Quaternion, LerpTakesTheShorterArcAndNormalises)
{
    const Quaternionf a = FromAxisAngle({ 0, 0, 1 }, 0.2L);
    const Quaternionf b = FromAxisAngle({ 0, 0, 1 }, 1.0L);
    const Quaternionf mid = Lerp(a, b, 0.5f);
    // The quaternions are 0.4 apart, half of the 0.8 between the rotations, so the plain average
    // would have length cos(0.2), about 0.98.
    EXPECT_NEAR(Magnitude(mid), 1.0f, 1e-6f);
    // By symmetry the normalised midpoint lies exactly on the arc, at (0.2 + 1.0) / 2 = 0.6, so
    // the tolerance can be tight here; other values of t between the ends would deviate.
    EXPECT_TRUE(SameQuaternion(FromAxisAngle({ 0, 0, 1 }, 0.6L), mid, 1e-6f));
    EXPECT_TRUE(SameQuaternion(mid, Lerp(a, -b, 0.5f), 1e-7f));
}

TEST(Quaternion, NormalizeSafe)
{
    // Dividing by a zero length would give NaN, so the safe form falls back to the identity.
    EXPECT_EQ(NormalizeSafe(Quaternionf(0, 0, 0, 0)), Quaternionf::identity);
    EXPECT_EQ(NormalizeSafe(Quaternionf(0, 0, 0, 9e-6f)), Quaternionf::identity);
    EXPECT_EQ(NormalizeSafe(Quaternionf(0, 0, 0, 2)), Quaternionf(0, 0, 0, 1));
    EXPECT_EQ(Normalize(Quaternionf(0, 3, 0, 4)), Quaternionf(0, 0.6f, 0, 0.8f));
}
} // namespace mathtest::QuaternionTests
