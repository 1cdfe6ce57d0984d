/*
 * Builds quaternions from matrices, Euler angles, axes and directions, turns them back into
 * matrices and angles, and blends between them. Several conversions go through a Matrix3x3f:
 * QuaternionToEuler fills one and reads the angles out of it, while the from-to and look rotations
 * build one and hand it to MatrixToQuaternion. The functions share no state, and inputs are taken
 * as unit quaternions or pure rotations unless a length test stands first.
 */
#include "Runtime/Math/Quaternion.h"

#include "Runtime/Math/MathUtility.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"

#include <cmath>

Quaternionf NormalizeSafe(const Quaternionf& q)
{
    const float length = Magnitude(q);
    if (length < Vector3f::epsilon)
        return Quaternionf::identity;
    return q / length;
}

Quaternionf Lerp(const Quaternionf& q1, const Quaternionf& q2, float t)
{
    Quaternionf result;
    // q and -q are the same rotation, so a negative dot means the straight path would take the
    // long way round; blending towards -q2 takes the short one.
    if (Dot(q1, q2) < 0.0f)
        result = q1 + (-q2 - q1) * t;
    else
        result = q1 + (q2 - q1) * t;
    // The straight blend cuts inside the unit sphere: halfway between quaternions with dot 0 its
    // length is only about 0.707.
    return Normalize(result);
}

Quaternionf Slerp(const Quaternionf& q1, const Quaternionf& q2In, float t)
{
    Quaternionf q2 = q2In;
    float d = Dot(q1, q2);
    if (d < 0.0f)
    {
        q2 = -q2;
        d = -d;
    }
    // With d in [0, 0.95) the angle lies between about 0.318 and pi/2, so sinA is at least about
    // 0.31.
    if (d < 0.95f)
    {
        const float angle = std::acos(d);
        const float sinA = std::sin(angle);
        const float s1 = std::sin((1.0f - t) * angle);
        const float s2 = std::sin(t * angle);
        return (q1 * s1 + q2 * s2) / sinA;
    }
    // Close rotations: sin(angle) is too small to divide by reliably.
    return Lerp(q1, q2, t);
}

namespace
{
// Writes row r, column c of the rotation of q through set(r, c, value).
template <class Set>
void BuildRotation(const Quaternionf& q, Set set)
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    set(0, 0, 1.0f - 2.0f * (y * y + z * z));
    set(0, 1, 2.0f * (x * y - z * w));
    set(0, 2, 2.0f * (x * z + y * w));
    set(1, 0, 2.0f * (x * y + z * w));
    set(1, 1, 1.0f - 2.0f * (x * x + z * z));
    set(1, 2, 2.0f * (y * z - x * w));
    set(2, 0, 2.0f * (x * z - y * w));
    set(2, 1, 2.0f * (y * z + x * w));
    set(2, 2, 1.0f - 2.0f * (x * x + y * y));
}
}

void QuaternionToMatrix(const Quaternionf& q, Matrix3x3f& m)
{
    BuildRotation(q, [&m](int r, int c, float v) { m.Get(r, c) = v; });
}

void QuaternionToMatrix(const Quaternionf& q, Matrix4x4f& m)
{
    BuildRotation(q, [&m](int r, int c, float v) { m.Get(r, c) = v; });
    // Storage is column-major: 3, 7 and 11 are the bottom row, 12 to 14 the translation.
    // BuildRotation writes only the upper 3x3, so the rest is set here.
    m[3] = 0.0f; m[7] = 0.0f; m[11] = 0.0f;
    m[12] = 0.0f; m[13] = 0.0f; m[14] = 0.0f; m[15] = 1.0f;
}

Quaternionf MatrixToQuaternion(const Matrix3x3f& m)
{
    Quaternionf q;
    const float trace = m.Get(0, 0) + m.Get(1, 1) + m.Get(2, 2);
    if (trace > 0.0f)
    {
        // For a rotation trace + 1 is 4w², so s is 2w, and m(2,1) - m(1,2) is 4xw, which 0.5 / s
        // turns into x. The identity has trace 3: s = 2, w = 1.
        float s = std::sqrt(trace + 1.0f);
        q.w = s * 0.5f;
        s = 0.5f / s;
        q.x = (m.Get(2, 1) - m.Get(1, 2)) * s;
        q.y = (m.Get(0, 2) - m.Get(2, 0)) * s;
        q.z = (m.Get(1, 0) - m.Get(0, 1)) * s;
    }
    else
    {
        // Work from the largest diagonal element, where the square root is best conditioned.
        static const int kNext[3] = { 1, 2, 0 };
        int i = m.Get(1, 1) > m.Get(0, 0) ? 1 : 0;
        if (m.Get(2, 2) > m.Get(i, i))
            i = 2;
        // i, j, k stay in cyclic order, which keeps the signs of the differences below right for
        // whichever axis was picked.
        const int j = kNext[i];
        const int k = kNext[j];
        // The radicand is 4v[i]². A half turn about x has diagonal (1, -1, -1): i = 0, s = 2, v[0]
        // = 1.
        float s = std::sqrt(m.Get(i, i) - m.Get(j, j) - m.Get(k, k) + 1.0f);
        float v[3];
        v[i] = s * 0.5f;
        s = 0.5f / s;
        q.w = (m.Get(k, j) - m.Get(j, k)) * s;
        v[j] = (m.Get(j, i) + m.Get(i, j)) * s;
        v[k] = (m.Get(k, i) + m.Get(i, k)) * s;
        q.x = v[0];
        q.y = v[1];
        q.z = v[2];
    }
    return Normalize(q);
}

Quaternionf EulerToQuaternion(const Vector3f& euler)
{
    const Quaternionf qx(std::sin(euler.x * 0.5f), 0.0f, 0.0f, std::cos(euler.x * 0.5f));
    const Quaternionf qy(0.0f, std::sin(euler.y * 0.5f), 0.0f, std::cos(euler.y * 0.5f));
    const Quaternionf qz(0.0f, 0.0f, std::sin(euler.z * 0.5f), std::cos(euler.z * 0.5f));
    return QuaternionMultiply(QuaternionMultiply(qy, qx), qz);
}

namespace
{
// One step into [0, 2pi): an angle more than a turn outside stays outside.
float MakePositive(float angle)
{
    const float kTwoPi = 6.2831855f;
    if (angle < -0.0001f)
        return angle + kTwoPi;
    if (angle > 6.2830853f)
        return angle - kTwoPi;
    return angle;
}
}

bool MatrixToEuler(const Matrix3x3f& m, Vector3f& euler)
{
    const float m12 = m.Get(1, 2);
    bool unique;
    // m12 is -sin(x). Near the poles cos(x), a factor of both arguments in each atan2 below, fades
    // out, so past about 87.4 degrees the other branches take over.
    if (m12 < 0.999f && m12 > -0.999f)
    {
        euler.x = std::asin(-m12);
        euler.y = std::atan2(m.Get(0, 2), m.Get(2, 2));
        euler.z = std::atan2(m.Get(1, 0), m.Get(1, 1));
        unique = true;
    }
    else if (m12 <= -0.999f)
    {
        // Looking straight up or down: only y + z (or y - z) is determined; z takes 0.
        euler.x = 1.5707964f;
        euler.y = std::atan2(m.Get(0, 1), m.Get(0, 0));
        euler.z = 0.0f;
        unique = false;
    }
    else
    {
        euler.x = -1.5707964f;
        euler.y = std::atan2(-m.Get(0, 1), m.Get(0, 0));
        euler.z = 0.0f;
        unique = false;
    }
    euler.x = MakePositive(euler.x);
    euler.y = MakePositive(euler.y);
    euler.z = MakePositive(euler.z);
    return unique;
}

Vector3f QuaternionToEuler(const Quaternionf& q)
{
    Matrix3x3f m;
    QuaternionToMatrix(q, m);
    Vector3f euler;
    MatrixToEuler(m, euler);
    return euler;
}

Quaternionf AxisAngleToQuaternion(const Vector3f& axis, float angle)
{
    const float length = Magnitude(axis);
    // Written as a negation so that a NaN length gives the identity too.
    if (!(length > 0.000001f))
        return Quaternionf::identity;
    const float half = angle * 0.5f;
    // Dividing the sine by the length normalises the axis in the same step.
    const Vector3f v = axis * (std::sin(half) / length);
    return Quaternionf(v.x, v.y, v.z, std::cos(half));
}

Quaternionf FromToQuaternion(const Vector3f& from, const Vector3f& to)
{
    Matrix3x3f m;
    m.SetFromToRotation(from, to);
    return MatrixToQuaternion(m);
}

Quaternionf FromToQuaternionSafe(const Vector3f& from, const Vector3f& to)
{
    const float fromLength = Magnitude(from);
    const float toLength = Magnitude(to);
    if (fromLength < Vector3f::epsilon || toLength < Vector3f::epsilon)
        return Quaternionf::identity;
    return FromToQuaternion(from / fromLength, to / toLength);
}

bool LookRotationToMatrix(const Vector3f& view, const Vector3f& up, Matrix3x3f& m)
{
    const float viewLength = Magnitude(view);
    if (viewLength < Vector3f::epsilon)
        return false;
    const Vector3f z = view / viewLength;
    Vector3f x = Cross(up, z);
    // This length is |up| times the sine of the angle between up and view, so a very short up is
    // refused as well as a parallel one.
    const float xLength = Magnitude(x);
    if (xLength < Vector3f::epsilon)
        return false;
    x /= xLength;
    const Vector3f y = Cross(z, x);
    // y is a unit vector when z and x are unit and perpendicular. The negated test also stops NaN
    // input, before m is written.
    if (!(std::fabs(SqrMagnitude(y) - 1.0f) < 0.000001f))
        return false;
    m.SetBasis(x, y, z);
    return true;
}

bool LookRotationToQuaternion(const Vector3f& view, const Vector3f& up, Quaternionf& q)
{
    Matrix3x3f m;
    if (!LookRotationToMatrix(view, up, m))
        return false;
    q = MatrixToQuaternion(m);
    return true;
}
