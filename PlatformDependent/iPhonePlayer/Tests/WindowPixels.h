#pragma once

// The hand-written side of the pixel tests that run the player in this
// process and read its window back: the frame's bytes, PNG files, and a
// small OpenGL ES 1.1 program (no engine code) that draws textured or
// coloured quads in window pixels into the same framebuffer, so a frame the
// player drew can be compared, pixel for pixel, with the same picture drawn
// by hand on the same Mesa. Glyphs come straight from FreeType.

#include "Platform/GLContext/GLES.h"
#include "PlatformDependent/iPhonePlayer/WindowSurface.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace WindowPixels
{
// RGBA bytes of the window, bottom row first.
inline std::vector<uint8_t> ReadWindow(int width, int height)
{
    glBindFramebufferOES(GL_FRAMEBUFFER_OES, static_cast<GLuint>(GetWindowFramebuffer()));
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// Bottom row first, RGB (or RGBA with alpha); empty when the file is no
// 8-bit RGB or RGBA PNG.
inline std::vector<uint8_t> ReadPNG(const std::string& path, int& width, int& height, bool alpha = false)
{
    std::vector<uint8_t> rgb;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return rgb;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) == 0)
    {
        png_init_io(png, file);
        png_read_info(png, info);
        width = static_cast<int>(png_get_image_width(png, info));
        height = static_cast<int>(png_get_image_height(png, info));
        const int type = png_get_color_type(png, info);
        if (png_get_bit_depth(png, info) == 8 && (type == PNG_COLOR_TYPE_RGB || type == PNG_COLOR_TYPE_RGBA))
        {
            const int channels = alpha ? 4 : 3;
            if (type == PNG_COLOR_TYPE_RGBA && !alpha)
                png_set_strip_alpha(png);
            if (type == PNG_COLOR_TYPE_RGB && alpha)
                png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
            rgb.resize(static_cast<size_t>(width) * height * channels);
            std::vector<png_bytep> rows(height);
            for (int y = 0; y < height; ++y)
                rows[y] = rgb.data() + static_cast<size_t>(height - 1 - y) * width * channels;
            png_read_image(png, rows.data());
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return rgb;
}

// The frame as an RGB PNG, top row first, for review.
inline bool WritePNG(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    bool ok = false;
    if (setjmp(png_jmpbuf(png)) == 0)
    {
        png_init_io(png, file);
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
        for (int y = height - 1; y >= 0; --y)
        {
            for (int x = 0; x < width; ++x)
                std::copy_n(&rgba[(static_cast<size_t>(y) * width + x) * 4], 3, &row[static_cast<size_t>(x) * 3]);
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return ok;
}

// Equal RGB pictures, or how many pixels differ and the first of them.
inline ::testing::AssertionResult SamePicture(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual, int width)
{
    if (expected.size() != actual.size())
        return ::testing::AssertionFailure() << "sizes differ: " << expected.size() << " and " << actual.size();
    int different = 0;
    std::string first;
    for (size_t i = 0; i < expected.size(); i += 4)
    {
        if (std::equal(expected.begin() + i, expected.begin() + i + 3, actual.begin() + i))
            continue;
        if (different++ == 0)
            first = "pixel (" + std::to_string(i / 4 % width) + ", " + std::to_string(i / 4 / width) + "): expected " +
                    std::to_string(expected[i]) + " " + std::to_string(expected[i + 1]) + " " + std::to_string(expected[i + 2]) + ", got " +
                    std::to_string(actual[i]) + " " + std::to_string(actual[i + 1]) + " " + std::to_string(actual[i + 2]);
    }
    if (different == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << different << " pixels differ; the first: " << first;
}

// A quad from (x0, y0) to (x1, y1) in window pixels (y up), textured from
// u0, v0 to u1, v1.
struct Quad
{
    float x0, y0, x1, y1, u0, v0, u1, v1;
};

// Quads drawn from one RGBA texture (bottom row first), tinted by one
// vertex colour; an empty texture draws them untextured in that colour.
struct Layer
{
    std::vector<Quad> quads;
    std::vector<uint8_t> texture;
    int width = 0;
    int height = 0;
    uint8_t color[4] = { 255, 255, 255, 255 };
    // A colour given as floats instead, as a constant colour reaches GL.
    bool floatColor = false;
    float colorf[4] = { 1, 1, 1, 1 };
    bool linear = false;  // bilinear sampling, else nearest
    bool blended = true;  // source alpha over what is there, else replaced
    // Pixels (x, y, width, height from the bottom left) outside which
    // nothing is drawn; a negative width draws everywhere.
    int scissor[4] = { 0, 0, -1, -1 };
};

// A quad of the window's pixels from a rectangle of y-down screen
// coordinates (x, y its top left), the whole texture on it upright.
inline Quad ScreenQuad(float x, float y, float w, float h, int windowHeight)
{
    return Quad { x, windowHeight - (y + h), x + w, windowHeight - y, 0, 0, 1, 1 };
}

// Puts the window's fixed-function state where a hand-written drawing
// starts: cleared to clear, an orthographic projection of viewWidth x
// viewHeight units, unit 0 alone modulating texture by vertex colour and
// only the vertex array on.
inline void BeginReferenceDrawing(int width, int height, float viewWidth, float viewHeight, const float clear[4])
{
    glBindFramebufferOES(GL_FRAMEBUFFER_OES, static_cast<GLuint>(GetWindowFramebuffer()));
    glViewport(0, 0, width, height);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glDisable(GL_ALPHA_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrthof(0, viewWidth, 0, viewHeight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    for (int unit = 1; unit < 4; ++unit)
    {
        glActiveTexture(GL_TEXTURE0 + unit);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_TEXTURE_GEN_STR_OES);
    }
    glActiveTexture(GL_TEXTURE0);
    glClientActiveTexture(GL_TEXTURE0);
    glDisable(GL_TEXTURE_GEN_STR_OES);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

// Clears the window to clear and draws the layers in order with GL ES 1.1
// alone: a pixel projection, texture times vertex colour.
inline void DrawReference(int width, int height, const float clear[4], const std::vector<Layer>& layers)
{
    BeginReferenceDrawing(width, height, static_cast<float>(width), static_cast<float>(height), clear);
    for (const Layer& layer : layers)
    {
        GLuint texture = 0;
        const bool textured = !layer.texture.empty();
        if (textured)
        {
            glGenTextures(1, &texture);
            glBindTexture(GL_TEXTURE_2D, texture);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, layer.width, layer.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, layer.texture.data());
            const GLint filter = layer.linear ? GL_LINEAR : GL_NEAREST;
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glEnable(GL_TEXTURE_2D);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        else
        {
            glDisable(GL_TEXTURE_2D);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        if (layer.blended)
            glEnable(GL_BLEND);
        else
            glDisable(GL_BLEND);
        if (layer.scissor[2] >= 0)
        {
            glEnable(GL_SCISSOR_TEST);
            glScissor(layer.scissor[0], layer.scissor[1], layer.scissor[2], layer.scissor[3]);
        }
        else
            glDisable(GL_SCISSOR_TEST);
        if (layer.floatColor)
            glColor4f(layer.colorf[0], layer.colorf[1], layer.colorf[2], layer.colorf[3]);
        else
            glColor4ub(layer.color[0], layer.color[1], layer.color[2], layer.color[3]);
        for (const Quad& q : layer.quads)
        {
            const GLfloat positions[] = { q.x0, q.y0, q.x0, q.y1, q.x1, q.y1, q.x1, q.y0 };
            const GLfloat uvs[] = { q.u0, q.v0, q.u0, q.v1, q.u1, q.v1, q.u1, q.v0 };
            const GLushort indices[] = { 0, 1, 2, 2, 3, 0 };
            glVertexPointer(2, GL_FLOAT, 0, positions);
            if (textured)
                glTexCoordPointer(2, GL_FLOAT, 0, uvs);
            glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, indices);
        }
        glFinish();
        if (textured)
            glDeleteTextures(1, &texture);
    }
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glColor4f(1, 1, 1, 1);
}

// A line of text as a reader of the face lays it out: each glyph's coverage
// (white, the coverage as alpha) side by side in a texture of its own, its
// box hanging from the line's top (window pixels, y up) by the face's
// ascender less the glyph's top, the pen moving by the rounded advance.
// Empty without the face.
inline Layer GlyphLayer(const char* text, const char* facePath, int pixels, int x, int top)
{
    Layer layer;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return layer;
    if (FT_New_Face(library, facePath, 0, &face) == 0 && FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels)) == 0)
    {
        layer.width = 256;
        layer.height = 64;
        layer.texture.assign(static_cast<size_t>(layer.width) * layer.height * 4, 0);
        const int ascender = static_cast<int>(std::lround(face->size->metrics.ascender / 64.0));
        int pen = 0;
        int column = 0;
        for (const char* c = text; *c != 0; ++c)
        {
            if (FT_Load_Char(face, static_cast<FT_ULong>(static_cast<unsigned char>(*c)), FT_LOAD_RENDER) != 0)
            {
                layer = Layer();
                break;
            }
            const FT_GlyphSlot slot = face->glyph;
            const int w = static_cast<int>(slot->bitmap.width), h = static_cast<int>(slot->bitmap.rows);
            if (w > 0 && h > 0 && column + w <= layer.width && h <= layer.height)
            {
                for (int row = 0; row < h; ++row)
                    for (int px = 0; px < w; ++px)
                    {
                        uint8_t* texel = &layer.texture[(static_cast<size_t>(h - 1 - row) * layer.width + column + px) * 4];
                        texel[0] = texel[1] = texel[2] = 255;
                        texel[3] = slot->bitmap.buffer[row * slot->bitmap.pitch + px];
                    }
                const float left = static_cast<float>(x + pen + slot->bitmap_left);
                const float glyphTop = static_cast<float>(top - (ascender - slot->bitmap_top));
                layer.quads.push_back(Quad { left, glyphTop - h, left + w, glyphTop, column / static_cast<float>(layer.width), 0,
                                             (column + w) / static_cast<float>(layer.width), h / static_cast<float>(layer.height) });
                column += w + 1;
            }
            pen += static_cast<int>(std::lround(slot->advance.x / 64.0));
        }
    }
    if (face != nullptr)
        FT_Done_Face(face);
    FT_Done_FreeType(library);
    return layer;
}
} // namespace WindowPixels
