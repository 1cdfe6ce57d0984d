#pragma once

// Conversions between the engine's math records and the physics kit's. Both
// sides hold plain floats; the kit's matrices are row-major 3x3 rotations and
// rigid 3x4 poses, the engine's 4x4 matrices are column-major.

#include "External/PhysicsKit/NxFoundation.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

inline NxVec3 ToNx(const Vector3f& v)
{
    return NxVec3(v.x, v.y, v.z);
}

inline NxQuat ToNx(const Quaternionf& q)
{
    return NxQuat(q.x, q.y, q.z, q.w);
}

inline Vector3f FromNx(const NxVec3& v)
{
    return Vector3f(v.x, v.y, v.z);
}

inline Quaternionf FromNx(const NxQuat& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}

// The rigid pose of a position and a rotation.
inline NxMat34 ToNxPose(const Vector3f& position, const Quaternionf& rotation)
{
    return NxMat34(NxMat33(ToNx(rotation)), ToNx(position));
}

// The rotation of the upper-left 3x3 and the translation of the fourth column.
inline NxMat34 ToNxPose(const Matrix4x4f& matrix)
{
    NxMat34 pose;
    pose.setColumnMajor44(matrix.GetPtr());
    return pose;
}
