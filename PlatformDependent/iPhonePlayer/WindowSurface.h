#pragma once

// The application's window, its GL view, the engine's OpenGL ES 1.1 context
// and the window surface the engine draws into: a framebuffer whose colour
// renderbuffer takes its storage from the view's drawable, with a depth
// renderbuffer, or with a multisampled framebuffer in front of it when
// anti-aliasing is on and the driver has GL_APPLE_framebuffer_multisample
// (Mesa has not: every anti-aliasing request then counts as none).
// Presenting shows the colour renderbuffer: in the window when there is one,
// and to the GL host's frame sink, read back as RGBA, when it has one.
//
// Start-up (InitializeGfxDevice) calls PlayerCreateGfxWindow once; the device
// presents through PlayerPresentSurface (WindowSurfaceHooks) at the start of
// each frame; clean-up calls DestroyMainWindow.
//
// Threads: main thread only. The engine's context is current on the main
// thread throughout; every surface operation makes it current first.

#include "Runtime/Math/Rect.h"

class EAGLView;
class GfxDevice;
class GLContext;
class Window;

// One window surface. GL names are 0 when absent.
struct WindowSurface
{
    unsigned colorFormat = 0;   // internal format of the colour renderbuffers (GL_RGB565_OES)
    unsigned depthFormat = 0;   // GL_DEPTH_COMPONENT16_OES, 0 for no depth buffer
    unsigned framebuffer = 0;   // the main framebuffer; its colour is the drawable
    unsigned colorRenderbuffer = 0;
    unsigned depthRenderbuffer = 0;  // single-sampled depth, while samples < 2
    int sampleCount = 0;             // multisampling is on at 2 or more (when supported)
    unsigned msaaFramebuffer = 0;    // rendered into while multisampling is on
    unsigned msaaColorRenderbuffer = 0;
    unsigned msaaDepthRenderbuffer = 0;
    float width = 0.0f;  // pixels, whole numbers
    float height = 0.0f;
};

// What the window code reads of the player it serves and tells it, each
// asked of the runtime as it is needed (a manager that does not exist yet
// answers as its default, and is not told): the player settings' target
// resolution, the quality level's anti-aliasing once start-up has finished,
// the main window for the on-screen keyboard's view (SetMainWindow,
// ScriptMessageQueue.h), and the surface size for the screen manager and
// the render manager's window rectangle.

// Start-up: the window, the GL context and the window surface
// (PlayerCreateGfxWindow), which creates the device; stores it in gGfxDevice.
// False when there is no OpenGL ES 1.1 context or surface.
bool InitializeGfxDevice();
// Makes the window, the context and the main surface and tells the player;
// installs the surface for the device (WindowSurfaceHooks, GfxDevice.h);
// returns the new graphics device (CreateGLESGfxDevice), or null when any of
// it fails or the context is not OpenGL ES 1.
GfxDevice* PlayerCreateGfxWindow();
// The window and its view at the main screen's bounds, the context (made once,
// for API 1) made current, and the main surface. Out: the window, the surface
// size in pixels and the context's API. False on failure.
bool CreateMainWindow(Window*& window, int& width, int& height, int& api);
// Clean-up: destroys the main surface, releases the context and destroys the
// view and the window. Afterwards PlayerCreateGfxWindow can start over.
void DestroyMainWindow();
// The whole undoing of PlayerCreateGfxWindow: the device (deleted with its
// context current), then DestroyMainWindow. Nothing that is not there.
void PlayerDestroyGfxWindow();

// The surface record of `view` (whose drawable gives the colour storage):
// colour and depth format (GL enums), anti-aliasing samples. The engine's
// context must be current. False, with nothing left behind, when the drawable
// cannot give the storage.
bool CreateWindowSurface(EAGLView& view, unsigned colorFormat, unsigned depthFormat, int samples, WindowSurface& surface);
// (Re)builds the depth buffer, or the multisampled framebuffer and its
// buffers, for the surface's size and sample count.
void CreateDepthAndMSAABuffers(WindowSurface& surface);
void DestroyDepthAndMSAABuffers(WindowSurface& surface);
void DestroyWindowSurface(WindowSurface& surface);
// Takes the colour storage again at the view's new size and rebuilds the
// depth and multisample buffers; tells the player the new size. The view's
// frame change does this for the main view. False, keeping the old storage,
// when the drawable cannot give the new one.
bool ResizeWindowSurface(WindowSurface& surface, EAGLView& view);

// Presents the main surface: resolve (multisampling), discard what need not
// be kept, show the colour renderbuffer, pick up a changed anti-aliasing
// setting. False only when the engine's context cannot be made current (the
// device is then lost); a failed show is printed and counts as presented.
bool PlayerPresentSurface();
bool PresentMainSurface();
bool PresentSurface(WindowSurface& surface);
// Makes the engine's context current again; false while the platform refuses.
bool PlayerMakeGfxContextCurrent();

// For a render texture copying the multisampled window: resolves it into the
// target framebuffer with the given attachments (GL names, 0 for none). False,
// doing nothing, while multisampling is off or the target is the window's own
// framebuffer; the caller then copies by other means.
bool QuarnResolveMSAA(unsigned targetFramebuffer, unsigned colorTexture, unsigned colorRenderbuffer, unsigned depthTexture, unsigned depthRenderbuffer);

// Prints "OpenGLES error 0x%04X in %s:%i" when GL has an error to report.
void CheckOpenGLESError(const char* operation, int line);
bool IsGLESVersionSupported(int api);
// The default until start-up has finished, then the quality level's
// anti-aliasing (0 without quality settings) clamped to 0..4.
int GetAntiAliasingSamples(int defaultSamples);
// The player settings' targetResolution: 0 or 2 draw at the screen's scale,
// other values in points; 0 without player settings.
int GetTargetResolution();

// The framebuffer that on-screen rendering binds: the main framebuffer, or the
// multisampled one while multisampling is on; -1 until the surface exists.
// Render targets return to it.
int GetWindowFramebuffer();
void SetWindowFramebuffer(int framebuffer);

// The main window's parts; null (or an empty surface) before
// PlayerCreateGfxWindow and after DestroyMainWindow.
WindowSurface& GetMainWindowSurface();
EAGLView* GetMainGLView();
GLContext* GetMainGLContext();
bool IsDiscardSupported();
bool IsMultisampleSupported();
