/*
 * Checks the 3x3 and 4x4 matrix types, and a few scalar helpers, against the long double
 * reference. Most tests follow one path: make an input from a fixed seed or a small table, run the
 * engine on it, rebuild the result with reference functions and compare with Near. Where the exact
 * bits matter, such as for in-place calls and the order of summation, memcmp or Bits takes the
 * place of a tolerance. Each random test seeds its own generator, so tests do not influence one
 * another.
 */
#include "Runtime/Math/MathUtility.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Tests/MathTestSupport.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace mathtest::MatrixTests
{
namespace ref = reference;

namespace
{
// Fills all sixteen elements, the bottom row included, so the result is in general not affine.
// That makes the product and inverse tests cover more than rotations and translations.
Matrix4x4f RandomMatrix(TestRandom& random)
{
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m[i] = random.Range(-4.0f, 4.0f);
    return m;
}

// Lets a test write a matrix as it reads on paper, although storage runs by columns.
Matrix4x4f FromRows(const float rows[4][4])
{
    Matrix4x4f m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m.Get(r, c) = rows[r][c];
    return m;
}
}

TEST(Matrix4x4, StorageIsColumnMajorWithTranslationInColumnThree)
{
    static_assert(sizeof(Matrix4x4f) == 64 && std::is_standard_layout_v<Matrix4x4f>);
    static_assert(sizeof(Matrix3x3f) == 36 && std::is_standard_layout_v<Matrix3x3f>);
    Matrix4x4f m;
    m.SetTranslate(Vector3f(1, 2, 3));
    EXPECT_EQ(m[12], 1.0f);
    EXPECT_EQ(m[13], 2.0f);
    EXPECT_EQ(m[14], 3.0f);
    EXPECT_EQ(m.Get(1, 3), 2.0f);
    Matrix3x3f n;
    n.Get(1, 2) = 7.0f;
    // In the 3x3 type, column 2 starts at index 3 * 2 = 6, so row 1 of it is index 7.
    EXPECT_EQ(n[1 + 3 * 2], 7.0f);
    // Indices 0, 5, 10 and 15 are the diagonal.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(Matrix4x4f::identity[i], (i % 5 == 0) ? 1.0f : 0.0f);
}

TEST(Matrix4x4, ProductMatchesReferenceAndMayWriteIntoLhs)
{
    TestRandom random(1);
    for (int n = 0; n < 50; ++n)
    {
        const Matrix4x4f a = RandomMatrix(random);
        const Matrix4x4f b = RandomMatrix(random);
        Matrix4x4f out;
        MultiplyMatrices4x4(&a, &b, &out);
        EXPECT_TRUE(Near(ref::Multiply(ToRef(a), ToRef(b)), out, 1e-5L));

        // The destination is also the left operand, so an element overwritten too early would
        // spoil those computed after it. A bitwise comparison shows that the result is the same as
        // with a separate output.
        Matrix4x4f inPlace = a;
        MultiplyMatrices4x4(&inPlace, &b, &inPlace);
        EXPECT_EQ(std::memcmp(&inPlace, &out, sizeof(out)), 0);

        Matrix4x4f viaOperator = a;
        viaOperator *= b;
        EXPECT_EQ(std::memcmp(&viaOperator, &out, sizeof(out)), 0);
    }
}

TEST(Matrix4x4, ProductSumsInColumnOrderForReproducibleBits)
{
    // Each element is lhs[r,0]*rhs[0,c] + lhs[r,1]*rhs[1,c] + ... summed left to right
    // in float; any other order or a fused multiply-add would change these bits.
    TestRandom random(2);
    const Matrix4x4f a = RandomMatrix(random);
    const Matrix4x4f b = RandomMatrix(random);
    Matrix4x4f out;
    MultiplyMatrices4x4(&a, &b, &out);
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
        {
            // volatile makes each partial sum a stored float, so no extra precision carries over
            // from one addition to the next.
            volatile float sum = a.Get(r, 0) * b.Get(0, c);
            sum = sum + a.Get(r, 1) * b.Get(1, c);
            sum = sum + a.Get(r, 2) * b.Get(2, c);
            sum = sum + a.Get(r, 3) * b.Get(3, c);
            EXPECT_EQ(Bits(out.Get(r, c)), Bits(sum)) << r << ", " << c;
        }
    }
}

TEST(Matrix4x4, InverseMatchesCofactorReference)
{
    TestRandom random(3);
    int tested = 0;
    // Counts accepted matrices and not attempts, so 40 inverses are checked however many draws are
    // skipped. The fixed seed keeps the selection the same on each run.
    while (tested < 40)
    {
        const Matrix4x4f m = RandomMatrix(random);
        bool ok = false;
        const ref::Mat4 expected = ref::Inverse(ToRef(m), &ok);
        // Keep to well-conditioned matrices, where float can be held to a tight bound.
        long double largest = 0;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                largest = std::fmax(largest, std::fabs(expected.m[r][c]));
        // Large elements in the inverse mean a nearly singular input, where small float errors
        // grow beyond the tolerance used below.
        if (!ok || largest > 10)
            continue;
        ++tested;
        Matrix4x4f inverse;
        // An ASSERT and not an EXPECT: after a failed inversion there is no result worth
        // comparing.
        ASSERT_TRUE(Matrix4x4f::Invert(m, inverse));
        EXPECT_TRUE(Near(expected, inverse, 1e-4L));
    }
}

TEST(Matrix4x4, InverseNeedsPivotingAndWorksInPlace)
{
    // Zeros on the diagonal: without row exchanges the first pivot would be 0.
    const float rows[4][4] = { { 0, 2, 0, 0 }, { 3, 0, 0, 0 }, { 0, 0, 0, 4 }, { 0, 0, 5, 1 } };
    Matrix4x4f m = FromRows(rows);
    // Has to be taken before the call below, which overwrites m.
    const ref::Mat4 expected = ref::Inverse(ToRef(m));
    // Source and destination are the same object, so the inversion must not lose input it still
    // needs.
    ASSERT_TRUE(Matrix4x4f::Invert(m, m));
    EXPECT_TRUE(Near(expected, m, 1e-6L));
}

// A failed inversion must leave zeros in the destination, not a half-finished result or the old
// content. Each case is run with a separate destination and again in place, where the input itself
// is replaced by zeros.
TEST(Matrix4x4, SingularInverseFailsWithZeros)
{
    struct Case
    {
        const char* name;
        float rows[4][4];
    };
    // Four ways to have no inverse: no content at all, rows that depend on each other, a column
    // that contributes nothing, and a scale that flattens z.
    const Case cases[] = {
        { "all zeros", { { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, { 0, 0, 0, 0 } } },
        { "two equal rows", { { 1, 2, 3, 4 }, { 5, 6, 7, 8 }, { 1, 2, 3, 4 }, { 0, 0, 0, 1 } } },
        { "zero column", { { 1, 0, 3, 4 }, { 5, 0, 7, 8 }, { 2, 0, 1, 4 }, { 0, 0, 0, 1 } } },
        { "flat scale", { { 1, 0, 0, 0 }, { 0, 1, 0, 0 }, { 0, 0, 0, 0 }, { 0, 0, 0, 1 } } },
    };
    for (const Case& c : cases)
    {
        Matrix4x4f dst;
        EXPECT_FALSE(Matrix4x4f::Invert(FromRows(c.rows), dst)) << c.name;
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(dst[i], 0.0f) << c.name;
        Matrix4x4f inPlace = FromRows(c.rows);
        EXPECT_FALSE(Matrix4x4f::Invert(inPlace, inPlace)) << c.name;
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(inPlace[i], 0.0f) << c.name;
    }
}

TEST(Matrix3x3, InvertGoesThroughTheFourByFour)
{
    // A rotation times an uneven scale, so that the inverse differs from the transpose; a plain
    // transpose would not pass.
    Matrix3x3f m = ToFloat(ref::Multiply(ref::AxisAngleRotation({ 1, 2, 3 }, 0.7L), ref::Mat3{ { { 2, 0, 0 }, { 0, 3, 0 }, { 0, 0, 0.5L } } }));
    // The reference inverts 4x4 matrices, so the 3x3 is embedded in one and only the upper 3x3 of
    // the result is compared.
    const ref::Mat4 expected = ref::Inverse(ref::Embed(ToRef(m)));
    ASSERT_TRUE(m.Invert());
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(m.Get(r, c), static_cast<double>(expected.m[r][c]), 1e-6) << r << ", " << c;

    // The inverse of a rotation is its transpose, so transposing that again gives back the matrix
    // at the start.
    Matrix3x3f transposed = ToFloat(ref::RotationZ(0.3L));
    transposed.InvertTranspose();
    EXPECT_TRUE(Near(ref::RotationZ(0.3L), transposed, 1e-6L)) << "a rotation's inverse transpose is itself";

    Matrix3x3f singular;
    // Scale 0 on y leaves no inverse, and the zero-filled result is expected here as in the 4x4
    // case.
    singular.SetScale(Vector3f(1, 0, 1));
    EXPECT_FALSE(singular.Invert());
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(singular[i], 0.0f);
}

// Builds the same transform from float parts and from reference matrices, then compares each
// setter with the product it stands for.
TEST(Matrix4x4, TransformCompositionsMatchReference)
{
    const Vector3f position(1.5f, -2.0f, 10.0f);
    const Vector3f scale(2.0f, 0.5f, -3.0f);
    const ref::Vec3 axis{ 0.3L, -1, 0.4L };
    const long double angle = 1.1L;
    const ref::Vec3 unitAxis = ref::Normalized(axis);
    // A rotation by angle about a unit axis has the vector part axis * sin(angle / 2) and the
    // scalar part cos(angle / 2), hence the normalised axis.
    const Quaternionf q(static_cast<float>(unitAxis.x * std::sin(angle / 2)), static_cast<float>(unitAxis.y * std::sin(angle / 2)),
                        static_cast<float>(unitAxis.z * std::sin(angle / 2)), static_cast<float>(std::cos(angle / 2)));
    const ref::Mat4 R = ref::Embed(ref::AxisAngleRotation(axis, angle));
    const ref::Mat4 T = ref::Translation(position.x, position.y, position.z);
    const ref::Mat4 S = ref::Scaling(scale.x, scale.y, scale.z);

    Matrix4x4f m;
    m.SetTRS(position, q, scale);
    // T * R * S applied to a point scales first, then turns, then moves.
    EXPECT_TRUE(Near(ref::Multiply(ref::Multiply(T, R), S), m, 1e-6L));

    m.SetTR(position, q);
    EXPECT_TRUE(Near(ref::Multiply(T, R), m, 1e-6L));

    m.SetTRInverse(position, q);
    EXPECT_TRUE(Near(ref::Inverse(ref::Multiply(T, R)), m, 1e-5L));

    // Translate and Scale multiply on the right, whatever is there already.
    TestRandom random(4);
    // A base with arbitrary content shows the side of the multiplication: on the left, or with the
    // old content dropped, the results would differ.
    const Matrix4x4f base = RandomMatrix(random);
    m = base;
    m.Translate(position);
    EXPECT_TRUE(Near(ref::Multiply(ToRef(base), T), m, 1e-5L));
    m = base;
    m.Scale(scale);
    EXPECT_TRUE(Near(ref::Multiply(ToRef(base), S), m, 1e-6L));

    m.SetScale(scale);
    // Tolerance 0: the scale goes into the diagonal unchanged, so there is no rounding to allow
    // for.
    EXPECT_TRUE(Near(S, m, 0));
    m.SetTranslate(position);
    EXPECT_TRUE(Near(T, m, 0));

    Matrix3x3f upper;
    upper.FromMatrix4x4(ToFloat(ref::Multiply(T, R)));
    EXPECT_TRUE(Near(ref::AxisAngleRotation(axis, angle), upper, 1e-6L));
    // m still holds the translation set above. Comparing with R alone shows that FromMatrix3x3
    // clears it.
    m.FromMatrix3x3(upper);
    EXPECT_TRUE(Near(R, m, 1e-6L));
}

TEST(Matrix4x4, ProjectionsMatchTextbookFormulas)
{
    struct OrthoCase
    {
        float l, r, b, t, n, f;
    };
    // A symmetric volume, a 480 by 320 one with y pointing down (bottom 320, top 0), and one off
    // centre on each axis.
    for (const OrthoCase& c : { OrthoCase{ -1, 1, -1, 1, -1, 1 }, OrthoCase{ 0, 480, 320, 0, -100, 100 }, OrthoCase{ -3.5f, 7, 2, 9, 0.3f, 1000 } })
    {
        Matrix4x4f m;
        m.SetOrtho(c.l, c.r, c.b, c.t, c.n, c.f);
        EXPECT_TRUE(Near(ref::Orthographic(c.l, c.r, c.b, c.t, c.n, c.f), m, 1e-6L));
    }

    struct PerspectiveCase
    {
        float fovy, aspect, n, f;
    };
    for (const PerspectiveCase& c : { PerspectiveCase{ 60, 1.5f, 0.3f, 1000 }, PerspectiveCase{ 90, 1, 1, 10 }, PerspectiveCase{ 10, 0.75f, 0.01f, 50 } })
    {
        Matrix4x4f m;
        m.SetPerspective(c.fovy, c.aspect, c.n, c.f);
        EXPECT_TRUE(Near(ref::Perspective(c.fovy, c.aspect, c.n, c.f), m, 1e-5L));

        // The cotangent of half the field of view, which is given in degrees, so the factor is pi
        // / 360. For 90 degrees this is 1 / tan(45°) = 1.
        const long double cotangent = 1 / std::tan(static_cast<long double>(c.fovy) * ref::kPi / 360);
        m.SetPerspectiveCotan(static_cast<float>(cotangent), c.n, c.f);
        // The cotangent form takes no aspect, so it is compared with a reference of aspect 1
        // whatever the case says.
        ref::Mat4 expected = ref::Perspective(c.fovy, 1, c.n, c.f);
        EXPECT_TRUE(Near(expected, m, 1e-5L));
    }
}

// Checks the batch and single-point forms on eight random points. The matrix has a random bottom
// row, but the expected values use only the top three rows, so a perspective divide would show up
// as a mismatch.
TEST(Matrix4x4, PointsAndDirectionsTransformAsReference)
{
    TestRandom random(5);
    const Matrix4x4f m = RandomMatrix(random);
    const ref::Mat4 r = ToRef(m);
    Vector3f points[8];
    for (Vector3f& p : points)
        p = random.InBox(100);
    Vector3f transformed[8];
    Vector3f directions[8];
    m.MultiplyPoints3(points, transformed, 8);
    m.MultiplyVectors3(points, directions, 8);
    for (int i = 0; i < 8; ++i)
    {
        // The fourth component 1 brings in the translation column for points; the direction sum
        // stops at k < 3 and leaves it out.
        const long double p[4] = { points[i].x, points[i].y, points[i].z, 1 };
        ref::Vec3 point{}, direction{};
        long double* outPoint[3] = { &point.x, &point.y, &point.z };
        long double* outDirection[3] = { &direction.x, &direction.y, &direction.z };
        for (int row = 0; row < 3; ++row)
        {
            for (int k = 0; k < 4; ++k)
                *outPoint[row] += r.m[row][k] * p[k];
            for (int k = 0; k < 3; ++k)
                *outDirection[row] += r.m[row][k] * p[k];
        }
        EXPECT_TRUE(Near(point, transformed[i], 1e-4L));
        EXPECT_TRUE(Near(direction, directions[i], 1e-4L));
        // The single call must agree with the batch exactly, not just within a tolerance.
        EXPECT_EQ(m.MultiplyPoint3(points[i]), transformed[i]);
    }
    // In place.
    m.MultiplyPoints3(points, points, 8);
    EXPECT_EQ(std::memcmp(points, transformed, sizeof(points)), 0);

    Matrix3x3f rotation = ToFloat(ref::RotationX(0.5L));
    EXPECT_TRUE(Near(ref::Apply(ref::RotationX(0.5L), { 1, 2, 3 }), rotation.MultiplyVector3(Vector3f(1, 2, 3)), 1e-6L));
}

TEST(Matrix4x4, ComposeMatrixArrayMultipliesBaseThenEach)
{
    TestRandom random(6);
    const Matrix4x4f base = RandomMatrix(random);
    Matrix4x4f a[3], b[3], out[3];
    for (int i = 0; i < 3; ++i)
    {
        a[i] = RandomMatrix(random);
        b[i] = RandomMatrix(random);
    }
    // Each output is base * a[i] * b[i] on its own and does not build on the previous one. Random
    // matrices do not commute in general, so a wrong order would be noticed.
    ComposeMatrixArray4x4(&base, a, b, out, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Near(ref::Multiply(ref::Multiply(ToRef(base), ToRef(a[i])), ToRef(b[i])), out[i], 1e-4L));
}

TEST(Matrix4x4, CompareApproximatelyIsStrict)
{
    Matrix4x4f a, b;
    b[7] = 0.5f;
    // The difference is 0.5 in one element: a tolerance just above it accepts, and one equal to it
    // rejects.
    EXPECT_TRUE(CompareApproximately(a, b, 0.5001f));
    EXPECT_FALSE(CompareApproximately(a, b, 0.5f));
    // Comparisons with NaN are false, so even a huge tolerance must not let it pass.
    b[7] = std::nanf("");
    EXPECT_FALSE(CompareApproximately(a, b, 1e30f));
}

TEST(Matrix3x3, BasesAndTranspose)
{
    // Nine different values that are not orthonormal: the test is about where each element goes,
    // so no two places can be confused.
    const Vector3f x(1, 2, 3), y(4, 5, 6), z(7, 8, 9);
    Matrix3x3f basis, inverse;
    basis.SetBasis(x, y, z);
    inverse.SetOrthoNormalBasisInverse(x, y, z);
    for (int r = 0; r < 3; ++r)
    {
        EXPECT_EQ(basis.Get(r, 0), x[r]);
        EXPECT_EQ(basis.Get(r, 2), z[r]);
        EXPECT_EQ(inverse.Get(0, r), x[r]);
        EXPECT_EQ(inverse.Get(2, r), z[r]);
    }
    // One setter puts the vectors in columns and the other in rows, so one transpose must make the
    // two equal bit for bit. That also covers the middle vector, which the loop leaves out.
    basis.Transpose();
    EXPECT_EQ(std::memcmp(&basis, &inverse, sizeof(basis)), 0);

    Matrix3x3f product = ToFloat(ref::RotationX(0.4L));
    // Two rotations about different axes do not commute, so this also fixes that *= puts its
    // argument on the right.
    product *= ToFloat(ref::RotationY(-1.2L));
    EXPECT_TRUE(Near(ref::Multiply(ref::RotationX(0.4L), ref::RotationY(-1.2L)), product, 1e-6L));
}

TEST(Matrix3x3, AxisAngleFollowsTheRightHandRule)
{
    // Quarter turn, negative angle, slanted axis and nearly a half turn; the axes need not be unit
    // length here.
    const struct
    {
        ref::Vec3 axis;
        long double angle;
    } cases[] = { { { 0, 0, 1 }, ref::kPi / 2 }, { { 1, 0, 0 }, -0.3L }, { { 1, 1, 1 }, 2.0L }, { { -0.2L, 0.9L, 0.1L }, 3.1L } };
    for (const auto& c : cases)
    {
        // The engine gets a unit axis, while the reference is given the axis as listed.
        const ref::Vec3 unit = ref::Normalized(c.axis);
        Matrix3x3f m;
        m.SetAxisAngle(Vector3f(static_cast<float>(unit.x), static_cast<float>(unit.y), static_cast<float>(unit.z)), static_cast<float>(c.angle));
        EXPECT_TRUE(Near(ref::AxisAngleRotation(c.axis, c.angle), m, 1e-6L));
    }
    // A quarter turn about +z takes +x to +y.
    Matrix3x3f quarter;
    quarter.SetAxisAngle(Vector3f::zAxis, kPI / 2);
    EXPECT_TRUE(Near(ref::Vec3{ 0, 1, 0 }, quarter.MultiplyVector3(Vector3f::xAxis), 1e-7L));
}

TEST(Matrix3x3, FromToRotationTakesFromOntoTo)
{
    // The first three pairs have a definite shortest rotation. The last three are opposite
    // vectors, where any perpendicular axis gives a valid half turn.
    const Vector3f cases[][2] = {
        { Vector3f(1, 0, 0), Vector3f(0, 1, 0) },
        { Vector3f(0, 0, 1), Vector3f(0.6f, 0, 0.8f) },
        { Vector3f(0.48f, 0.6f, 0.64f), Vector3f(-0.8f, 0, 0.6f) },
        { Vector3f(0, 1, 0), Vector3f(0, -1, 0) },
        { Vector3f(1, 0, 0), Vector3f(-1, 0, 0) },
        { Vector3f(0.6f, 0.8f, 0), Vector3f(-0.6f, -0.8f, 0) },
    };
    for (const auto& c : cases)
    {
        Matrix3x3f m;
        m.SetFromToRotation(c[0], c[1]);
        EXPECT_TRUE(Near(ToRef(c[1]), m.MultiplyVector3(c[0]), 1e-6L));
        // A proper rotation: orthonormal columns, determinant +1.
        const ref::Mat3 r = ToRef(m);
        // The mapping alone would also accept a mirror, which has determinant -1.
        const long double det = ref::Determinant3(r.m[0][0], r.m[0][1], r.m[0][2], r.m[1][0], r.m[1][1], r.m[1][2], r.m[2][0], r.m[2][1], r.m[2][2]);
        EXPECT_NEAR(static_cast<double>(det), 1.0, 1e-6);
        const long double cosine = ref::DotProduct(ToRef(c[0]), ToRef(c[1]));
        // For opposite vectors the cross product is 0 and names no axis, so only the mapping and
        // determinant are checked for them.
        if (cosine > -0.99L)
        {
            // The shortest rotation: about from x to by the angle between them.
            const ref::Mat3 expected = ref::AxisAngleRotation(ref::CrossProduct(ToRef(c[0]), ToRef(c[1])), std::acos(cosine));
            EXPECT_TRUE(Near(expected, m, 1e-6L));
        }
    }
    Matrix3x3f same;
    // Filled with a scale of 2 first, so an element that SetFromToRotation leaves unwritten on the
    // diagonal would show. Equal vectors must give the exact identity.
    same.SetScale(Vector3f(2, 2, 2));
    same.SetFromToRotation(Vector3f(0, 0, 1), Vector3f(0, 0, 1));
    EXPECT_TRUE(Near(ref::Identity3(), same, 0));
}

TEST(MathUtility, NextPowerOfTwoAndAngleConversions)
{
    // 0 stays 0 and a power of two maps to itself; other values go up. The last row, one above
    // 2^30, rounds up to 2^31, the highest power that 32 bits can hold.
    const uint32_t cases[][2] = { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 4 }, { 5, 8 }, { 64, 64 }, { 65, 128 }, { 0x80000000u, 0x80000000u }, { 0x40000001u, 0x80000000u } };
    for (const auto& c : cases)
        EXPECT_EQ(NextPowerOfTwo(c[0]), c[1]) << c[0];

    EXPECT_EQ(Deg2Rad(180.0f), kPI);
    EXPECT_EQ(Rad2Deg(kPI), 180.0f);
    for (float degrees : { -720.0f, -45.0f, 1.0f, 30.0f, 90.0f, 359.0f })
    {
        // The allowed error grows with the angle: 1e-6 per degree, so 7.2e-4 for -720.
        EXPECT_NEAR(Deg2Rad(degrees), static_cast<double>(degrees * ref::kPi / 180), 1e-6 * std::fabs(degrees));
        EXPECT_NEAR(Rad2Deg(Deg2Rad(degrees)), degrees, 1e-4 * std::fabs(degrees));
    }
}
} // namespace mathtest::MatrixTests
