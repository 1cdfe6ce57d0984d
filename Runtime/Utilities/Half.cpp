#include "Runtime/Utilities/Half.h"

uint32_t HalfToFloatTable[65536];
uint16_t HalfExponentTable[512];
uint8_t gHalfTablesReady = 0;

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

void BuildHalfTables()
{
    for (uint32_t i = 0; i < 65536; ++i)
    {
        const uint32_t sign = (i >> 15) << 31;
        int exponent = static_cast<int>((i >> 10) & 0x1F);
        uint32_t mantissa = i & 0x3FF;
        uint32_t result;
        if (exponent == 0 && mantissa == 0)
        {
            result = sign;
        }
        else if (exponent == 31)
        {
            result = sign | 0x7F800000 | (mantissa << 13);
        }
        else
        {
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
            result = sign | (static_cast<uint32_t>(exponent + 112) << 23) | (mantissa << 13);
        }
        HalfToFloatTable[i] = result;
    }

    for (int i = 0; i < 256; ++i)
    {
        const int exponent = i - 112;
        if (i >= 113 && i <= 141)
        {
            HalfExponentTable[i] = static_cast<uint16_t>(exponent << 10);
            HalfExponentTable[i + 256] = static_cast<uint16_t>((exponent << 10) | 0x8000);
        }
        else
        {
            HalfExponentTable[i] = 0;
            HalfExponentTable[i + 256] = 0;
        }
    }
}

namespace
{
// Builds the tables before main, on the main thread, before any thread exists.
struct HalfTablesInitializer
{
    HalfTablesInitializer()
    {
        BuildHalfTables();
        gHalfTablesReady = 1;
    }
};
HalfTablesInitializer gHalfTablesInitializer;
}
