#include "Platform/GLContext/EglContext.h"

#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace
{
std::array<unsigned char, 4> ReadPixel(int x, int y)
{
    std::array<unsigned char, 4> rgba {};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}
}

// Proves the fixed-function GLES 1.1 driver works headless on this machine:
// clear, draw one flat triangle, read it back.
TEST(GLContext, HeadlessContextClearsAndDrawsATriangle)
{
    EglContext context;
    ASSERT_TRUE(context.CreateHeadless(64, 64)) << context.GetError();

    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    ASSERT_NE(version, nullptr);
    EXPECT_NE(std::strstr(version, "OpenGL ES-CM 1.1"), nullptr) << version;

    glViewport(0, 0, 64, 64);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Covers the lower-left half of the viewport; the upper-right corner stays clear.
    const GLfloat vertices[] = { -1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f };
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, vertices);
    glColor4f(1.0f, 1.0f, 0.0f, 1.0f);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDisableClientState(GL_VERTEX_ARRAY);
    glFinish();
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    const auto inside = ReadPixel(8, 8);
    const auto outside = ReadPixel(60, 60);
    EXPECT_EQ(inside, (std::array<unsigned char, 4> { 255, 255, 0, 255 }));
    EXPECT_EQ(outside, (std::array<unsigned char, 4> { 0, 0, 255, 255 }));
}
