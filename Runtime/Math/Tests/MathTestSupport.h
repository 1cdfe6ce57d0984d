/*
 * Copies engine vectors and matrices into the long double reference types and back, and compares
 * the two sides. A typical test draws input from TestRandom, runs the engine in float and the
 * reference on the widened input, then passes both to Near, which reports the first element out of
 * tolerance. Bits serves the tests that need the exact float pattern.
 */
#pragma once

// Bridges between the engine's float types and the long-double reference, and the
// comparisons the math tests share.

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Tests/ReferenceMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace mathtest
{
// Widening from float loses nothing, so the reference starts from exactly the input the engine
// saw.
inline reference::Vec3 ToRef(const Vector3f& v)
{
    return reference::Vec3{ v.x, v.y, v.z };
}

// Goes through Get(row, column), so the column-major storage of the engine matrix does not matter
// here.
inline reference::Mat4 ToRef(const Matrix4x4f& m)
{
    reference::Mat4 r{};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            r.m[row][column] = m.Get(row, column);
    return r;
}

inline reference::Mat3 ToRef(const Matrix3x3f& m)
{
    reference::Mat3 r{};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            r.m[row][column] = m.Get(row, column);
    return r;
}

// Here each element is rounded to float, so results built from it carry that error and need a
// tolerance.
inline Matrix3x3f ToFloat(const reference::Mat3& r)
{
    Matrix3x3f m;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            m.Get(row, column) = static_cast<float>(r.m[row][column]);
    return m;
}

inline Matrix4x4f ToFloat(const reference::Mat4& r)
{
    Matrix4x4f m;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            m.Get(row, column) = static_cast<float>(r.m[row][column]);
    return m;
}

// Uses the reference's own conversion and not QuaternionToMatrix, so an error there cannot hide in
// the expected value.
inline reference::Mat3 RotationOf(const Quaternionf& q)
{
    return reference::QuaternionRotation(q.x, q.y, q.z, q.w);
}

// |actual - expected| <= tolerance * max(1, |expected|), element by element.
inline ::testing::AssertionResult Near(const reference::Mat4& expected, const Matrix4x4f& actual, long double tolerance)
{
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
        {
            const long double e = expected.m[r][c];
            const long double a = actual.Get(r, c);
            // The negated test makes a NaN fail. The bound is relative above 1 and absolute below:
            // at tolerance 1e-5, an expected 100 allows 1e-3 and an expected 0.01 allows 1e-5.
            // Tolerance 0 asks for equality.
            if (!(std::fabs(a - e) <= tolerance * std::fmax(1.0L, std::fabs(e))))
                return ::testing::AssertionFailure() << "element (" << r << ", " << c << "): expected " << static_cast<double>(e) << " but was " << a;
        }
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult Near(const reference::Mat3& expected, const Matrix3x3f& actual, long double tolerance)
{
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
        {
            const long double e = expected.m[r][c];
            const long double a = actual.Get(r, c);
            if (!(std::fabs(a - e) <= tolerance * std::fmax(1.0L, std::fabs(e))))
                return ::testing::AssertionFailure() << "element (" << r << ", " << c << "): expected " << static_cast<double>(e) << " but was " << a;
        }
    }
    return ::testing::AssertionSuccess();
}

// The actual side is rounded to float first, so a tolerance finer than float precision has no use
// here.
inline ::testing::AssertionResult Near(const reference::Mat3& expected, const reference::Mat3& actual, long double tolerance)
{
    return Near(expected, ToFloat(actual), tolerance);
}

inline ::testing::AssertionResult Near(const reference::Vec3& expected, const Vector3f& actual, long double tolerance)
{
    const long double e[3] = { expected.x, expected.y, expected.z };
    for (int i = 0; i < 3; ++i)
    {
        if (!(std::fabs(actual[i] - e[i]) <= tolerance * std::fmax(1.0L, std::fabs(e[i]))))
            return ::testing::AssertionFailure() << "component " << i << ": expected (" << static_cast<double>(e[0]) << ", " << static_cast<double>(e[1]) << ", "
                                                 << static_cast<double>(e[2]) << ") but was (" << actual.x << ", " << actual.y << ", " << actual.z << ")";
    }
    return ::testing::AssertionSuccess();
}

// Compares more strictly than ==: 0 and -0 differ, while a NaN matches an identical NaN. memcpy
// reads the bytes without breaking the aliasing rules.
inline uint32_t Bits(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// A small deterministic generator for test inputs (not the engine's).
class TestRandom
{
public:
    // Applies one generator step to the seed, so small seeds such as 1 and 2 do not start from
    // small states.
    explicit TestRandom(uint64_t seed) : m_State(seed * 6364136223846793005ULL + 1442695040888963407ULL) {}
    uint32_t Next()
    {
        m_State = m_State * 6364136223846793005ULL + 1442695040888963407ULL;
        // Keeps the top 31 bits; with a modulus of 2^64 the low bits of such a generator repeat
        // after short periods.
        return static_cast<uint32_t>(m_State >> 33);
    }
    // Uniform in [lo, hi).
    float Range(float lo, float hi)
    {
        // 24 bits fit a float exactly. For Range(-4, 4), a draw of 8388608 is half of 16777216 and
        // gives 0.
        return lo + (hi - lo) * static_cast<float>(Next() & 0xFFFFFF) / 16777216.0f;
    }
    Vector3f InBox(float extent)
    {
        // Separate statements fix the order of the draws; as constructor arguments they could be
        // evaluated in any order, and the sequence would vary by compiler.
        const float x = Range(-extent, extent);
        const float y = Range(-extent, extent);
        const float z = Range(-extent, extent);
        return Vector3f(x, y, z);
    }

private:
    // Unsigned, so the multiplication wraps modulo 2^64 by definition.
    uint64_t m_State;
};
}
