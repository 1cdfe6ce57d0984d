#pragma once

// Textbook math in long double, written apart from the engine's math and sharing no
// code with it, so the tests compare the engine against an independent answer.
// Matrices here are indexed [row][column]; vectors are columns.

#include <cmath>

namespace reference
{
typedef long double Real;

constexpr Real kPi = 3.14159265358979323846264338327950288L;

struct Vec3
{
    Real x, y, z;
};

struct Mat3
{
    Real m[3][3];
};

struct Mat4
{
    Real m[4][4];
};

inline Real Length(const Vec3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

inline Vec3 Normalized(const Vec3& v)
{
    const Real l = Length(v);
    return Vec3{ v.x / l, v.y / l, v.z / l };
}

inline Real DotProduct(const Vec3& a, const Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline Vec3 CrossProduct(const Vec3& a, const Vec3& b)
{
    return Vec3{ a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x };
}

inline Mat3 Identity3()
{
    Mat3 r{};
    for (int i = 0; i < 3; ++i)
        r.m[i][i] = 1;
    return r;
}

inline Mat4 Identity4()
{
    Mat4 r{};
    for (int i = 0; i < 4; ++i)
        r.m[i][i] = 1;
    return r;
}

inline Mat3 Multiply(const Mat3& a, const Mat3& b)
{
    Mat3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}

inline Mat4 Multiply(const Mat4& a, const Mat4& b)
{
    Mat4 r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}

inline Vec3 Apply(const Mat3& a, const Vec3& v)
{
    return Vec3{ a.m[0][0] * v.x + a.m[0][1] * v.y + a.m[0][2] * v.z,
                 a.m[1][0] * v.x + a.m[1][1] * v.y + a.m[1][2] * v.z,
                 a.m[2][0] * v.x + a.m[2][1] * v.y + a.m[2][2] * v.z };
}

// Elementary right-hand rotations about the coordinate axes.
inline Mat3 RotationX(Real a)
{
    const Real c = std::cos(a), s = std::sin(a);
    return Mat3{ { { 1, 0, 0 }, { 0, c, -s }, { 0, s, c } } };
}

inline Mat3 RotationY(Real a)
{
    const Real c = std::cos(a), s = std::sin(a);
    return Mat3{ { { c, 0, s }, { 0, 1, 0 }, { -s, 0, c } } };
}

inline Mat3 RotationZ(Real a)
{
    const Real c = std::cos(a), s = std::sin(a);
    return Mat3{ { { c, -s, 0 }, { s, c, 0 }, { 0, 0, 1 } } };
}

// Euler convention of the engine: z first, then x, then y.
inline Mat3 EulerRotation(Real x, Real y, Real z)
{
    return Multiply(Multiply(RotationY(y), RotationX(x)), RotationZ(z));
}

// Rodrigues' formula: R = I + sin(a) K + (1 - cos(a)) K^2, K the cross-product matrix
// of the unit axis.
inline Mat3 AxisAngleRotation(const Vec3& axisIn, Real angle)
{
    const Vec3 k = Normalized(axisIn);
    const Mat3 K{ { { 0, -k.z, k.y }, { k.z, 0, -k.x }, { -k.y, k.x, 0 } } };
    const Mat3 K2 = Multiply(K, K);
    Mat3 r = Identity3();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] += std::sin(angle) * K.m[i][j] + (1 - std::cos(angle)) * K2.m[i][j];
    return r;
}

// A unit quaternion (x, y, z, w) read as a rotation by 2 acos(w) about (x, y, z).
inline Mat3 QuaternionRotation(Real x, Real y, Real z, Real w)
{
    const Real n = std::sqrt(x * x + y * y + z * z + w * w);
    x /= n; y /= n; z /= n; w /= n;
    const Real s = std::sqrt(x * x + y * y + z * z);
    if (s == 0)
        return Identity3();
    return AxisAngleRotation(Vec3{ x, y, z }, 2 * std::atan2(s, w));
}

inline Mat4 Embed(const Mat3& r)
{
    Mat4 out = Identity4();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out.m[i][j] = r.m[i][j];
    return out;
}

inline Mat4 Translation(Real x, Real y, Real z)
{
    Mat4 t = Identity4();
    t.m[0][3] = x;
    t.m[1][3] = y;
    t.m[2][3] = z;
    return t;
}

inline Mat4 Scaling(Real x, Real y, Real z)
{
    Mat4 s = Identity4();
    s.m[0][0] = x;
    s.m[1][1] = y;
    s.m[2][2] = z;
    return s;
}

inline Real Determinant3(Real a, Real b, Real c, Real d, Real e, Real f, Real g, Real h, Real i)
{
    return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
}

// The inverse as the adjugate over the determinant (cofactor expansion); ok is false
// for a zero determinant.
inline Mat4 Inverse(const Mat4& a, bool* ok = nullptr)
{
    Mat4 cof{};
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
        {
            Real minor[9];
            int n = 0;
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j)
                    if (i != r && j != c)
                        minor[n++] = a.m[i][j];
            const Real sign = ((r + c) % 2 == 0) ? 1 : -1;
            cof.m[r][c] = sign * Determinant3(minor[0], minor[1], minor[2], minor[3], minor[4], minor[5], minor[6], minor[7], minor[8]);
        }
    }
    Real det = 0;
    for (int c = 0; c < 4; ++c)
        det += a.m[0][c] * cof.m[0][c];
    if (ok)
        *ok = det != 0;
    Mat4 inv{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            inv.m[r][c] = cof.m[c][r] / det;
    return inv;
}

// glOrtho.
inline Mat4 Orthographic(Real l, Real r, Real b, Real t, Real n, Real f)
{
    Mat4 o{};
    o.m[0][0] = 2 / (r - l);
    o.m[1][1] = 2 / (t - b);
    o.m[2][2] = -2 / (f - n);
    o.m[0][3] = -(r + l) / (r - l);
    o.m[1][3] = -(t + b) / (t - b);
    o.m[2][3] = -(f + n) / (f - n);
    o.m[3][3] = 1;
    return o;
}

// gluPerspective, field of view in degrees.
inline Mat4 Perspective(Real fovyDegrees, Real aspect, Real n, Real f)
{
    const Real cot = 1 / std::tan(fovyDegrees * kPi / 360);
    Mat4 p{};
    p.m[0][0] = cot / aspect;
    p.m[1][1] = cot;
    p.m[2][2] = (f + n) / (n - f);
    p.m[2][3] = 2 * f * n / (n - f);
    p.m[3][2] = -1;
    return p;
}
}
