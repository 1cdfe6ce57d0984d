#include "GLContext.h"

#include "Platform/GLContext/FrameOverlay.h"
#include "Platform/GLContext/FrameSink.h"
#include "Platform/GLContext/GLES.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <algorithm>
#include <cstring>

namespace
{
GLHost* g_DefaultHost = nullptr;
std::function<GLHost*()> g_DefaultWhenReady;
thread_local GLContext* t_Current = nullptr;

// Whole-word search, so "GL_OES_EGL_image" is not found in "GL_OES_EGL_image_external".
bool ListsExtension(const char* list, const char* name)
{
    if (!list || !name || !*name)
        return false;
    const size_t length = std::strlen(name);
    for (const char* at = std::strstr(list, name); at; at = std::strstr(at + 1, name))
    {
        const bool startsWord = at == list || at[-1] == ' ';
        const bool endsWord = at[length] == ' ' || at[length] == '\0';
        if (startsWord && endsWord)
            return true;
    }
    return false;
}

// Two triangles covering the viewport (bottom left, bottom right, top left,
// top right), texture upright: row 0 of the texture (the bottom row as GL
// draws) lands at the bottom.
const GLfloat kQuadPositions[] = { -1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f };
const GLfloat kQuadTexCoords[] = { 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f };
// An overlay's picture is uploaded top row first: its row 0 lands at the top.
const GLfloat kQuadTexCoordsTopFirst[] = { 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f };
// The same corners turned for a phone held upside down, landscape left and
// landscape right: the player draws a landscape picture into its portrait
// surface with its top along the surface's right edge (left) or left edge
// (right).
const GLfloat kQuadTexCoordsUpsideDown[] = { 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f };
const GLfloat kQuadTexCoordsLandscapeLeft[] = { 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f };
const GLfloat kQuadTexCoordsLandscapeRight[] = { 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f };

const GLfloat* TexCoordsFor(int heldOrientation)
{
    switch (heldOrientation)
    {
    case 2: return kQuadTexCoordsUpsideDown;
    case 3: return kQuadTexCoordsLandscapeLeft;
    case 4: return kQuadTexCoordsLandscapeRight;
    default: return kQuadTexCoords;
    }
}
}

void TurnPixelsForPresent(int heldOrientation, int width, int height, const uint8_t* in, std::vector<uint8_t>& out,
    int& outWidth, int& outHeight)
{
    const bool sideways = heldOrientation == 3 || heldOrientation == 4;
    outWidth = sideways ? height : width;
    outHeight = sideways ? width : height;
    out.resize(static_cast<size_t>(width) * height * 4);
    const auto* source = reinterpret_cast<const uint32_t*>(in);
    auto* target = reinterpret_cast<uint32_t*>(out.data());
    // Rows bottom first in both; (x, y) of the shown picture from the
    // surface's pixel the present's texture coordinates put there.
    for (int y = 0; y < outHeight; ++y)
    {
        for (int x = 0; x < outWidth; ++x)
        {
            int sx = x, sy = y;
            switch (heldOrientation)
            {
            case 2: sx = width - 1 - x; sy = height - 1 - y; break;
            case 3: sx = y; sy = height - 1 - x; break;
            case 4: sx = width - 1 - y; sy = x; break;
            default: break;
            }
            std::memcpy(&target[static_cast<size_t>(y) * outWidth + x], &source[static_cast<size_t>(sy) * width + sx], 4);
        }
    }
}

GLHost* GLHost::GetDefault()
{
    if (g_DefaultWhenReady)
    {
        // Taken first: the call may itself ask for the default.
        const std::function<GLHost*()> ready = std::move(g_DefaultWhenReady);
        g_DefaultWhenReady = nullptr;
        g_DefaultHost = ready();
    }
    return g_DefaultHost;
}

void GLHost::SetDefault(GLHost* host)
{
    g_DefaultWhenReady = nullptr;
    g_DefaultHost = host;
}

void GLHost::SetDefaultWhenReady(std::function<GLHost*()> ready)
{
    g_DefaultHost = nullptr;
    g_DefaultWhenReady = std::move(ready);
}

GLContext::GLContext(GLHost& host)
    : m_Host(host)
{
}

std::unique_ptr<GLContext> GLContext::Create(int api, GLHost* host, std::string* error)
{
    if (!host)
        host = GLHost::GetDefault();
    if (api != kOpenGLES1 || !host)
    {
        if (error)
            *error = api != kOpenGLES1 ? "only OpenGL ES 1.1 (API 1) is available" : "no GL host";
        return nullptr;
    }
    std::unique_ptr<GLContext> context(new GLContext(*host));
    const bool ok = context->Initialize();
    context->RestoreCurrent();
    if (!ok)
    {
        if (error)
            *error = context->GetError();
        return nullptr;
    }
    return context;
}

bool GLContext::Fail(std::string message)
{
    m_Error = std::move(message);
    return false;
}

bool GLContext::Initialize()
{
    m_Context = m_Host.CreateContext(nullptr);
    if (!m_Context)
        return Fail(m_Host.GetError());
    if (m_Host.HasWindow())
        return MakePresenter();
    // Without a window the presenter waits for the first frame read back, so
    // the driver is asked here, in the engine's context, for what it will need.
    if (!m_Host.MakeCurrent(m_Context))
        return Fail(m_Host.GetError());
    return CheckExtensions();
}

// With a context of the host current.
bool GLContext::CheckExtensions()
{
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    m_HasFramebufferObjects = ListsExtension(extensions, "GL_OES_framebuffer_object");
    m_HasRGBA8Storage = ListsExtension(extensions, "GL_OES_rgb8_rgba8");
    if (!m_HasFramebufferObjects)
        return Fail("the GL driver lacks GL_OES_framebuffer_object");
    if (!ListsExtension(extensions, "GL_OES_EGL_image"))
        return Fail("the GL driver lacks GL_OES_EGL_image");
    // The window's storage is a texture of the presenter; the off-screen one
    // is the engine's renderbuffer, read through an image of it.
    const char* image = m_Host.HasWindow() ? "EGL_KHR_gl_texture_2D_image" : "EGL_KHR_gl_renderbuffer_image";
    if (!ListsExtension(eglQueryString(eglGetCurrentDisplay(), EGL_EXTENSIONS), image))
        return Fail(std::string("EGL lacks ") + image);
    return true;
}

// Leaves the presenter current.
bool GLContext::MakePresenter()
{
    // Not sharing the engine's objects: the engine names its textures itself
    // (1, 2, 3...), so a shared namespace would let them take over the
    // drawable's storage. The storage reaches the other context as an EGL image.
    m_Presenter = m_Host.CreateContext(nullptr);
    if (!m_Presenter)
        return Fail(m_Host.GetError());
    if (!MakePresenterCurrent() || (m_Host.HasWindow() && !CheckExtensions()))
    {
        // A presenter kept after a failed set-up would be taken as ready by
        // the next frame, which would then read back its own empty surface.
        m_Host.DestroyContext(m_Presenter);
        m_Presenter = nullptr;
        return false;
    }

    // The presenter's state is its own and set once: draw one textured quad.
    glDisable(GL_DITHER);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, kQuadPositions);
    glTexCoordPointer(2, GL_FLOAT, 0, kQuadTexCoords);
    glGenFramebuffersOES(1, &m_ReadFramebuffer);
    return true;
}

GLContext::~GLContext()
{
    if (t_Current == this)
        SetCurrent(nullptr);
    if (m_Presenter && MakePresenterCurrent())
    {
        for (DrawableStorage& storage : m_Storages)
            DeleteStorage(storage);
        if (m_OverlayTexture)
            glDeleteTextures(1, &m_OverlayTexture);
        if (m_ReadFramebuffer)
            glDeleteFramebuffersOES(1, &m_ReadFramebuffer);
    }
    m_Storages.clear();
    m_Host.DestroyContext(m_Presenter);
    m_Host.DestroyContext(m_Context);
    RestoreCurrent();
}

bool GLContext::SetCurrent(GLContext* context)
{
    if (!context)
    {
        if (t_Current)
            t_Current->m_Host.MakeCurrent(nullptr);
        t_Current = nullptr;
        return true;
    }
    if (!context->m_Host.MakeCurrent(context->m_Context))
        return false;
    t_Current = context;
    return true;
}

GLContext* GLContext::GetCurrent()
{
    return t_Current;
}

bool GLContext::MakePresenterCurrent()
{
    if (!m_Host.MakeCurrent(m_Presenter))
        return Fail(m_Host.GetError());
    return true;
}

// Back to whatever the engine had current before a switch to the presenter.
void GLContext::RestoreCurrent()
{
    if (t_Current)
        t_Current->m_Host.MakeCurrent(t_Current->m_Context);
    else
        m_Host.MakeCurrent(nullptr);
}

void GLContext::DeleteStorage(DrawableStorage& storage)
{
    // The presenter is current; the renderbuffer is the engine's to delete.
    if (storage.texture)
        glDeleteTextures(1, &storage.texture);
    if (storage.readBuffer)
        glDeleteRenderbuffersOES(1, &storage.readBuffer);
    storage.texture = 0;
    storage.readBuffer = 0;
}

bool GLContext::RenderbufferStorageFromDrawable(unsigned target, const GLDrawable& drawable)
{
    if (t_Current != this)
        return Fail("RenderbufferStorageFromDrawable: the context is not current");
    if (target != GL_RENDERBUFFER_OES)
        return Fail("RenderbufferStorageFromDrawable: the target is not GL_RENDERBUFFER_OES");
    GLint bound = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING_OES, &bound);
    const int width = drawable.GetPixelWidth();
    const int height = drawable.GetPixelHeight();
    if (bound == 0)
        return Fail("RenderbufferStorageFromDrawable: no renderbuffer is bound");
    if (width <= 0 || height <= 0)
        return Fail("RenderbufferStorageFromDrawable: the drawable has no size");

    DrawableStorage storage;
    storage.renderbuffer = static_cast<unsigned>(bound);
    storage.width = width;
    storage.height = height;
    if (!m_Host.HasWindow())
        return StoreOffscreen(storage, drawable.GetProperties().colorFormat);

    // The engine's renderbuffer binding, texture binding and error state are
    // left alone: the texture is made in the presenter.
    glFlush();
    if (!MakePresenterCurrent())
    {
        RestoreCurrent();
        return false;
    }
    glGenTextures(1, &storage.texture);
    glBindTexture(GL_TEXTURE_2D, storage.texture);
    // No mipmaps: the EGL image needs a complete texture, and the present
    // draws it at its own size.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (drawable.GetProperties().colorFormat == GLColorFormat::RGB565)
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, height, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, nullptr);
    else
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);

    auto createImage = reinterpret_cast<PFNEGLCREATEIMAGEKHRPROC>(eglGetProcAddress("eglCreateImageKHR"));
    auto destroyImage = reinterpret_cast<PFNEGLDESTROYIMAGEKHRPROC>(eglGetProcAddress("eglDestroyImageKHR"));
    EGLDisplay display = eglGetCurrentDisplay();
    EGLImageKHR image = EGL_NO_IMAGE_KHR;
    if (createImage && destroyImage)
    {
        const EGLint attributes[] = { EGL_GL_TEXTURE_LEVEL_KHR, 0, EGL_NONE };
        image = createImage(display, eglGetCurrentContext(), EGL_GL_TEXTURE_2D_KHR,
            reinterpret_cast<EGLClientBuffer>(static_cast<uintptr_t>(storage.texture)), attributes);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    if (image == EGL_NO_IMAGE_KHR)
    {
        DeleteStorage(storage);
        RestoreCurrent();
        return Fail("RenderbufferStorageFromDrawable: eglCreateImageKHR failed");
    }
    glFlush();

    RestoreCurrent();
    glEGLImageTargetRenderbufferStorageOES(GL_RENDERBUFFER_OES, image);
    // The renderbuffer keeps the memory; the image handle is no longer needed.
    destroyImage(display, image);
    GLint storedWidth = 0, storedHeight = 0;
    glGetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_WIDTH_OES, &storedWidth);
    glGetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_HEIGHT_OES, &storedHeight);

    // A failed bind leaves the renderbuffer's earlier storage as it was.
    const bool stored = storedWidth == width && storedHeight == height;
    DrawableStorage unused = storage;
    if (stored)
    {
        auto previous = std::find_if(m_Storages.begin(), m_Storages.end(),
            [&](const DrawableStorage& s) { return s.renderbuffer == storage.renderbuffer; });
        if (previous != m_Storages.end())
            std::swap(unused, *previous);
        else
        {
            m_Storages.push_back(storage);
            unused.texture = 0;
        }
    }
    if (unused.texture)
    {
        glFlush();
        if (MakePresenterCurrent())
            DeleteStorage(unused);
        RestoreCurrent();
    }
    if (!stored)
        return Fail("RenderbufferStorageFromDrawable: the renderbuffer did not take the drawable's storage");
    return true;
}

bool GLContext::StoreOffscreen(const DrawableStorage& storage, GLColorFormat format)
{
    if (format != GLColorFormat::RGB565 && !m_HasRGBA8Storage)
        return Fail("RenderbufferStorageFromDrawable: the GL driver lacks GL_OES_rgb8_rgba8 for an RGBA8 drawable");
    glRenderbufferStorageOES(GL_RENDERBUFFER_OES, format == GLColorFormat::RGB565 ? GL_RGB565_OES : GL_RGBA8_OES, storage.width,
        storage.height);
    GLint storedWidth = 0, storedHeight = 0;
    glGetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_WIDTH_OES, &storedWidth);
    glGetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_HEIGHT_OES, &storedHeight);
    if (storedWidth != storage.width || storedHeight != storage.height)
        return Fail("RenderbufferStorageFromDrawable: the renderbuffer did not take the drawable's storage");
    auto previous = std::find_if(m_Storages.begin(), m_Storages.end(),
        [&](const DrawableStorage& s) { return s.renderbuffer == storage.renderbuffer; });
    if (previous == m_Storages.end())
    {
        m_Storages.push_back(storage);
        return true;
    }
    // The presenter's view of the old memory would keep showing it: the next
    // read back makes one of the new.
    DrawableStorage replaced = *previous;
    *previous = storage;
    if (replaced.readBuffer)
    {
        glFlush();
        if (MakePresenterCurrent())
            DeleteStorage(replaced);
        RestoreCurrent();
    }
    return true;
}

// With this context current: gives the presenter, made now when there is
// none yet, a renderbuffer on the memory of the storage (once), and leaves the
// presenter current.
bool GLContext::PrepareOffscreenReadBack(DrawableStorage& storage)
{
    if (storage.readBuffer)
        return MakePresenterCurrent();
    auto createImage = reinterpret_cast<PFNEGLCREATEIMAGEKHRPROC>(eglGetProcAddress("eglCreateImageKHR"));
    auto destroyImage = reinterpret_cast<PFNEGLDESTROYIMAGEKHRPROC>(eglGetProcAddress("eglDestroyImageKHR"));
    EGLDisplay display = eglGetCurrentDisplay();
    EGLImageKHR image = EGL_NO_IMAGE_KHR;
    if (createImage && destroyImage)
    {
        const EGLint attributes[] = { EGL_NONE };
        image = createImage(display, eglGetCurrentContext(), EGL_GL_RENDERBUFFER_KHR,
            reinterpret_cast<EGLClientBuffer>(static_cast<uintptr_t>(storage.renderbuffer)), attributes);
    }
    if (image == EGL_NO_IMAGE_KHR)
        return Fail("PresentRenderbuffer: eglCreateImageKHR failed for the renderbuffer");
    if ((!m_Presenter && !MakePresenter()) || !MakePresenterCurrent())
    {
        destroyImage(display, image);
        return false;
    }
    while (glGetError() != GL_NO_ERROR)
    {
    }
    glGenRenderbuffersOES(1, &storage.readBuffer);
    glBindRenderbufferOES(GL_RENDERBUFFER_OES, storage.readBuffer);
    glEGLImageTargetRenderbufferStorageOES(GL_RENDERBUFFER_OES, image);
    const bool taken = glGetError() == GL_NO_ERROR;
    glBindRenderbufferOES(GL_RENDERBUFFER_OES, 0);
    destroyImage(display, image);
    if (!taken)
    {
        // Kept, a renderbuffer without storage would be read for every
        // later frame.
        glDeleteRenderbuffersOES(1, &storage.readBuffer);
        storage.readBuffer = 0;
        return Fail("PresentRenderbuffer: the read-back renderbuffer did not take the image of the drawable's storage");
    }
    return true;
}

// The presenter is current and the sink has begun a frame it wants.
void GLContext::ReadBack(const DrawableStorage& storage, bool fromWindow, FrameSink& sink)
{
    const int width = fromWindow ? m_Host.GetSurfaceWidth() : storage.width;
    const int height = fromWindow ? m_Host.GetSurfaceHeight() : storage.height;
    // The window shows the picture turned already; the surface is read as
    // drawn and turned here, so a saved frame looks as the window would.
    const int turn = fromWindow ? 1 : m_Host.GetPresentOrientation();
    const bool turned = turn == 2 || turn == 3 || turn == 4;
    std::vector<uint8_t>& pixels = turned ? m_TurnBuffer : sink.PixelBuffer(width, height);
    if (turned)
        pixels.resize(static_cast<size_t>(width) * height * 4);
    if (!fromWindow)
    {
        glBindFramebufferOES(GL_FRAMEBUFFER_OES, m_ReadFramebuffer);
        glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, storage.readBuffer);
    }
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    if (!fromWindow)
    {
        glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, 0);
        glBindFramebufferOES(GL_FRAMEBUFFER_OES, 0);
    }
    if (turned)
    {
        const bool sideways = turn != 2;
        std::vector<uint8_t>& shown = sink.PixelBuffer(sideways ? height : width, sideways ? width : height);
        int shownWidth = 0, shownHeight = 0;
        TurnPixelsForPresent(turn, width, height, pixels.data(), shown, shownWidth, shownHeight);
    }
    // The window has the overlay drawn already; a frame read from the
    // surface gets it here, at the size it is shown.
    if (!fromWindow && m_Host.GetOverlay())
    {
        const bool sideways = turn == 3 || turn == 4;
        const int shownWidth = sideways ? height : width;
        const int shownHeight = sideways ? width : height;
        BlendOverlay(m_Host.GetOverlay()->Picture(shownWidth, shownHeight), shownWidth, shownHeight,
            sink.PixelBuffer(shownWidth, shownHeight).data());
    }
    sink.EndFrame();
}

bool GLContext::PresentRenderbuffer(unsigned target)
{
    if (t_Current != this)
        return Fail("PresentRenderbuffer: the context is not current");
    if (target != GL_RENDERBUFFER_OES)
        return Fail("PresentRenderbuffer: the target is not GL_RENDERBUFFER_OES");
    GLint bound = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING_OES, &bound);
    auto storage = std::find_if(m_Storages.begin(), m_Storages.end(),
        [&](const DrawableStorage& s) { return bound != 0 && s.renderbuffer == static_cast<unsigned>(bound); });
    if (storage == m_Storages.end())
        return Fail("PresentRenderbuffer: the bound renderbuffer has no drawable storage");

    glFlush();
    FrameSink* sink = m_Host.GetFrameSink();
    if (!m_Host.HasWindow())
    {
        // Nothing is shown: the presenter is needed only for a frame the
        // sink wants read back.
        if (sink && sink->BeginFrame())
        {
            const bool prepared = PrepareOffscreenReadBack(*storage);
            if (prepared)
                ReadBack(*storage, false, *sink);
            RestoreCurrent();
            if (!prepared)
                return false;
        }
        m_Host.NotifyPresented();
        return true;
    }
    if (!MakePresenterCurrent())
    {
        RestoreCurrent();
        return false;
    }
    glViewport(0, 0, m_Host.GetSurfaceWidth(), m_Host.GetSurfaceHeight());
    glBindTexture(GL_TEXTURE_2D, storage->texture);
    glTexCoordPointer(2, GL_FLOAT, 0, TexCoordsFor(m_Host.GetPresentOrientation()));
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    DrawOverlay();
    glBindTexture(GL_TEXTURE_2D, 0);
    // What the window shows is what a saved frame shows.
    if (sink && sink->BeginFrame())
        ReadBack(*storage, true, *sink);
    const bool ok = m_Host.SwapBuffers();
    if (!ok)
        Fail("PresentRenderbuffer: " + m_Host.GetError());
    RestoreCurrent();
    m_Host.NotifyPresented();
    return ok;
}

// The presenter is current and has drawn the frame into the window.
void GLContext::DrawOverlay()
{
    const std::shared_ptr<FrameOverlay>& overlay = m_Host.GetOverlay();
    if (!overlay)
    {
        // The picture goes with its overlay; the texture is kept for the next.
        m_OverlayShown.reset();
        return;
    }
    const int width = m_Host.GetSurfaceWidth();
    const int height = m_Host.GetSurfaceHeight();
    if (!m_OverlayTexture)
    {
        glGenTextures(1, &m_OverlayTexture);
        glBindTexture(GL_TEXTURE_2D, m_OverlayTexture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    glBindTexture(GL_TEXTURE_2D, m_OverlayTexture);
    // Uploaded once for each overlay and window size, not every frame.
    if (overlay != m_OverlayShown || width != m_OverlayWidth || height != m_OverlayHeight)
    {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, overlay->Picture(width, height).data());
        m_OverlayShown = overlay;
        m_OverlayWidth = width;
        m_OverlayHeight = height;
    }
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glTexCoordPointer(2, GL_FLOAT, 0, kQuadTexCoordsTopFirst);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisable(GL_BLEND);
}
