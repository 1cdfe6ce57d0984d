#pragma once

// A device on a small headless window for the device's tests, the text of
// an expected GL call, and a GL hook that keeps what pointer arguments held.

#include "PlatformDependent/iPhonePlayer/Tests/HeadlessGfxWindow.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/GfxDevice/opengles/GLESRecorder.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Misc/Player/ScreenManagerIPhone.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class DeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Window.HasHost()) << m_Window.GetError();
        ASSERT_TRUE(m_Window.Start());
        ASSERT_NE(gGfxDevice, nullptr);
        m_SavedCapabilities = gGpuCapabilities;
    }
    void TearDown() override
    {
        gGpuCapabilities = m_SavedCapabilities;
        DestroyScreenManager();
    }

    GfxDevice& Device() { return *gGfxDevice; }

    // The screen turned to orientation, as the screen manager stores it
    // (without the resolution change the phone's manager makes of it).
    static void SetOrientation(int orientation)
    {
        CreateScreenManager();
        GetScreenManager().ScreenManager::SetScreenOrientation(orientation);
    }

    HeadlessGfxWindow m_Window;
    GpuCapabilities m_SavedCapabilities;
};

template<class... Args>
std::string Call(const char* name, Args... args)
{
    return GLESRecorder::Text(name, args...);
}

// The recorded calls that are not matrix or array calls: what a state test
// compares.
inline std::vector<std::string> StateTexts(const GLESRecorder& recorder)
{
    std::vector<std::string> texts;
    for (const GLESRecorder::Call& call : recorder.GetCalls())
    {
        if (call.IsStateCall() || std::string(call.name).rfind("glDraw", 0) == 0)
            texts.push_back(call.Text());
    }
    return texts;
}
