#include "HeadlessGLHost.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <sched.h>

#include <cstdio>
#include <utility>

bool HeadlessGLHost::Fail(const char* what)
{
    char buffer[160];
    std::snprintf(buffer, sizeof(buffer), "%s failed (EGL error 0x%x)", what, eglGetError());
    m_Error = buffer;
    return false;
}

std::unique_ptr<HeadlessGLHost> HeadlessGLHost::Create(int width, int height, std::string* error)
{
    std::unique_ptr<HeadlessGLHost> host(new HeadlessGLHost(width, height));
    host->m_Ready = width > 0 && height > 0 ? host->SetUp(false) : host->Fail("HeadlessGLHost (empty surface)");
    if (!host->m_Ready)
    {
        if (error)
            *error = host->GetError();
        return nullptr;
    }
    return host;
}

std::unique_ptr<HeadlessGLHost> HeadlessGLHost::Start(int width, int height, std::string* error)
{
    std::unique_ptr<HeadlessGLHost> host(new HeadlessGLHost(width, height));
    if (width <= 0 || height <= 0)
    {
        host->Fail("HeadlessGLHost (empty surface)");
        if (error)
            *error = host->GetError();
        return nullptr;
    }
    // On a single processor the thread would only take turns with the caller.
    cpu_set_t processors;
    const bool alone = sched_getaffinity(0, sizeof(processors), &processors) == 0 && CPU_COUNT(&processors) == 1;
    host->m_SettingUp = !alone && pthread_create(&host->m_SetUpThread, nullptr, &HeadlessGLHost::SetUpOnThread, host.get()) == 0;
    if (!host->m_SettingUp)
        host->m_Ready = host->SetUp(false);
    return host;
}

void* HeadlessGLHost::SetUpOnThread(void* host)
{
    pthread_setname_np(pthread_self(), "EGL set-up");
    auto* self = static_cast<HeadlessGLHost*>(host);
    self->m_Ready = self->SetUp(true);
    // The thread's own EGL state (its bound API, its last error) ends with it.
    eglReleaseThread();
    return nullptr;
}

bool HeadlessGLHost::SetUp(bool withFirstContext)
{
    // The surfaceless platform needs no X server or GPU device; the default
    // display is the fallback for drivers that lack it.
    EGLDisplay display = EGL_NO_DISPLAY;
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay)
        display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY)
        display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (display == EGL_NO_DISPLAY)
        return Fail("eglGetDisplay");
    if (!eglInitialize(display, nullptr, nullptr))
        return Fail("eglInitialize");
    m_Display = display;

    const EGLint configAttributes[] = {
        EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
        EGL_RENDERABLE_TYPE, EGL_OPENGL_ES_BIT,
        EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
        EGL_NONE
    };
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count == 0)
        return Fail("eglChooseConfig (RGBA8 pbuffer with GLES 1.1)");
    m_Config = config;
    if (!eglBindAPI(EGL_OPENGL_ES_API))
        return Fail("eglBindAPI");

    const EGLint surfaceAttributes[] = { EGL_WIDTH, m_Width, EGL_HEIGHT, m_Height, EGL_NONE };
    m_Surface = eglCreatePbufferSurface(display, config, surfaceAttributes);
    if (m_Surface == EGL_NO_SURFACE)
    {
        m_Surface = nullptr;
        return Fail("eglCreatePbufferSurface");
    }
    if (!withFirstContext)
        return true;

    // A first context that cannot be made or made current here is left to
    // CreateContext, which then says why as it always did.
    const EGLint contextAttributes[] = { EGL_CONTEXT_CLIENT_VERSION, 1, EGL_NONE };
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT)
        return true;
    // Current once, on this thread, so that the driver's work for a context's
    // first binding to the surface is done here; released before the thread
    // ends, for a context may be current on one thread only.
    const bool bound = eglMakeCurrent(display, m_Surface, m_Surface, context);
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (bound)
        m_FirstContext = context;
    else
        eglDestroyContext(display, context);
    return true;
}

bool HeadlessGLHost::WaitUntilReady()
{
    if (m_SettingUp)
    {
        pthread_join(m_SetUpThread, nullptr);
        m_SettingUp = false;
    }
    return m_Ready;
}

HeadlessGLHost::~HeadlessGLHost()
{
    WaitUntilReady();
    if (!m_Display)
        return;
    eglMakeCurrent(m_Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (m_FirstContext)
        eglDestroyContext(m_Display, m_FirstContext);
    if (m_Surface)
        eglDestroySurface(m_Display, m_Surface);
    // The display is not terminated: EGL gives every user in the process the
    // same display, and terminating it would pull it from under the others.
}

GLHost::NativeContext HeadlessGLHost::CreateContext(NativeContext shareWith)
{
    if (!WaitUntilReady())
        return nullptr;
    if (shareWith == nullptr && m_FirstContext != nullptr)
        return std::exchange(m_FirstContext, nullptr);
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
    if (!context || !WaitUntilReady())
        return;
    if (eglGetCurrentContext() == context)
        eglMakeCurrent(m_Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(m_Display, context);
}

bool HeadlessGLHost::MakeCurrent(NativeContext context)
{
    if (!WaitUntilReady())
        return false;
    if (!context)
        return eglMakeCurrent(m_Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (!eglMakeCurrent(m_Display, m_Surface, m_Surface, context))
        return Fail("eglMakeCurrent");
    return true;
}
