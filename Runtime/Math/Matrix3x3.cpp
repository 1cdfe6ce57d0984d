/*
 * Builds, multiplies and inverts 3x3 matrices in place; the setters return the matrix itself, so
 * calls can be chained. Inversion is borrowed from the 4x4 code, while the rotation builders write
 * all nine elements directly. They use their input vectors as given, so unit length is up to the
 * caller.
 */
#include "Runtime/Math/Matrix3x3.h"

#include "Runtime/Math/Matrix4x4.h"

#include <utility>

Matrix3x3f& Matrix3x3f::SetIdentity()
{
    *this = Matrix3x3f();
    return *this;
}

Matrix3x3f& Matrix3x3f::SetScale(const Vector3f& s)
{
    for (float& e : m_Data)
        e = 0.0f;
    m_Data[0] = s.x;
    m_Data[4] = s.y;
    m_Data[8] = s.z;
    return *this;
}

Matrix3x3f& Matrix3x3f::SetBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    const Vector3f* columns[3] = { &x, &y, &z };
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            Get(r, c) = (*columns[c])[r];
    return *this;
}

Matrix3x3f& Matrix3x3f::SetOrthoNormalBasisInverse(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    const Vector3f* rows[3] = { &x, &y, &z };
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            Get(r, c) = (*rows[r])[c];
    return *this;
}

Matrix3x3f& Matrix3x3f::FromMatrix4x4(const Matrix4x4f& m)
{
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            Get(r, c) = m.Get(r, c);
    return *this;
}

Matrix3x3f& Matrix3x3f::Transpose()
{
    std::swap(Get(0, 1), Get(1, 0));
    std::swap(Get(0, 2), Get(2, 0));
    std::swap(Get(1, 2), Get(2, 1));
    return *this;
}

Matrix3x3f& Matrix3x3f::operator*=(const Matrix3x3f& rhs)
{
    // Built aside because each row of this matrix is read again for every column of the product,
    // and rhs may be this matrix too.
    Matrix3x3f result;
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            result.Get(r, c) = Get(r, 0) * rhs.Get(0, c) + Get(r, 1) * rhs.Get(1, c) + Get(r, 2) * rhs.Get(2, c);
    *this = result;
    return *this;
}

bool Matrix3x3f::Invert()
{
    Matrix4x4f m;
    // Padding with an identity row and column leaves the 3x3 inverse in the upper-left corner of
    // the 4x4 inverse.
    m.FromMatrix3x3(*this);
    const bool invertible = Matrix4x4f::Invert(m, m);
    FromMatrix4x4(m);
    return invertible;
}

void Matrix3x3f::InvertTranspose()
{
    Invert();
    Transpose();
}

Matrix3x3f& Matrix3x3f::SetAxisAngle(const Vector3f& axis, float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    // A quarter turn about (0, 0, 1) has c = 0, s = 1, t = 1: column 0 becomes (0, 1, 0), so x
    // turns onto y.
    const float t = 1.0f - c;
    const float x = axis.x, y = axis.y, z = axis.z;
    Get(0, 0) = c + t * x * x;
    Get(0, 1) = t * x * y - s * z;
    Get(0, 2) = t * x * z + s * y;
    Get(1, 0) = t * x * y + s * z;
    Get(1, 1) = c + t * y * y;
    Get(1, 2) = t * y * z - s * x;
    Get(2, 0) = t * x * z - s * y;
    Get(2, 1) = t * y * z + s * x;
    Get(2, 2) = c + t * z * z;
    return *this;
}

Matrix3x3f& Matrix3x3f::SetFromToRotation(const Vector3f& from, const Vector3f& to)
{
    const float e = Dot(from, to);
    // The two thresholds are compared in double precision, as they always have been:
    // moving them to float would change which inputs count as (anti)parallel.
    if (static_cast<double>(e) > 0.999999)
        return SetIdentity();

    if (static_cast<double>(e) < -0.999999)
    {
        // Opposite vectors: a half turn about any axis perpendicular to from.
        const bool nearlyXAxis = static_cast<double>(from.y * from.y + from.z * from.z) < 0.000001;
        // The helper axis must not be close to from, or the cross product would be too short to
        // normalise reliably.
        Vector3f u = Cross(from, nearlyXAxis ? Vector3f(0.0f, 1.0f, 0.0f) : Vector3f(1.0f, 0.0f, 0.0f));
        u = NormalizeVector3(u);
        const Vector3f w = Cross(u, from);
        // With u, w and from perpendicular unit vectors, this keeps w and negates the other two.
        // For from = (1, 0, 0), u is (0, 0, 1) and w is (0, 1, 0), giving the diagonal -1, 1, -1.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                Get(i, j) = w[i] * w[j] - u[i] * u[j] - from[i] * from[j];
        return *this;
    }

    // Rotation about from x to by the angle between them, without trigonometry.
    const Vector3f v = Cross(from, to);
    // For unit vectors this equals 1 / (1 + e). The early returns keep the divisor away from zero.
    const float h = (1.0f - e) / Dot(v, v);
    Get(0, 0) = e + h * v.x * v.x;
    Get(0, 1) = h * v.x * v.y - v.z;
    Get(0, 2) = h * v.x * v.z + v.y;
    Get(1, 0) = h * v.x * v.y + v.z;
    Get(1, 1) = e + h * v.y * v.y;
    Get(1, 2) = h * v.y * v.z - v.x;
    Get(2, 0) = h * v.x * v.z - v.y;
    Get(2, 1) = h * v.y * v.z + v.x;
    Get(2, 2) = e + h * v.z * v.z;
    return *this;
}
