#pragma once

// GL with no window: Mesa's surfaceless EGL platform with a pbuffer of the
// screen's size, so contexts work without any display (tests, CI, headless
// play). Presented frames go only to the frame sink.

#include "Platform/GLContext/GLHost.h"

#include <memory>

class HeadlessGLHost : public GLHost
{
public:
    // Null when EGL or the GLES 1.1 driver is missing; `error` says why.
    static std::unique_ptr<HeadlessGLHost> Create(int width, int height, std::string* error = nullptr);
    ~HeadlessGLHost() override;

    NativeContext CreateContext(NativeContext shareWith) override;
    void DestroyContext(NativeContext context) override;
    bool MakeCurrent(NativeContext context) override;
    bool SwapBuffers() override { return false; }
    bool HasWindow() const override { return false; }
    int GetSurfaceWidth() const override { return m_Width; }
    int GetSurfaceHeight() const override { return m_Height; }

private:
    HeadlessGLHost() = default;
    bool Fail(const char* what);

    void* m_Display = nullptr;
    void* m_Config = nullptr;
    void* m_Surface = nullptr;
    int m_Width = 0;
    int m_Height = 0;
};
