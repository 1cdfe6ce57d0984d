/*
 * Arithmetic for a two-float vector that can run at compile time, except for Magnitude, which
 * needs std::sqrt. The compound operators change the vector in place, while the free operators
 * build a new one from their operands. Lengths are built in steps: Magnitude takes the root of
 * SqrMagnitude, which is Dot of the vector with itself, so (3, 4) gives 25 and then 5.
 */
#pragma once

#include <cmath>
#include <limits>

// Two 32-bit floats, laid out as the managed Vector2 (internal calls pass it by reference).
struct Vector2f
{
    float x, y;

    constexpr Vector2f() : x(0.0f), y(0.0f) {}
    constexpr Vector2f(float inX, float inY) : x(inX), y(inY) {}

    constexpr Vector2f& operator+=(const Vector2f& v) { x += v.x; y += v.y; return *this; }
    constexpr Vector2f& operator-=(const Vector2f& v) { x -= v.x; y -= v.y; return *this; }
    constexpr Vector2f& operator*=(float s) { x *= s; y *= s; return *this; }
    // A zero s is not caught: the components become infinities or NaNs.
    constexpr Vector2f& operator/=(float s) { x /= s; y /= s; return *this; }

    // Exact comparison without tolerance; a NaN component makes a vector unequal even to itself.
    constexpr bool operator==(const Vector2f& v) const { return x == v.x && y == v.y; }
    constexpr bool operator!=(const Vector2f& v) const { return !(*this == v); }

    // Only declared here, because the struct is still incomplete inside its own body; the
    // constexpr definitions follow it.
    static const Vector2f infinityVec;
    static const Vector2f zero;
    static const Vector2f xAxis;
    static const Vector2f yAxis;
};

inline constexpr Vector2f Vector2f::infinityVec{ std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity() };
inline constexpr Vector2f Vector2f::zero{ 0.0f, 0.0f };
inline constexpr Vector2f Vector2f::xAxis{ 1.0f, 0.0f };
inline constexpr Vector2f Vector2f::yAxis{ 0.0f, 1.0f };

constexpr Vector2f operator+(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x + b.x, a.y + b.y); }
constexpr Vector2f operator-(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x - b.x, a.y - b.y); }
constexpr Vector2f operator-(const Vector2f& a) { return Vector2f(-a.x, -a.y); }
constexpr Vector2f operator*(const Vector2f& a, float s) { return Vector2f(a.x * s, a.y * s); }
constexpr Vector2f operator*(float s, const Vector2f& a) { return Vector2f(a.x * s, a.y * s); }
constexpr Vector2f operator/(const Vector2f& a, float s) { return Vector2f(a.x / s, a.y / s); }

constexpr float Dot(const Vector2f& a, const Vector2f& b) { return a.x * b.x + a.y * b.y; }
constexpr float SqrMagnitude(const Vector2f& v) { return Dot(v, v); }
inline float Magnitude(const Vector2f& v) { return std::sqrt(SqrMagnitude(v)); }
