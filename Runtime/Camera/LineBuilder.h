#pragma once

// Camera-facing ribbons through polylines, shared by the line and trail
// renderers: each point becomes two vertices offset sideways in camera space
// by half the local width, coloured along the line (two colours, or a
// five-key Gradient) and textured with the line's length along U. The
// integer colour blend and the offset helper are shared with the particle
// system. Pure functions; no allocation.

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialize/SerializeMathTypes.h"

#include <cmath>
#include <bit>
#include <vector>

class ChannelBindings;

// a + (b - a) * factor / 256 per byte, rounded towards minus infinity:
// factor 0 gives a, 255 stops one short of b where b is larger. Two bytes
// per 32-bit multiply: the low byte's borrow never reaches the high one,
// whose fraction falls into the byte between them and is masked away.
inline ColorRGBA32 LerpColorRGBA32(ColorRGBA32 a, ColorRGBA32 b, int factor)
{
    const UInt32 wa = std::bit_cast<UInt32>(a), wb = std::bit_cast<UInt32>(b);
    const UInt32 f = static_cast<UInt32>(factor);
    const UInt32 evenA = wa & 0x00FF00FFu, oddA = (wa >> 8) & 0x00FF00FFu;
    const UInt32 even = ((((wb & 0x00FF00FFu) - evenA) * f >> 8) + evenA) & 0x00FF00FFu;
    const UInt32 odd = (((((wb >> 8) & 0x00FF00FFu) - oddA) * f >> 8) + oddA) & 0x00FF00FFu;
    return std::bit_cast<ColorRGBA32>(even | (odd << 8));
}

// Five colours at equal spacing, key 0 at the start and key 4 at the end.
struct Gradient
{
    ColorRGBA32 m_Colors[5];

    // position: 18-bit fixed point, 0 to 0x3FFFF. The end is 255/256 of the
    // way from key 3 to key 4.
    ColorRGBA32 Evaluate(unsigned position) const
    {
        const unsigned key = position >> 16;
        return LerpColorRGBA32(m_Colors[key], m_Colors[key + 1], static_cast<int>((position >> 8) & 0xFF));
    }

    DECLARE_SERIALIZE_NO_PPTR(Gradient)
};

template<class TransferFunction>
void Gradient::Transfer(TransferFunction& transfer)
{
    static const char* const kNames[5] = { "m_Color[0]", "m_Color[1]", "m_Color[2]", "m_Color[3]", "m_Color[4]" };
    for (int i = 0; i < 5; ++i)
        transfer.Transfer(m_Colors[i], kNames[i]);
}

// One vertex of a ribbon (channel mask 13: position, colour, first UV).
struct StripVertex
{
    Vector3f position;
    ColorRGBA32 color;
    Vector2f uv;
};
static_assert(sizeof(StripVertex) == 24, "strip vertices are 24 bytes");
const unsigned kStripChannelMask = 13;

// What BuildLineStrip builds with. The pointers and the matrix are set
// before each build; the widths and colours are serialized.
struct LineParameters
{
    StripVertex* output = nullptr;    // 2 x the point count vertices
    MinMaxAABB* bounds = nullptr;     // grown by the input points
    const Gradient* gradient = nullptr; // null: startColor to endColor
    ColorRGBA32 startColor = ColorRGBA32(255, 255, 255, 255);
    ColorRGBA32 endColor = ColorRGBA32(255, 255, 255, 255);
    // Takes the points into the space the vertices are written in (the
    // camera's world-to-camera matrix).
    Matrix4x4f matrix;
    float startWidth = 1.0f;          // full width at the first point
    float endWidth = 1.0f;

    DECLARE_SERIALIZE_NO_PPTR(LineParameters)
};

template<class TransferFunction>
void LineParameters::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(startWidth, "startWidth", 0x800);
    transfer.Transfer(endWidth, "endWidth", 0x800);
    transfer.Transfer(startColor, "m_StartColor", 0x800);
    transfer.Transfer(endColor, "m_EndColor", 0x800);
}

// 1 / sqrt(x), and 0 for 0.
inline float SafeInverseSqrt(float x)
{
    return x == 0.0f ? 0.0f : 1.0f / std::sqrt(x);
}

// The x and y of point x direction, normalised in two dimensions (zero stays
// zero) and scaled by halfWidth: in camera space, sideways to both the eye
// ray and the line.
Vector2f ComputeStripOffset(const Vector3f& point, const Vector3f& direction, float halfWidth);

// Writes 2 x count vertices (count at least 2) to parameters.output: per
// point first the left vertex (V 1), then the right one (V 0), U running
// from 0 to 1 along the points. Grows parameters.bounds by the input points.
void BuildLineStrip(const LineParameters& parameters, const Vector3f* points, int count);

// ---- Drawing a strip (main thread, with a graphics device) ----

// A chunk of the device's streamed buffer for a strip through count points
// (2 x count vertices): false when there is no device or no room, and then
// nothing may be drawn.
bool BeginStripChunk(int count, StripVertex*& vertices);
// Releases the chunk and draws it as a triangle strip with the identity as
// view matrix (the vertices are in camera space already); the view matrix is
// put back afterwards.
void DrawStripChunk(int count, const ChannelBindings& channels);
// The list of world positions that the line and trail renderers share:
// emptied, with room for count, so that steady drawing allocates nothing.
std::vector<Vector3f>& GetStripScratch(size_t count);
