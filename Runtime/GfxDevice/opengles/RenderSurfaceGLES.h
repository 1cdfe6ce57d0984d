#pragma once

// The render surfaces behind render textures on OpenGL ES: colour textures
// and depth renderbuffers (or depth textures), bound through the device's one
// framebuffer object, and the way back to the window's framebuffer. The
// device (GfxDevice) creates, binds and destroys them; render textures hold
// them.
//
// Main thread only, with the context current.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

struct RenderSurfaceGLES
{
    unsigned texture = 0;       // GL texture; 0 for a renderbuffer or an empty surface
    int width = 0;
    int height = 0;
    bool isPowerOfTwo = false;
    bool isColor = false;
    unsigned renderbuffer = 0;  // GL renderbuffer; 0 for none
    int format = 0;             // RenderTargetFormat (colour) or DepthBufferFormat (depth)
    bool cubemap = false;       // never on OpenGL ES
    bool autoMipMaps = false;   // regenerate the mips after rendering into it
};

// A colour surface (a texture of the format; none for a depth format), or
// null when the GPU cannot make it: no render textures, a non-power-of-two
// size without support for it, a cube map, an unsupported format. bytes: the
// graphics memory it takes.
RenderSurfaceGLES* CreateRenderColorSurfaceGLES(int textureID, int width, int height, bool isPowerOfTwo, bool cubemap, bool mipMaps, int format,
    int& bytes);
// A depth surface: a depth texture when textureID is not 0, else a 16- or
// 24-bit renderbuffer (none for DepthBufferFormat 0).
RenderSurfaceGLES* CreateRenderDepthSurfaceGLES(int textureID, int width, int height, int depthFormat, bool isPowerOfTwo, int& bytes);
// Deletes the surface's texture and renderbuffer and frees it; a surface
// still bound is reported and the window bound instead. Clears the pointer.
void DestroyRenderSurfaceGLES(RenderSurfaceGLES*& surface, unsigned framebuffer);
// Binds both surfaces through framebuffer, or the window's framebuffer when
// either is null. False when exactly these were bound already.
bool BindRenderSurfaces(RenderSurfaceGLES* color, RenderSurfaceGLES* depth, int cubeFace, unsigned framebuffer);
// Copies a rectangle of the bound framebuffer into the colour surface's texture.
void GrabIntoColorSurfaceGLES(RenderSurfaceGLES* color, RenderSurfaceGLES* depth, int x, int y, int width, int height, unsigned framebuffer);

// The bound surfaces; null while the window is bound.
RenderSurfaceGLES* ActiveColorSurface();
RenderSurfaceGLES* ActiveDepthSurface();
// RenderTargetFormat of the active colour surface, or of the window's colour
// buffer (4 for RGB565, 5 RGBA4, 6 RGB5_A1, else 0).
int GetActiveRenderTargetFormat();
// False only while a colour surface of a depth format is bound.
bool CanWriteColorToActiveTarget();
// Forgets the bound surfaces (the window's framebuffer is bound again by the
// window code), for when the window surface is made anew.
void ForgetRenderSurfaceBindings();
