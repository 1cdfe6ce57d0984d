#include "HeadlessGLHost.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>

bool HeadlessGLHost::Fail(const char* what)
{
    char buffer[160];
    std::snprintf(buffer, sizeof(buffer), "%s failed (EGL error 0x%x)", what, eglGetError());
    m_Error = buffer;
    return false;
}

std::unique_ptr<HeadlessGLHost> HeadlessGLHost::Create(int width, int height, std::string* error)
{
    std::unique_ptr<HeadlessGLHost> host(new HeadlessGLHost());
    auto fail = [&](const char* what) {
        host->Fail(what);
        if (error)
            *error = host->GetError();
        return nullptr;
    };
    if (width <= 0 || height <= 0)
        return fail("HeadlessGLHost (empty surface)");

    // The surfaceless platform needs no X server or GPU device; the default
    // display is the fallback for drivers that lack it.
    EGLDisplay display = EGL_NO_DISPLAY;
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay)
        display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY)
        display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (display == EGL_NO_DISPLAY)
        return fail("eglGetDisplay");
    if (!eglInitialize(display, nullptr, nullptr))
        return fail("eglInitialize");
    host->m_Display = display;

    const EGLint configAttributes[] = {
        EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
        EGL_RENDERABLE_TYPE, EGL_OPENGL_ES_BIT,
        EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
        EGL_NONE
    };
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count == 0)
        return fail("eglChooseConfig (RGBA8 pbuffer with GLES 1.1)");
    host->m_Config = config;
    if (!eglBindAPI(EGL_OPENGL_ES_API))
        return fail("eglBindAPI");

    const EGLint surfaceAttributes[] = { EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE };
    host->m_Surface = eglCreatePbufferSurface(display, config, surfaceAttributes);
    if (host->m_Surface == EGL_NO_SURFACE)
    {
        host->m_Surface = nullptr;
        return fail("eglCreatePbufferSurface");
    }
    host->m_Width = width;
    host->m_Height = height;
    return host;
}

HeadlessGLHost::~HeadlessGLHost()
{
    if (!m_Display)
        return;
    eglMakeCurrent(m_Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (m_Surface)
        eglDestroySurface(m_Display, m_Surface);
    // The display is not terminated: EGL gives every user in the process the
    // same display, and terminating it would pull it from under the others.
}

GLHost::NativeContext HeadlessGLHost::CreateContext(NativeContext shareWith)
{
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint attributes[] = { EGL_CONTEXT_CLIENT_VERSION, 1, EGL_NONE };
    EGLContext context = eglCreateContext(m_Display, m_Config, shareWith ? shareWith : EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT)
    {
        Fail("eglCreateContext (GLES 1.1)");
        return nullptr;
    }
    return context;
}

void HeadlessGLHost::DestroyContext(NativeContext context)
{
    if (!context)
        return;
    if (eglGetCurrentContext() == context)
        eglMakeCurrent(m_Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(m_Display, context);
}

bool HeadlessGLHost::MakeCurrent(NativeContext context)
{
    if (!context)
        return eglMakeCurrent(m_Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (!eglMakeCurrent(m_Display, m_Surface, m_Surface, context))
        return Fail("eglMakeCurrent");
    return true;
}
