/*
 * Builds the colour and depth surfaces for off-screen rendering, attaches a pair of them to a
 * framebuffer passed in by the caller, and returns to the window's framebuffer. The bound pair and
 * cube face live in file-level variables: binding compares and rewrites them, destruction checks
 * them before freeing a surface, and the queries at the end read them. Textures are bound through
 * the device's SetTexture, not raw GL, so its per-unit cache stays in step. Mip levels are
 * regenerated by the bind that follows the rendering.
 */
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/GfxDevice/opengles/GLESFunctions.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstdint>

namespace
{
// Borrowed pointers, not owned. DestroyRenderSurfaceGLES resets them before it frees a surface
// they point to.
RenderSurfaceGLES* s_ActiveColor = nullptr;
RenderSurfaceGLES* s_ActiveDepth = nullptr;
// -1 means no face. A request for the window has to pass -1 too, or BindRenderSurfaces takes it
// for a change and binds again.
int s_ActiveFace = -1;

struct ColorFormatGLES
{
    GLenum format;
    GLenum type;
    int bytesPerPixel;
};

// By RenderTargetFormat; the depth formats and 2 have no colour texture.
bool GetColorFormat(int format, ColorFormatGLES& out)
{
    // One enum serves as both internal format and format in glTexImage2D, because OpenGL ES 1.1
    // requires the two to match.
    switch (format)
    {
    case kRTFormatARGB32: out = { GL_RGBA, GL_UNSIGNED_BYTE, 4 }; return true;
    case kRTFormatRGB565: out = { GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2 }; return true;
    case kRTFormatARGB4444: out = { GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 2 }; return true;
    case kRTFormatARGB1555: out = { GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 2 }; return true;
    default: return false;
    }
}

bool SizeAllowed(int width, int height, bool isPowerOfTwo)
{
    // The casts come before the sign test: INT_MIN turns into 0x80000000, a power of two, and only
    // width > 0 and height > 0 reject it.
    const bool powerOfTwo = IsPowerOfTwo(static_cast<uint32_t>(width)) && IsPowerOfTwo(static_cast<uint32_t>(height));
    return width > 0 && height > 0 && (isPowerOfTwo || powerOfTwo || gGpuCapabilities.hasNPOTRenderTextures != 0);
}

// Graphics memory of a surface; sizes GL refuses anyway must not overflow.
int ByteSize(int width, int height, int bytesPerPixel)
{
    // The first factor is widened so that the whole product is 64-bit: 32768 x 32768 x 4 is
    // 4294967296, which is reported as 2147483647.
    const int64_t bytes = static_cast<int64_t>(width) * height * bytesPerPixel;
    return bytes > INT32_MAX ? INT32_MAX : static_cast<int>(bytes);
}

RenderSurfaceGLES* NewSurface(int width, int height, bool isPowerOfTwo, bool isColor, int format)
{
    RenderSurfaceGLES* surface = new RenderSurfaceGLES();
    surface->width = width;
    surface->height = height;
    surface->isPowerOfTwo = isPowerOfTwo;
    surface->isColor = isColor;
    surface->format = format;
    return surface;
}

unsigned WindowFramebuffer()
{
    // A negative answer from the hook falls back to name 0, GL's default framebuffer.
    const int window = GetWindowSurfaceHooks().getFramebuffer();
    return window >= 0 ? static_cast<unsigned>(window) : 0u;
}
}

RenderSurfaceGLES* CreateRenderColorSurfaceGLES(int textureID, int width, int height, bool isPowerOfTwo, bool cubemap, bool mipMaps, int format,
    int& bytes)
{
    bytes = 0;
    // The range tests on format must stay ahead of the lookup, which uses it as an index.
    if (!gGpuCapabilities.hasRenderTextures || !SizeAllowed(width, height, isPowerOfTwo) || cubemap || format < 0 || format >= kRTFormatCount
        || !gGpuCapabilities.renderTargetFormatSupported[format])
        return nullptr;
    RenderSurfaceGLES* surface = NewSurface(width, height, isPowerOfTwo, true, format);
    surface->autoMipMaps = mipMaps && gGpuCapabilities.hasRenderTextureAutoMips;
    ColorFormatGLES glFormat;
    // A depth format still succeeds: the caller gets a surface with texture 0 and bytes 0, and
    // textureID is not used.
    if (IsDepthRenderTargetFormat(format) || !GetColorFormat(format, glFormat))
        return surface;

    surface->texture = static_cast<unsigned>(textureID);
    // The parameter and image calls below act on whatever texture is bound to the active unit, so
    // this bind has to come first.
    gGfxDevice->SetTexture(0, textureID, kTexDim2D);
    // GL's default minifying filter reads mip levels, and a texture with only level 0 would be
    // incomplete under it.
    gGL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gGL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gGL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gGL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gGL.glTexImage2D(GL_TEXTURE_2D, 0, glFormat.format, width, height, 0, glFormat.format, glFormat.type, nullptr);
    bytes = ByteSize(width, height, glFormat.bytesPerPixel);
    if (surface->autoMipMaps)
    {
        gGL.glGenerateMipmapOES(GL_TEXTURE_2D);
        // Each level has a quarter of the pixels of the one above, and 1/4 + 1/16 + ... approaches
        // 1/3. A 256 x 256 surface of 4 bytes goes from 262144 to 349525.
        bytes += bytes / 3;
    }
    return surface;
}

RenderSurfaceGLES* CreateRenderDepthSurfaceGLES(int textureID, int width, int height, int depthFormat, bool isPowerOfTwo, int& bytes)
{
    bytes = 0;
    if (!gGpuCapabilities.hasRenderTextures || !SizeAllowed(width, height, isPowerOfTwo))
        return nullptr;
    RenderSurfaceGLES* surface = NewSurface(width, height, isPowerOfTwo, false, depthFormat);
    if (textureID != 0)
    {
        surface->texture = static_cast<unsigned>(textureID);
        gGfxDevice->SetTexture(0, textureID, kTexDim2D);
        gGL.glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16_OES, width, height, 0, GL_DEPTH_COMPONENT16_OES, GL_UNSIGNED_BYTE, nullptr);
        bytes = ByteSize(width, height, 2);
    }
    else if (depthFormat != kDepthFormatNone)
    {
        gGL.glGenRenderbuffersOES(1, &surface->renderbuffer);
        gGL.glBindRenderbufferOES(GL_RENDERBUFFER_OES, surface->renderbuffer);
        // Any format other than kDepthFormat16 gets 24 bits, counted below as 4 bytes a pixel: 512
        // x 512 takes 1048576 bytes, against 524288 for 16 bits.
        gGL.glRenderbufferStorageOES(GL_RENDERBUFFER_OES, depthFormat == kDepthFormat16 ? GL_DEPTH_COMPONENT16_OES : GL_DEPTH_COMPONENT24_OES, width, height);
        bytes = ByteSize(width, height, depthFormat == kDepthFormat16 ? 2 : 4);
    }
    return surface;
}

void DestroyRenderSurfaceGLES(RenderSurfaceGLES*& surface, unsigned framebuffer)
{
    if (surface == nullptr)
        return;
    if (surface->texture != 0)
        gGfxDevice->DeleteTexture(static_cast<int>(surface->texture));
    // This has to precede the delete: BindRenderSurfaces still reads the previous colour surface,
    // and the file's pointers would otherwise dangle.
    if (surface == s_ActiveColor || surface == s_ActiveDepth)
    {
        ErrorString("RenderTexture warning: Destroying active render texture. Switching to main context.");
        BindRenderSurfaces(nullptr, nullptr, -1, framebuffer);
    }
    if (surface->renderbuffer != 0)
        gGL.glDeleteRenderbuffersOES(1, &surface->renderbuffer);
    delete surface;
    surface = nullptr;
}

bool BindRenderSurfaces(RenderSurfaceGLES* color, RenderSurfaceGLES* depth, int cubeFace, unsigned framebuffer)
{
    // framebuffer is not part of the comparison, so the same surfaces with another framebuffer
    // count as already bound.
    if (color == s_ActiveColor && depth == s_ActiveDepth && cubeFace == s_ActiveFace)
        return false;
    RenderSurfaceGLES* previous = s_ActiveColor;
    // Attachments are made only when both surfaces are given, so only then is there something to
    // detach.
    const bool wasOffscreen = s_ActiveColor != nullptr && s_ActiveDepth != nullptr;
    if (color && depth)
    {
        gGL.glBindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer);
        if (color->texture != 0)
            gGL.glFramebufferTexture2DOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, color->texture, 0);
        else
            // A depth-format colour surface has nothing to attach: no stale
            // colour attachment may stay behind.
            gGL.glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, color->renderbuffer);
        // A depth surface without storage has renderbuffer 0, which detaches the depth buffer of
        // the previous pair.
        if (depth->texture != 0)
            gGL.glFramebufferTexture2DOES(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_TEXTURE_2D, depth->texture, 0);
        else
            gGL.glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES, depth->renderbuffer);
    }
    else
    {
        // Nothing stays attached to the device's framebuffer while the window
        // is the target, so a texture rendered into can be sampled freely.
        if (wasOffscreen)
        {
            // Detaching acts on the bound framebuffer, so it must happen before the window's is
            // bound.
            gGL.glFramebufferTexture2DOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, 0, 0);
            gGL.glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES, 0);
        }
        gGL.glBindFramebufferOES(GL_FRAMEBUFFER_OES, WindowFramebuffer());
    }
    // Runs once per change of target instead of per draw, and reads previous because the active
    // pointers are about to be overwritten.
    if (previous && previous->isPowerOfTwo && previous->autoMipMaps && previous->texture != 0)
    {
        gGfxDevice->SetTexture(0, static_cast<int>(previous->texture), kTexDim2D);
        gGL.glGenerateMipmapOES(GL_TEXTURE_2D);
    }
    s_ActiveColor = color;
    s_ActiveDepth = depth;
    s_ActiveFace = cubeFace;
    return true;
}

void GrabIntoColorSurfaceGLES(RenderSurfaceGLES* color, RenderSurfaceGLES* depth, int x, int y, int width, int height, unsigned framebuffer)
{
    if (color == nullptr)
        return;
    const unsigned colorTexture = IsDepthRenderTargetFormat(color->format) ? 0 : color->texture;
    // The window code goes first; when it returns true, the plain copy below is skipped.
    if (GetWindowSurfaceHooks().resolveMSAA(framebuffer, colorTexture, color->renderbuffer, depth ? depth->texture : 0, depth ? depth->renderbuffer : 0))
        return;
    if (color->texture == 0)
        return;
    gGfxDevice->SetTexture(0, static_cast<int>(color->texture), kTexDim2D);
    gGL.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // x and y are the source corner in the framebuffer; the copy lands at 0, 0 of the texture.
    // Storage is not reallocated, so width and height must fit the surface.
    gGL.glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
}

RenderSurfaceGLES* ActiveColorSurface()
{
    return s_ActiveColor;
}

RenderSurfaceGLES* ActiveDepthSurface()
{
    return s_ActiveDepth;
}

int GetActiveRenderTargetFormat()
{
    if (s_ActiveColor)
        return s_ActiveColor->format;
    // With the window bound, its own colour format decides; a value not listed is reported as
    // ARGB32.
    switch (GetWindowSurfaceHooks().getColorFormat())
    {
    case GL_RGBA4_OES: return kRTFormatARGB4444;
    case GL_RGB5_A1_OES: return kRTFormatARGB1555;
    case GL_RGB565_OES: return kRTFormatRGB565;
    default: return kRTFormatARGB32;
    }
}

bool CanWriteColorToActiveTarget()
{
    return s_ActiveColor == nullptr || !IsDepthRenderTargetFormat(s_ActiveColor->format);
}

void ForgetRenderSurfaceBindings()
{
    // Makes no GL calls and frees nothing. The next bind sees no previous surface, so it neither
    // detaches attachments nor regenerates mips.
    s_ActiveColor = nullptr;
    s_ActiveDepth = nullptr;
    s_ActiveFace = -1;
}
