#include "Runtime/Utilities/Half.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
uint32_t Bits(float f)
{
    return std::bit_cast<uint32_t>(f);
}

float FromBits(uint32_t b)
{
    return std::bit_cast<float>(b);
}

// The value of a finite half from the definition of the format, in double.
double ModelHalfValue(Half h)
{
    const int exponent = (h >> 10) & 0x1F;
    const int mantissa = h & 0x3FF;
    const double magnitude = exponent == 0 ? std::ldexp(mantissa, -24) : std::ldexp(1024 + mantissa, exponent - 25);
    return (h & 0x8000) ? -magnitude : magnitude;
}

// Float to half by arithmetic on the value: round the magnitude to the nearest
// multiple of the half's spacing at that magnitude, halves away from zero; a result
// of zero is +0 whatever the sign, one of 65536 or more is an infinity. NaNs are not
// handled here.
Half ModelFloatToHalf(float f)
{
    const uint32_t sign = std::signbit(f) ? 0x8000 : 0;
    if (std::isinf(f))
        return static_cast<Half>(sign | 0x7C00);
    const double magnitude = std::fabs(static_cast<double>(f));
    double spacing = std::ldexp(1.0, -24);
    if (magnitude >= std::ldexp(1.0, -14))
    {
        int exponent;
        std::frexp(magnitude, &exponent); // magnitude in [2^(exponent-1), 2^exponent)
        spacing = std::ldexp(1.0, exponent - 11);
    }
    const double steps = std::floor(magnitude / spacing + 0.5);
    const double rounded = steps * spacing;
    if (rounded == 0.0)
        return 0;
    if (rounded >= 65536.0)
        return static_cast<Half>(sign | 0x7C00);
    if (rounded < std::ldexp(1.0, -14))
        return static_cast<Half>(sign | static_cast<uint32_t>(steps));
    int exponent;
    std::frexp(rounded, &exponent);
    const uint32_t mantissa = static_cast<uint32_t>(rounded / std::ldexp(1.0, exponent - 11)) - 1024;
    return static_cast<Half>(sign | (static_cast<uint32_t>(exponent - 1 + 15) << 10) | mantissa);
}

bool IsHalfNaN(Half h)
{
    return (h & 0x7C00) == 0x7C00 && (h & 0x3FF) != 0;
}

// Read by this file's own initialiser, which may run before or after any
// initialiser of Half.cpp: only tables that need none are right here.
struct ConvertedBeforeMain
{
    float one = HalfToFloat(0x3C00);
    float smallestSubnormal = HalfToFloat(0x0001);
    Half minusTwo = FloatToHalf(-2.0f);
};
const ConvertedBeforeMain gConvertedBeforeMain;
}

TEST(Half, TablesAreReadyBeforeMain)
{
    EXPECT_EQ(gConvertedBeforeMain.one, 1.0f);
    EXPECT_EQ(gConvertedBeforeMain.smallestSubnormal, 0x1p-24f);
    EXPECT_EQ(gConvertedBeforeMain.minusTwo, 0xC000);
}

TEST(Half, WorkedExamplesFromFloat)
{
    const struct
    {
        float value;
        Half expected;
    } cases[] = {
        { 65504.0f, 0x7BFF }, { -65504.0f, 0xFBFF }, { 0.1f, 0x2E66 }, { -0.1f, 0xAE66 }, { 0.5f, 0x3800 }, { -0.5f, 0xB800 },
        { 1.0f, 0x3C00 }, { -1.0f, 0xBC00 }, { 2.0f, 0x4000 }, { -2.0f, 0xC000 }, { 3.0f, 0x4200 }, { -3.0f, 0xC200 },
        { 17.0f, 0x4C40 }, { -17.0f, 0xCC40 }, { 0x1p-14f, 0x0400 }, { -0x1p-14f, 0x8400 }, { 0x1p-24f, 0x0001 }, { -0x1p-24f, 0x8001 },
        { 0.0f, 0x0000 }, { -0.0f, 0x0000 }, { 65519.0f, 0x7BFF }, { 65520.0f, 0x7C00 }, { 1e-8f, 0x0000 }, { 3e-8f, 0x0001 },
        { std::numeric_limits<float>::infinity(), 0x7C00 }, { -std::numeric_limits<float>::infinity(), 0xFC00 },
        { 1.0f + 0x1p-11f, 0x3C01 }, { 2049.0f, 0x6801 },
        // Below half the smallest subnormal the sign is dropped too; at exactly half it
        // rounds away from zero and keeps it.
        { -1e-8f, 0x0000 }, { -0x1p-25f, 0x8001 }, { 0x1p-25f, 0x0001 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(FloatToHalf(c.value), c.expected) << c.value;
        EXPECT_EQ(FloatToHalfSlow(Bits(c.value)), c.expected) << c.value;
    }
}

TEST(Half, WorkedExamplesToFloat)
{
    const uint32_t cases[][2] = { { 0x0001, 0x33800000 }, { 0x03FF, 0x387FC000 }, { 0x0400, 0x38800000 }, { 0x7BFF, 0x477FE000 },
                                  { 0x7C00, 0x7F800000 }, { 0x7E00, 0x7FC00000 }, { 0x8000, 0x80000000 }, { 0xFC00, 0xFF800000 } };
    for (const auto& c : cases)
        EXPECT_EQ(Bits(HalfToFloat(static_cast<Half>(c[0]))), c[1]) << std::hex << c[0];
}

TEST(Half, EveryHalfConvertsToItsExactFloat)
{
    for (uint32_t i = 0; i < 65536; ++i)
    {
        const Half h = static_cast<Half>(i);
        const float f = HalfToFloat(h);
        if (((h >> 10) & 0x1F) == 0x1F)
        {
            const uint32_t mantissa = h & 0x3FF;
            ASSERT_EQ(std::isinf(f), mantissa == 0) << std::hex << i;
            ASSERT_EQ(std::isnan(f), mantissa != 0) << std::hex << i;
            ASSERT_EQ((Bits(f) >> 13) & 0x3FF, mantissa) << "the NaN keeps its payload " << std::hex << i;
            ASSERT_EQ(std::signbit(f), (h & 0x8000) != 0) << std::hex << i;
            continue;
        }
        const double expected = ModelHalfValue(h);
        ASSERT_EQ(static_cast<double>(f), expected) << std::hex << i;
        ASSERT_EQ(std::signbit(f), (h & 0x8000) != 0) << std::hex << i;
    }
}

TEST(Half, EveryHalfRoundTrips)
{
    for (uint32_t i = 0; i < 65536; ++i)
    {
        const Half h = static_cast<Half>(i);
        const Half back = FloatToHalf(HalfToFloat(h));
        if (h == 0x8000)
            ASSERT_EQ(back, 0x0000) << "-0 comes back as +0";
        else
            ASSERT_EQ(back, h) << std::hex << i;
    }
}

TEST(Half, RoundingAtEveryBoundaryMatchesTheModel)
{
    // Around every value and every midpoint between neighbours (the only places where
    // rounding can go wrong), both signs, a few float steps either way.
    int checked = 0;
    for (uint32_t h = 0; h < 0x7C00; ++h)
    {
        const double low = ModelHalfValue(static_cast<Half>(h));
        const double high = h + 1 < 0x7C00 ? ModelHalfValue(static_cast<Half>(h + 1)) : 65536.0;
        const float points[] = { static_cast<float>(low), static_cast<float>((low + high) / 2) };
        for (float point : points)
        {
            for (float sign : { 1.0f, -1.0f })
            {
                float f = sign * point;
                for (int step = 0; step < 3; ++step)
                    f = std::nextafter(f, -std::numeric_limits<float>::infinity());
                for (int step = 0; step < 5; ++step, f = std::nextafter(f, std::numeric_limits<float>::infinity()))
                {
                    ASSERT_EQ(FloatToHalf(f), ModelFloatToHalf(f)) << std::hexfloat << f;
                    ++checked;
                }
            }
        }
    }
    EXPECT_GT(checked, 600000);
}

TEST(Half, SampledFloatsMatchTheModelOnBothPaths)
{
    // A sweep over the whole 32-bit pattern space with an odd stride, which visits
    // every exponent, both signs, subnormal floats, infinities and NaNs.
    for (uint64_t pattern = 0; pattern < (1ull << 32); pattern += 1021)
    {
        const uint32_t bits = static_cast<uint32_t>(pattern);
        const float f = FromBits(bits);
        const Half fast = FloatToHalf(f);
        ASSERT_EQ(fast, FloatToHalfSlow(bits)) << std::hex << bits;
        if (std::isnan(f))
        {
            ASSERT_TRUE(IsHalfNaN(fast)) << std::hex << bits;
            ASSERT_EQ(fast & 0x8000, (bits >> 16) & 0x8000) << std::hex << bits;
            continue;
        }
        ASSERT_EQ(fast, ModelFloatToHalf(f)) << std::hex << bits;
    }
}

TEST(Half, NaNsStayNaNs)
{
    // The payload's top ten bits are kept; a NaN whose payload lies only in the bits a
    // half cannot hold still comes out as a NaN, not as an infinity.
    EXPECT_EQ(FloatToHalf(FromBits(0x7FC00000)), 0x7E00);
    EXPECT_EQ(FloatToHalf(FromBits(0xFF802000)), 0xFC01);
    EXPECT_TRUE(IsHalfNaN(FloatToHalf(FromBits(0x7F800001))));
    EXPECT_TRUE(IsHalfNaN(FloatToHalf(FromBits(0xFF801FFF))));
    EXPECT_EQ(FloatToHalf(FromBits(0xFF801FFF)) & 0x8000, 0x8000);
}

TEST(Half, OverflowRaisesTheFloatingPointFlag)
{
    std::feclearexcept(FE_ALL_EXCEPT);
    EXPECT_EQ(FloatToHalf(65519.0f), 0x7BFF);
    EXPECT_FALSE(std::fetestexcept(FE_OVERFLOW));
    EXPECT_EQ(FloatToHalf(65520.0f), 0x7C00);
    EXPECT_TRUE(std::fetestexcept(FE_OVERFLOW));

    std::feclearexcept(FE_ALL_EXCEPT);
    EXPECT_EQ(FloatToHalf(-1e30f), 0xFC00);
    EXPECT_TRUE(std::fetestexcept(FE_OVERFLOW));

    std::feclearexcept(FE_ALL_EXCEPT);
    RaiseFloatOverflow();
    EXPECT_TRUE(std::fetestexcept(FE_OVERFLOW));
}
