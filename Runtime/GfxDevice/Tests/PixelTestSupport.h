#pragma once

// Pixel comparisons between the device and small hand-written OpenGL ES 1.1
// drawings of the same picture, on the same Mesa context: a 16 x 16 RGBA8
// framebuffer object that both draw into, a reset of GL to its defaults for
// the hand-written side, quads drawn with plain client arrays, and the read
// back. The hand-written side calls GL directly, never the engine.

#include "Runtime/GfxDevice/Tests/DeviceTestSupport.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// One vertex of a test picture: position, colour bytes, texture coordinate.
struct PixelVertex
{
    float x, y, z;
    uint8_t r, g, b, a;
    float u, v;
};

// The byte the device makes of a colour channel: clamp, scale, truncate.
inline uint8_t ColorByte(float c)
{
    return static_cast<uint8_t>((c < 0.0f ? 0.0f : c > 1.0f ? 1.0f : c) * 255.0f);
}

class PixelTest : public DeviceTest
{
protected:
    static constexpr int kSize = 16;

    void SetUp() override
    {
        DeviceTest::SetUp();
        if (HasFatalFailure())
            return;
        glGenFramebuffersOES(1, &m_Framebuffer);
        glGenRenderbuffersOES(2, m_Renderbuffers);
        glBindRenderbufferOES(GL_RENDERBUFFER_OES, m_Renderbuffers[0]);
        glRenderbufferStorageOES(GL_RENDERBUFFER_OES, GL_RGBA8_OES, kSize, kSize);
        glBindRenderbufferOES(GL_RENDERBUFFER_OES, m_Renderbuffers[1]);
        glRenderbufferStorageOES(GL_RENDERBUFFER_OES, GL_DEPTH_COMPONENT16_OES, kSize, kSize);
        glBindFramebufferOES(GL_FRAMEBUFFER_OES, m_Framebuffer);
        glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, m_Renderbuffers[0]);
        glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES, m_Renderbuffers[1]);
        ASSERT_EQ(glCheckFramebufferStatusOES(GL_FRAMEBUFFER_OES), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE_OES));
    }

    void TearDown() override
    {
        if (m_Framebuffer)
        {
            glBindFramebufferOES(GL_FRAMEBUFFER_OES, static_cast<GLuint>(GetWindowFramebuffer()));
            glDeleteFramebuffersOES(1, &m_Framebuffer);
            glDeleteRenderbuffersOES(2, m_Renderbuffers);
        }
        DeviceTest::TearDown();
    }

    // GL's defaults for everything the pictures use, so the hand-written
    // side depends on nothing the device left behind.
    void ResetGL()
    {
        glBindFramebufferOES(GL_FRAMEBUFFER_OES, m_Framebuffer);
        glViewport(0, 0, kSize, kSize);
        const GLenum off[] = { GL_BLEND, GL_ALPHA_TEST, GL_DEPTH_TEST, GL_CULL_FACE, GL_FOG, GL_LIGHTING, GL_COLOR_MATERIAL,
            GL_NORMALIZE, GL_RESCALE_NORMAL, GL_POLYGON_OFFSET_FILL, GL_SCISSOR_TEST, GL_LIGHT0, GL_LIGHT1 };
        for (GLenum cap : off)
            glDisable(cap);
        glColorMask(1, 1, 1, 1);
        glDepthMask(1);
        glFrontFace(GL_CCW);
        for (int unit = 0; unit < 8; ++unit)
        {
            glActiveTexture(GL_TEXTURE0 + unit);
            glClientActiveTexture(GL_TEXTURE0 + unit);
            glDisable(GL_TEXTURE_2D);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
            glMatrixMode(GL_TEXTURE);
            glLoadIdentity();
        }
        glActiveTexture(GL_TEXTURE0);
        glClientActiveTexture(GL_TEXTURE0);
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindVertexArrayOES(0);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glColor4f(1, 1, 1, 1);
        glNormal3f(0, 0, 1);
    }

    // Colour (and depth to 1) cleared by hand.
    static void ClearGL(const float color[4])
    {
        glClearColor(color[0], color[1], color[2], color[3]);
        glClearDepthf(1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    // The device's side starts from its own baseline on the same target.
    void ResetDevice()
    {
        glBindFramebufferOES(GL_FRAMEBUFFER_OES, m_Framebuffer);
        Device().InvalidateState();
        Device().SetViewport(0, 0, kSize, kSize);
    }

    // Quads (four vertices each, drawn as two triangles the device's way:
    // b+1, b+2, b, b+2, b+3, b) from plain client arrays; texture
    // coordinates on unit 0 when `textured`.
    static void DrawQuadsGL(const std::vector<PixelVertex>& vertices, bool textured = false)
    {
        std::vector<GLushort> indices;
        for (size_t base = 0; base + 3 < vertices.size(); base += 4)
        {
            const GLushort b = static_cast<GLushort>(base);
            const GLushort quad[6] = { GLushort(b + 1), GLushort(b + 2), b, GLushort(b + 2), GLushort(b + 3), b };
            indices.insert(indices.end(), quad, quad + 6);
        }
        DrawGL(vertices, GL_TRIANGLES, &indices, textured);
    }

    static void DrawGL(const std::vector<PixelVertex>& vertices, GLenum mode, const std::vector<GLushort>* indices = nullptr, bool textured = false)
    {
        const GLsizei stride = sizeof(PixelVertex);
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, stride, &vertices[0].x);
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_UNSIGNED_BYTE, stride, &vertices[0].r);
        if (textured)
        {
            glClientActiveTexture(GL_TEXTURE0);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(2, GL_FLOAT, stride, &vertices[0].u);
        }
        if (indices)
            glDrawElements(mode, static_cast<GLsizei>(indices->size()), GL_UNSIGNED_SHORT, indices->data());
        else
            glDrawArrays(mode, 0, static_cast<GLsizei>(vertices.size()));
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }

    // The same vertices through the device's immediate mode.
    void DrawImmediate(const std::vector<PixelVertex>& vertices, int type = kPrimitiveQuads)
    {
        Device().ImmediateBegin(type);
        for (const PixelVertex& vertex : vertices)
        {
            Device().ImmediateColor(vertex.r / 255.0f, vertex.g / 255.0f, vertex.b / 255.0f, vertex.a / 255.0f);
            Device().ImmediateTexCoordAll(vertex.u, vertex.v);
            Device().ImmediateVertex(vertex.x, vertex.y, vertex.z);
        }
        Device().ImmediateEnd();
    }

    std::vector<uint8_t> Read()
    {
        std::vector<uint8_t> pixels(kSize * kSize * 4);
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    // Equal pictures, or the first pixel that differs.
    static ::testing::AssertionResult SamePicture(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual)
    {
        for (size_t i = 0; i < expected.size(); i += 4)
        {
            if (std::equal(expected.begin() + i, expected.begin() + i + 4, actual.begin() + i))
                continue;
            char text[160];
            std::snprintf(text, sizeof(text), "pixel (%d, %d): expected %d %d %d %d, got %d %d %d %d", static_cast<int>(i / 4 % kSize),
                static_cast<int>(i / 4 / kSize), expected[i], expected[i + 1], expected[i + 2], expected[i + 3], actual[i], actual[i + 1],
                actual[i + 2], actual[i + 3]);
            return ::testing::AssertionFailure() << text;
        }
        return ::testing::AssertionSuccess();
    }

    // A quad over the whole target in one colour.
    static std::vector<PixelVertex> FullQuad(uint8_t r, uint8_t g, uint8_t b, uint8_t a, float z = 0.0f)
    {
        return { { -1, -1, z, r, g, b, a, 0, 0 }, { -1, 1, z, r, g, b, a, 0, 1 }, { 1, 1, z, r, g, b, a, 1, 1 }, { 1, -1, z, r, g, b, a, 1, 0 } };
    }

    GLuint m_Framebuffer = 0;
    GLuint m_Renderbuffers[2] = { 0, 0 };
};
