/*
 * Builds an off-screen GLES 1.1 context step by step: display, config, API, surface, context, and
 * last making it current. A failing step goes through Fail, which records the EGL error and takes
 * down what was built so far, so CreateHeadless leaves the object either complete or empty.
 * Destroy also serves the destructor and a repeated CreateHeadless, and therefore copes with a
 * half-built state.
 */
#include "EglContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>

EglContext::~EglContext()
{
    Destroy();
}

bool EglContext::Fail(const char* what)
{
    // The error is read before Destroy, whose own EGL calls would replace it.
    char buffer[128];
    std::snprintf(buffer, sizeof(buffer), "%s failed (EGL error 0x%x)", what, eglGetError());
    m_Error = buffer;
    Destroy();
    return false;
}

bool EglContext::CreateHeadless(int width, int height)
{
    // Destroy leaves m_Error alone so that the text set by Fail survives it; an old text is
    // therefore cleared separately.
    Destroy();
    m_Error.clear();

    // The surfaceless platform needs no X server or GPU device; the default
    // display is the fallback for drivers that lack it.
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay)
        m_Display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (m_Display == EGL_NO_DISPLAY)
        m_Display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (m_Display == EGL_NO_DISPLAY)
        return Fail("eglGetDisplay");

    EGLint major = 0, minor = 0;
    if (!eglInitialize(m_Display, &major, &minor))
    {
        // Keeps the Destroy inside Fail from making EGL calls on a display that was not
        // initialised.
        m_Display = nullptr;
        return Fail("eglInitialize");
    }

    const EGLint configAttributes[] = {
        EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
        EGL_RENDERABLE_TYPE, EGL_OPENGL_ES_BIT,
        EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
        EGL_DEPTH_SIZE, 16,
        EGL_NONE
    };
    EGLConfig config = nullptr;
    EGLint count = 0;
    // Finding no match still counts as success, with a count of 0, so both are tested.
    if (!eglChooseConfig(m_Display, configAttributes, &config, 1, &count) || count == 0)
        return Fail("eglChooseConfig (RGBA8 pbuffer with GLES 1.1)");

    // eglCreateContext makes a context for the API bound on this thread, so this has to come
    // before it.
    if (!eglBindAPI(EGL_OPENGL_ES_API))
        return Fail("eglBindAPI");

    const EGLint surfaceAttributes[] = { EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE };
    m_Surface = eglCreatePbufferSurface(m_Display, config, surfaceAttributes);
    if (m_Surface == EGL_NO_SURFACE)
        return Fail("eglCreatePbufferSurface");

    const EGLint contextAttributes[] = { EGL_CONTEXT_CLIENT_VERSION, 1, EGL_NONE };
    m_Context = eglCreateContext(m_Display, config, EGL_NO_CONTEXT, contextAttributes);
    if (m_Context == EGL_NO_CONTEXT)
        return Fail("eglCreateContext (GLES 1.1)");

    m_Width = width;
    m_Height = height;
    if (!MakeCurrent())
        return Fail("eglMakeCurrent");
    return true;
}

bool EglContext::MakeCurrent()
{
    return m_Context && eglMakeCurrent(m_Display, m_Surface, m_Surface, m_Context);
}

bool EglContext::SwapBuffers()
{
    return m_Surface && eglSwapBuffers(m_Display, m_Surface);
}

void EglContext::Destroy()
{
    if (m_Display)
    {
        // Released first, because EGL puts off destroying a context or surface while it is
        // current.
        eglMakeCurrent(m_Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (m_Context)
            eglDestroyContext(m_Display, m_Context);
        if (m_Surface)
            eglDestroySurface(m_Display, m_Surface);
        // Not terminated: EGL hands every user in the process the same
        // display (a HeadlessGLHost may share it), and terminating it would
        // pull it from under them.
    }
    m_Display = nullptr;
    m_Context = nullptr;
    m_Surface = nullptr;
    m_Width = m_Height = 0;
}
