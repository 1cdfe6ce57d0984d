/*
 * Implements the conversions and arithmetic of the quaternion, 3x3 matrix, rigid transform and
 * bounding box types. Matrices are held as m[row][column] and act on column vectors, and the
 * quaternion conversions follow the same convention, so rotating by a quaternion or by the matrix
 * made from it gives the same result. The major-order functions translate between this layout and
 * flat float arrays. Rotation code expects unit quaternions and does not normalize its input.
 */
#include "External/PhysicsKit/NxFoundation.h"

// Uses half the angle, so a turn of pi about z gives z = 1 and w = 0. A zero axis has no direction
// and yields the identity, whatever the angle.
void NxQuat::fromAngleAxisRad(NxReal angle, const NxVec3& axis)
{
    NxVec3 a = axis;
    if (a.normalize() == 0) {
        id();
        return;
    }
    NxReal s = std::sin(angle * 0.5f);
    x = a.x * s;
    y = a.y * s;
    z = a.z * s;
    w = std::cos(angle * 0.5f);
}

// Returns the length from before the scaling; a zero quaternion stays unchanged and returns 0,
// which lets a caller detect it.
NxReal NxQuat::normalize()
{
    NxReal m = magnitude();
    if (m > 0) {
        NxReal inv = 1.0f / m;
        x *= inv; y *= inv; z *= inv; w *= inv;
    }
    return m;
}

NxVec3 NxQuat::rot(const NxVec3& v) const
{
    // v + 2 w (q x v) + 2 q x (q x v), for a unit quaternion.
    NxVec3 q(x, y, z);
    NxVec3 t = q.cross(v) * 2.0f;
    return v + t * w + q.cross(t);
}

void NxMat33::id()
{
    zero();
    m[0][0] = m[1][1] = m[2][2] = 1;
}

void NxMat33::zero()
{
    for (auto& row : m)
        row[0] = row[1] = row[2] = 0;
}

void NxMat33::diagonal(const NxVec3& d)
{
    zero();
    m[0][0] = d.x; m[1][1] = d.y; m[2][2] = d.z;
}

// Needs a unit quaternion, otherwise the matrix also scales. A quarter turn about z has z = w =
// 0.7071, so zz and wz are 0.5, giving m[1][0] = 1 and m[0][1] = -1: x turns into y.
void NxMat33::fromQuat(const NxQuat& q)
{
    NxReal xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    NxReal xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    NxReal wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    m[0][0] = 1 - 2 * (yy + zz); m[0][1] = 2 * (xy - wz);     m[0][2] = 2 * (xz + wy);
    m[1][0] = 2 * (xy + wz);     m[1][1] = 1 - 2 * (xx + zz); m[1][2] = 2 * (yz - wx);
    m[2][0] = 2 * (xz - wy);     m[2][1] = 2 * (yz + wx);     m[2][2] = 1 - 2 * (xx + yy);
}

// Derives the largest component from the diagonal and divides by it to get the others, which keeps
// the divisor s well away from zero. For a half turn about x the diagonal is 1, -1, -1 and the
// trace -1, so the second branch runs with s = 4, x = 1 and w = 0. The matrix must be a rotation;
// the final normalize only takes out rounding.
void NxMat33::toQuat(NxQuat& q) const
{
    NxReal trace = m[0][0] + m[1][1] + m[2][2];
    if (trace > 0) {
        NxReal s = std::sqrt(trace + 1.0f) * 2.0f;
        q.w = 0.25f * s;
        q.x = (m[2][1] - m[1][2]) / s;
        q.y = (m[0][2] - m[2][0]) / s;
        q.z = (m[1][0] - m[0][1]) / s;
    } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
        NxReal s = std::sqrt(1.0f + m[0][0] - m[1][1] - m[2][2]) * 2.0f;
        q.w = (m[2][1] - m[1][2]) / s;
        q.x = 0.25f * s;
        q.y = (m[0][1] + m[1][0]) / s;
        q.z = (m[0][2] + m[2][0]) / s;
    } else if (m[1][1] > m[2][2]) {
        NxReal s = std::sqrt(1.0f + m[1][1] - m[0][0] - m[2][2]) * 2.0f;
        q.w = (m[0][2] - m[2][0]) / s;
        q.x = (m[0][1] + m[1][0]) / s;
        q.y = 0.25f * s;
        q.z = (m[1][2] + m[2][1]) / s;
    } else {
        NxReal s = std::sqrt(1.0f + m[2][2] - m[0][0] - m[1][1]) * 2.0f;
        q.w = (m[1][0] - m[0][1]) / s;
        q.x = (m[0][2] + m[2][0]) / s;
        q.y = (m[1][2] + m[2][1]) / s;
        q.z = 0.25f * s;
    }
    q.normalize();
}

void NxMat33::setRowMajor(const NxF32* values)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[r][c] = values[r * 3 + c];
}

void NxMat33::getRowMajor(NxF32* values) const
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            values[r * 3 + c] = m[r][c];
}

// Here values[1] lands in m[1][0], where the row-major version puts it in m[0][1]; mixing the two
// up transposes the matrix, which inverts a rotation.
void NxMat33::setColumnMajor(const NxF32* values)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[r][c] = values[c * 3 + r];
}

void NxMat33::getColumnMajor(NxF32* values) const
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            values[c * 3 + r] = m[r][c];
}

NxMat33 NxMat33::operator*(const NxMat33& b) const
{
    NxMat33 result;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            result.m[r][c] = m[r][0] * b.m[0][c] + m[r][1] * b.m[1][c] + m[r][2] * b.m[2][c];
    return result;
}

NxMat33 NxMat33::getTransposed() const
{
    NxMat33 result;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            result.m[r][c] = m[c][r];
    return result;
}

// The cross products of the rows, divided by the determinant, are the inverse's columns. Only a
// determinant of exactly zero or one that is not finite is refused, and dest is then left
// untouched. The rows are copied first, so dest may be this matrix.
bool NxMat33::getInverse(NxMat33& dest) const
{
    NxVec3 r0 = getRow(0), r1 = getRow(1), r2 = getRow(2);
    NxVec3 c0 = r1.cross(r2), c1 = r2.cross(r0), c2 = r0.cross(r1);
    NxReal det = r0.dot(c0);
    if (det == 0 || !std::isfinite(det))
        return false;
    NxReal inv = 1.0f / det;
    dest.setColumn(0, c0 * inv);
    dest.setColumn(1, c1 * inv);
    dest.setColumn(2, c2 * inv);
    return true;
}

bool NxMat33::isFinite() const
{
    for (const auto& row : m)
        for (NxReal v : row)
            if (!std::isfinite(v))
                return false;
    return true;
}

// Valid only while M is a pure rotation, whose transpose is its inverse. The translation uses the
// new dest.M, so that line must come second.
void NxMat34::getInverseRT(NxMat34& dest) const
{
    dest.M = M.getTransposed();
    dest.t = -(dest.M * t);
}

// Elements 3, 7, 11 and 15, the bottom row, are ignored; getColumnMajor44 writes them as 0, 0, 0,
// 1.
void NxMat34::setColumnMajor44(const NxF32* values)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            M.m[r][c] = values[c * 4 + r];
    t.set(values[12], values[13], values[14]);
}

void NxMat34::getColumnMajor44(NxF32* values) const
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            values[c * 4 + r] = M.m[r][c];
    values[3] = values[7] = values[11] = 0;
    values[12] = t.x; values[13] = t.y; values[14] = t.z; values[15] = 1;
}

// With fmin and fmax a NaN coordinate loses against a number, so it leaves that side of the box as
// it was.
void NxBounds3::include(const NxVec3& v)
{
    min.set(std::fmin(min.x, v.x), std::fmin(min.y, v.y), std::fmin(min.z, v.z));
    max.set(std::fmax(max.x, v.x), std::fmax(max.y, v.y), std::fmax(max.z, v.z));
}
