#include "Runtime/Math/Intersection.h"

#include <cmath>

bool IntersectAABBSphere(const AABB& box, const Sphere& sphere)
{
    return CalculateSqrDistance(sphere.m_Center, box) < sphere.m_Radius * sphere.m_Radius;
}

bool IntersectAABBAABB(const AABB& a, const AABB& b)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        if (!(std::fabs(b.m_Center[axis] - a.m_Center[axis]) < a.m_Extent[axis] + b.m_Extent[axis]))
            return false;
    }
    return true;
}

bool IntersectAABBFrustum(const AABB& box, const Plane planes[6])
{
    const Vector3f& center = box.m_Center;
    const Vector3f& extent = box.m_Extent;
    for (int i = 0; i < 6; ++i)
    {
        const Vector3f& n = planes[i].m_Normal;
        // The box's reach towards the plane's inner side along its normal.
        const float radius = std::fabs(n.x) * extent.x + std::fabs(n.y) * extent.y + std::fabs(n.z) * extent.z;
        if (Dot(n, center) + planes[i].m_Distance + radius < 0.0f)
            return false;
    }
    return true;
}
