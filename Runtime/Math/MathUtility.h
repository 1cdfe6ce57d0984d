#pragma once

#include <cstdint>

inline constexpr float kPI = 3.14159265358979323846f;

// Both in single precision, in exactly this order of operations, so that every
// caller converts an angle to the same bits.
constexpr float Deg2Rad(float degrees) { return degrees / 360.0f * 2.0f * kPI; }
constexpr float Rad2Deg(float radians) { return radians * 0.5f / kPI * 360.0f; }

// The smallest power of two >= v for 1 <= v <= 2^31, and 0 for 0 (texture sizes).
constexpr uint32_t NextPowerOfTwo(uint32_t v)
{
    v -= 1;
    v |= v >> 16;
    v |= v >> 8;
    v |= v >> 4;
    v |= v >> 2;
    v |= v >> 1;
    return v + 1;
}
