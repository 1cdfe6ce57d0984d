#include "SdlGLHost.h"

#include <SDL2/SDL.h>

#include <cstring>
#include <utility>
#include <dlfcn.h>
#include <link.h>

namespace
{
// SDL unloads the GL libraries when its video subsystem quits, but the driver
// keeps allocations for the life of the process; unloaded, they would be
// orphaned mid-shutdown (and a leak checker reports them). Pinning the driver
// also spares reloading it when a window is made again.
void KeepGLDriverLoaded()
{
    ::dl_iterate_phdr([](dl_phdr_info* info, size_t, void*) {
        if (info->dlpi_name && std::strstr(info->dlpi_name, "_dri.so"))
            ::dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
    }, nullptr);
}
}

void SdlGLHost::PrepareWindowAttributes()
{
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // The engine draws into framebuffer objects of its own; the window only
    // receives the finished picture.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
}

SdlGLHost::SdlGLHost(SDL_Window* window)
    : m_Window(window)
{
}

SdlGLHost::~SdlGLHost()
{
    SDL_GL_MakeCurrent(m_Window, nullptr);
    if (m_FirstContext)
        SDL_GL_DeleteContext(m_FirstContext);
}

bool SdlGLHost::Probe()
{
    if (m_FirstContext)
        return true;
    NativeContext context = CreateContext(nullptr);
    if (!context)
        return false;
    if (SDL_GL_MakeCurrent(m_Window, nullptr) != 0)
    {
        SDL_GL_DeleteContext(context);
        return Fail("SDL_GL_MakeCurrent (releasing the first context)");
    }
    m_FirstContext = context;
    return true;
}

bool SdlGLHost::Fail(const char* what)
{
    m_Error = std::string(what) + " failed: " + SDL_GetError();
    return false;
}

GLHost::NativeContext SdlGLHost::CreateContext(NativeContext shareWith)
{
    if (!shareWith && m_FirstContext)
        return std::exchange(m_FirstContext, nullptr);
    // SDL shares with the context that is current when the new one is made.
    if (shareWith && SDL_GL_MakeCurrent(m_Window, shareWith) != 0)
    {
        Fail("SDL_GL_MakeCurrent");
        return nullptr;
    }
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, shareWith ? 1 : 0);
    SDL_GLContext context = SDL_GL_CreateContext(m_Window);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    if (!context)
    {
        Fail("SDL_GL_CreateContext (OpenGL ES 1.1)");
        return nullptr;
    }
    // The application paces its frames itself; waiting for the display's
    // refresh on top of that would halve the rate of a frame that is late.
    SDL_GL_SetSwapInterval(0);
    KeepGLDriverLoaded();
    return context;
}

void SdlGLHost::DestroyContext(NativeContext context)
{
    if (!context)
        return;
    if (SDL_GL_GetCurrentContext() == context)
        SDL_GL_MakeCurrent(m_Window, nullptr);
    SDL_GL_DeleteContext(context);
}

bool SdlGLHost::MakeCurrent(NativeContext context)
{
    if (SDL_GL_MakeCurrent(m_Window, context) != 0)
        return Fail("SDL_GL_MakeCurrent");
    return true;
}

bool SdlGLHost::SwapBuffers()
{
    SDL_GL_SwapWindow(m_Window);
    return true;
}

int SdlGLHost::GetSurfaceWidth() const
{
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(m_Window, &width, &height);
    return width;
}

int SdlGLHost::GetSurfaceHeight() const
{
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(m_Window, &width, &height);
    return height;
}
