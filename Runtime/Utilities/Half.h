#pragma once

// IEEE 754 16-bit floats (1 sign bit, 5 exponent bits with bias 15, 10 significand
// bits) for data stored compactly. Conversion both ways goes through two tables
// that the compiler builds: they are read-only data of the executable, ready
// before any initialiser runs, paged in only once something converts, and the
// conversions may run on any thread.

#include <array>
#include <bit>
#include <cstdint>

// A bit pattern only: no arithmetic of its own.
typedef uint16_t Half;

// Half bit pattern -> bits of the equal 32-bit float; 65536 entries.
extern const std::array<uint32_t, 65536> HalfToFloatTable;
// Top nine bits of a float (sign and biased exponent) -> sign and exponent bits of
// the half, for floats of magnitude 2^-14 up to (not including) 2^15; 0 sends the
// float to FloatToHalfSlow.
extern const std::array<uint16_t, 512> HalfExponentTable;

// Exact for every input.
inline float HalfToFloat(Half h)
{
    return std::bit_cast<float>(HalfToFloatTable[h]);
}

// The complete conversion of a float's bit pattern. Rounds to nearest with ties away
// from zero; zero and magnitudes below 2^-25 give +0 whatever their sign; overflow
// gives an infinity of the float's sign and raises the processor's overflow flag.
Half FloatToHalfSlow(uint32_t bits);

// Same result as FloatToHalfSlow; one table read, an add and a shift for the
// magnitudes the exponent table covers.
inline Half FloatToHalf(float f)
{
    if (f == 0.0f)
        return 0; // -0 too: the sign of a zero is not kept
    const uint32_t bits = std::bit_cast<uint32_t>(f);
    const uint16_t exponent = HalfExponentTable[bits >> 23];
    if (exponent != 0)
        return static_cast<Half>(exponent + (((bits & 0x7FFFFF) + 0x1000) >> 13));
    return FloatToHalfSlow(bits);
}

// A float computation that overflows, so the floating-point overflow flag is set.
void RaiseFloatOverflow();
