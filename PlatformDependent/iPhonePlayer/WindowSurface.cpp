/*
 * Owns the application's window, GL view, GL context and main surface as file-level state, and
 * builds them in that order because each step needs the one before. The engine draws into
 * whichever framebuffer was last recorded with SetWindowFramebuffer: the main one, or the
 * multisampled one while anti-aliasing is on. A present resolves the multisampled picture into the
 * main framebuffer, discards what is no longer needed, shows the colour renderbuffer and then
 * adopts a changed sample count for the next frame. Teardown deletes the GL names first, since
 * they can be deleted only while their context still exists.
 */
#include "WindowSurface.h"

#include "Platform/App/Screen.h"
#include "Platform/App/View.h"
#include "Platform/GLContext/GLContext.h"
#include "PlatformDependent/iPhonePlayer/EAGLView.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/GfxDevice/opengles/GLESFunctions.h"
#include "Runtime/Misc/Player/PlayerSettings.h"
#include "Runtime/Misc/Player/PlayerState.h"
#include "Runtime/Misc/Player/QualitySettings.h"
#include "Runtime/Misc/Player/ScreenManagerIPhone.h"
#include "Runtime/Misc/Player/ScriptMessageQueue.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cmath>
#include <memory>

namespace
{
std::unique_ptr<GLContext> s_Context;
std::unique_ptr<Window> s_Window;
std::unique_ptr<EAGLView> s_View;
WindowSurface s_MainSurface;
// Both flags describe the current context's driver. CreateWindowSurface fills them in and
// DestroyMainWindow clears them.
bool s_DiscardSupported = false;
bool s_MultisampleSupported = false;
int s_WindowFramebuffer = -1;

// A count of 1 is treated as no anti-aliasing, the same split at 2 that CreateDepthAndMSAABuffers
// uses, so the answer matches the buffers that were built.
bool IsMultisampling(const WindowSurface& surface)
{
    return surface.sampleCount >= 2 && s_MultisampleSupported;
}

// The colour renderbuffer is what a present shows; bind it unless it is bound.
void BindColorRenderbuffer(const WindowSurface& surface)
{
    GLint bound = 0;
    gGL.glGetIntegerv(GL_RENDERBUFFER_BINDING_OES, &bound);
    if (static_cast<unsigned>(bound) != surface.colorRenderbuffer)
        gGL.glBindRenderbufferOES(GL_RENDERBUFFER_OES, surface.colorRenderbuffer);
}

// Zeroing the name makes a second delete harmless. GL resets the binding to 0 when the bound
// renderbuffer is deleted, so callers bind again afterwards.
void DeleteRenderbuffer(unsigned& name)
{
    if (name != 0)
        gGL.glDeleteRenderbuffersOES(1, &name);
    name = 0;
}

void DeleteFramebuffer(unsigned& name)
{
    if (name != 0)
        gGL.glDeleteFramebuffersOES(1, &name);
    name = 0;
}

// The surface size for a view: its bounds in points, times the screen's scale
// when the target resolution asks for it (which also scales the view).
void TakeViewSize(EAGLView& view, WindowSurface& surface)
{
    const GLDrawable& drawable = view.GetDrawable();
    float width = std::roundf(drawable.GetBoundsWidth());
    float height = std::roundf(drawable.GetBoundsHeight());
    const int targetResolution = GetTargetResolution();
    // With bounds of 320 x 480 points and a scale of 2, the surface becomes 640 x 960 pixels; with
    // a target resolution of 1 it stays 320 x 480. Rounding before and after the scaling keeps
    // both sizes whole numbers.
    if (targetResolution == 0 || targetResolution == 2)
    {
        const float scale = Screen::GetMain().GetScale();
        view.SetContentScaleFactor(scale);
        width = std::roundf(width * scale);
        height = std::roundf(height * scale);
        SetScreenScaleFactor(scale);
    }
    surface.width = width;
    surface.height = height;
}

// The screen manager works the orientation's width and height out of the
// surface size; the render manager draws into the whole window. A manager
// that does not exist (yet) is not told.
void TellSurfaceSize(const WindowSurface& surface)
{
    const int width = static_cast<int>(surface.width);
    const int height = static_cast<int>(surface.height);
    if (ScreenManagerIPhone* screen = static_cast<ScreenManagerIPhone*>(GetScreenManagerPtr()))
        screen->SetScreenSize(width, height);
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->SetWindowRect(Rectf(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)));
}

// Makes the engine's context current and gives back what was current before.
class ScopedEngineContext
{
public:
    ScopedEngineContext()
        : m_Previous(GLContext::GetCurrent())
        , m_Ok(s_Context && GLContext::SetCurrent(s_Context.get()))
    {
    }
    ~ScopedEngineContext()
    {
        // Puts the earlier context back only if the switch succeeded and changed something. A null
        // earlier context is restored as well, which leaves none current.
        if (m_Ok && m_Previous != s_Context.get())
            GLContext::SetCurrent(m_Previous);
    }
    ScopedEngineContext(const ScopedEngineContext&) = delete;
    ScopedEngineContext& operator=(const ScopedEngineContext&) = delete;

    bool IsCurrent() const { return m_Ok; }

private:
    // Must stay declared before m_Ok: members are initialised in declaration order, and m_Ok's
    // initialiser switches the context. The other way round, this would record the engine's own
    // context as the previous one.
    GLContext* m_Previous;
    bool m_Ok;
};
}

bool InitializeGfxDevice()
{
    gGfxDevice = PlayerCreateGfxWindow();
    return gGfxDevice != nullptr;
}

GfxDevice* PlayerCreateGfxWindow()
{
    // Static, so the table outlives this call for the device to use later. The lambda reads the
    // surface when it is called, so it reports the format of the surface that exists then.
    static const WindowSurfaceHooks kSurface = { &PlayerMakeGfxContextCurrent, &PlayerPresentSurface, &GetWindowFramebuffer, &QuarnResolveMSAA,
        [] { return s_MainSurface.colorFormat; } };
    SetWindowSurfaceHooks(&kSurface);
    Window* window = nullptr;
    int width = 0, height = 0, api = 0;
    if (!CreateMainWindow(window, width, height, api))
        return nullptr;
    SetMainWindow(window);
    // CreateWindowSurface does not pass the size on, so it is done here, before the device is
    // created. Later changes are told by ResizeWindowSurface.
    TellSurfaceSize(s_MainSurface);
    if (api == GLContext::kOpenGLES1)
        return CreateGLESGfxDevice();
    return nullptr;
}

bool CreateMainWindow(Window*& window, int& width, int& height, int& api)
{
    const Rect bounds = Screen::GetMain().GetBounds();
    // The old view goes before the window that holds it is replaced.
    s_View.reset();
    s_Window = std::make_unique<Window>(bounds);
    s_View = std::make_unique<EAGLView>(bounds);
    s_Window->AddSubview(s_View.get());

    // A context from an earlier call is reused. IsGLESVersionSupported accepts only API 1, so the
    // branch for 2 is not taken.
    if (!s_Context)
    {
        // There is only OpenGL ES 1.1 (API 1) here.
        if (IsGLESVersionSupported(2))
            s_Context = GLContext::Create(2);
        else if (IsGLESVersionSupported(GLContext::kOpenGLES1))
            s_Context = GLContext::Create(GLContext::kOpenGLES1);
        if (!s_Context)
            return false;
        // A new context may come from another driver than the last one.
        ForgetGLExtensions();
    }
    if (!GLContext::SetCurrent(s_Context.get()))
    {
        // A context that cannot be made current is dropped, so that the next call creates a new
        // one instead of failing on the same one.
        s_Context.reset();
        return false;
    }

    // Before start-up has finished this gives 0, so the first surface is single-sampled.
    // PresentSurface picks up the quality level's count later.
    const int samples = GetAntiAliasingSamples(0);
    if (!CreateWindowSurface(*s_View, GL_RGB565_OES, GL_DEPTH_COMPONENT16_OES, samples, s_MainSurface))
        return false;
    gGL.glViewport(0, 0, static_cast<int>(s_MainSurface.width), static_cast<int>(s_MainSurface.height));
    s_Window->MakeKeyAndVisible();

    window = s_Window.get();
    width = static_cast<int>(s_MainSurface.width);
    height = static_cast<int>(s_MainSurface.height);
    api = s_Context->GetAPI();
    return true;
}

void DestroyMainWindow()
{
    if (s_Window)
        SetMainWindow(nullptr);
    if (s_Context)
    {
        // Must come while s_Context is still set: ScopedEngineContext needs it to make the names
        // deletable.
        DestroyWindowSurface(s_MainSurface);
        // Unset before it is freed, so that no destroyed context stays current.
        if (GLContext::GetCurrent() == s_Context.get())
            GLContext::SetCurrent(nullptr);
        s_Context.reset();
    }
    // DestroyWindowSurface clears only the GL names; this also clears the formats, size and sample
    // count.
    s_MainSurface = WindowSurface();
    s_View.reset();
    s_Window.reset();
    s_DiscardSupported = false;
    s_MultisampleSupported = false;
    s_WindowFramebuffer = -1;
    // Undoes the factor that TakeViewSize may have set for the screen's scale.
    SetScreenScaleFactor(1.0f);
    ForgetGLExtensions();
}

void PlayerDestroyGfxWindow()
{
    if (gGfxDevice)
    {
        PlayerMakeGfxContextCurrent();
        delete gGfxDevice;
        gGfxDevice = nullptr;
    }
    // Runs without a device too, so it also clears up a window left by a PlayerCreateGfxWindow
    // that returned null.
    DestroyMainWindow();
}

bool CreateWindowSurface(EAGLView& view, unsigned colorFormat, unsigned depthFormat, int samples, WindowSurface& surface)
{
    GLDrawable& drawable = view.GetDrawable();
    // Starts from an empty record. GL names already in it are forgotten, not deleted, so the
    // caller must have destroyed an earlier surface first.
    surface = WindowSurface();
    surface.colorFormat = colorFormat;
    surface.depthFormat = depthFormat;
    surface.sampleCount = samples;

    drawable.SetOpaque(true);
    // Set before the storage is requested from the drawable below. Every format other than
    // GL_RGB565_OES is given to the drawable as RGBA8.
    drawable.SetProperties({ false, colorFormat == GL_RGB565_OES ? GLColorFormat::RGB565 : GLColorFormat::RGBA8 });
    TakeViewSize(view, surface);

    // Remembered for the failure path, which puts the caller's binding back after deleting the new
    // renderbuffer; deleting the bound one would leave the binding at 0.
    GLint previousRenderbuffer = 0;
    gGL.glGetIntegerv(GL_RENDERBUFFER_BINDING_OES, &previousRenderbuffer);
    gGL.glGenRenderbuffersOES(1, &surface.colorRenderbuffer);
    gGL.glBindRenderbufferOES(GL_RENDERBUFFER_OES, surface.colorRenderbuffer);
    if (!s_Context || !s_Context->RenderbufferStorageFromDrawable(GL_RENDERBUFFER_OES, drawable))
    {
        DeleteRenderbuffer(surface.colorRenderbuffer);
        gGL.glBindRenderbufferOES(GL_RENDERBUFFER_OES, static_cast<GLuint>(previousRenderbuffer));
        return false;
    }

    gGL.glGenFramebuffersOES(1, &surface.framebuffer);
    gGL.glBindFramebufferOES(GL_FRAMEBUFFER_OES, surface.framebuffer);
    SetWindowFramebuffer(static_cast<int>(surface.framebuffer));
    gGL.glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, surface.colorRenderbuffer);

    s_DiscardSupported = IsGLExtensionSupported("GL_EXT_discard_framebuffer");
    s_MultisampleSupported = IsGLExtensionSupported("GL_APPLE_framebuffer_multisample");
    // Decided before the buffers are built, because CreateDepthAndMSAABuffers goes by the count
    // alone. Without the extension a request for 4 becomes 0 and the depth buffer goes on the main
    // framebuffer.
    if (!s_MultisampleSupported)
        surface.sampleCount = 0;

    CreateDepthAndMSAABuffers(surface);
    // Building the other buffers leaves a different renderbuffer bound, while a present shows the
    // bound one.
    gGL.glBindRenderbufferOES(GL_RENDERBUFFER_OES, surface.colorRenderbuffer);
    CheckOpenGLESError("CreateWindowSurface", __LINE__);
    return true;
}

// Leaves the framebuffer to draw into both bound and recorded: the main one below 2 samples, the
// multisampled one otherwise. Needs the engine's context current and the colour storage already
// taken.
void CreateDepthAndMSAABuffers(WindowSurface& surface)
{
    gGL.glBindRenderbufferOES(GL_RENDERBUFFER_OES, surface.colorRenderbuffer);
    // The main framebuffer must be bound before the old buffers are deleted: GL detaches a deleted
    // renderbuffer only from the bound framebuffer. Otherwise a switch to multisampling would
    // leave the old depth buffer attached here.
    gGL.glBindFramebufferOES(GL_FRAMEBUFFER_OES, surface.framebuffer);
    SetWindowFramebuffer(static_cast<int>(surface.framebuffer));

    DestroyDepthAndMSAABuffers(surface);
    gGL.glBindRenderbufferOES(GL_RENDERBUFFER_OES, surface.colorRenderbuffer);
    gGL.glBindFramebufferOES(GL_FRAMEBUFFER_OES, surface.framebuffer);

    const GLsizei width = static_cast<GLsizei>(surface.width);
    const GLsizei height = static_cast<GLsizei>(surface.height);
    if (surface.sampleCount < 2)
    {
        if (surface.depthFormat != 0)
        {
            gGL.glGenRenderbuffersOES(1, &surface.depthRenderbuffer);
            gGL.glBindRenderbufferOES(GL_RENDERBUFFER_OES, surface.depthRenderbuffer);
            gGL.glRenderbufferStorageOES(GL_RENDERBUFFER_OES, surface.depthFormat, width, height);
            gGL.glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES, surface.depthRenderbuffer);
        }
        return;
    }

    // All drawing goes to the multisampled framebuffer; the main one keeps
    // only the colour that is shown.
    gGL.glGenRenderbuffersOES(1, &surface.msaaColorRenderbuffer);
    gGL.glBindRenderbufferOES(GL_RENDERBUFFER_OES, surface.msaaColorRenderbuffer);
    gGL.glGenFramebuffersOES(1, &surface.msaaFramebuffer);
    gGL.glBindFramebufferOES(GL_FRAMEBUFFER_OES, surface.msaaFramebuffer);
    // Replaces the main framebuffer recorded above, so render targets now return to the
    // multisampled one.
    SetWindowFramebuffer(static_cast<int>(surface.msaaFramebuffer));
    // Colour and depth get the same sample count and size. GL treats a framebuffer whose
    // attachments differ in sample count as incomplete.
    gGL.glRenderbufferStorageMultisampleAPPLE(GL_RENDERBUFFER_OES, surface.sampleCount, surface.colorFormat, width, height);
    gGL.glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, surface.msaaColorRenderbuffer);
    if (surface.depthFormat != 0)
    {
        gGL.glGenRenderbuffersOES(1, &surface.msaaDepthRenderbuffer);
        gGL.glBindRenderbufferOES(GL_RENDERBUFFER_OES, surface.msaaDepthRenderbuffer);
        gGL.glRenderbufferStorageMultisampleAPPLE(GL_RENDERBUFFER_OES, surface.sampleCount, GL_DEPTH_COMPONENT16_OES, width, height);
        gGL.glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES, surface.msaaDepthRenderbuffer);
    }
}

// Leaves the main framebuffer and its colour alone. Names that are 0 are skipped, so it can run on
// a surface that has none of these buffers.
void DestroyDepthAndMSAABuffers(WindowSurface& surface)
{
    DeleteRenderbuffer(surface.depthRenderbuffer);
    DeleteRenderbuffer(surface.msaaDepthRenderbuffer);
    DeleteRenderbuffer(surface.msaaColorRenderbuffer);
    DeleteFramebuffer(surface.msaaFramebuffer);
}

void DestroyWindowSurface(WindowSurface& surface)
{
    ScopedEngineContext context;
    // Without the context nothing can be deleted, and the record keeps its names.
    if (!context.IsCurrent())
        return;
    DeleteRenderbuffer(surface.colorRenderbuffer);
    DeleteFramebuffer(surface.framebuffer);
    DestroyDepthAndMSAABuffers(surface);
}

bool ResizeWindowSurface(WindowSurface& surface, EAGLView& view)
{
    ScopedEngineContext context;
    // A colour name of 0 means the surface has not been created yet or is already destroyed, so
    // there is nothing to resize.
    if (!context.IsCurrent() || surface.colorRenderbuffer == 0)
        return false;
    // The new size goes into a copy, so a refusal by the drawable leaves the record describing the
    // storage it still has.
    WindowSurface resized = surface;
    TakeViewSize(view, resized);
    // The same renderbuffer name gets the new storage, so its attachment to the main framebuffer
    // stays in place and only the size-dependent buffers are rebuilt.
    gGL.glBindRenderbufferOES(GL_RENDERBUFFER_OES, surface.colorRenderbuffer);
    if (!s_Context->RenderbufferStorageFromDrawable(GL_RENDERBUFFER_OES, view.GetDrawable()))
        return false;
    surface = resized;
    CreateDepthAndMSAABuffers(surface);
    gGL.glBindRenderbufferOES(GL_RENDERBUFFER_OES, surface.colorRenderbuffer);
    CheckOpenGLESError("ResizeWindowSurface", __LINE__);
    TellSurfaceSize(surface);
    return true;
}

bool PlayerPresentSurface()
{
    return PresentMainSurface();
}

bool PresentMainSurface()
{
    return PresentSurface(s_MainSurface);
}

bool PresentSurface(WindowSurface& surface)
{
    ScopedEngineContext context;
    if (!context.IsCurrent())
        return false;

    // Taken once, before the sample count can change further down: the resolve and the discard
    // must match how this frame was drawn.
    const bool multisampling = IsMultisampling(surface);
    if (multisampling)
    {
        // A resolve copies from the read framebuffer to the draw framebuffer, here from the
        // multisampled one to the one whose colour is shown.
        gGL.glBindFramebufferOES(GL_READ_FRAMEBUFFER_APPLE, surface.msaaFramebuffer);
        gGL.glBindFramebufferOES(GL_DRAW_FRAMEBUFFER_APPLE, surface.framebuffer);
        gGL.glResolveMultisampleFramebufferAPPLE();
        CheckOpenGLESError("PresentSurface", __LINE__);
    }
    // Comes after the resolve, which still needs the multisampled colour. With multisampling and a
    // depth format all three slots are used; single-sampled with depth uses two, depth and
    // stencil.
    if (s_DiscardSupported)
    {
        // The single-sampled colour about to be shown is never discarded.
        GLenum attachments[3];
        GLsizei count = 0;
        if (multisampling)
            attachments[count++] = GL_COLOR_ATTACHMENT0_OES;
        if (surface.depthFormat != 0)
            attachments[count++] = GL_DEPTH_ATTACHMENT_OES;
        attachments[count++] = GL_STENCIL_ATTACHMENT_OES;
        gGL.glDiscardFramebufferEXT(multisampling ? GL_READ_FRAMEBUFFER_APPLE : GL_FRAMEBUFFER_OES, count, attachments);
    }
    CheckOpenGLESError("PresentSurface", __LINE__);

    BindColorRenderbuffer(surface);
    if (!s_Context->PresentRenderbuffer(GL_RENDERBUFFER_OES))
        ConsolePrintf("Failed to %s. Called from %s\n", "swap renderbuffer", "PresentSurface");

    // Without this guard, a quality level asking for 4 would overwrite the 0 that
    // CreateWindowSurface forced, and multisampled buffers would be requested from a driver that
    // has none.
    if (s_MultisampleSupported)
    {
        // A changed quality level takes effect here, without a new context.
        const int samples = GetAntiAliasingSamples(0);
        // Going from 0 to 4 replaces the depth buffer with the multisampled set; going from 4 to 0
        // does the reverse and records the main framebuffer again.
        if (samples != surface.sampleCount)
        {
            surface.sampleCount = samples;
            CreateDepthAndMSAABuffers(surface);
            gGL.glBindRenderbufferOES(GL_RENDERBUFFER_OES, surface.colorRenderbuffer);
        }
        if (surface.sampleCount >= 2)
        {
            // The resolve left separate read and draw bindings. Binding GL_FRAMEBUFFER_OES sets
            // both, so the next frame is drawn into the multisampled framebuffer.
            gGL.glBindFramebufferOES(GL_FRAMEBUFFER_OES, surface.msaaFramebuffer);
            SetWindowFramebuffer(static_cast<int>(surface.msaaFramebuffer));
        }
    }
    return true;
}

bool PlayerMakeGfxContextCurrent()
{
    return s_Context && GLContext::SetCurrent(s_Context.get());
}

// Works on the main surface only and does not switch contexts, so the engine's context must
// already be current.
bool QuarnResolveMSAA(unsigned targetFramebuffer, unsigned colorTexture, unsigned colorRenderbuffer, unsigned depthTexture, unsigned depthRenderbuffer)
{
    const WindowSurface& surface = s_MainSurface;
    if (!IsMultisampling(surface) || targetFramebuffer == surface.msaaFramebuffer || targetFramebuffer == surface.framebuffer)
        return false;

    GLint previous = 0;
    gGL.glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &previous);
    gGL.glBindFramebufferOES(GL_DRAW_FRAMEBUFFER_APPLE, targetFramebuffer);
    // A texture wins over a renderbuffer when both are given. With neither, the target keeps the
    // attachment it has; depth below follows the same rule.
    if (colorTexture != 0)
        gGL.glFramebufferTexture2DOES(GL_DRAW_FRAMEBUFFER_APPLE, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, colorTexture, 0);
    else if (colorRenderbuffer != 0)
        gGL.glFramebufferRenderbufferOES(GL_DRAW_FRAMEBUFFER_APPLE, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, colorRenderbuffer);
    if (depthTexture != 0)
        gGL.glFramebufferTexture2DOES(GL_DRAW_FRAMEBUFFER_APPLE, GL_DEPTH_ATTACHMENT_OES, GL_TEXTURE_2D, depthTexture, 0);
    else if (depthRenderbuffer != 0)
        gGL.glFramebufferRenderbufferOES(GL_DRAW_FRAMEBUFFER_APPLE, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES, depthRenderbuffer);
    gGL.glBindFramebufferOES(GL_READ_FRAMEBUFFER_APPLE, surface.msaaFramebuffer);
    gGL.glResolveMultisampleFramebufferAPPLE();
    // Rejoins the read and draw bindings on the framebuffer that was bound before the call.
    gGL.glBindFramebufferOES(GL_FRAMEBUFFER_OES, static_cast<GLuint>(previous));
    CheckOpenGLESError("QuarnResolveMSAA", __LINE__);
    return true;
}

// glGetError clears the error it reports, and that error may come from any GL call since the last
// check. The printed line is where the check stands, not necessarily where the failure was.
void CheckOpenGLESError(const char* operation, int line)
{
    const GLenum error = gGL.glGetError();
    if (error != GL_NO_ERROR)
        ConsolePrintf("OpenGLES error 0x%04X in %s:%i\n", error, operation, line);
}

bool IsGLESVersionSupported(int api)
{
    return api == GLContext::kOpenGLES1;
}

int GetAntiAliasingSamples(int defaultSamples)
{
    // Until start-up has finished the quality level may not be read yet.
    if (!IsPlayerInitialized())
        return defaultSamples;
    const QualitySettings* quality = GetQualitySettingsPtr();
    const int samples = quality != nullptr ? quality->GetCurrent().antiAliasing : 0;
    // For example -1 becomes 0, 2 stays 2 and 8 becomes 4.
    return samples < 0 ? 0 : samples > 4 ? 4 : samples;
}

int GetTargetResolution()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? settings->GetTargetResolution() : 0;
}

int GetWindowFramebuffer()
{
    return s_WindowFramebuffer;
}

void SetWindowFramebuffer(int framebuffer)
{
    s_WindowFramebuffer = framebuffer;
}

// The same object throughout the run: DestroyMainWindow empties it in place, so a held reference
// stays valid but then reads zeros.
WindowSurface& GetMainWindowSurface()
{
    return s_MainSurface;
}

// Still owned here. CreateMainWindow and DestroyMainWindow free the old view, so ask again after
// either instead of keeping the pointer.
EAGLView* GetMainGLView()
{
    return s_View.get();
}

GLContext* GetMainGLContext()
{
    return s_Context.get();
}

bool IsDiscardSupported()
{
    return s_DiscardSupported;
}

bool IsMultisampleSupported()
{
    return s_MultisampleSupported;
}
