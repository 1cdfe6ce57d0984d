#pragma once

// A small screen on a headless GL host whose frame sink keeps every presented
// frame, installed as the default host, for tests of the window code and the
// graphics device. Start makes the window and the device as start-up does;
// the destructor takes everything down again, device first.

#include "Platform/App/Screen.h"
#include "Platform/GLContext/FrameSink.h"
#include "Platform/GLContext/GLContext.h"
#include "Platform/GLContext/HeadlessGLHost.h"
#include "PlatformDependent/iPhonePlayer/WindowSurface.h"
#include "Runtime/GfxDevice/GfxDevice.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

using Rgba = std::array<uint8_t, 4>;

class HeadlessGfxWindow
{
public:
    // The screen: 40 x 30 points at scale 2, so 80 x 60 pixels by default.
    explicit HeadlessGfxWindow(Size points = Size { 40.0f, 30.0f }, float scale = 2.0f)
    {
        Screen::SetMain(points, scale);
        m_Host = HeadlessGLHost::Create(static_cast<int>(std::lround(points.width * scale)),
            static_cast<int>(std::lround(points.height * scale)), &m_Error);
        if (!m_Host)
            return;
        m_Sink.SetKeepEveryFrame(true);
        m_Host->SetFrameSink(&m_Sink);
        GLHost::SetDefault(m_Host.get());
    }

    ~HeadlessGfxWindow()
    {
        PlayerDestroyGfxWindow();
        GLHost::SetDefault(nullptr);
        if (m_Host)
            m_Host->SetFrameSink(nullptr);
        Screen::SetMain(Size { 320.0f, 480.0f }, 2.0f);
    }

    HeadlessGfxWindow(const HeadlessGfxWindow&) = delete;
    HeadlessGfxWindow& operator=(const HeadlessGfxWindow&) = delete;

    bool HasHost() const { return m_Host != nullptr; }
    const std::string& GetError() const { return m_Error; }
    HeadlessGLHost& GetHost() { return *m_Host; }
    FrameSink& GetSink() { return m_Sink; }

    // Start-up's part: window, context, surface and device.
    bool Start()
    {
        return InitializeGfxDevice();
    }

    // The last presented frame's pixel (x right, y up from the bottom row).
    Rgba PixelAt(int x, int y) const
    {
        const uint8_t* p = m_Sink.GetLastPixels().data() + (static_cast<size_t>(y) * m_Sink.GetLastWidth() + x) * 4;
        return { p[0], p[1], p[2], p[3] };
    }

    // Whether every pixel of the last presented frame is `color`.
    bool LastFrameIs(Rgba color) const
    {
        const std::vector<uint8_t>& pixels = m_Sink.GetLastPixels();
        if (pixels.empty())
            return false;
        for (size_t i = 0; i < pixels.size(); i += 4)
        {
            if (pixels[i] != color[0] || pixels[i + 1] != color[1] || pixels[i + 2] != color[2] || pixels[i + 3] != color[3])
                return false;
        }
        return true;
    }

private:
    std::unique_ptr<HeadlessGLHost> m_Host;
    FrameSink m_Sink;
    std::string m_Error;
};

// One frame as the player loop runs it: present what the last frame drew
// (not on the first), begin, clear the whole surface, end.
inline void RunClearFrame(GfxDevice& device, const float color[4], bool first)
{
    if (!first)
        device.PresentFrame();
    device.BeginFrame();
    if (device.IsValidState())
    {
        const WindowSurface& surface = GetMainWindowSurface();
        device.SetViewport(0, 0, static_cast<int>(surface.width), static_cast<int>(surface.height));
        device.EnableScissor(false);
        device.Clear(kGfxClearColor | kGfxClearDepth, color, 1.0f, 0);
    }
    device.EndFrame();
}
