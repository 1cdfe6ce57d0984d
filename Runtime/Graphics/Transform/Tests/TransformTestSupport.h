#pragma once

// The classes the transform tests need, registered the way the engine's
// start-up does, a component that records every "OnTransformChanged" it
// hears, and a textbook reference for world matrices in long double, written
// apart from the engine's math.

#include "Runtime/Graphics/Transform/Transform.h"

#include <cmath>
#include <string>
#include <vector>

// Records (game object name, mask) of every "OnTransformChanged" it receives.
class TransformChangeRecorder : public Quarn::Component
{
    DECLARE_OBJECT_CLASS(TransformChangeRecorder, Quarn::Component, 191)
public:
    TransformChangeRecorder(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}
    void OnTransformChanged(int mask);
    static void RegisterMessages();

    struct Event
    {
        std::string gameObject;
        int mask;
        bool operator==(const Event&) const = default;
    };
    static std::vector<Event> s_Events;

protected:
    ~TransformChangeRecorder() override = default;
};

// Once per process.
void EnsureTransformTestClassesInitialized();

// A new active game object named name with a Transform (and a recorder when
// asked), made a child of parent (without keeping a world pose) when given.
Transform* NewTransform(const char* name, Transform* parent = nullptr, bool withRecorder = true);
// Destroys every game object and component made so far.
void DestroyAllTransforms();

// ---- The reference ----

struct RefVector
{
    long double x = 0, y = 0, z = 0;
};

struct RefQuaternion
{
    long double x = 0, y = 0, z = 0, w = 1;
};

// Row-major 4x4, [row][column].
struct RefMatrix
{
    long double m[4][4] = { { 1, 0, 0, 0 }, { 0, 1, 0, 0 }, { 0, 0, 1, 0 }, { 0, 0, 0, 1 } };
};

inline RefQuaternion RefFromFloat(const Quaternionf& q)
{
    const long double length = std::sqrt((long double)q.x * q.x + (long double)q.y * q.y + (long double)q.z * q.z + (long double)q.w * q.w);
    return { q.x / length, q.y / length, q.z / length, q.w / length };
}

// a * b: b applied first.
inline RefQuaternion RefMultiply(const RefQuaternion& a, const RefQuaternion& b)
{
    return { a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
             a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
             a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
             a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z };
}

inline RefMatrix RefMultiply(const RefMatrix& a, const RefMatrix& b)
{
    RefMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
        {
            long double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a.m[i][k] * b.m[k][j];
            r.m[i][j] = sum;
        }
    return r;
}

// Translation * rotation * scale.
inline RefMatrix RefTRS(const Vector3f& t, const Quaternionf& rotation, const Vector3f& s)
{
    const RefQuaternion q = RefFromFloat(rotation);
    const long double xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const long double xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const long double wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    const long double r[3][3] = {
        { 1 - 2 * (yy + zz), 2 * (xy - wz), 2 * (xz + wy) },
        { 2 * (xy + wz), 1 - 2 * (xx + zz), 2 * (yz - wx) },
        { 2 * (xz - wy), 2 * (yz + wx), 1 - 2 * (xx + yy) },
    };
    const long double scale[3] = { s.x, s.y, s.z };
    const long double translation[3] = { t.x, t.y, t.z };
    RefMatrix m;
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
            m.m[i][j] = r[i][j] * scale[j];
        m.m[i][3] = translation[i];
    }
    return m;
}

inline RefVector RefApply(const RefMatrix& m, const RefVector& p)
{
    return { m.m[0][0] * p.x + m.m[0][1] * p.y + m.m[0][2] * p.z + m.m[0][3],
             m.m[1][0] * p.x + m.m[1][1] * p.y + m.m[1][2] * p.z + m.m[1][3],
             m.m[2][0] * p.x + m.m[2][1] * p.y + m.m[2][2] * p.z + m.m[2][3] };
}

// The world matrix of t from its local values and its father chain.
inline RefMatrix RefWorldMatrix(const Transform& t)
{
    RefMatrix m = RefTRS(t.GetLocalPosition(), t.GetLocalRotation(), t.GetLocalScale());
    for (const Transform* a = t.GetParent(); a != nullptr; a = a->GetParent())
        m = RefMultiply(RefTRS(a->GetLocalPosition(), a->GetLocalRotation(), a->GetLocalScale()), m);
    return m;
}

inline RefQuaternion RefWorldRotation(const Transform& t)
{
    RefQuaternion q = RefFromFloat(t.GetLocalRotation());
    for (const Transform* a = t.GetParent(); a != nullptr; a = a->GetParent())
        q = RefMultiply(RefFromFloat(a->GetLocalRotation()), q);
    return q;
}

// Largest absolute difference of a column-major engine matrix from a reference.
inline long double MaxDifference(const Matrix4x4f& engine, const RefMatrix& reference)
{
    long double worst = 0;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            worst = std::fmax(worst, std::fabs(engine.Get(row, column) - reference.m[row][column]));
    return worst;
}

inline long double MaxDifference(const Vector3f& engine, const RefVector& reference)
{
    return std::fmax(std::fabs(engine.x - reference.x), std::fmax(std::fabs(engine.y - reference.y), std::fabs(engine.z - reference.z)));
}

// Rotations q and -q are the same.
inline long double RotationDifference(const Quaternionf& engine, const RefQuaternion& reference)
{
    const long double dot = engine.x * reference.x + engine.y * reference.y + engine.z * reference.z + engine.w * reference.w;
    return 1 - std::fabs(dot);
}

inline RefVector ToRefVector(const Vector3f& v)
{
    return { v.x, v.y, v.z };
}
