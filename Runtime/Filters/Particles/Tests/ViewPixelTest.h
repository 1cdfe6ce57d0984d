#pragma once

// Pixel tests of the renderers that write their vertices in view space
// (particles, lines, trails): the particle tests' world on a device, a camera
// at (0, 0, -4) looking along +z, so that a world point p is
// (p.x, p.y, -p.z - 4) in view space, and both sides of one picture: the
// renderer drawing through the device, and hand-written OpenGL ES 1.1
// drawing vertices worked out by the test, with the camera's projection.
// Neither side tests depth or culls.

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Filters/Particles/Tests/ParticleTestSupport.h"
#include "Runtime/GfxDevice/Tests/PixelTestSupport.h"

inline Vector3f ViewOf(const Vector3f& p)
{
    return Vector3f(p.x, p.y, -p.z - 4.0f);
}

class ViewPixelTest : public PixelTest, public ParticleWorld
{
protected:
    void SetUp() override
    {
        PixelTest::SetUp();
        if (HasFatalFailure())
            return;
        SetUpWorld();
        GetRenderManager().SetWindowRect(Rectf(0, 0, kSize, kSize));
        m_Camera = &Get<Camera>(MakeObject("Eye", Vector3f(0, 0, -4), { "Camera" }));
        m_Camera->SetNear(0.5f);
        m_Camera->SetFar(20.0f);
        const Vector3f probe(1.5f, -2.0f, 3.0f);
        ASSERT_EQ(m_Camera->GetWorldToCameraMatrix().MultiplyPoint3(probe), ViewOf(probe)) << "the hand-written view is the camera's";
    }
    void TearDown() override
    {
        TearDownWorld();
        PixelTest::TearDown();
    }

    // View-space vertices as quads (four a quad, the device's triangles) or
    // as one triangle strip.
    std::vector<uint8_t> DrawHand(const std::vector<PixelVertex>& vertices, bool strip)
    {
        ResetGL();
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(m_Camera->GetProjectionMatrix().GetPtr());
        glMatrixMode(GL_MODELVIEW);
        if (strip)
            DrawGL(vertices, GL_TRIANGLE_STRIP);
        else
            DrawQuadsGL(vertices);
        return Read();
    }

    // The renderer drawing for the camera, positions and colours bound.
    std::vector<uint8_t> DrawEngine(Renderer& renderer)
    {
        ResetDevice();
        const float black[4] = { 0, 0, 0, 0 };
        Device().Clear(kGfxClearColor | kGfxClearDepth, black, 1.0f, 0);
        DepthStateDesc depth;
        depth.depthFunc = kFuncDisabled;
        depth.depthWrite = false;
        Device().ApplyDepthState(Device().CreateDepthState(depth));
        RasterStateDesc raster;
        raster.cullMode = kCullOff;
        Device().ApplyRasterState(Device().CreateRasterState(raster));
        Device().SetProjectionMatrix(m_Camera->GetProjectionMatrix().GetPtr());
        Device().SetViewMatrix(m_Camera->GetWorldToCameraMatrix().GetPtr());
        GetRenderManager().SetCurrentCamera(m_Camera);
        ChannelBindings bindings;
        bindings.Bind(kVertexChannelVertex, kVertexTargetPosition);
        bindings.Bind(kVertexChannelColor, kVertexTargetColor);
        renderer.Render(0, bindings);
        GetRenderManager().SetCurrentCamera(nullptr);
        return Read();
    }

    Camera* m_Camera = nullptr;
};
