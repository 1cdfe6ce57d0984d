#pragma once

#include <cmath>
#include <limits>

// Three 32-bit floats, a point or a direction as the operation says; laid out as
// the managed Vector3 so that internal calls pass it by reference.
struct Vector3f
{
    float x, y, z;

    constexpr Vector3f() : x(0.0f), y(0.0f), z(0.0f) {}
    constexpr Vector3f(float inX, float inY, float inZ) : x(inX), y(inY), z(inZ) {}

    constexpr float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    constexpr float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    constexpr Vector3f& operator+=(const Vector3f& v) { x += v.x; y += v.y; z += v.z; return *this; }
    constexpr Vector3f& operator-=(const Vector3f& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
    constexpr Vector3f& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    constexpr Vector3f& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }

    constexpr bool operator==(const Vector3f& v) const { return x == v.x && y == v.y && z == v.z; }
    constexpr bool operator!=(const Vector3f& v) const { return !(*this == v); }

    static const Vector3f infinityVec;
    static const Vector3f zero;
    static const Vector3f one;
    static const Vector3f xAxis;
    static const Vector3f yAxis;
    static const Vector3f zAxis;
    // The length below which a vector or quaternion counts as zero where an operation says so.
    static constexpr float epsilon = 0.00001f;
};

inline constexpr Vector3f Vector3f::infinityVec{ std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity() };
inline constexpr Vector3f Vector3f::zero{ 0.0f, 0.0f, 0.0f };
inline constexpr Vector3f Vector3f::one{ 1.0f, 1.0f, 1.0f };
inline constexpr Vector3f Vector3f::xAxis{ 1.0f, 0.0f, 0.0f };
inline constexpr Vector3f Vector3f::yAxis{ 0.0f, 1.0f, 0.0f };
inline constexpr Vector3f Vector3f::zAxis{ 0.0f, 0.0f, 1.0f };

constexpr Vector3f operator+(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x + b.x, a.y + b.y, a.z + b.z); }
constexpr Vector3f operator-(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x - b.x, a.y - b.y, a.z - b.z); }
constexpr Vector3f operator-(const Vector3f& a) { return Vector3f(-a.x, -a.y, -a.z); }
constexpr Vector3f operator*(const Vector3f& a, float s) { return Vector3f(a.x * s, a.y * s, a.z * s); }
constexpr Vector3f operator*(float s, const Vector3f& a) { return Vector3f(a.x * s, a.y * s, a.z * s); }
constexpr Vector3f operator/(const Vector3f& a, float s) { return Vector3f(a.x / s, a.y / s, a.z / s); }

// Component-wise product.
constexpr Vector3f Scale(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x * b.x, a.y * b.y, a.z * b.z); }

constexpr float Dot(const Vector3f& a, const Vector3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr float SqrMagnitude(const Vector3f& v) { return Dot(v, v); }
inline float Magnitude(const Vector3f& v) { return std::sqrt(SqrMagnitude(v)); }

constexpr Vector3f Cross(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// v divided by its length; a zero vector gives NaNs (callers test first).
inline Vector3f NormalizeVector3(const Vector3f& v) { return v / Magnitude(v); }
// v / |v| when |v| exceeds 1e-5, else the zero vector.
inline Vector3f NormalizeSafe(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > Vector3f::epsilon ? v / length : Vector3f::zero;
}

// t is not clamped.
constexpr Vector3f Lerp(const Vector3f& a, const Vector3f& b, float t) { return a * (1.0f - t) + b * t; }

// Per component, b where b is strictly smaller (larger), else a: a NaN in b is never taken.
constexpr Vector3f Min(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(b.x < a.x ? b.x : a.x, b.y < a.y ? b.y : a.y, b.z < a.z ? b.z : a.z);
}
constexpr Vector3f Max(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(b.x > a.x ? b.x : a.x, b.y > a.y ? b.y : a.y, b.z > a.z ? b.z : a.z);
}

// Spherical interpolation: the direction turns by t times the angle between a and b,
// the length goes linearly; near-zero or parallel inputs fall back to Lerp. t is not clamped.
Vector3f SlerpVector3(const Vector3f& a, const Vector3f& b, float t);

// Makes a unit length and b a unit vector perpendicular to a, in the plane of both
// where it can; degenerate inputs get a fixed axis or OrthoNormalVector(a).
void OrthoNormalize(Vector3f& a, Vector3f& b);

// A unit vector perpendicular to the unit vector n.
Vector3f OrthoNormalVector(const Vector3f& n);
