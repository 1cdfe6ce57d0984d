#pragma once

// An OpenGL ES 1.1 context through EGL: the machine's stand-in for the phone's
// GL context. Headless contexts render into a pbuffer on Mesa's surfaceless
// platform, so they work with no display at all (tests, CI, headless play).
//
// Threads: a context is current on the thread that called MakeCurrent; EGL
// contexts are not shared between threads here.

#include <string>

typedef void* EGLDisplay;
typedef void* EGLContext;
typedef void* EGLSurface;
typedef void* EGLConfig;

class EglContext
{
public:
    EglContext() = default;
    ~EglContext();
    EglContext(const EglContext&) = delete;
    EglContext& operator=(const EglContext&) = delete;

    // Creates a context with an off-screen colour/depth surface of the given size
    // in pixels and makes it current. Returns false and fills GetError() when EGL
    // or the GLES 1.1 driver is missing.
    bool CreateHeadless(int width, int height);

    bool MakeCurrent();
    bool SwapBuffers();
    void Destroy();

    bool IsValid() const { return m_Context != nullptr; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    const std::string& GetError() const { return m_Error; }

private:
    bool Fail(const char* what);

    EGLDisplay m_Display = nullptr;
    EGLContext m_Context = nullptr;
    EGLSurface m_Surface = nullptr;
    int m_Width = 0;
    int m_Height = 0;
    std::string m_Error;
};
