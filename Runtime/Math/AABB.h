#pragma once

// Axis-aligned bounding boxes in the engine's two forms: centre and half-size
// (AABB, what renderers, meshes and the scene store) and two corners
// (MinMaxAABB, what is convenient while growing a box point by point), with
// their conversions and transformations. Everything here is pure and
// thread-agnostic. Units are those of the space the box lives in.

#include "Runtime/Math/Vector3.h"

class Matrix3x3f;
class Matrix4x4f;
struct Quaternionf;

// The box covering m_Center ± m_Extent on each axis. Extents are not negative
// in any box these operations build from valid input. Laid out as the managed
// Bounds (centre, then extents) so that internal calls pass it by reference.
class AABB
{
public:
    Vector3f m_Center;
    Vector3f m_Extent;

    constexpr AABB() = default;
    constexpr AABB(const Vector3f& center, const Vector3f& extent) : m_Center(center), m_Extent(extent) {}

    Vector3f& GetCenter() { return m_Center; }
    const Vector3f& GetCenter() const { return m_Center; }
    Vector3f& GetExtent() { return m_Extent; }
    const Vector3f& GetExtent() const { return m_Extent; }
    constexpr Vector3f CalculateMin() const { return m_Center - m_Extent; }
    constexpr Vector3f CalculateMax() const { return m_Center + m_Extent; }

    // Grows the box (through its corners) just enough to cover point.
    void Encapsulate(const Vector3f& point);

    constexpr bool operator==(const AABB& other) const { return m_Center == other.m_Center && m_Extent == other.m_Extent; }
    constexpr bool operator!=(const AABB& other) const { return !(*this == other); }
};

// The box between two corners. The empty state (constructed or after Init) has
// min = +infinity and max = -infinity on every axis, so that the first point
// encapsulated becomes both corners; converting an empty box gives infinities.
class MinMaxAABB
{
public:
    Vector3f m_Min;
    Vector3f m_Max;

    constexpr MinMaxAABB() : m_Min(Vector3f::infinityVec), m_Max(-Vector3f::infinityVec) {}
    constexpr MinMaxAABB(const Vector3f& min, const Vector3f& max) : m_Min(min), m_Max(max) {}

    void Init()
    {
        m_Min = Vector3f::infinityVec;
        m_Max = -Vector3f::infinityVec;
    }
    void Encapsulate(const Vector3f& point)
    {
        m_Min = Min(m_Min, point);
        m_Max = Max(m_Max, point);
    }

    const Vector3f& GetMin() const { return m_Min; }
    const Vector3f& GetMax() const { return m_Max; }
};

inline AABB MinMaxAABBToAABB(const MinMaxAABB& box)
{
    return AABB((box.m_Min + box.m_Max) * 0.5f, (box.m_Max - box.m_Min) * 0.5f);
}

inline MinMaxAABB AABBToMinMaxAABB(const AABB& box)
{
    return MinMaxAABB(box.m_Center - box.m_Extent, box.m_Center + box.m_Extent);
}

inline void AABB::Encapsulate(const Vector3f& point)
{
    MinMaxAABB corners = AABBToMinMaxAABB(*this);
    corners.Encapsulate(point);
    *this = MinMaxAABBToAABB(corners);
}

// The smallest axis-aligned box around box carried by a matrix. The centre goes
// through the matrix as a point (with its translation), and each new extent is
// the sum over the old axes of |M(i, j) * extent(j)| over the upper-left 3x3,
// which keeps extents positive under mirroring and swaps them under quarter
// turns.
AABB TransformAABB(const AABB& box, const Matrix4x4f& matrix);
// The same with a 3x3 matrix: no translation.
AABB TransformAABB(const AABB& box, const Matrix3x3f& matrix);
// Carried by a rotation (made a matrix as it is, not normalised) and then moved
// by position: from a body's space into the world.
AABB TransformAABBByPose(const AABB& box, const Quaternionf& rotation, const Vector3f& position);
// The reverse of TransformAABBByPose for a unit rotation: from the world into
// the body's space (the rotation's conjugate, applied after moving by -position).
AABB InverseTransformAABBByPose(const AABB& box, const Quaternionf& rotation, const Vector3f& position);

// The squared distance from point to the nearest point of box: 0 inside or on
// the box.
float CalculateSqrDistance(const Vector3f& point, const AABB& box);
