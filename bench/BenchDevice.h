/*
 * Construction replaces the process-wide main screen, default GL host and gGfxDevice, and
 * destruction clears the host and device again, so two instances must not overlap.
 */
#pragma once

// A headless window surface and graphics device for one benchmark run, with
// the capability detection's extension listing kept off the report.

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
    explicit BenchDevice(int width = 32, int height = 32)
    {
        Screen::SetMain(Size { static_cast<float>(width), static_cast<float>(height) }, 1.0f);
        m_Host = HeadlessGLHost::Create(width, height);
        // No device is made in this case, and Get() returns whatever gGfxDevice already held.
        if (!m_Host)
            return;
        GLHost::SetDefault(m_Host.get());
        // Text buffered earlier would otherwise be flushed into /dev/null.
        std::fflush(stdout);
        const int saved = ::dup(1);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        InitializeGfxDevice();
        // Must precede the restore, or the buffered listing would reach the real stdout.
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
    BenchDevice(const BenchDevice&) = delete;
    BenchDevice& operator=(const BenchDevice&) = delete;

    GfxDevice* Get() { return gGfxDevice; }

private:
    // Destroyed after the destructor body, so it outlives the device.
    std::unique_ptr<HeadlessGLHost> m_Host;
};
