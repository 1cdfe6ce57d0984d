/*
 * Turns a polyline into a camera-facing triangle strip and draws it through the device's dynamic
 * vertex buffer. BeginStripChunk must succeed first, BuildLineStrip then fills the memory it
 * returned, and DrawStripChunk releases and draws it. All three need the same count, since each
 * point owns two vertices.
 */
#include "Runtime/Camera/LineBuilder.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VBO.h"

namespace
{
ColorRGBAf UnpackColor(ColorRGBA32 c)
{
    return ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
}
} // namespace

// A point at (0, 0, -10) with direction (1, 0, 0) and halfWidth 0.5 gives side (0, -10) and offset
// (0, -0.5). A segment pointing straight at the eye gets no width.
Vector2f ComputeStripOffset(const Vector3f& point, const Vector3f& direction, float halfWidth)
{
    const Vector2f side(point.y * direction.z - point.z * direction.y, point.z * direction.x - point.x * direction.z);
    const float scale = SafeInverseSqrt(side.x * side.x + side.y * side.y);
    return Vector2f(side.x * scale * halfWidth, side.y * scale * halfWidth);
}

void BuildLineStrip(const LineParameters& parameters, const Vector3f* points, int count)
{
    if (count < 2)
        return;
    const Matrix4x4f& matrix = parameters.matrix;
    Vector3f direction = matrix.MultiplyPoint3(points[0]) - matrix.MultiplyPoint3(points[1]);
    const ColorRGBAf startColor = UnpackColor(parameters.startColor);
    const ColorRGBAf endColor = UnpackColor(parameters.endColor);
    const float last = static_cast<float>(count - 1);
    StripVertex* out = parameters.output;
    for (int i = 0; i < count; ++i)
    {
        const Vector3f p = matrix.MultiplyPoint3(points[i]);
        // The last point has no successor and keeps the direction of the segment before it.
        if (i + 1 < count)
            direction = p - matrix.MultiplyPoint3(points[i + 1]);
        const float t = static_cast<float>(i) / last;
        const float halfWidth = ((1.0f - t) * parameters.startWidth + t * parameters.endWidth) * 0.5f;
        const Vector2f offset = ComputeStripOffset(p, direction, halfWidth);

        ColorRGBA32 color;
        // t = 1 gives 0x3FFFF, which is key 3, so key + 1 stays within the five colours; 0x40000
        // would read past them.
        if (parameters.gradient != nullptr)
            color = parameters.gradient->Evaluate(static_cast<unsigned>(t * 0x3FFFF));
        else
        {
            const float s = 1.0f - t;
            color = PackColorRGBA(ColorRGBAf(s * startColor.r + t * endColor.r, s * startColor.g + t * endColor.g,
                                             s * startColor.b + t * endColor.b, s * startColor.a + t * endColor.a));
        }

        out[0] = StripVertex{ Vector3f(p.x - offset.x, p.y - offset.y, p.z), color, Vector2f(t, 1.0f) };
        out[1] = StripVertex{ Vector3f(p.x + offset.x, p.y + offset.y, p.z), color, Vector2f(t, 0.0f) };
        out += 2;
        parameters.bounds->Encapsulate(points[i]);
    }
    parameters.bounds->Encapsulate(points[count - 1]);
}

bool BeginStripChunk(int count, StripVertex*& vertices)
{
    if (gGfxDevice == nullptr)
        return false;
    void* chunk = nullptr;
    UInt16* indices = nullptr;
    if (!gGfxDevice->GetDynamicVBO().GetChunk(kStripChannelMask, 2 * count, 0, DynamicVBO::kTriangleStrip, &chunk, &indices))
        return false;
    vertices = static_cast<StripVertex*>(chunk);
    return true;
}

void DrawStripChunk(int count, const ChannelBindings& channels)
{
    GfxDevice& device = *gGfxDevice;
    DynamicVBO& vbo = device.GetDynamicVBO();
    vbo.ReleaseChunk(2 * count, 0);
    // Copied by value, because the device's view matrix is replaced before the draw.
    const Matrix4x4f savedView(device.GetViewMatrix());
    device.SetViewMatrix(Matrix4x4f::identity.GetPtr());
    // A strip has two triangles fewer than vertices: 3 points make 6 vertices and 4 triangles.
    vbo.DrawChunk(channels, 2 * count - 2);
    device.SetViewMatrix(savedView.GetPtr());
}

std::vector<Vector3f>& GetStripScratch(size_t count)
{
    // One list serves all callers, so a second call empties what the first still refers to.
    static std::vector<Vector3f> scratch;
    scratch.clear();
    scratch.reserve(count);
    return scratch;
}
