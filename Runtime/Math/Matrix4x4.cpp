/*
 * Builds, combines, inverts and applies column-major 4x4 matrices. Full products, single or in
 * arrays, end in _MultiplyMatrices4x4_VFP, so they round alike; Translate and Scale instead update
 * just the columns that change. The setters overwrite the matrix and the pose setters start from
 * QuaternionToMatrix, adding scale before translation. Inversion works on a private copy and
 * writes its destination only at the end or on failure.
 */
#include "Runtime/Math/Matrix4x4.h"

#include "Runtime/Math/MathUtility.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Quaternion.h"

#include <cmath>
#include <cstring>
#include <utility>

Matrix4x4f::Matrix4x4f(const float data[16])
{
    std::memcpy(m_Data, data, sizeof(m_Data));
}

Matrix4x4f& Matrix4x4f::SetIdentity()
{
    *this = identity;
    return *this;
}

Matrix4x4f& Matrix4x4f::FromMatrix3x3(const Matrix3x3f& m)
{
    // The loop fills only the 3x3 part, so the identity has to supply column 3 and row 3 first.
    SetIdentity();
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            Get(r, c) = m.Get(r, c);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTranslate(const Vector3f& v)
{
    SetIdentity();
    m_Data[12] = v.x;
    m_Data[13] = v.y;
    m_Data[14] = v.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetScale(const Vector3f& s)
{
    SetIdentity();
    m_Data[0] = s.x;
    m_Data[5] = s.y;
    m_Data[10] = s.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTR(const Vector3f& position, const Quaternionf& q)
{
    QuaternionToMatrix(q, *this);
    m_Data[12] = position.x;
    m_Data[13] = position.y;
    m_Data[14] = position.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRS(const Vector3f& position, const Quaternionf& q, const Vector3f& s)
{
    QuaternionToMatrix(q, *this);
    // Scaling whole columns multiplies by the scale on the right, so it acts before the rotation:
    // s = (2, 1, 1) doubles column 0, the image of the x axis.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            Get(r, c) *= s[c];
    m_Data[12] = position.x;
    m_Data[13] = position.y;
    m_Data[14] = position.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRInverse(const Vector3f& position, const Quaternionf& q)
{
    QuaternionToMatrix(Inverse(q), *this);
    // Multiplying on the right makes the shift by -position act first and the inverse rotation
    // second, the reverse of SetTR.
    return Translate(-position);
}

Matrix4x4f& Matrix4x4f::Translate(const Vector3f& v)
{
    // Column 3 becomes M * (v, 1). Row 3 is included so that matrices with a projective last row
    // stay correct, and columns 0 to 2 are only read, so no temporary is needed.
    for (int r = 0; r < 4; ++r)
        m_Data[12 + r] += m_Data[r] * v.x + m_Data[4 + r] * v.y + m_Data[8 + r] * v.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::Scale(const Vector3f& s)
{
    // Column 3 is left out, so the existing translation is not scaled.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 4; ++r)
            Get(r, c) *= s[c];
    return *this;
}

Matrix4x4f& Matrix4x4f::SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    SetIdentity();
    const float width = right - left;
    const float height = top - bottom;
    const float depth = zFar - zNear;
    // Each range maps onto -1 to 1, so opposite bounds must differ. With left = 0 and right = 10,
    // the scale is 0.2 and the offset -1: x = 0 gives -1 and x = 10 gives 1.
    Get(0, 0) = 2.0f / width;
    Get(0, 3) = -(right + left) / width;
    Get(1, 1) = 2.0f / height;
    Get(1, 3) = -(top + bottom) / height;
    Get(2, 2) = -2.0f / depth;
    Get(2, 3) = -(zFar + zNear) / depth;
    Get(3, 3) = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspective(float fovy, float aspect, float zNear, float zFar)
{
    // The half angle is used because the view spans fovy / 2 on each side of the axis; 90 degrees
    // gives a cotangent of 1.
    const float angle = Deg2Rad(fovy * 0.5f);
    const float cotangent = std::cos(angle) / std::sin(angle);
    SetPerspectiveCotan(cotangent, zNear, zFar);
    // Must follow SetPerspectiveCotan, which writes the same cotangent for both axes; an aspect of
    // 2 halves the x scale.
    Get(0, 0) = cotangent / aspect;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspectiveCotan(float cotangent, float zNear, float zFar)
{
    for (float& e : m_Data)
        e = 0.0f;
    const float deltaZ = zNear - zFar;
    Get(0, 0) = cotangent;
    Get(1, 1) = cotangent;
    // With zNear = 1 and zFar = 3 these two elements are -2 and -3. A point at z = -1 gets depth
    // -1 and w = 1, one at z = -3 gets depth 3 and w = 3, so dividing by w gives -1 and 1.
    Get(2, 2) = (zFar + zNear) / deltaZ;
    Get(2, 3) = 2.0f * zNear * zFar / deltaZ;
    Get(3, 2) = -1.0f;
    Get(3, 3) = 0.0f;
    return *this;
}

bool Matrix4x4f::Invert(const Matrix4x4f& src, Matrix4x4f& dst)
{
    // Each working row is a row of src followed by the matching row of the identity;
    // the row operations turn the left half into the identity and the right half
    // into the inverse. Rows are swapped through pointers.
    float work[4][8];
    float* rows[4];
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
        {
            // Copying src before anything is written is what lets dst be the same matrix.
            work[r][c] = src.Get(r, c);
            work[r][4 + c] = r == c ? 1.0f : 0.0f;
        }
        rows[r] = work[r];
    }

    for (int column = 0; column < 4; ++column)
    {
        // Bubble the largest remaining element of this column up to the pivot row;
        // strict comparisons keep the upper of two equal rows.
        for (int r = 3; r > column; --r)
        {
            if (std::fabs(rows[r][column]) > std::fabs(rows[r - 1][column]))
                std::swap(rows[r], rows[r - 1]);
        }
        const float* pivotRow = rows[column];
        // The pivot is the largest candidate, so zero means that the whole remaining column is
        // zero. The test is exact: a nearly singular matrix still passes and yields very large
        // elements.
        if (pivotRow[column] == 0.0f)
        {
            for (float& e : dst.m_Data)
                e = 0.0f;
            return false;
        }
        float multipliers[4];
        for (int r = column + 1; r < 4; ++r)
            multipliers[r] = rows[r][column] / pivotRow[column];
        // Starts right of the pivot: the entries below it keep their old values, since nothing
        // reads them again.
        for (int c = column + 1; c < 8; ++c)
        {
            const float source = pivotRow[c];
            if (source == 0.0f)
                continue;
            for (int r = column + 1; r < 4; ++r)
                rows[r][c] -= multipliers[r] * source;
        }
    }

    // Back substitution on the right half: each finished row is removed from the rows
    // above it; the row just above is then finished by dividing by its pivot.
    {
        const float scale = 1.0f / rows[3][3];
        for (int c = 4; c < 8; ++c)
            rows[3][c] *= scale;
    }
    for (int done = 3; done > 0; --done)
    {
        for (int r = done - 1; r >= 0; --r)
        {
            // The left half is not updated during this phase. A finished row stands for a single 1
            // on the diagonal, so removing it would affect only column done, whose entry is read
            // here once.
            const float factor = rows[r][done];
            if (r == done - 1)
            {
                // The row just above has no other unfinished columns to its right, so this is its
                // last subtraction and the division can be done with it.
                const float scale = 1.0f / rows[r][r];
                for (int c = 4; c < 8; ++c)
                    rows[r][c] = scale * (rows[r][c] - rows[done][c] * factor);
            }
            else
            {
                for (int c = 4; c < 8; ++c)
                    rows[r][c] -= rows[done][c] * factor;
            }
        }
    }

    // Reading through the row pointers applies the swaps, so the result needs no reordering.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            dst.Get(r, c) = rows[r][4 + c];
    return true;
}

// All of a stays loaded while b is taken two columns at a time and those two
// columns of out are written before the next two are read: so out may be a
// or b.
void _MultiplyMatrices4x4_VFP(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out)
{
    float l[16];
    std::memcpy(l, a->m_Data, sizeof(l));
    for (int j = 0; j < 4; j += 2)
    {
        float r0[4], r1[4];
        std::memcpy(r0, b->m_Data + 4 * j, sizeof(r0));
        std::memcpy(r1, b->m_Data + 4 * (j + 1), sizeof(r1));
        float c0[4], c1[4];
        for (int i = 0; i < 4; ++i)
        {
            c0[i] = ((l[i] * r0[0] + l[4 + i] * r0[1]) + l[8 + i] * r0[2]) + l[12 + i] * r0[3];
            c1[i] = ((l[i] * r1[0] + l[4 + i] * r1[1]) + l[8 + i] * r1[2]) + l[12 + i] * r1[3];
        }
        std::memcpy(out->m_Data + 4 * j, c0, sizeof(c0));
        std::memcpy(out->m_Data + 4 * (j + 1), c1, sizeof(c1));
    }
}

void _MultiplyMatrixArray4x4_VFP(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, int32_t count)
{
    // Each product finishes before the next begins, which is why out may be a or b element for
    // element. A count of zero or less does nothing.
    for (int32_t i = 0; i < count; ++i)
        _MultiplyMatrices4x4_VFP(&a[i], &b[i], &out[i]);
}

Matrix4x4f& Matrix4x4f::operator*=(const Matrix4x4f& rhs)
{
    Matrix4x4f result;
    MultiplyMatrices4x4(this, &rhs, &result);
    *this = result;
    return *this;
}

void ComposeMatrixArray4x4(const Matrix4x4f* base, const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        // out[i] is written only after a[i] and b[i] have been read, so out may be either array.
        // base is read on every pass and must not lie inside out.
        Matrix4x4f temp;
        _MultiplyMatrices4x4_VFP(base, &a[i], &temp);
        _MultiplyMatrices4x4_VFP(&temp, &b[i], &out[i]);
    }
}

void Matrix4x4f::MultiplyPoints3(const Vector3f* in, Vector3f* out, size_t count) const
{
    // No division by w takes place: row 3 is ignored, so a projection matrix gives undivided
    // coordinates.
    for (size_t i = 0; i < count; ++i)
        out[i] = MultiplyPoint3(in[i]);
}

void Matrix4x4f::MultiplyVectors3(const Vector3f* in, Vector3f* out, size_t count) const
{
    for (size_t i = 0; i < count; ++i)
        out[i] = MultiplyVector3(in[i]);
}

bool CompareApproximately(const Matrix4x4f& a, const Matrix4x4f& b, float tolerance)
{
    for (int i = 0; i < 16; ++i)
    {
        // Negated so that a NaN makes the matrices differ. The comparison is strict, so a
        // tolerance of 0 rejects even identical matrices.
        if (!(std::fabs(a[i] - b[i]) < tolerance))
            return false;
    }
    return true;
}
