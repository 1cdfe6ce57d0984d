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
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>
#include <memory>

class GLESStateCache;
struct RenderSurfaceGLES;
class VBO;
class DynamicVBO;
class ImageReference;
struct BlendStateObject;
struct DepthStateObject;
struct RasterStateObject;
struct TextureCombinerSet;
namespace Matscript
{
class PropertyTable;
struct TextureStage;
}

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

// The device's statistics of one frame (reset by BeginFrame): what the
// batched draws joined. Times are monotonic-clock ticks (nanoseconds).
struct GfxDeviceStats
{
    int batches = 0;
    int batchedObjects = 0;
    int batchedPrimitives = 0;
    int batchedVertices = 0;
    int64_t batchTicks = 0;
    // Time the cameras' clears took.
    int64_t clearTicks = 0;

    void AddBatch(int primitives, int vertices, int objects, int64_t ticks)
    {
        ++batches;
        batchedPrimitives += primitives;
        batchedVertices += vertices;
        batchedObjects += objects;
        batchTicks += ticks;
    }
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
    // The frame statistics start again.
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

    // Render targets: surfaces of render textures, bound through the
    // device's framebuffer object; null (either) binds the window. False
    // when these were bound already. A change of target re-applies the next
    // blend state's colour mask.
    bool SetRenderTargets(RenderSurfaceGLES* color, RenderSurfaceGLES* depth, int cubeFace);
    RenderSurfaceGLES* GetActiveColorSurface() const;
    RenderSurfaceGLES* GetActiveDepthSurface() const;
    // RenderTargetFormat of the active colour surface or of the window.
    int GetCurrentTargetFormat() const;
    // Null when the GPU cannot make the surface. bytes: its graphics memory,
    // handed back to DestroyRenderSurface.
    RenderSurfaceGLES* CreateRenderColorSurface(int textureID, int width, int height, int format, bool isPowerOfTwo, bool cubemap, bool mipMaps, int& bytes);
    RenderSurfaceGLES* CreateRenderDepthSurface(int textureID, int width, int height, int depthFormat, bool isPowerOfTwo, int& bytes);
    // Destroys a surface (null: nothing) and clears the pointer; all cached
    // state is then forgotten, as the target may have changed.
    void DestroyRenderSurface(RenderSurfaceGLES*& surface, int bytes);
    // Copies a rectangle of the bound framebuffer into the colour surface.
    void GrabIntoColorSurface(RenderSurfaceGLES* color, RenderSurfaceGLES* depth, int x, int y, int width, int height);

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

    // Render state. State objects are made once per description (equal
    // descriptions give the same object, owned by the device for its whole
    // life) and applied per draw; applying the current object again costs a
    // pointer comparison. An unsupported blend factor, colour-material mode or
    // texgen mode is logged and degrades (blending off, colour material on,
    // identity texture matrix).
    const BlendStateObject* CreateBlendState(const BlendStateDesc& desc);
    // Moves on whenever the fixed-function state below (fog, lighting,
    // material, colour, blend, depth, raster and the colour mask) may have
    // changed: a caller that applied that state and finds the generation
    // where it left it knows GL still holds what it applied.
    uint64_t GetFixedFunctionGeneration() const { return m_FixedFunctionGeneration; }
    const DepthStateObject* CreateDepthState(const DepthStateDesc& desc);
    const RasterStateObject* CreateRasterState(const RasterStateDesc& desc);
    // Colour mask, blending and alpha test (a "greater" test against a
    // reference of at most 0.01 is off). Null forgets nothing else.
    void ApplyBlendState(const BlendStateObject* state, float alphaRef);
    void ApplyDepthState(const DepthStateObject* state);
    void ApplyRasterState(const RasterStateObject* state);
    // mode: NormalizationMode. Mirrored geometry (a negative scale) has
    // counter-clockwise front faces; front faces are clockwise otherwise.
    void SetNormalizationAndWinding(int mode, bool mirrored);

    // Fixed-function lighting. colorMaterial: ColorMaterialMode.
    void SetLighting(bool on, int colorMaterial);
    // Colours 0..1; shininess 0..1 (clamped), sent as 0..128.
    void SetMaterial(const Vector4f& ambient, const Vector4f& diffuse, const Vector4f& specular, const Vector4f& emission, float shininess);
    // index 0..7; others are ignored.
    void SetLight(int index, const LightParams& light);
    // Switches off the lights from firstIndex up.
    void DisableLights(int firstIndex);
    void SetAmbient(const Vector4f& color);
    // The current colour, also of the immediate vertices that follow.
    void SetColor(const Vector4f& color);
    // Callers use DisableFog for FogMode 0.
    void EnableFog(const FogParams& fog);
    void DisableFog();

    // Matrices, column-major. Setting the view makes the world matrix the
    // identity, so set the view first. The projection reaches GL rotated for
    // the screen orientation while the window is the target; the getters
    // answer what was set.
    void SetViewMatrix(const float matrix[16]);
    void SetWorldMatrix(const float matrix[16]);
    void SetProjectionMatrix(const float matrix[16]);
    const float* GetViewMatrix() const;
    const float* GetWorldMatrix() const;
    const float* GetProjectionMatrix() const;

    // Nothing to flip on this device: its texture coordinates start at the
    // bottom as GL's do.
    void SetFlipProjection(bool) {}
    bool IsProjectionFlipped() const { return false; }

    // A unit's texture matrix and texture coordinate generation, which GL ES
    // lacks: sphere maps and eye-linear mapping are made of the vertex normals
    // or positions fed as texture coordinates and a matrix loaded per draw.
    void SetTextureTransform(int unit, TextureDimension dimension, TexGenMode texGen, bool identity, const float matrix[16]);
    bool IsTexGenPositionUnit(int unit) const;
    bool IsTexGenNormalUnit(int unit) const;
    bool HasTexGenPositionUnits() const;
    bool HasTexGenNormalUnits() const;
    // Right before every GL draw: loads the texture matrices.
    void BeforeDrawCall();

    // Immediate mode: geometry given a vertex at a time, drawn at
    // ImmediateEnd (and in batches of about 252 vertices on the way; a
    // triangle strip continues across batches). type: ImmediatePrimitive.
    // Colour and texture coordinates hold for the vertices that follow.
    void ImmediateBegin(int type);
    void ImmediateVertex(float x, float y, float z);
    void ImmediateColor(float r, float g, float b, float a);
    void ImmediateTexCoordAll(float u, float v);
    void ImmediateEnd();

    // Texture stages. A shader pass's stages are checked once against the
    // GPU's capabilities (null: the pass cannot run here) and applied per
    // draw; stages point into the pass, which must outlive the set. The check
    // reads only gGpuCapabilities, so shaders are built without a device.
    static TextureCombinerSet* CreateTextureCombiners(int count, const Matscript::TextureStage* stages, const Matscript::PropertyTable* properties);
    // Frees the set and clears the caller's pointer.
    void DeleteTextureCombiners(TextureCombinerSet*& set);
    // Frees a set made with no device to forget it (shaders built or torn
    // down without one); only the device's file knows the set's type.
    static void FreeTextureCombiners(TextureCombinerSet* set);
    // Binds stage i's texture on unit i with its combiners; the units above
    // are disabled; unit 0 is left active.
    void SetTextureCombiners(const TextureCombinerSet* set, const Matscript::PropertyTable* properties);
    // For callers that change the textures behind an unchanged set and
    // property table: the next SetTextureCombiners applies everything.
    void InvalidateTexEnvCache();
    // The render loop's reuse flag: while set, applying the set and property
    // table applied last does nothing.
    void SetTextureCombinerReuse(bool reuse) { m_ReuseCombiners = reuse; }
    // Binds and enables a texture on a unit (every texture binds as 2D).
    void SetTexture(int unit, int textureID, TextureDimension dimension);
    void DisableTextureUnit(int unit);
    // Of the active unit; cached per unit. Needs GL_EXT_texture_lod_bias.
    void SetTextureLodBias(int unit, float bias);
    // filter: 0 point, 1 bilinear, 2 trilinear; wrap: 0 repeat, 1 clamp;
    // anisotropy up to the GPU's maximum. Leaves the texture bound on unit 0.
    void SetTextureParams(int textureID, TextureDimension dimension, int filter, int wrap, int anisotropy, bool hasMips);
    // Deletes the GL texture; units that had it bound forget it.
    void DeleteTexture(int textureID);

    // Vertex buffers. A new static buffer (the caller deletes it through
    // DeleteVBO, which takes null too); the one dynamic buffer, made on first
    // request and made again after InvalidateState.
    VBO* CreateVBO();
    void DeleteVBO(VBO* vbo);
    DynamicVBO& GetDynamicVBO();

    int GetRendererKind() const { return m_RendererKind; }
    bool IsTexcoordOriginAtBottom() const { return m_TexcoordOriginAtBottom; }
    bool UsesHalfTexelOffset() const { return m_HalfTexelOffset; }

    // Tells devices made one after another apart (state objects and
    // combiner sets belong to the device that made them).
    unsigned GetSerial() const { return m_Serial; }

    GfxDeviceStats& GetFrameStats() { return m_Stats; }

    GLESStateCache& GetStateCache() { return *m_State; }
    const GLESStateCache& GetStateCache() const { return *m_State; }
    BuiltinShaderParams& GetBuiltinParams() { return m_BuiltinParams; }
    const FogCache& GetFogCache() const { return m_Fog; }

private:
    std::unique_ptr<GLESStateCache> m_State;
    BuiltinShaderParams m_BuiltinParams;
    FogCache m_Fog;
    GfxDeviceStats m_Stats;
    int m_RendererKind = kRendererOpenGLES;
    bool m_TexcoordOriginAtBottom = true;
    bool m_HalfTexelOffset = false;
    bool m_Lost = false;
    bool m_ReuseCombiners = false;
    unsigned m_Serial;
    uint64_t m_FixedFunctionGeneration = 1;
    int m_GLFogMode = -1; // GL_FOG_MODE as last sent; outlives fog being off
};

// The device. Null until start-up makes the window (InitializeGfxDevice of
// the player shell's window code); never replaced afterwards.
extern GfxDevice* gGfxDevice;

// What the device asks of the window surface it draws into, which the player
// shell makes and owns with its window, GL context and buffers. The shell
// installs the table as it makes the window, before it creates the device,
// and the table stays for the process; without one the device answers as
// without a window. Main thread.
struct WindowSurfaceHooks
{
    // Makes the engine's context current again; false while the platform
    // refuses. Without the table: false.
    bool (*makeContextCurrent)();
    // Presents the main surface; false only when the engine's context cannot
    // be made current (the device is then lost). Without the table: false.
    bool (*present)();
    // The framebuffer that on-screen rendering binds; -1 until the surface
    // exists. Without the table: -1.
    int (*getFramebuffer)();
    // Resolves the multisampled window into the target framebuffer with the
    // given attachments (GL names, 0 for none); false, doing nothing, while
    // multisampling is off or the target is the window's own framebuffer.
    // Without the table: false.
    bool (*resolveMSAA)(unsigned targetFramebuffer, unsigned colorTexture, unsigned colorRenderbuffer, unsigned depthTexture,
        unsigned depthRenderbuffer);
    // The internal format of the window's colour renderbuffers (a GL enum; 0
    // without a surface). Without the table: 0.
    unsigned (*getColorFormat)();
};
// The table must outlive its installation; null restores the answers
// without a window.
void SetWindowSurfaceHooks(const WindowSurfaceHooks* hooks);
// The installed table, or one that answers as without a window.
const WindowSurfaceHooks& GetWindowSurfaceHooks();

// Detects the capabilities of the current context and makes a device. The
// caller owns it (start-up stores it in gGfxDevice for good).
GfxDevice* CreateGLESGfxDevice();

