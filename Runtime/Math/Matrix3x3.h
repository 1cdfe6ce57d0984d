#pragma once

#include "Runtime/Math/Vector3.h"

class Matrix4x4f;

// Nine floats, column-major: row r, column c at index r + 3c. Vectors are column
// vectors multiplied on the right.
class Matrix3x3f
{
public:
    float m_Data[9];

    constexpr Matrix3x3f() : m_Data{ 1, 0, 0, 0, 1, 0, 0, 0, 1 } {}

    float& Get(int row, int column) { return m_Data[row + column * 3]; }
    float Get(int row, int column) const { return m_Data[row + column * 3]; }
    float& operator[](int index) { return m_Data[index]; }
    float operator[](int index) const { return m_Data[index]; }

    Matrix3x3f& SetIdentity();
    // Diagonal s.x, s.y, s.z.
    Matrix3x3f& SetScale(const Vector3f& s);
    // The vectors become columns 0, 1, 2.
    Matrix3x3f& SetBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    // The vectors become rows 0, 1, 2 (the transpose of SetBasis).
    Matrix3x3f& SetOrthoNormalBasisInverse(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    // The upper-left 3x3 of m.
    Matrix3x3f& FromMatrix4x4(const Matrix4x4f& m);
    Matrix3x3f& Transpose();
    // this = this * rhs.
    Matrix3x3f& operator*=(const Matrix3x3f& rhs);
    // Through the 4x4 inverse; a singular matrix becomes all zeros and false is returned.
    bool Invert();
    void InvertTranspose();
    // Right-hand rotation about a unit axis by angle radians.
    Matrix3x3f& SetAxisAngle(const Vector3f& axis, float angle);
    // The rotation taking the unit vector from onto the unit vector to.
    Matrix3x3f& SetFromToRotation(const Vector3f& from, const Vector3f& to);

    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[3] * v.y + m_Data[6] * v.z,
                        m_Data[1] * v.x + m_Data[4] * v.y + m_Data[7] * v.z,
                        m_Data[2] * v.x + m_Data[5] * v.y + m_Data[8] * v.z);
    }
};
