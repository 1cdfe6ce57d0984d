#include "Runtime/Utilities/Rand.h"

#include <cmath>

namespace
{
const float kTwoPi = 6.2831855f;

// The float nearest to the cosine and sine: the C library's float versions
// miss it by one unit now and then, and seeded sequences (particle systems)
// must give the same points on every library.
float Cos(float angle)
{
    return static_cast<float>(std::cos(static_cast<double>(angle)));
}

float Sin(float angle)
{
    return static_cast<float>(std::sin(static_cast<double>(angle)));
}
}

int RandomRangeInt(Rand& r, int min, int max)
{
    // Differences and sums in unsigned arithmetic: the full int span is 0xFFFFFFFF.
    if (min < max)
        return static_cast<int>(static_cast<uint32_t>(min) + r.Get() % (static_cast<uint32_t>(max) - static_cast<uint32_t>(min)));
    if (min > max)
        return static_cast<int>(static_cast<uint32_t>(min) - r.Get() % (static_cast<uint32_t>(min) - static_cast<uint32_t>(max)));
    return min;
}

Vector2f RandomOnUnitCircle(Rand& r)
{
    const float angle = RandomRangeFloat(r, 0.0f, kTwoPi);
    return Vector2f(Cos(angle), Sin(angle));
}

Vector2f RandomInsideUnitCircle(Rand& r)
{
    const Vector2f v = RandomOnUnitCircle(r);
    const float radius = std::pow(RandomRangeFloat(r, 0.0f, 1.0f), 0.5f);
    return Vector2f(v.x * radius, v.y * radius);
}

Vector3f RandomOnUnitSphere(Rand& r)
{
    const float z = RandomRangeFloat(r, -1.0f, 1.0f);
    const float angle = RandomRangeFloat(r, 0.0f, kTwoPi);
    const float s = std::sqrt(1.0f - z * z);
    return Vector3f(s * Cos(angle), s * Sin(angle), z);
}

Vector3f RandomInsideUnitSphere(Rand& r)
{
    const Vector3f v = RandomOnUnitSphere(r);
    return v * std::pow(Random01(r), 0.33333334f);
}
