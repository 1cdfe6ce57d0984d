#pragma once

#include "Runtime/Math/Vector3.h"

class Matrix3x3f;
class Matrix4x4f;

// x, y, z, w with w the scalar part; identity (0, 0, 0, 1). A unit quaternion is a
// rotation; operations that take a rotation do not normalise it unless they say so.
// Laid out as the managed Quaternion.
struct Quaternionf
{
    float x, y, z, w;

    constexpr Quaternionf() : x(0.0f), y(0.0f), z(0.0f), w(1.0f) {}
    constexpr Quaternionf(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}

    constexpr bool operator==(const Quaternionf& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
    constexpr bool operator!=(const Quaternionf& q) const { return !(*this == q); }

    static const Quaternionf identity;
};

inline constexpr Quaternionf Quaternionf::identity{ 0.0f, 0.0f, 0.0f, 1.0f };

constexpr Quaternionf operator+(const Quaternionf& a, const Quaternionf& b) { return Quaternionf(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w); }
constexpr Quaternionf operator-(const Quaternionf& a, const Quaternionf& b) { return Quaternionf(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w); }
constexpr Quaternionf operator-(const Quaternionf& q) { return Quaternionf(-q.x, -q.y, -q.z, -q.w); }
constexpr Quaternionf operator*(const Quaternionf& q, float s) { return Quaternionf(q.x * s, q.y * s, q.z * s, q.w * s); }
constexpr Quaternionf operator/(const Quaternionf& q, float s) { return Quaternionf(q.x / s, q.y / s, q.z / s, q.w / s); }

// Four-component dot product.
constexpr float Dot(const Quaternionf& a, const Quaternionf& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
inline float Magnitude(const Quaternionf& q) { return std::sqrt(Dot(q, q)); }

// Hamilton product a * b (b is applied first).
constexpr Quaternionf QuaternionMultiply(const Quaternionf& a, const Quaternionf& b)
{
    return Quaternionf(a.w * b.x + b.w * a.x + (a.y * b.z - a.z * b.y),
                       a.w * b.y + b.w * a.y + (a.z * b.x - a.x * b.z),
                       a.w * b.z + b.w * a.z + (a.x * b.y - a.y * b.x),
                       a.w * b.w - (a.x * b.x + a.y * b.y + a.z * b.z));
}

// The conjugate; the inverse only of a unit quaternion.
constexpr Quaternionf Inverse(const Quaternionf& q) { return Quaternionf(-q.x, -q.y, -q.z, q.w); }
// q divided by its length, with no zero test.
inline Quaternionf Normalize(const Quaternionf& q) { return q / Magnitude(q); }
// The identity when q is shorter than Vector3f::epsilon, else Normalize(q).
Quaternionf NormalizeSafe(const Quaternionf& q);

// t is not clamped. Slerp falls back to Lerp when the rotations are close.
Quaternionf Slerp(const Quaternionf& q1, const Quaternionf& q2, float t);
// Linear along the shorter arc, then normalised.
Quaternionf Lerp(const Quaternionf& q1, const Quaternionf& q2, float t);

// Rotation matrix of q (not normalised first).
void QuaternionToMatrix(const Quaternionf& q, Matrix3x3f& m);
void QuaternionToMatrix(const Quaternionf& q, Matrix4x4f& m);
// Unit quaternion of a rotation matrix.
Quaternionf MatrixToQuaternion(const Matrix3x3f& m);

// Euler angles in radians, R = Ry(y) * Rx(x) * Rz(z) (z applied first).
Quaternionf EulerToQuaternion(const Vector3f& euler);
// Radians in [0, 2pi) up to 0.0001 (see MatrixToEuler).
Vector3f QuaternionToEuler(const Quaternionf& q);
// False in the gimbal-lock case (x = +-pi/2), where z is 0 and the whole turn about
// the vertical goes to y.
bool MatrixToEuler(const Matrix3x3f& m, Vector3f& euler);

// angle in radians; the axis need not be unit length; a near-zero axis gives the identity.
Quaternionf AxisAngleToQuaternion(const Vector3f& axis, float angle);
// Unit vectors.
Quaternionf FromToQuaternion(const Vector3f& from, const Vector3f& to);
// Any lengths; the identity when either is shorter than Vector3f::epsilon.
Quaternionf FromToQuaternionSafe(const Vector3f& from, const Vector3f& to);

// +Z looks along view, +Y towards up. False, and the output untouched, when view is
// (near) zero or parallel to up.
bool LookRotationToMatrix(const Vector3f& view, const Vector3f& up, Matrix3x3f& m);
bool LookRotationToQuaternion(const Vector3f& view, const Vector3f& up, Quaternionf& q);
