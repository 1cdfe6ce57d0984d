// The device is lost while its context cannot be made current: frames are
// not presented and not rendered, and once the context is back the device
// forgets its state and carries on.

#include "PlatformDependent/iPhonePlayer/Tests/HeadlessGfxWindow.h"
#include "Runtime/GfxDevice/opengles/GLESRecorder.h"

#include <gtest/gtest.h>

namespace
{
// A host that can refuse to make contexts current, as a platform does after
// it took the GPU away.
class RefusingHost : public GLHost
{
public:
    explicit RefusingHost(GLHost& inner) : m_Inner(inner) {}

    bool refuse = false;

    NativeContext CreateContext(NativeContext shareWith) override
    {
        NativeContext context = m_Inner.CreateContext(shareWith);
        if (!context)
            m_Error = m_Inner.GetError();
        return context;
    }
    void DestroyContext(NativeContext context) override { m_Inner.DestroyContext(context); }
    bool MakeCurrent(NativeContext context) override
    {
        if (refuse && context)
        {
            m_Error = "context lost";
            return false;
        }
        return m_Inner.MakeCurrent(context);
    }
    bool SwapBuffers() override { return m_Inner.SwapBuffers(); }
    bool HasWindow() const override { return m_Inner.HasWindow(); }
    int GetSurfaceWidth() const override { return m_Inner.GetSurfaceWidth(); }
    int GetSurfaceHeight() const override { return m_Inner.GetSurfaceHeight(); }

private:
    GLHost& m_Inner;
};

// Takes the device and the window down while the host above still exists.
struct WindowTeardown
{
    ~WindowTeardown()
    {
        if (gGfxDevice)
        {
            PlayerMakeGfxContextCurrent();
            delete gGfxDevice;
            gGfxDevice = nullptr;
        }
        DestroyMainWindow();
    }
};

const float kLostMagenta[4] = { 1.0f, 0.0f, 1.0f, 1.0f };
const float kLostGreen[4] = { 0.0f, 1.0f, 0.0f, 1.0f };
}

TEST(DeviceLost, SkipsFramesUntilTheContextIsBack)
{
    HeadlessGfxWindow window;
    ASSERT_TRUE(window.HasHost()) << window.GetError();
    RefusingHost host(window.GetHost());
    host.SetFrameSink(&window.GetSink());
    GLHost::SetDefault(&host);
    WindowTeardown teardown;
    ASSERT_TRUE(window.Start());
    GfxDevice& device = *gGfxDevice;

    RunClearFrame(device, kLostMagenta, true);
    RunClearFrame(device, kLostMagenta, false);
    ASSERT_EQ(window.GetSink().GetFrameCount(), 1u);
    EXPECT_TRUE(device.IsValidState());

    host.refuse = true;
    for (int frame = 0; frame < 2; ++frame)
    {
        RunClearFrame(device, kLostGreen, false);
        EXPECT_FALSE(device.IsValidState());
    }
    EXPECT_EQ(window.GetSink().GetFrameCount(), 1u) << "a lost device presents nothing";

    host.refuse = false;
    GLESRecorder recorder;
    RunClearFrame(device, kLostGreen, false);
    EXPECT_TRUE(device.IsValidState());
    EXPECT_EQ(window.GetSink().GetFrameCount(), 1u) << "the frame skipped while lost is not shown";
    // The state is unknown after a loss: everything was set again.
    EXPECT_EQ(recorder.Count("glFogf"), 1);
    EXPECT_EQ(recorder.Count("glViewport"), 1);
    EXPECT_EQ(recorder.Count("glClear"), 1);

    RunClearFrame(device, kLostGreen, false);
    EXPECT_EQ(window.GetSink().GetFrameCount(), 2u);
    EXPECT_TRUE(window.LastFrameIs({ 0, 255, 0, 255 }));
}
