// Line and trail ribbons drawn through the device against hand-written
// OpenGL ES 1.1 strips worked out here from the points; the trail's bounds
// after a draw.

#include "Runtime/Camera/LineRenderer.h"
#include "Runtime/Camera/TrailRenderer.h"
#include "Runtime/Filters/Particles/Tests/ViewPixelTest.h"

#include <cmath>

namespace
{
// The ribbon by hand: per point the two vertices half the local width to
// either side of it, sideways to the eye ray and the segment.
std::vector<PixelVertex> HandRibbon(const std::vector<Vector3f>& points, float startWidth, float endWidth, const std::vector<ColorRGBA32>& colors)
{
    std::vector<PixelVertex> out;
    const size_t n = points.size();
    Vector3f d = ViewOf(points[0]) - ViewOf(points[1]);
    for (size_t i = 0; i < n; ++i)
    {
        const Vector3f p = ViewOf(points[i]);
        if (i + 1 < n)
            d = p - ViewOf(points[i + 1]);
        const float t = static_cast<float>(i) / static_cast<float>(n - 1);
        const float half = ((1.0f - t) * startWidth + t * endWidth) * 0.5f;
        const float sx = p.y * d.z - p.z * d.y, sy = p.z * d.x - p.x * d.z;
        const float length = std::sqrt(sx * sx + sy * sy);
        const float scale = length == 0.0f ? 0.0f : 1.0f / length;
        const float ox = sx * scale * half, oy = sy * scale * half;
        const ColorRGBA32 c = colors[i];
        out.push_back({ p.x - ox, p.y - oy, p.z, c.r, c.g, c.b, c.a, t, 1.0f });
        out.push_back({ p.x + ox, p.y + oy, p.z, c.r, c.g, c.b, c.a, t, 0.0f });
    }
    return out;
}

class LinePixelTest : public ViewPixelTest
{
};
} // namespace

TEST_F(LinePixelTest, ALineThroughThreePoints)
{
    Quarn::GameObject& object = MakeObject("Line", Vector3f(0.5f, 0, 0), {});
    std::string error;
    LineRenderer& line = *static_cast<LineRenderer*>(AddComponent(object, LineRenderer::GetClassIDStatic(), nullptr, error));
    // Local points, carried by the object half a unit to the right.
    line.m_UseWorldSpace = false;
    line.m_Positions = { Vector3f(-2, -1, 0), Vector3f(-0.5f, 1, 1), Vector3f(1, -0.5f, 0) };
    line.m_Parameters.startWidth = 0.6f;
    line.m_Parameters.endWidth = 0.2f;
    line.m_Parameters.startColor = ColorRGBA32(255, 0, 0, 255);
    line.m_Parameters.endColor = ColorRGBA32(0, 0, 255, 255);
    const std::vector<Vector3f> world = { Vector3f(-1.5f, -1, 0), Vector3f(0, 1, 1), Vector3f(1.5f, -0.5f, 0) };
    const std::vector<ColorRGBA32> colors = { ColorRGBA32(255, 0, 0, 255), ColorRGBA32(128, 0, 128, 255), ColorRGBA32(0, 0, 255, 255) };
    EXPECT_TRUE(SamePicture(DrawHand(HandRibbon(world, 0.6f, 0.2f, colors), true), DrawEngine(line)));
}

TEST_F(LinePixelTest, ATrailFromItsHeadAtTheObject)
{
    TrailRenderer& trail = Get<TrailRenderer>(MakeObject("Comet", Vector3f(-1.5f, -1, 0), { "TrailRenderer" }));
    trail.SetStartWidth(1.0f);
    trail.SetEndWidth(3.0f);
    Transform& transform = Get<Transform>(trail.GetGameObject());
    const Vector3f path[] = { Vector3f(-1.5f, -1, 0), Vector3f(-0.5f, 0, 1), Vector3f(0.5f, -0.5f, 0.5f), Vector3f(1.5f, 1, 0) };
    for (const Vector3f& p : path)
    {
        transform.SetLocalPosition(p);
        Frame(1.0f / 64.0f);
        Renderer::ApplyAllQueuedSceneUpdates();
    }
    ASSERT_EQ(trail.GetPointCount(), 4u);
    // The head has moved on since the last recording.
    transform.SetLocalPosition(Vector3f(1.5f, 1.25f, 0));

    const std::vector<Vector3f> points = { Vector3f(1.5f, 1.25f, 0), path[2], path[1], path[0] };
    std::vector<ColorRGBA32> colors;
    for (int i = 0; i < 4; ++i)
        colors.push_back(trail.m_Colors.Evaluate(static_cast<unsigned>(static_cast<float>(i) / 3.0f * 0x3FFFF)));
    EXPECT_TRUE(SamePicture(DrawHand(HandRibbon(points, 1.0f, 3.0f, colors), true), DrawEngine(trail)));

    // The draw's bounds: the points' box grown by the larger width on every side.
    AABB bounds;
    trail.GetWorldAABB(bounds);
    EXPECT_EQ(bounds.CalculateMin(), Vector3f(-1.5f - 3.0f, -1 - 3.0f, 0 - 3.0f));
    EXPECT_EQ(bounds.CalculateMax(), Vector3f(1.5f + 3.0f, 1.25f + 3.0f, 1 + 3.0f));
}
