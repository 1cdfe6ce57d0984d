#pragma once

#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

#include <bit>
#include <cstdint>

// Marsaglia's xorshift128: four 32-bit words of state, nothing else, so copying a
// Rand copies the sequence. Not thread-safe: each generator belongs to one thread
// (the script and particle generators to the main thread).
class Rand
{
public:
    explicit Rand(uint32_t seed = 0) { SetSeed(seed); }

    void SetSeed(uint32_t seed)
    {
        m_X = seed;
        m_Y = m_X * 1812433253u + 1u;
        m_Z = m_Y * 1812433253u + 1u;
        m_W = m_Z * 1812433253u + 1u;
    }

    uint32_t Get()
    {
        const uint32_t t = m_X ^ (m_X << 11);
        m_X = m_Y;
        m_Y = m_Z;
        m_Z = m_W;
        m_W = m_W ^ (m_W >> 19) ^ t ^ (t >> 8);
        return m_W;
    }

private:
    uint32_t m_X, m_Y, m_Z, m_W;
};

// The float nearest to 1/8388607, so that 23 random bits scale to [0, 1] with
// both ends reachable.
inline constexpr float kRandUnitScale = std::bit_cast<float>(0x34000001u);

// The low 23 bits of the next value times 2^-23 (1 + 2^-23): 0 to 1, both
// included. Inline: particle systems draw several per particle and frame.
inline float Random01(Rand& r)
{
    return static_cast<float>(r.Get() & 0x7FFFFF) * kRandUnitScale;
}
// Between min and max, both included (either order); always advances the generator.
inline float RandomRangeFloat(Rand& r, float min, float max)
{
    const float t = Random01(r);
    return (1.0f - t) * max + t * min;
}
// For min < max in [min, max); for min > max in (max, min]; min itself, without
// advancing the generator, when they are equal.
int RandomRangeInt(Rand& r, int min, int max);
// The floats nearest to the cosine and sine of angle (radians, up to a few
// turns either way). The C library's float versions miss them by one unit
// now and then, and seeded sequences (particle systems) must give the same
// points on every library.
Vector2f CosAndSin(float angle);
// Length 1.
Vector2f RandomOnUnitCircle(Rand& r);
// Inside the unit circle; two draws, the angle first.
Vector2f RandomInsideUnitCircle(Rand& r);
Vector3f RandomOnUnitSphere(Rand& r);
Vector3f RandomInsideUnitSphere(Rand& r);
