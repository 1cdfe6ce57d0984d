#pragma once

// The engine's GL context, as the phone's GL context offers it: made for an
// API version (only 1, OpenGL ES 1.1, exists here), made current per thread,
// gives a colour renderbuffer its storage from a view's drawable, and presents
// that renderbuffer: to the window when there is one, and to the host's frame
// sink (read back as RGBA) when it has one.
//
// How: with a window, the drawable's storage is a texture of a second,
// private context (the presenter); the renderbuffer is bound to the same
// memory through an EGL image (GL_OES_EGL_image). The two contexts share no
// objects: the engine names its textures itself (1, 2, 3 ...), and a shared
// name space would let it write into the storage texture. A present switches
// to the presenter, draws that texture to the window (or reads it back) and
// switches back, so the engine's GL state is never touched. Without a window
// nothing is drawn to show a frame: the renderbuffer has storage of its own,
// and the presenter is made only when a frame sink first wants a frame read
// back, which it reads through an EGL image of the renderbuffer. A headless
// run without a sink never pays for a second context.
//
// Threads: main thread only.

#include "Platform/GLContext/GLDrawable.h"
#include "Platform/GLContext/GLHost.h"

class FrameOverlay;
class FrameSink;

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class GLContext
{
public:
    static constexpr int kOpenGLES1 = 1;

    // A context for `api` on `host` (the default host when null). Null when
    // the API is not 1, there is no host, or the driver lacks what the
    // drawable storage needs. Does not change the current context.
    static std::unique_ptr<GLContext> Create(int api, GLHost* host = nullptr, std::string* error = nullptr);
    ~GLContext();
    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    int GetAPI() const { return kOpenGLES1; }
    GLHost& GetHost() const { return m_Host; }

    // Makes the context current on the calling thread (null: none). False when
    // the platform refuses.
    static bool SetCurrent(GLContext* context);
    static GLContext* GetCurrent();

    // With this context current and a renderbuffer bound to `target`
    // (GL_RENDERBUFFER_OES): gives it storage of the drawable's pixel size and
    // colour format. Storing again replaces the earlier storage. False, with
    // the binding unchanged, on failure.
    bool RenderbufferStorageFromDrawable(unsigned target, const GLDrawable& drawable);
    // With this context current: shows the renderbuffer bound to `target`,
    // which must have drawable storage. Leaves this context current and its
    // state as it was; tells the host (frame sink, present listener).
    bool PresentRenderbuffer(unsigned target);

    // Whether the driver has GL_OES_framebuffer_object (it must, here).
    bool HasFramebufferObjects() const { return m_HasFramebufferObjects; }
    const std::string& GetError() const { return m_Error; }

private:
    struct DrawableStorage
    {
        unsigned renderbuffer = 0; // the engine context's name
        unsigned texture = 0;      // with a window: the presenter's name, same memory
        unsigned readBuffer = 0;   // without: the presenter's renderbuffer on the same memory, once read
        int width = 0;
        int height = 0;
    };

    explicit GLContext(GLHost& host);
    bool Initialize();
    bool CheckExtensions();
    bool MakePresenter();
    bool Fail(std::string message);
    bool MakePresenterCurrent();
    bool StoreOffscreen(const DrawableStorage& storage, GLColorFormat format);
    bool PrepareOffscreenReadBack(DrawableStorage& storage);
    void RestoreCurrent();
    void ReadBack(const DrawableStorage& storage, bool fromWindow, FrameSink& sink);
    void DrawOverlay();
    void DeleteStorage(DrawableStorage& storage);

    GLHost& m_Host;
    GLHost::NativeContext m_Context = nullptr;
    GLHost::NativeContext m_Presenter = nullptr;
    unsigned m_ReadFramebuffer = 0; // the presenter's, to read a texture back
    bool m_HasFramebufferObjects = false;
    // Whether an off-screen drawable can be stored as RGBA8 (an extension in
    // this API; RGB565 is always there).
    bool m_HasRGBA8Storage = false;
    std::vector<DrawableStorage> m_Storages;
    std::vector<uint8_t> m_TurnBuffer; // a read-back frame before it is turned
    unsigned m_OverlayTexture = 0;     // the presenter's, holding the overlay's picture
    std::shared_ptr<FrameOverlay> m_OverlayShown; // whose picture the texture holds
    int m_OverlayWidth = 0;
    int m_OverlayHeight = 0;
    std::string m_Error;
};

// RGBA pixels of the (portrait) surface, rows bottom first, turned as a
// present shows them for a phone held in `heldOrientation` (GLHost): into
// `out` (resized), whose size lands in outWidth and outHeight.
void TurnPixelsForPresent(int heldOrientation, int width, int height, const uint8_t* in, std::vector<uint8_t>& out,
    int& outWidth, int& outHeight);
