#include "Runtime/Utilities/Half.h"

namespace
{
constexpr uint32_t HalfBitsToFloatBits(uint32_t half)
{
    const uint32_t sign = (half >> 15) << 31;
    int exponent = static_cast<int>((half >> 10) & 0x1F);
    uint32_t mantissa = half & 0x3FF;
    if (exponent == 0 && mantissa == 0)
        return sign;
    if (exponent == 31)
        return sign | 0x7F800000 | (mantissa << 13);
    if (exponent == 0)
    {
        // Subnormal half: normalise, counting the shifts in the exponent.
        int counter = 0;
        while (!(mantissa & 0x400))
        {
            mantissa <<= 1;
            --counter;
        }
        ++counter;
        mantissa &= ~0x400u;
        exponent = counter;
    }
    return sign | (static_cast<uint32_t>(exponent + 112) << 23) | (mantissa << 13);
}

constexpr std::array<uint32_t, 65536> MakeHalfToFloatTable()
{
    std::array<uint32_t, 65536> table {};
    for (uint32_t i = 0; i < 65536; ++i)
        table[i] = HalfBitsToFloatBits(i);
    return table;
}

constexpr std::array<uint16_t, 512> MakeHalfExponentTable()
{
    std::array<uint16_t, 512> table {};
    for (int i = 113; i <= 141; ++i)
    {
        const int exponent = i - 112;
        table[i] = static_cast<uint16_t>(exponent << 10);
        table[i + 256] = static_cast<uint16_t>((exponent << 10) | 0x8000);
    }
    return table;
}
} // namespace

// Constant data: a table built by an initialiser would be written, page by
// page, at every start of every process that links it.
constinit const std::array<uint32_t, 65536> HalfToFloatTable = MakeHalfToFloatTable();
constinit const std::array<uint16_t, 512> HalfExponentTable = MakeHalfExponentTable();

Half FloatToHalfSlow(uint32_t bits)
{
    const uint32_t sign = (bits >> 16) & 0x8000;
    int exponent = static_cast<int>((bits >> 23) & 0xFF) - 112;
    uint32_t mantissa = bits & 0x7FFFFF;

    if (exponent <= 0)
    {
        // Too small for a normal half: a subnormal, or nothing at all.
        if (exponent < -10)
            return 0;
        mantissa = (mantissa | 0x800000) >> (1 - exponent);
        if (mantissa & 0x1000)
            mantissa += 0x2000; // may round up into the smallest normal, 0x0400
        return static_cast<Half>(sign | (mantissa >> 13));
    }

    if (exponent == 143)
    {
        if (mantissa == 0)
            return static_cast<Half>(sign | 0x7C00);
        // A NaN keeps its top ten payload bits; when those are all clear it would read
        // as an infinity, so it becomes a quiet NaN instead.
        uint32_t payload = mantissa >> 13;
        if (payload == 0)
            payload = 0x200;
        return static_cast<Half>(sign | 0x7C00 | payload);
    }

    if (mantissa & 0x1000)
    {
        mantissa += 0x2000;
        if (mantissa & 0x800000)
        {
            mantissa = 0;
            exponent += 1;
        }
    }
    if (exponent > 30)
    {
        RaiseFloatOverflow();
        return static_cast<Half>(sign | 0x7C00);
    }
    return static_cast<Half>(sign | (static_cast<uint32_t>(exponent) << 10) | (mantissa >> 13));
}

void RaiseFloatOverflow()
{
    // Through memory each time, so the compiler can neither fold nor drop the products.
    volatile float value = 1e10f;
    for (int i = 0; i < 10; ++i)
        value = value * value;
}
