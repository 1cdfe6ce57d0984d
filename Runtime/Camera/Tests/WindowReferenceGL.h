#pragma once

// The hand-written side of the pixel tests that draw into the window: OpenGL
// ES 1.1's defaults for everything a reference picture uses, with the window
// framebuffer bound, so that the reference depends on nothing the engine's
// device left behind. Plain GL; of the engine only the window's framebuffer
// name.

#include "Platform/GLContext/GLES.h"
#include "PlatformDependent/iPhonePlayer/WindowSurface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// A 2 x 2 texture of the hand-written side, linear, under a name far above
// the engine's.
inline void UploadReferenceTexture(GLuint name, const uint8_t* rgba, GLint wrap)
{
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

inline void UploadReferenceTexture(GLuint name, const std::vector<uint8_t>& rgba, GLint wrap)
{
    UploadReferenceTexture(name, rgba.data(), wrap);
}

// The active unit multiplies two sources, colour and alpha, the colour
// scaled as a lit or lightmapped pass asks.
inline void CombineModulate(GLenum source0, GLenum source1, float rgbScale)
{
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_RGB, source0);
    glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_RGB, source1);
    glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_ALPHA, source0);
    glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_ALPHA, source1);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
    glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, rgbScale);
    glTexEnvf(GL_TEXTURE_ENV, GL_ALPHA_SCALE, 1.0f);
}

// The sky cube's faces, +z, -z, +x, -x, +y, -y: corners (x, y, z) and
// coordinates (u, v), each face drawn in the device's quad order.
inline constexpr float kReferenceSkyFaces[6][4][5] = {
    { { -1, 1, 1, 0, 1 }, { 1, 1, 1, 1, 1 }, { 1, -1, 1, 1, 0 }, { -1, -1, 1, 0, 0 } },
    { { 1, 1, -1, 0, 1 }, { -1, 1, -1, 1, 1 }, { -1, -1, -1, 1, 0 }, { 1, -1, -1, 0, 0 } },
    { { 1, 1, 1, 0, 1 }, { 1, 1, -1, 1, 1 }, { 1, -1, -1, 1, 0 }, { 1, -1, 1, 0, 0 } },
    { { -1, 1, -1, 0, 1 }, { -1, 1, 1, 1, 1 }, { -1, -1, 1, 1, 0 }, { -1, -1, -1, 0, 0 } },
    { { -1, 1, -1, 0, 1 }, { 1, 1, -1, 1, 1 }, { 1, 1, 1, 1, 0 }, { -1, 1, 1, 0, 0 } },
    { { -1, -1, 1, 0, 1 }, { 1, -1, 1, 1, 1 }, { 1, -1, -1, 1, 0 }, { -1, -1, -1, 0, 0 } },
};
// The device's quad as triangles (1, 2, 0), (2, 3, 0).
inline constexpr GLushort kReferenceQuadOrder[6] = { 1, 2, 0, 2, 3, 0 };

// One face of the reference sky cube, textured by the bound texture; the
// vertex array must be on.
inline void DrawReferenceSkyFace(int face)
{
    glVertexPointer(3, GL_FLOAT, 5 * sizeof(float), &kReferenceSkyFaces[face][0][0]);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 5 * sizeof(float), &kReferenceSkyFaces[face][0][3]);
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, kReferenceQuadOrder);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

inline void ResetWindowGL()
{
    glBindFramebufferOES(GL_FRAMEBUFFER_OES, static_cast<GLuint>(GetWindowFramebuffer()));
    for (GLenum cap : { GL_BLEND, GL_ALPHA_TEST, GL_CULL_FACE, GL_FOG, GL_LIGHTING, GL_COLOR_MATERIAL, GL_NORMALIZE, GL_RESCALE_NORMAL,
                        GL_POLYGON_OFFSET_FILL, GL_SCISSOR_TEST, GL_DITHER })
        glDisable(cap);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glColorMask(1, 1, 1, 1);
    glDepthMask(1);
    for (int unit = 1; unit < 8; ++unit)
    {
        glActiveTexture(GL_TEXTURE0 + unit);
        glClientActiveTexture(GL_TEXTURE0 + unit);
        glDisable(GL_TEXTURE_2D);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
    }
    glActiveTexture(GL_TEXTURE0);
    glClientActiveTexture(GL_TEXTURE0);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glColor4f(1, 1, 1, 1);
}

// RGBA bytes of the window framebuffer, bottom row first.
inline std::vector<uint8_t> ReadWindowRGBA(int width, int height)
{
    glBindFramebufferOES(GL_FRAMEBUFFER_OES, static_cast<GLuint>(GetWindowFramebuffer()));
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// Equal RGBA pictures of that width, or how many pixels differ and the first.
inline ::testing::AssertionResult SameRGBAPicture(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual, int width)
{
    int different = 0;
    std::string first;
    for (size_t i = 0; i < expected.size(); i += 4)
    {
        if (std::equal(expected.begin() + i, expected.begin() + i + 4, actual.begin() + i))
            continue;
        if (different++ == 0)
        {
            char text[160];
            std::snprintf(text, sizeof(text), "pixel (%d, %d): expected %d %d %d %d, got %d %d %d %d", int(i / 4 % width), int(i / 4 / width),
                          expected[i], expected[i + 1], expected[i + 2], expected[i + 3], actual[i], actual[i + 1], actual[i + 2], actual[i + 3]);
            first = text;
        }
    }
    if (different == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << different << " pixels differ; the first: " << first;
}
