#pragma once

// A headless window surface and graphics device for one benchmark run; Get
// is null when the machine has no OpenGL ES 1.1 context.

#include "Platform/App/Screen.h"
#include "Platform/GLContext/HeadlessGLHost.h"
#include "PlatformDependent/iPhonePlayer/WindowSurface.h"
#include "Runtime/GfxDevice/GfxDevice.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

class BenchDevice
{
public:
    BenchDevice()
    {
        Screen::SetMain(Size { 32.0f, 32.0f }, 1.0f);
        m_Host = HeadlessGLHost::Create(32, 32);
        if (!m_Host)
            return;
        GLHost::SetDefault(m_Host.get());
        // Capability detection prints the extension string; keep the report clean.
        std::fflush(stdout);
        const int saved = ::dup(1);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        InitializeGfxDevice();
        std::fflush(stdout);
        ::dup2(saved, 1);
        ::close(null);
        ::close(saved);
    }
    ~BenchDevice()
    {
        delete gGfxDevice;
        gGfxDevice = nullptr;
        DestroyMainWindow();
        GLHost::SetDefault(nullptr);
    }
    GfxDevice* Get() { return gGfxDevice; }

private:
    std::unique_ptr<HeadlessGLHost> m_Host;
};
