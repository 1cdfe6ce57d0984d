#pragma once

// A rectangle by its left (x), top (y), width and height, in whatever units its user
// works in (pixels for the GUI and cameras); laid out as the managed Rect.
struct Rectf
{
    float x, y, width, height;

    constexpr Rectf() : x(0.0f), y(0.0f), width(0.0f), height(0.0f) {}
    constexpr Rectf(float inX, float inY, float inWidth, float inHeight) : x(inX), y(inY), width(inWidth), height(inHeight) {}

    constexpr float GetXMax() const { return x + width; }
    constexpr float GetYMax() const { return y + height; }

    constexpr bool operator==(const Rectf& o) const { return x == o.x && y == o.y && width == o.width && height == o.height; }
    constexpr bool operator!=(const Rectf& o) const { return !(*this == o); }
};
