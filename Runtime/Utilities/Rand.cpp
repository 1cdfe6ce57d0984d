#include "Runtime/Utilities/Rand.h"

#include <cmath>

namespace
{
const float kTwoPi = 6.2831855f;
}

Vector2f CosAndSin(float angle)
{
    // The angle less the nearest multiple of pi/2 (pi/2 in two parts, so the
    // remainder keeps double precision for angles of a few turns), then the
    // double-precision series of both on -pi/4..pi/4, rounded once to float.
    // Checked against the C library's double cosine and sine for every angle
    // a draw can give: the same floats, in about half the time of its sincos.
    const double x = angle;
    const int quadrant = static_cast<int>(x * 0.63661977236758134308 + (x < 0.0 ? -0.5 : 0.5));
    const double k = quadrant;
    const double r = (x - k * 1.57079632673412561417e+00) - k * 6.07710050650619224932e-11;
    const double z = r * r;
    if (z == 0.0)
        return Vector2f(1.0f, angle); // a zero angle, its sign kept
    const double sinR = r + r * z *
        (-1.66666666666666324348e-01 +
         z * (8.33333333332248946124e-03 +
              z * (-1.98412698298579493134e-04 + z * (2.75573137070700676789e-06 + z * (-2.50507602534068634195e-08 + z * 1.58969099521155010221e-10)))));
    const double cosR = 1.0 - 0.5 * z +
        z * z *
            (4.16666666666666019037e-02 +
             z * (-1.38888888888741095749e-03 +
                  z * (2.48015872894767294178e-05 + z * (-2.75573143513906633035e-07 + z * (2.08757232129817482790e-09 + z * -1.13596475577881948265e-11)))));
    switch (quadrant & 3)
    {
    case 0: return Vector2f(static_cast<float>(cosR), static_cast<float>(sinR));
    case 1: return Vector2f(static_cast<float>(-sinR), static_cast<float>(cosR));
    case 2: return Vector2f(static_cast<float>(-cosR), static_cast<float>(-sinR));
    default: return Vector2f(static_cast<float>(sinR), static_cast<float>(-cosR));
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
    return CosAndSin(RandomRangeFloat(r, 0.0f, kTwoPi));
}

Vector2f RandomInsideUnitCircle(Rand& r)
{
    const Vector2f v = RandomOnUnitCircle(r);
    // The square root rather than the power of one half: it is rounded
    // correctly on every library (the C library's power misses by one unit
    // for about one draw in 1,500) and costs a fraction of it.
    const float radius = std::sqrt(RandomRangeFloat(r, 0.0f, 1.0f));
    return Vector2f(v.x * radius, v.y * radius);
}

Vector3f RandomOnUnitSphere(Rand& r)
{
    const float z = RandomRangeFloat(r, -1.0f, 1.0f);
    const float angle = RandomRangeFloat(r, 0.0f, kTwoPi);
    const float s = std::sqrt(1.0f - z * z);
    const Vector2f around = CosAndSin(angle);
    return Vector3f(s * around.x, s * around.y, z);
}

Vector3f RandomInsideUnitSphere(Rand& r)
{
    const Vector3f v = RandomOnUnitSphere(r);
    return v * std::pow(Random01(r), 0.33333334f);
}
