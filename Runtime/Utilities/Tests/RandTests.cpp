/*
 * Pins down the generator's exact output and the number of draws each helper takes from it. Many
 * tests run a second generator from the same seed beside the first: if a helper took one draw more
 * or fewer, the two would fall out of step. Ranges are checked at their ends, and the circle's
 * cosine and sine against double-precision results.
 */
#include "Runtime/Utilities/Rand.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

TEST(Rand, SeedsGiveTheirDocumentedSequences)
{
    const struct
    {
        uint32_t seed;
        uint32_t first[3];
    } cases[] = {
        { 0, { 1900725526u, 1900725046u, 559298752u } },
        { 3, { 2976518176u, 1097723169u, 2956625211u } },
    };
    for (const auto& c : cases)
    {
        Rand r(c.seed);
        for (uint32_t expected : c.first)
            EXPECT_EQ(r.Get(), expected) << "seed " << c.seed;
        // Re-seeding restarts the sequence; a copy continues it independently.
        r.SetSeed(c.seed);
        EXPECT_EQ(r.Get(), c.first[0]);
        Rand copy = r;
        EXPECT_EQ(copy.Get(), c.first[1]);
        EXPECT_EQ(r.Get(), c.first[1]);
    }
}

TEST(Rand, IntegerRanges)
{
    Rand r(99);
    // Copied before the range call, so its next draw shows whether that call advanced r.
    Rand before = r;
    EXPECT_EQ(RandomRangeInt(r, 5, 5), 5);
    EXPECT_EQ(r.Get(), before.Get()) << "equal ends do not draw";

    // Both start from one seed: a goes through three range calls a round, while b makes the same
    // three draws raw.
    Rand a(1), b(1);
    for (int i = 0; i < 1000; ++i)
    {
        EXPECT_EQ(RandomRangeInt(a, 0, 1), 0);
        // The first bound is included and the second excluded even when reversed, so 3 to 0 gives
        // 3, 2 or 1.
        const int reversed = RandomRangeInt(a, 3, 0);
        EXPECT_TRUE(reversed >= 1 && reversed <= 3) << reversed;
        const int full = RandomRangeInt(a, INT_MIN, INT_MAX);
        EXPECT_NE(full, INT_MAX);
        // Unsigned arithmetic: the full span takes the remainder by 0xFFFFFFFF.
        b.Get();
        b.Get();
        const uint32_t draw = b.Get();
        // INT_MIN is 0x80000000 as unsigned. The largest remainder, 0xFFFFFFFE, wraps the sum to
        // 0x7FFFFFFE, one below INT_MAX, which is why full never equals INT_MAX.
        EXPECT_EQ(full, static_cast<int>(0x80000000u + draw % 0xFFFFFFFFu));
    }
}

TEST(Rand, FloatRangesIncludeBothEnds)
{
    // Seeds found with an independent model of the generator: the first draw of
    // 3351175 has its low 23 bits all zero, that of 7597963 all ones.
    Rand zeros(3351175), ones(7597963);
    // Low bits of zero give the second argument and all ones the first, whichever is larger; the
    // swapped call below therefore gives -1.
    EXPECT_EQ(RandomRangeFloat(zeros, -1.0f, 2.0f), 2.0f);
    EXPECT_EQ(RandomRangeFloat(ones, -1.0f, 2.0f), -1.0f);
    Rand zerosSwapped(3351175);
    EXPECT_EQ(RandomRangeFloat(zerosSwapped, 2.0f, -1.0f), -1.0f);

    Rand r(5);
    for (int i = 0; i < 1000; ++i)
    {
        const float value = RandomRangeFloat(r, -1.0f, 2.0f);
        ASSERT_TRUE(value >= -1.0f && value <= 2.0f) << value;
    }

    Rand same(8), twin(8);
    RandomRangeFloat(same, 4.0f, 4.0f);
    twin.Get();
    EXPECT_EQ(same.Get(), twin.Get()) << "equal float ends still draw";
}

TEST(Rand, CirclesAndSpheres)
{
    Rand r(21), twin(21);
    for (int i = 0; i < 500; ++i)
    {
        const Vector2f on = RandomOnUnitCircle(r);
        EXPECT_NEAR(Magnitude(on), 1.0f, 1e-6f);
        const Vector2f inside = RandomInsideUnitCircle(r);
        EXPECT_LE(Magnitude(inside), 1.0f + 1e-6f);
        const Vector3f sphere = RandomOnUnitSphere(r);
        EXPECT_NEAR(Magnitude(sphere), 1.0f, 1e-6f);
        const Vector3f ball = RandomInsideUnitSphere(r);
        EXPECT_LE(Magnitude(ball), 1.0f + 1e-6f);
        // Draws per call: 1, 2, 2 and 3.
        for (int d = 0; d < 8; ++d)
            twin.Get();
        // The draws are made on copies, so the comparison itself advances neither r nor twin.
        EXPECT_EQ(Rand(r).Get(), Rand(twin).Get());
    }
}

// Every angle a draw can give, against the library's double-precision cosine
// and sine rounded to float.
TEST(Rand, CosAndSinAreTheNearestFloatsForEveryDrawnAngle)
{
    int wrong = 0;
    for (uint32_t bits = 0; bits <= 0x7FFFFF; ++bits)
    {
        const float t = static_cast<float>(bits) * kRandUnitScale;
        const float angle = (1.0f - t) * 6.2831855f;
        const Vector2f got = CosAndSin(angle);
        const float cosine = static_cast<float>(std::cos(static_cast<double>(angle)));
        const float sine = static_cast<float>(std::sin(static_cast<double>(angle)));
        // The count goes up on each mismatch, but just the first five are printed, so a broken
        // function does not flood the log with millions of lines.
        if ((got.x != cosine || got.y != sine) && ++wrong <= 5)
            ADD_FAILURE() << "angle " << angle << ": " << got.x << ", " << got.y << " instead of " << cosine << ", " << sine;
    }
    EXPECT_EQ(wrong, 0);
    // Negative angles and a few turns, where the remainder must stay exact.
    for (const float angle : { -6.2831855f, -3.1415927f, -0.7853982f, -1e-7f, -0.0f, 0.0f, 12.566371f, 20.0f, -25.0f })
    {
        const Vector2f got = CosAndSin(angle);
        EXPECT_EQ(got.x, static_cast<float>(std::cos(static_cast<double>(angle)))) << angle;
        const float sine = static_cast<float>(std::sin(static_cast<double>(angle)));
        EXPECT_EQ(got.y, sine) << angle;
        // EXPECT_EQ takes -0.0f and 0.0f as equal, so the sign of a zero sine needs its own check.
        EXPECT_EQ(std::signbit(got.y), std::signbit(sine)) << angle;
    }
}
