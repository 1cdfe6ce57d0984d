#pragma once

#include "Runtime/Math/Vector3.h"

#include <cstddef>
#include <cstdint>

class Matrix3x3f;
struct Quaternionf;

// Sixteen floats, column-major: row r, column c at index r + 4c. Vectors are column
// vectors multiplied on the right (p' = M * p); an affine matrix keeps its
// translation in column 3 (indices 12, 13, 14) and (0, 0, 0, 1) as its last row.
// Laid out as the managed Matrix4x4.
class Matrix4x4f
{
public:
    float m_Data[16];

    static const Matrix4x4f identity;

    constexpr Matrix4x4f() : m_Data{ 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 } {}
    // Sixteen elements in memory (column-major) order.
    explicit Matrix4x4f(const float data[16]);

    float& Get(int row, int column) { return m_Data[row + column * 4]; }
    float Get(int row, int column) const { return m_Data[row + column * 4]; }
    float& operator[](int index) { return m_Data[index]; }
    float operator[](int index) const { return m_Data[index]; }
    const float* GetPtr() const { return m_Data; }
    float* GetPtr() { return m_Data; }

    Matrix4x4f& SetIdentity();
    // The translation, elements 12, 13 and 14.
    Vector3f GetPosition() const { return Vector3f(m_Data[12], m_Data[13], m_Data[14]); }
    void SetPosition(const Vector3f& position)
    {
        m_Data[12] = position.x;
        m_Data[13] = position.y;
        m_Data[14] = position.z;
    }
    // Upper-left 3x3 from m; column 3 and row 3 become (0, 0, 0, 1).
    Matrix4x4f& FromMatrix3x3(const Matrix3x3f& m);
    Matrix4x4f& SetTranslate(const Vector3f& v);
    Matrix4x4f& SetScale(const Vector3f& s);
    // Rotation by q (not normalised), then translation by position.
    Matrix4x4f& SetTR(const Vector3f& position, const Quaternionf& q);
    // Scale s, then rotation q (not normalised), then translation.
    Matrix4x4f& SetTRS(const Vector3f& position, const Quaternionf& q, const Vector3f& s);
    // The inverse of SetTR for a unit q: R^-1 * T(-position).
    Matrix4x4f& SetTRInverse(const Vector3f& position, const Quaternionf& q);
    // Both multiply on the right: this = this * T(v), this = this * S(s).
    Matrix4x4f& Translate(const Vector3f& v);
    Matrix4x4f& Scale(const Vector3f& s);
    // OpenGL conventions; fovy in degrees.
    Matrix4x4f& SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar);
    Matrix4x4f& SetPerspective(float fovy, float aspect, float zNear, float zFar);
    Matrix4x4f& SetPerspectiveCotan(float cotangent, float zNear, float zFar);

    // Gauss-Jordan with partial pivoting; dst may be src. A singular src gives an
    // all-zero dst and false.
    static bool Invert(const Matrix4x4f& src, Matrix4x4f& dst);

    // this = this * rhs.
    Matrix4x4f& operator*=(const Matrix4x4f& rhs);

    // The first three rows of M * (p, 1), summed ((x + y) + z) + translation:
    // the translation comes last here, first in the vertex kernels, so the
    // two can differ in the last bit.
    Vector3f MultiplyPoint3(const Vector3f& p) const
    {
        return Vector3f(m_Data[0] * p.x + m_Data[4] * p.y + m_Data[8] * p.z + m_Data[12],
                        m_Data[1] * p.x + m_Data[5] * p.y + m_Data[9] * p.z + m_Data[13],
                        m_Data[2] * p.x + m_Data[6] * p.y + m_Data[10] * p.z + m_Data[14]);
    }
    // The upper-left 3x3 times v: a direction, no translation, summed
    // (x + y) + z as the kernels do.
    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[4] * v.y + m_Data[8] * v.z,
                        m_Data[1] * v.x + m_Data[5] * v.y + m_Data[9] * v.z,
                        m_Data[2] * v.x + m_Data[6] * v.y + m_Data[10] * v.z);
    }
    // MultiplyPoint3 on count points; out may be in.
    void MultiplyPoints3(const Vector3f* in, Vector3f* out, size_t count) const;
    // count directions multiplied by the upper-left 3x3; out may be in.
    void MultiplyVectors3(const Vector3f* in, Vector3f* out, size_t count) const;
};

inline constexpr Matrix4x4f Matrix4x4f::identity{};

// The engine's one 4x4 product, exported under the names the vertex kernels
// share: out = a * b with out[4c + r] = ((a[r] b[4c] + a[4 + r] b[4c + 1])
// + a[8 + r] b[4c + 2]) + a[12 + r] b[4c + 3], every step rounded on its
// own. out may be a or b, but must not overlap them otherwise. Any thread.
extern "C" void _MultiplyMatrices4x4_VFP(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out);
// out[i] = a[i] * b[i] for i below count; out may be the a or the b array.
extern "C" void _MultiplyMatrixArray4x4_VFP(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, int32_t count);

// out = lhs * rhs; out may be lhs or rhs.
inline void MultiplyMatrices4x4(const Matrix4x4f* lhs, const Matrix4x4f* rhs, Matrix4x4f* out)
{
    _MultiplyMatrices4x4_VFP(lhs, rhs, out);
}
// out[i] = (base * a[i]) * b[i] for i below count, the first product into a
// temporary (the skin matrices: root * bone * bind pose).
void ComposeMatrixArray4x4(const Matrix4x4f* base, const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, size_t count);
// True when all sixteen |a[i] - b[i]| are strictly below tolerance.
bool CompareApproximately(const Matrix4x4f& a, const Matrix4x4f& b, float tolerance);
