#pragma once

// Planes, spheres and the box tests that culling and light selection use. All
// pure; the tests are strict, so shapes that only touch do not intersect.

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector3.h"

#include <cmath>

// The points p with Dot(m_Normal, p) + m_Distance >= 0 lie on the plane's inner
// side. A view volume is an array of six planes, the far plane at index 5.
struct Plane
{
    Vector3f m_Normal;
    float m_Distance = 0.0f;

    constexpr Plane() = default;
    constexpr Plane(const Vector3f& normal, float distance) : m_Normal(normal), m_Distance(distance) {}

    // Signed: positive on the inner side, in units of the normal's length.
    constexpr float GetDistanceToPoint(const Vector3f& point) const { return Dot(m_Normal, point) + m_Distance; }
};

struct Sphere
{
    Vector3f m_Center;
    float m_Radius = 0.0f;

    constexpr Sphere() = default;
    constexpr Sphere(const Vector3f& center, float radius) : m_Center(center), m_Radius(radius) {}
};

// Whether the sphere's centre lies strictly closer to the box than its radius.
bool IntersectAABBSphere(const AABB& box, const Sphere& sphere);

// Whether the boxes overlap with some volume: on every axis the centres are
// strictly closer than the sum of the extents, so boxes that share a face do not.
bool IntersectAABBAABB(const AABB& a, const AABB& b);

// False as soon as one of the six planes, tested in array order, has the whole
// box on its outer side; true otherwise. Each plane is tested alone, so a box
// outside the volume near one of its edges or corners may still pass.
// Inline: the culling walk runs it for every renderer of the scene.
inline bool IntersectAABBFrustum(const AABB& box, const Plane planes[6])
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
