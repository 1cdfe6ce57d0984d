/*
 * Carries boxes between spaces and measures how far a point lies from one. The transforms share
 * one pattern: the centre goes through the whole mapping, while the half-size goes through
 * RotateExtent, which reads only the 3x3 part and so never sees a translation. The pose versions
 * first turn the quaternion into a matrix, then follow the same path.
 */
#include "Runtime/Math/AABB.h"

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

#include <cmath>

namespace
{
// Each new extent sums |M(i, j) * extent(j)| over j in order, so that every
// caller builds the same bits.
template<class Matrix>
Vector3f RotateExtent(const Matrix& m, const Vector3f& extent)
{
    Vector3f result;
    for (int i = 0; i < 3; ++i)
        result[i] = std::fabs(m.Get(i, 0) * extent.x) + std::fabs(m.Get(i, 1) * extent.y) + std::fabs(m.Get(i, 2) * extent.z);
    return result;
}
}

AABB TransformAABB(const AABB& box, const Matrix4x4f& matrix)
{
    return AABB(matrix.MultiplyPoint3(box.m_Center), RotateExtent(matrix, box.m_Extent));
}

AABB TransformAABB(const AABB& box, const Matrix3x3f& matrix)
{
    return AABB(matrix.MultiplyVector3(box.m_Center), RotateExtent(matrix, box.m_Extent));
}

AABB TransformAABBByPose(const AABB& box, const Quaternionf& rotation, const Vector3f& position)
{
    Matrix3x3f m;
    QuaternionToMatrix(rotation, m);
    return AABB(m.MultiplyVector3(box.m_Center) + position, RotateExtent(m, box.m_Extent));
}

AABB InverseTransformAABBByPose(const AABB& box, const Quaternionf& rotation, const Vector3f& position)
{
    Matrix3x3f m;
    QuaternionToMatrix(Inverse(rotation), m);
    // The position comes off before the rotation, undoing the pose in reverse order.
    return AABB(m.MultiplyVector3(box.m_Center - position), RotateExtent(m, box.m_Extent));
}

float CalculateSqrDistance(const Vector3f& point, const AABB& box)
{
    const Vector3f offset = point - box.m_Center;
    float sqrDistance = 0.0f;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float v = offset[axis];
        const float e = box.m_Extent[axis];
        // With e = 2, v = -5 adds (-5 + 2)^2 = 9, while v = 1 adds nothing.
        if (v < -e)
            sqrDistance += (v + e) * (v + e);
        else if (v > e)
            sqrDistance += (v - e) * (v - e);
    }
    return sqrDistance;
}
