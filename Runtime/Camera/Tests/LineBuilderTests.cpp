// Camera-facing strips: offsets, widths, texture coordinates, the two colour
// paths with their byte arithmetic, and the bounds.

#include "Runtime/Camera/LineBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Result of one build, returned by value. Each input point owns two neighbouring vertices, 2 * i
// and 2 * i + 1, and the tests index by that layout.
struct Built
{
    std::vector<StripVertex> vertices;
    MinMaxAABB bounds;
};

// Takes the parameters by value, so the output and bounds pointers set here stay in the local copy
// and a test can build again from the same parameters.
Built Build(LineParameters parameters, const std::vector<Vector3f>& points)
{
    Built built;
    // The resize must come before data() is taken, since growing the vector later could move its
    // storage.
    built.vertices.resize(points.size() * 2);
    parameters.output = built.vertices.data();
    parameters.bounds = &built.bounds;
    BuildLineStrip(parameters, points.data(), static_cast<int>(points.size()));
    return built;
}

// Seen from the side: the camera sits at (2, 0, 5) looking down -z.
LineParameters SideView()
{
    LineParameters parameters;
    // The view matrix moves the world by the negated camera position, so the point (0, 0, 1) lands
    // at (-2, 0, -4).
    parameters.matrix.SetTranslate(Vector3f(-2.0f, 0.0f, -5.0f));
    return parameters;
}

// Half the step from the even vertex to the odd one. The shared centre cancels out, so the length
// is half the strip's width at that point.
Vector2f OffsetOf(const Built& built, size_t point)
{
    const StripVertex& left = built.vertices[2 * point];
    const StripVertex& right = built.vertices[2 * point + 1];
    return Vector2f((right.position.x - left.position.x) * 0.5f, (right.position.y - left.position.y) * 0.5f);
}
} // namespace

TEST(LineStrip, TwoPointsMakeARibbonFacingTheCamera)
{
    const Built built = Build(SideView(), { Vector3f(0, 0, 0), Vector3f(0, 0, 1) });
    ASSERT_EQ(built.vertices.size(), 4u);
    for (size_t point = 0; point < 2; ++point)
    {
        const Vector2f offset = OffsetOf(built, point);
        EXPECT_FLOAT_EQ(std::sqrt(offset.x * offset.x + offset.y * offset.y), 0.5f) << point;
        // Depth is in view space, 0 - 5 and 1 - 5. The offset acts in x and y alone.
        EXPECT_EQ(built.vertices[2 * point].position.z, point == 0 ? -5.0f : -4.0f);
    }
    // u runs from 0 to 1 along the points; v is 1 on the even vertex and 0 on the odd one.
    const float expectedUV[4][2] = { { 0, 1 }, { 0, 0 }, { 1, 1 }, { 1, 0 } };
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(built.vertices[i].uv.x, expectedUV[i][0]) << i;
        EXPECT_EQ(built.vertices[i].uv.y, expectedUV[i][1]) << i;
    }
    EXPECT_EQ(built.bounds.GetMin(), Vector3f(0, 0, 0)) << "the bounds take the points as given";
    EXPECT_EQ(built.bounds.GetMax(), Vector3f(0, 0, 1));
}

TEST(LineStrip, WidthsBlendAlongThePoints)
{
    LineParameters parameters = SideView();
    parameters.startWidth = 2.0f;
    parameters.endWidth = 0.0f;
    const Built built = Build(parameters, { Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 0, 2) });
    // Full widths 2, 1 and 0, halved. At the last point both vertices coincide.
    const float halfWidths[] = { 1.0f, 0.5f, 0.0f };
    for (size_t point = 0; point < 3; ++point)
    {
        const Vector2f offset = OffsetOf(built, point);
        EXPECT_FLOAT_EQ(std::sqrt(offset.x * offset.x + offset.y * offset.y), halfWidths[point]) << point;
    }
}

TEST(LineStrip, ALineSeenEndOnHasNoOffset)
{
    // The eye ray runs along the segment: p x d is zero.
    const Built built = Build(LineParameters(), { Vector3f(0, 0, -1), Vector3f(0, 0, -3) });
    for (const StripVertex& v : built.vertices)
    {
        EXPECT_EQ(v.position.x, 0.0f);
        EXPECT_EQ(v.position.y, 0.0f);
    }
    // An inverse root of infinity here would turn the zero cross product into NaN; zero keeps the
    // offset at zero.
    EXPECT_EQ(SafeInverseSqrt(0.0f), 0.0f);
    EXPECT_EQ(SafeInverseSqrt(4.0f), 0.5f);
    // A zero direction, as two equal points would give, also yields no offset, even off the view
    // axis.
    EXPECT_EQ(ComputeStripOffset(Vector3f(1, 0, -1), Vector3f(0, 0, 0), 3.0f).x, 0.0f);
}

TEST(LineStrip, ColoursComeFromTheTwoEndsOrTheGradient)
{
    LineParameters parameters = SideView();
    parameters.startColor = ColorRGBA32(255, 0, 0, 255);
    parameters.endColor = ColorRGBA32(0, 0, 255, 0);
    const std::vector<Vector3f> three = { Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 0, 2) };
    Built built = Build(parameters, three);
    // The middle bytes are 127.5 rounded up to 128, for rising and falling channels alike.
    // LerpColorRGBA32 at factor 128 would give 127 for both, so the two colour paths are not
    // interchangeable.
    const ColorRGBA32 plain[] = { ColorRGBA32(255, 0, 0, 255), ColorRGBA32(128, 0, 128, 128), ColorRGBA32(0, 0, 255, 0) };
    for (size_t point = 0; point < 3; ++point)
    {
        EXPECT_EQ(built.vertices[2 * point].color, plain[point]) << point;
        EXPECT_EQ(built.vertices[2 * point + 1].color, plain[point]) << point;
    }

    // The gradient's end is 255/256 of the way from key 3 to key 4.
    Gradient gradient;
    const ColorRGBA32 keys[5] = { ColorRGBA32(0, 0, 0, 255), ColorRGBA32(100, 0, 0, 255), ColorRGBA32(200, 0, 0, 255),
                                  ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 255, 255, 0) };
    std::copy(keys, keys + 5, gradient.m_Colors);
    // The start and end colours stay set, so black at the first point shows that the gradient
    // takes precedence.
    parameters.gradient = &gradient;
    built = Build(parameters, three);
    EXPECT_EQ(built.vertices[0].color, keys[0]);
    EXPECT_EQ(built.vertices[2].color, ColorRGBA32(199, 0, 0, 255)) << "the middle: position 0x1FFFF, key 1 blended 255/256 to key 2";
    EXPECT_EQ(built.vertices[4].color, ColorRGBA32(255, 255, 255, 0)) << "255 + floor(-255 x 255 / 256) = 0";
}

TEST(LerpColorRGBA32, EveryByteRoundsTowardsMinusInfinity)
{
    struct Case
    {
        ColorRGBA32 a, b;
        // Weight of b in 256ths. At 255 a rising byte stops short, 0 to 255 giving 254, while a
        // falling one arrives, 180 + floor(-169.3) = 10. At 1, a fall from 1 to 0 is already
        // complete.
        int factor;
        ColorRGBA32 expected;
    } cases[] = {
        { ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 255, 255, 0), 128, ColorRGBA32(255, 255, 255, 127) },
        { ColorRGBA32(10, 200, 0, 255), ColorRGBA32(20, 100, 255, 0), 0, ColorRGBA32(10, 200, 0, 255) },
        { ColorRGBA32(0, 255, 10, 180), ColorRGBA32(255, 0, 20, 10), 255, ColorRGBA32(254, 0, 19, 10) },
        { ColorRGBA32(0, 1, 2, 3), ColorRGBA32(1, 0, 3, 2), 1, ColorRGBA32(0, 0, 2, 2) },
    };
    for (const Case& c : cases)
        EXPECT_EQ(LerpColorRGBA32(c.a, c.b, c.factor), c.expected) << c.factor;
}

TEST(LerpColorRGBA32, TwoBytesPerMultiplyEqualTheByteFormulaEverywhere)
{
    // Every pair of bytes and factor, on each of the four channels at once
    // (with neighbours that differ, so a borrow or carry between them shows).
    auto expected = [](int a, int b, int f) { return static_cast<UInt8>(a + static_cast<int>(std::floor((b - a) * f / 256.0))); };
    int mismatches = 0;
    for (int a = 0; a < 256; ++a)
    {
        for (int b = 0; b < 256; ++b)
        {
            // Red and green swap ends, and blue mirrors red, so neighbours move in opposite
            // directions. The two alpha masks are complements: when a equals b the other channels
            // stand still, yet alpha still moves, from 90 to 165 for a = b = 0.
            const ColorRGBA32 from(UInt8(a), UInt8(b), UInt8(255 - a), UInt8(a ^ 0x5A));
            const ColorRGBA32 to(UInt8(b), UInt8(a), UInt8(255 - b), UInt8(b ^ 0xA5));
            for (int f = 0; f < 256; ++f)
            {
                const ColorRGBA32 c = LerpColorRGBA32(from, to, f);
                // Adds at most one per blend, however many channels differ, so 16,777,216 blends
                // end in a single check.
                mismatches += c.r != expected(from.r, to.r, f) || c.g != expected(from.g, to.g, f) || c.b != expected(from.b, to.b, f) ||
                              c.a != expected(from.a, to.a, f);
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}
