#pragma once

// The graphics device: the one object through which all drawing, render
// state, matrices, textures and render targets reach OpenGL ES 1.1. There is
// one kind of device (fixed-function OpenGL ES 1.x) and one instance, made at
// start-up once the window, its GL context and the window surface exist, and
// installed in gGfxDevice, which every subsystem reads.
//
// The device never fails its caller for something the GPU lacks: it logs and
// degrades. It keeps a mirror of the GL state it set (GLESStateCache) and
// calls GL only for what changes.
//
// Frame protocol, per player-loop frame: PresentFrame (shows what the previous
// frame drew), BeginFrame, rendering only while IsValidState, EndFrame.
//
// Threads: main thread only, except CreateTextureID (any thread).

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>
#include <memory>

class GLESStateCache;
class ImageReference;

enum GfxClearFlags
{
    kGfxClearColor = 1,
    kGfxClearDepth = 2,
    kGfxClearStencil = 4,
    kGfxClearAll = kGfxClearColor | kGfxClearDepth | kGfxClearStencil,
};

// What the device last set of the fog; mode -1 and the values -1.0 are unset.
struct FogCache
{
    int mode = -1; // FogMode: 0 disabled, 1 linear, 2 exp, 3 exp2
    Vector4f color { -1.0f, -1.0f, -1.0f, -1.0f };
    float start = -1.0f;
    float end = -1.0f;
    float density = -1.0f;
};

class GfxDevice
{
public:
    // What shader parsing is told about the renderer (the OpenGL ES 1.x device).
    static constexpr int kRendererOpenGLES = 7;

    // Needs the context current; GpuCapabilities must have been detected.
    // Prints "Creating OpenGLES1.x graphics device" and resets GL to the
    // device's baseline.
    GfxDevice();
    // Deletes the device's framebuffer object; the context must be current.
    ~GfxDevice();
    GfxDevice(const GfxDevice&) = delete;
    GfxDevice& operator=(const GfxDevice&) = delete;

    // Frame.
    // Tries to get the context back after a loss; when it is back, all cached
    // state is forgotten (GL's state is unknown) and the device is valid again.
    void BeginFrame();
    void EndFrame() {}
    // False while the device is lost: its GL context cannot be made current.
    // Rendering is skipped until BeginFrame finds the context usable again.
    bool IsValidState() const { return !m_Lost; }
    // Shows the window surface (what the last frame drew). When the context
    // cannot be made current the device becomes lost; while it is lost
    // nothing is presented.
    void PresentFrame();

    // Forgets all cached state and puts GL into the device's baseline. Run
    // after a level load and when a render surface is destroyed.
    void InvalidateState();

    // Viewport and scissor box in pixels of the current target, origin at the
    // bottom left. Setting what GL already has calls nothing.
    void SetViewport(int x, int y, int width, int height);
    void GetViewport(int out[4]) const;
    void SetScissorRect(int x, int y, int width, int height);
    void GetScissorRect(int out[4]) const;
    void EnableScissor(bool enable);

    // Clears what flags (GfxClearFlags) name: colour (channels 0..1, only when
    // the active target takes colour), depth (0..1) and stencil. The colour
    // mask and depth write are switched on as needed.
    void Clear(int flags, const float color[4], float depth, int stencil);

    // RGBA, 8 bits a channel, rows bottom first, from the bound framebuffer.
    // destination holds width * height * 4 bytes. Always true.
    bool ReadPixelsRGBA(int x, int y, int width, int height, uint8_t* destination);

    // The device's framebuffer object for render targets, made on first use;
    // 0 when the GPU has no render textures.
    unsigned GetFramebufferObject();

    // Texture names are the engine's: 1, 2, 3 and so on, never from GL. Any
    // thread (textures are made on the loading thread too).
    int CreateTextureID();
    bool IsTextureValid(int textureID) const;

    // Texture uploads. Formats the GPU lacks are converted or decoded on the
    // way (RGBA32 for compressed ones); skipLevels top mip levels are left
    // out. Only two-dimensional textures reach this device.
    void UploadTexture2D(int textureID, int dimension, const std::uint8_t* data, int width, int height, int format, int mipCount, bool firstUpload, int skipLevels, int lightmapFormat);
    void UploadTextureSubData2D(int textureID, const std::uint8_t* data, int mipLevel, int x, int y, int width, int height, int format);
    // Logs that this device has no volume or cube textures; sends nothing.
    void UploadTexture3D();
    void UploadTextureCube();
    // Reads a width x height rectangle of the bound framebuffer, rows bottom
    // first, to (destinationX, destinationY) of destination (Alpha8, RGB24,
    // RGBA32 or ARGB32; false for other formats).
    bool ReadPixelsIntoImage(const ImageReference& destination, int x, int y, int width, int height, int destinationX, int destinationY);

    // Nothing to flip on this device: its texture coordinates start at the
    // bottom as GL's do.
    void SetFlipProjection(bool) {}
    bool IsProjectionFlipped() const { return false; }

    int GetRendererKind() const { return m_RendererKind; }
    bool IsTexcoordOriginAtBottom() const { return m_TexcoordOriginAtBottom; }
    bool UsesHalfTexelOffset() const { return m_HalfTexelOffset; }

    GLESStateCache& GetStateCache() { return *m_State; }
    const GLESStateCache& GetStateCache() const { return *m_State; }
    BuiltinShaderParams& GetBuiltinParams() { return m_BuiltinParams; }
    const FogCache& GetFogCache() const { return m_Fog; }

private:
    std::unique_ptr<GLESStateCache> m_State;
    BuiltinShaderParams m_BuiltinParams;
    FogCache m_Fog;
    int m_RendererKind = kRendererOpenGLES;
    bool m_TexcoordOriginAtBottom = true;
    bool m_HalfTexelOffset = false;
    bool m_Lost = false;
};

// The device. Null until InitializeGfxDevice; never replaced afterwards.
extern GfxDevice* gGfxDevice;

// Start-up: has the window code make the window, the GL context and the
// window surface (PlayerCreateGfxWindow), which creates the device; stores it
// in gGfxDevice. False when there is no OpenGL ES 1.1 context or surface.
bool InitializeGfxDevice();

// Detects the capabilities of the current context and makes a device. The
// caller owns it (start-up stores it in gGfxDevice for good).
GfxDevice* CreateGLESGfxDevice();
