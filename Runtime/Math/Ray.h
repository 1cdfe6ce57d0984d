#pragma once

#include "Runtime/Math/Vector3.h"

// A half-line from origin along direction. Ray queries expect a unit
// direction; the constructor keeps what it is given, so callers normalise.
struct Ray
{
    Vector3f origin;
    Vector3f direction;

    constexpr Ray() = default;
    constexpr Ray(const Vector3f& inOrigin, const Vector3f& inDirection) : origin(inOrigin), direction(inDirection) {}

    // The point at distance t along the ray.
    constexpr Vector3f GetPoint(float t) const { return origin + direction * t; }
};
