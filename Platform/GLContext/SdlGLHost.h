#pragma once

// GL on the SDL window: OpenGL ES 1.1 through EGL (SDL picks EGL for an ES 1
// profile), contexts current on the window's surface, presents swapped to the
// screen.

#include "Platform/GLContext/GLHost.h"

struct SDL_Window;

class SdlGLHost : public GLHost
{
public:
    // Sets the GL attributes a window must be created with for this host (an
    // OpenGL ES 1.1 profile); call before SDL_CreateWindow with SDL_WINDOW_OPENGL.
    static void PrepareWindowAttributes();

    // The window is not owned and must outlive the host and its contexts.
    explicit SdlGLHost(SDL_Window* window);
    ~SdlGLHost() override;

    // Makes the first context now, so that a display without OpenGL ES 1.1
    // is found before a run commits to the window; false, with GetError
    // saying why, when it cannot. The context is kept, with nothing left
    // current, for the first CreateContext that shares with nothing.
    bool Probe();

    NativeContext CreateContext(NativeContext shareWith) override;
    void DestroyContext(NativeContext context) override;
    bool MakeCurrent(NativeContext context) override;
    bool SwapBuffers() override;
    bool HasWindow() const override { return true; }
    int GetSurfaceWidth() const override;
    int GetSurfaceHeight() const override;

private:
    bool Fail(const char* what);

    SDL_Window* m_Window;
    NativeContext m_FirstContext = nullptr; // made by Probe, not handed out yet
};
