#pragma once

#include <cstdint>

// Four float channels, nominally 0 to 1 and never clamped by the type; laid out as
// the managed Color.
struct ColorRGBAf
{
    float r, g, b, a;

    constexpr ColorRGBAf() : r(0.0f), g(0.0f), b(0.0f), a(0.0f) {}
    constexpr ColorRGBAf(float inR, float inG, float inB, float inA = 1.0f) : r(inR), g(inG), b(inB), a(inA) {}

    constexpr bool operator==(const ColorRGBAf& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
    constexpr bool operator!=(const ColorRGBAf& c) const { return !(*this == c); }
};

// Four byte channels, r in the lowest byte of the 32-bit word on this little-endian
// target; laid out as the managed Color32.
struct ColorRGBA32
{
    uint8_t r, g, b, a;

    constexpr ColorRGBA32() : r(0), g(0), b(0), a(0) {}
    constexpr ColorRGBA32(uint8_t inR, uint8_t inG, uint8_t inB, uint8_t inA) : r(inR), g(inG), b(inB), a(inA) {}

    constexpr bool operator==(const ColorRGBA32& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
    constexpr bool operator!=(const ColorRGBA32& c) const { return !(*this == c); }
};

static_assert(sizeof(ColorRGBA32) == 4, "ColorRGBA32 is one 32-bit word");

// A float colour as bytes: every channel clamped to 0..1 (NaN to 0), times
// 255, plus 0.5, truncated.
inline ColorRGBA32 PackColorRGBA(const ColorRGBAf& c)
{
    auto channel = [](float v) -> uint8_t {
        const float clamped = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
        return static_cast<uint8_t>(clamped * 255.0f + 0.5f);
    };
    return ColorRGBA32(channel(c.r), channel(c.g), channel(c.b), channel(c.a));
}

// Bytes as a float colour: each channel divided by 255.
inline ColorRGBAf UnpackColorRGBA(const ColorRGBA32& c)
{
    const float scale = 1.0f / 255.0f;
    return ColorRGBAf(c.r * scale, c.g * scale, c.b * scale, c.a * scale);
}
