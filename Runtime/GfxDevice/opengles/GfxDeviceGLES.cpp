// The OpenGL ES 1.1 graphics device: creation, frame, clear, viewport and
// scissor, read-back, texture IDs and the device's framebuffer object.

#include "Runtime/GfxDevice/GfxDevice.h"

#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/GfxDevice/opengles/DynamicGLESVBO.h"
#include "Runtime/GfxDevice/opengles/GLESFunctions.h"
#include "Runtime/GfxDevice/opengles/GLESVBO.h"
#include "Runtime/GfxDevice/opengles/GLESStateCache.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/Utilities/LogAssert.h"

// Creates the device and runs its frame, clear, viewport, scissor and render-target operations
// against a cache of what GL was last told, which lets repeated settings skip the GL call. The
// window is reached through a replaceable table of hooks; when presenting fails the device counts
// as lost, and the next frame that gets the context back resets the cache. Operations that
// overwrite state belonging to a blend or depth state object also forget the current object and
// raise m_FixedFunctionGeneration, so that the object is applied again.
GfxDevice* gGfxDevice = nullptr;

namespace
{
bool NoContext()
{
    return false;
}

int NoFramebuffer()
{
    return -1;
}

bool NoResolve(unsigned, unsigned, unsigned, unsigned, unsigned)
{
    return false;
}

unsigned NoColorFormat()
{
    return 0;
}

// In force until real hooks are set: every hook reports failure, -1 or 0, so callers of
// GetWindowSurfaceHooks need no null check.
const WindowSurfaceHooks kNoWindowSurface = { &NoContext, &NoContext, &NoFramebuffer, &NoResolve, &NoColorFormat };
const WindowSurfaceHooks* gWindowSurface = &kNoWindowSurface;
} // namespace

// Keeps the pointer rather than a copy, so the table must live as long as it is set.
void SetWindowSurfaceHooks(const WindowSurfaceHooks* hooks)
{
    gWindowSurface = hooks != nullptr ? hooks : &kNoWindowSurface;
}

const WindowSurfaceHooks& GetWindowSurfaceHooks()
{
    return *gWindowSurface;
}

GfxDevice* CreateGLESGfxDevice()
{
    // Needs a current context. Detection binds textures and enables 2D texturing, so it runs
    // before the constructor, whose reset starts the cache afresh.
    gGpuCapabilities.DetectGLES();
    return new GfxDevice();
}

GfxDevice::GfxDevice()
{
    // The count is static, so each device of the process gets its own serial, the first one 1.
    static unsigned s_Devices = 0;
    m_Serial = ++s_Devices;
    m_BuiltinParams.Reset();
    Matscript::gBuiltinVectors = m_BuiltinParams.GetVectors();
    ConsolePrintf("Creating OpenGLES1.x graphics device\n");
    // A new device starts on the window.
    ForgetRenderSurfaceBindings();
    m_State = std::make_unique<GLESStateCache>();
    InvalidateState();
}

GfxDevice::~GfxDevice()
{
    // Another device may have pointed the global at its own vectors since; those must stay, so
    // only this device's pointer is withdrawn.
    if (Matscript::gBuiltinVectors == m_BuiltinParams.GetVectors())
        Matscript::gBuiltinVectors = nullptr;
    if (m_State->framebuffer != 0)
        gGL.glDeleteFramebuffersOES(1, &m_State->framebuffer);
}

// For use whenever GL's state may have changed behind the cache. Fog is sent at once as off with
// density 0, so these two are known afterwards instead of unknown.
void GfxDevice::InvalidateState()
{
    ++m_FixedFunctionGeneration;
    m_Fog = FogCache();
    // The framebuffer object survives: render targets may be bound through it
    // right now, and a new name per reset would only pile up objects.
    m_State->Reset();
    // Matches no GL fog mode, so the next EnableFog that changes the mode sends glFogx again.
    m_GLFogMode = -1;
    gGL.glFogf(GL_FOG_DENSITY, 0.0f);
    gGL.glDisable(GL_FOG);
    m_Fog.mode = 0;
    m_Fog.density = 0.0f;
}

void GfxDevice::BeginFrame()
{
    m_Stats = GfxDeviceStats();
    // A lost device tries once per frame to get its context back. Until that works it stays lost
    // and PresentFrame does nothing.
    if (m_Lost && GetWindowSurfaceHooks().makeContextCurrent())
    {
        m_Lost = false;
        InvalidateState();
    }
}

void GfxDevice::PresentFrame()
{
    if (m_Lost)
        return;
    if (!GetWindowSurfaceHooks().present())
        m_Lost = true;
}

void GfxDevice::SetViewport(int x, int y, int width, int height)
{
    GLESStateCache& state = *m_State;
    // Without viewportKnown, stored numbers that GL was never given could match the request, and
    // the call would wrongly be left out.
    if (state.viewportKnown && state.viewport[0] == x && state.viewport[1] == y && state.viewport[2] == width && state.viewport[3] == height)
        return;
    state.viewport[0] = x;
    state.viewport[1] = y;
    state.viewport[2] = width;
    state.viewport[3] = height;
    state.viewportKnown = true;
    gGL.glViewport(x, y, width, height);
}

// Answers from the cache without querying GL, so a glViewport issued elsewhere does not show here.
void GfxDevice::GetViewport(int out[4]) const
{
    for (int i = 0; i < 4; ++i)
        out[i] = m_State->viewport[i];
}

void GfxDevice::SetScissorRect(int x, int y, int width, int height)
{
    GLESStateCache& state = *m_State;
    if (state.scissorRectKnown && state.scissorRect[0] == x && state.scissorRect[1] == y && state.scissorRect[2] == width && state.scissorRect[3] == height)
        return;
    state.scissorRect[0] = x;
    state.scissorRect[1] = y;
    state.scissorRect[2] = width;
    state.scissorRect[3] = height;
    state.scissorRectKnown = true;
    gGL.glScissor(x, y, width, height);
}

void GfxDevice::GetScissorRect(int out[4]) const
{
    for (int i = 0; i < 4; ++i)
        out[i] = m_State->scissorRect[i];
}

void GfxDevice::EnableScissor(bool enable)
{
    const int value = enable ? 1 : 0;
    if (m_State->scissor == value)
        return;
    m_State->scissor = value;
    if (enable)
        gGL.glEnable(GL_SCISSOR_TEST);
    else
        gGL.glDisable(GL_SCISSOR_TEST);
}

// glClear obeys the write masks, so a mask left closed by the last state object would keep its
// buffer from being cleared; the colour and depth masks are therefore opened first. The scissor is
// left as set and limits the clear.
void GfxDevice::Clear(int flags, const float color[4], float depth, int stencil)
{
    GLESStateCache& state = *m_State;
    GLbitfield bits = 0;
    // The colour bit is dropped when the active target takes no colour, and its mask then stays as
    // it is.
    if ((flags & kGfxClearColor) && CanWriteColorToActiveTarget())
    {
        if (state.colorWriteMask != 15)
        {
            gGL.glColorMask(1, 1, 1, 1);
            state.colorWriteMask = 15;
            // The next blend state must put its own mask back.
            state.currentBlendState = nullptr;
            ++m_FixedFunctionGeneration;
        }
        const Vector4f clearColor(color[0], color[1], color[2], color[3]);
        if (state.clearColor != clearColor)
        {
            gGL.glClearColor(color[0], color[1], color[2], color[3]);
            state.clearColor = clearColor;
        }
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & kGfxClearDepth)
    {
        if (state.depthWrite != 1)
        {
            gGL.glDepthMask(1);
            state.depthWrite = 1;
            // The next depth state must put its own depth write back.
            state.currentDepthState = nullptr;
            ++m_FixedFunctionGeneration;
        }
        if (state.clearDepth != depth)
        {
            gGL.glClearDepthf(depth);
            state.clearDepth = depth;
        }
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & kGfxClearStencil)
    {
        if (state.clearStencil != stencil)
        {
            gGL.glClearStencil(stencil);
            state.clearStencil = stencil;
        }
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    // If nothing was asked for, or only colour on a target without it, bits is 0 and GL clears
    // nothing.
    gGL.glClear(bits);
}

// The destination needs four bytes per pixel: 64 x 32 pixels take 8192 bytes. GL counts y from the
// bottom and writes the bottom row first.
bool GfxDevice::ReadPixelsRGBA(int x, int y, int width, int height, uint8_t* destination)
{
    gGL.glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, destination);
    return true;
}

unsigned GfxDevice::GetFramebufferObject()
{
    // Made at the first request and then kept. The name stays 0 without render texture support, so
    // callers must expect 0.
    if (m_State->framebuffer == 0 && gGpuCapabilities.hasRenderTextures)
        gGL.glGenFramebuffersOES(1, &m_State->framebuffer);
    return m_State->framebuffer;
}

int GfxDevice::CreateTextureID()
{
    // fetch_add returns the value before the addition, hence the + 1: a counter at 7 gives ID 8
    // and stays at 8. Being atomic, it gives threads that call together different IDs.
    return m_State->textureIDCounter.fetch_add(1, std::memory_order_seq_cst) + 1;
}

bool GfxDevice::IsTextureValid(int textureID) const
{
    // The ID is used as the GL name itself. GL counts a name as a texture only once it has been
    // bound, so an ID fresh from CreateTextureID is not valid yet.
    return gGL.glIsTexture(static_cast<GLuint>(textureID)) != 0;
}

// The caller owns the buffer and hands it back through DeleteVBO.
VBO* GfxDevice::CreateVBO()
{
    return new GLESVBO();
}

void GfxDevice::DeleteVBO(VBO* vbo)
{
    delete vbo;
}

DynamicVBO& GfxDevice::GetDynamicVBO()
{
    if (!m_State->dynamicVBO)
        m_State->dynamicVBO = std::make_unique<DynamicGLESVBO>();
    return *m_State->dynamicVBO;
}

bool GfxDevice::SetRenderTargets(RenderSurfaceGLES* color, RenderSurfaceGLES* depth, int cubeFace)
{
    const unsigned framebuffer = GetFramebufferObject();
    // When binding fails, the current blend state and the generation are left alone.
    if (!BindRenderSurfaces(color, depth, cubeFace, framebuffer))
        return false;
    // The colour mask depends on whether the new target takes colour.
    m_State->currentBlendState = nullptr;
    ++m_FixedFunctionGeneration;
    return true;
}

RenderSurfaceGLES* GfxDevice::GetActiveColorSurface() const
{
    return ActiveColorSurface();
}

RenderSurfaceGLES* GfxDevice::GetActiveDepthSurface() const
{
    return ActiveDepthSurface();
}

int GfxDevice::GetCurrentTargetFormat() const
{
    return GetActiveRenderTargetFormat();
}

RenderSurfaceGLES* GfxDevice::CreateRenderColorSurface(int textureID, int width, int height, int format, bool isPowerOfTwo, bool cubemap, bool mipMaps, int& bytes)
{
    // Called for its effect, not its result: the framebuffer object should exist before the
    // surface is made.
    GetFramebufferObject();
    return CreateRenderColorSurfaceGLES(textureID, width, height, isPowerOfTwo, cubemap, mipMaps, format, bytes);
}

RenderSurfaceGLES* GfxDevice::CreateRenderDepthSurface(int textureID, int width, int height, int depthFormat, bool isPowerOfTwo, int& bytes)
{
    GetFramebufferObject();
    return CreateRenderDepthSurfaceGLES(textureID, width, height, depthFormat, isPowerOfTwo, bytes);
}

void GfxDevice::DestroyRenderSurface(RenderSurfaceGLES*& surface, int)
{
    if (surface == nullptr)
        return;
    DestroyRenderSurfaceGLES(surface, GetFramebufferObject());
    // Every cached value is dropped here, so later settings go to GL again. The null check above
    // spares calls without a surface that cost.
    InvalidateState();
}

void GfxDevice::GrabIntoColorSurface(RenderSurfaceGLES* color, RenderSurfaceGLES* depth, int x, int y, int width, int height)
{
    GrabIntoColorSurfaceGLES(color, depth, x, y, width, height, GetFramebufferObject());
}
