/*
 * Checks the memory layout, constants and basic operations of the vector types, then the spherical
 * interpolation and the orthonormal basis functions. Simple operations use inputs with results
 * that are easy to verify by hand, while SlerpVector3 and OrthoNormalize are compared with long
 * double calculations built from the reference functions. Degenerate inputs such as zero, parallel
 * and opposite vectors have their own checks, because the general formulas have no direction to
 * work with there.
 */
#include "Runtime/Math/Color.h"
#include "Runtime/Math/MathUtility.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Math/Tests/MathTestSupport.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <type_traits>

namespace mathtest::VectorTests
{
namespace ref = reference;

TEST(Vector, LayoutsAreThePlainFloatsTheManagedTypesMirror)
{
    // These checks run at compile time. The offset of the last member together with the total size
    // shows that there is no padding between or after the members.
    static_assert(sizeof(Vector2f) == 8 && std::is_standard_layout_v<Vector2f>);
    static_assert(sizeof(Vector3f) == 12 && offsetof(Vector3f, z) == 8 && std::is_standard_layout_v<Vector3f>);
    static_assert(sizeof(Vector4f) == 16 && offsetof(Vector4f, w) == 12);
    static_assert(sizeof(ColorRGBAf) == 16 && offsetof(ColorRGBAf, a) == 12);
    static_assert(sizeof(ColorRGBA32) == 4 && offsetof(ColorRGBA32, a) == 3);
    static_assert(sizeof(Rectf) == 16 && offsetof(Rectf, height) == 12);
    EXPECT_TRUE(std::isinf(Vector3f::infinityVec.y));
    EXPECT_EQ(Vector3f::one, Vector3f(1, 1, 1));
    EXPECT_EQ(Vector2f::yAxis, Vector2f(0, 1));
    // Compares the bit pattern, so even a neighbouring float value would fail.
    EXPECT_EQ(Bits(Vector3f::epsilon), 0x3727C5ACu);
}

TEST(Vector, BasicOperations)
{
    EXPECT_EQ(Cross(Vector3f(1, 0, 0), Vector3f(0, 1, 0)), Vector3f(0, 0, 1));
    EXPECT_EQ(Cross(Vector3f(1, 2, 3), Vector3f(4, 5, 6)), Vector3f(-3, 6, -3));
    EXPECT_EQ(Lerp(Vector3f(0, 0, 0), Vector3f(10, -10, 2), 1.5f), Vector3f(15, -15, 3)) << "t is not clamped";
    EXPECT_EQ(Dot(Vector3f(1, 2, 3), Vector3f(4, 5, 6)), 32.0f);
    EXPECT_EQ(Magnitude(Vector3f(2, 3, 6)), 7.0f);
    EXPECT_EQ(NormalizeVector3(Vector3f(0, 3, 4)), Vector3f(0, 0.6f, 0.8f));

    // b is taken only where it is strictly smaller (larger): a NaN in b never is.
    const float nan = std::nanf("");
    const Vector3f a(1, 5, 3), b(2, nan, -3);
    const Vector3f lo = Min(a, b), hi = Max(a, b);
    EXPECT_EQ(lo.x, 1.0f);
    EXPECT_EQ(lo.y, 5.0f);
    EXPECT_EQ(lo.z, -3.0f);
    EXPECT_EQ(hi.x, 2.0f);
    EXPECT_EQ(hi.y, 5.0f);
    EXPECT_EQ(hi.z, 3.0f);
    // With the arguments swapped the NaN comes first; 5 < NaN is false, so it is kept. The order
    // of the arguments therefore matters when NaN is possible.
    EXPECT_TRUE(std::isnan(Min(b, a).y));
}

TEST(Vector, SlerpTurnsTheDirectionAndBlendsTheLength)
{
    // No pair is parallel or opposite, since the cross product used as the axis below would then
    // be zero and could not be normalised. The last pair is about 174 degrees apart, close to that
    // limit.
    const Vector3f cases[][2] = {
        { Vector3f(1, 0, 0), Vector3f(0, 2, 0) },
        { Vector3f(3, 1, -2), Vector3f(-1, 4, 0.5f) },
        { Vector3f(0, 0, 5), Vector3f(0.1f, 0, -1) },
    };
    for (const auto& c : cases)
    {
        const ref::Vec3 a = ToRef(c[0]), b = ToRef(c[1]);
        const long double la = ref::Length(a), lb = ref::Length(b);
        const ref::Vec3 axis = ref::CrossProduct(a, b);
        const long double angle = std::atan2(ref::Length(axis), ref::DotProduct(a, b));
        for (float t : { 0.0f, 0.3f, 0.5f, 1.0f, 1.25f })
        {
            // Turning a about the cross product of a and b moves it towards b, so t = 1 lands on
            // b's direction. The length is blended separately: for the first pair, t = 1.25 gives
            // 112.5 degrees and length 2.25.
            const ref::Vec3 direction = ref::Apply(ref::AxisAngleRotation(axis, t * angle), ref::Normalized(a));
            const long double length = la + (lb - la) * t;
            const ref::Vec3 expected{ direction.x * length, direction.y * length, direction.z * length };
            EXPECT_TRUE(Near(expected, SlerpVector3(c[0], c[1], t), 2e-6L)) << t;
        }
    }
}

TEST(Vector, SlerpSpecialCases)
{
    // Opposite: halfway is perpendicular to both, at the blended length.
    const Vector3f halfway = SlerpVector3(Vector3f(2, 0, 0), Vector3f(-4, 0, 0), 0.5f);
    // The blended length is 2 + (4 - 2) * 0.5 = 3. Many directions are perpendicular to the x
    // axis, so only x = 0 is required of the direction.
    EXPECT_NEAR(Magnitude(halfway), 3.0f, 1e-5f);
    EXPECT_NEAR(halfway.x, 0.0f, 1e-5f);
    // Parallel, or too short to have a direction: plain Lerp.
    EXPECT_EQ(SlerpVector3(Vector3f(1, 0, 0), Vector3f(3, 0, 0), 0.5f), Lerp(Vector3f(1, 0, 0), Vector3f(3, 0, 0), 0.5f));
    EXPECT_EQ(SlerpVector3(Vector3f(0, 0, 0), Vector3f(0, 3, 0), 0.25f), Vector3f(0, 0.75f, 0));
    EXPECT_EQ(SlerpVector3(Vector3f(1e-6f, 0, 0), Vector3f(0, 3, 0), 0.5f), Lerp(Vector3f(1e-6f, 0, 0), Vector3f(0, 3, 0), 0.5f));
}

TEST(Vector, OrthoNormalize)
{
    TestRandom random(21);
    for (int n = 0; n < 20; ++n)
    {
        Vector3f a = random.InBox(5), b = random.InBox(5);
        // Gram-Schmidt in long double.
        const ref::Vec3 ea = ref::Normalized(ToRef(a));
        const ref::Vec3 rb = ToRef(b);
        const long double d = ref::DotProduct(ea, rb);
        const ref::Vec3 eb = ref::Normalized(ref::Vec3{ rb.x - ea.x * d, rb.y - ea.y * d, rb.z - ea.z * d });
        // Overwrites both arguments, so the expected vectors must be computed before this call.
        OrthoNormalize(a, b);
        EXPECT_TRUE(Near(ea, a, 1e-6L));
        // The tolerance is wider than for a because subtracting the part along a cancels digits
        // when the two vectors are nearly parallel.
        EXPECT_TRUE(Near(eb, b, 1e-5L));
    }

    Vector3f zero(0, 0, 0), b(0, 2, 0);
    OrthoNormalize(zero, b);
    // A zero first vector is replaced by +x. b is already perpendicular to that, so it is only
    // scaled to unit length.
    EXPECT_EQ(zero, Vector3f(1, 0, 0));
    EXPECT_EQ(b, Vector3f(0, 1, 0));

    Vector3f a(0, 0, 3), parallel(0, 0, -1);
    OrthoNormalize(a, parallel);
    EXPECT_EQ(a, Vector3f(0, 0, 1));
    // Removing the part along a leaves nothing of a parallel vector, so the second result comes
    // from OrthoNormalVector, called with a after it was normalised.
    EXPECT_EQ(parallel, OrthoNormalVector(a));
}

TEST(Vector, OrthoNormalVectorIsUnitAndPerpendicular)
{
    const Vector3f normals[] = { Vector3f(0, 0, 1), Vector3f(0, 0, -1), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0.6f, 0, 0.8f), Vector3f(0.48f, 0.6f, 0.64f) };
    for (const Vector3f& n : normals)
    {
        const Vector3f p = OrthoNormalVector(n);
        EXPECT_NEAR(Magnitude(p), 1.0f, 1e-6f);
        EXPECT_NEAR(Dot(p, n), 0.0f, 1e-6f);
    }
    // The loop accepts any unit perpendicular; these two lines fix which one is chosen, and
    // OrthoNormalize passes that choice on for parallel input.
    EXPECT_EQ(OrthoNormalVector(Vector3f(0, 0, 1)), Vector3f(0, -1, 0));
    EXPECT_EQ(OrthoNormalVector(Vector3f(1, 0, 0)), Vector3f(0, 1, 0));
}
} // namespace mathtest::VectorTests
