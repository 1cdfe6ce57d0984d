// The graphics device on a real OpenGL ES 1.1 context (Mesa, headless): frame
// cycle, clear and present, the state cache seen through the recording layer,
// invalidation, texture IDs and the device-lost path.

#include "PlatformDependent/iPhonePlayer/Tests/HeadlessGfxWindow.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/GfxDevice/opengles/GLESRecorder.h"
#include "Runtime/GfxDevice/opengles/GLESStateCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace
{
const float kMagenta[4] = { 1.0f, 0.0f, 1.0f, 1.0f };
const float kGreen[4] = { 0.0f, 1.0f, 0.0f, 1.0f };

class GfxDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Window.HasHost()) << m_Window.GetError();
        ASSERT_TRUE(m_Window.Start());
        ASSERT_NE(gGfxDevice, nullptr);
    }

    GfxDevice& Device() { return *gGfxDevice; }

    HeadlessGfxWindow m_Window;
};
}

// The player clears to a colour and presents; the frame read back from the
// sink has that colour, and the next frame's colour replaces it.
TEST_F(GfxDeviceTest, ClearsToAColourAndPresents)
{
    RunClearFrame(Device(), kMagenta, true);
    EXPECT_EQ(m_Window.GetSink().GetFrameCount(), 0u) << "the first frame has nothing to present";

    // What the device reads back before the present is what will be shown.
    std::vector<uint8_t> pixels(80 * 60 * 4);
    EXPECT_TRUE(Device().ReadPixelsRGBA(0, 0, 80, 60, pixels.data()));
    EXPECT_EQ((Rgba { pixels[0], pixels[1], pixels[2], pixels[3] }), (Rgba { 255, 0, 255, 255 }));

    RunClearFrame(Device(), kGreen, false);
    EXPECT_EQ(m_Window.GetSink().GetFrameCount(), 1u);
    EXPECT_EQ(m_Window.GetSink().GetLastWidth(), 80);
    EXPECT_EQ(m_Window.GetSink().GetLastHeight(), 60);
    EXPECT_TRUE(m_Window.LastFrameIs({ 255, 0, 255, 255 }));

    RunClearFrame(Device(), kGreen, false);
    EXPECT_TRUE(m_Window.LastFrameIs({ 0, 255, 0, 255 }));
    EXPECT_TRUE(Device().IsValidState());
}

// Every capability tied to an extension matches the context's own extension
// string, read independently; the limits are the context's.
TEST_F(GfxDeviceTest, CapabilitiesMatchTheExtensionString)
{
    const char* text = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    ASSERT_NE(text, nullptr);
    std::set<std::string> extensions;
    std::istringstream words(text);
    for (std::string word; words >> word;)
        extensions.insert(word);
    auto has = [&](const char* name) { return extensions.count(name) != 0; };

    const GpuCapabilities& caps = gGpuCapabilities;
    EXPECT_EQ(caps.hasAnisoFilter, has("GL_EXT_texture_filter_anisotropic"));
    EXPECT_EQ(caps.hasMipLevelBias, has("GL_EXT_texture_lod_bias"));
    EXPECT_EQ(caps.hasMipMaxLevel, has("GL_APPLE_texture_max_level"));
    // Vertex array objects count only when the driver really makes them.
    GLuint array = 0;
    glGenVertexArraysOES(1, &array);
    glGetError();
    EXPECT_EQ(caps.hasVertexArrayObjects, has("GL_OES_vertex_array_object") && array != 0);
    if (array != 0)
        glDeleteVertexArraysOES(1, &array);
    const bool s3tc = has("GL_EXT_texture_compression_s3tc");
    EXPECT_EQ(caps.textureFormatSupported[10], s3tc || has("GL_EXT_texture_compression_dxt1"));
    EXPECT_EQ(caps.textureFormatSupported[11], s3tc);
    EXPECT_EQ(caps.textureFormatSupported[12], s3tc);
    for (int format = 30; format <= 33; ++format)
        EXPECT_EQ(caps.textureFormatSupported[format], has("GL_IMG_texture_compression_pvrtc"));
    EXPECT_EQ(caps.textureFormatSupported[34], has("GL_OES_compressed_ETC1_RGB8_texture"));
    EXPECT_EQ(IsDiscardSupported(), has("GL_EXT_discard_framebuffer"));
    EXPECT_EQ(IsMultisampleSupported(), has("GL_APPLE_framebuffer_multisample"));
    EXPECT_FALSE(IsMultisampleSupported()) << "Mesa has no multisampled framebuffers";

    GLint value = 0;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &value);
    EXPECT_EQ(caps.maxTextureUnits, std::clamp(value, 1, 8));
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
    EXPECT_EQ(caps.maxTextureSize, value);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE_OES, &value);
    EXPECT_EQ(caps.maxRenderTextureSize, value);
    if (caps.hasAnisoFilter)
    {
        glGetIntegerv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &value);
        EXPECT_EQ(caps.maxAnisotropy, value);
    }

    // Fixed answers of this device.
    EXPECT_EQ(caps.rendererString, "MBXlite");
    EXPECT_EQ(caps.shaderCapabilityLevel, 6);
    EXPECT_EQ(caps.maxGpuProgramTextures, 0);
    EXPECT_TRUE(caps.hasRenderTextures);
    EXPECT_FALSE(caps.textureFormatSupported[5]);
    EXPECT_TRUE(caps.textureFormatSupported[4]);
    EXPECT_TRUE(caps.renderTargetFormatSupported[0]);
    EXPECT_FALSE(caps.renderTargetFormatSupported[2]);
    // llvmpipe renders into every 16-bit colour format.
    EXPECT_TRUE(caps.renderTargetFormatSupported[4]);
    EXPECT_TRUE(caps.renderTargetFormatSupported[5]);
    EXPECT_TRUE(caps.renderTargetFormatSupported[6]);
    EXPECT_EQ(Device().GetRendererKind(), 7);
    EXPECT_TRUE(Device().IsTexcoordOriginAtBottom());
    EXPECT_FALSE(Device().UsesHalfTexelOffset());

    // The render-target test put the bindings back.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &value);
    EXPECT_EQ(value, GetWindowFramebuffer());
    glGetIntegerv(GL_RENDERBUFFER_BINDING_OES, &value);
    EXPECT_EQ(static_cast<unsigned>(value), GetMainWindowSurface().colorRenderbuffer);
}

// A counting layer under the device: two identical frames after the first make
// no state call at all, and no call anywhere sets what GL already has.
TEST_F(GfxDeviceTest, NoRedundantStateCallsAcrossIdenticalFrames)
{
    GLESRecorder recorder;
    RunClearFrame(Device(), kMagenta, true);
    EXPECT_GT(recorder.CountStateCalls(), 0) << "the first frame sets the viewport and clear values";

    for (int frame = 0; frame < 2; ++frame)
    {
        SCOPED_TRACE(frame);
        recorder.Clear();
        RunClearFrame(Device(), kMagenta, false);
        EXPECT_EQ(recorder.CountStateCalls(), 0) << ::testing::PrintToString(recorder.GetTexts());
        EXPECT_EQ(recorder.Count("glClear"), 1);
        EXPECT_EQ(recorder.Count("glDiscardFramebufferEXT"), IsDiscardSupported() ? 1 : 0);
    }
    EXPECT_TRUE(recorder.GetRedundantCalls().empty()) << ::testing::PrintToString(recorder.GetRedundantCalls());
    EXPECT_TRUE(m_Window.LastFrameIs({ 255, 0, 255, 255 }));
}

// After InvalidateState nothing is taken for granted: every setter reaches GL
// again, and GL is put back to the baseline (fog off, lights off, clockwise).
TEST_F(GfxDeviceTest, InvalidateStateForgetsEverything)
{
    RunClearFrame(Device(), kMagenta, true);
    Device().EnableScissor(true);
    Device().SetScissorRect(1, 2, 3, 4);

    GLESRecorder recorder;
    Device().InvalidateState();
    const std::vector<std::string> reset = recorder.GetTexts();
    auto contains = [&](const std::string& call) { return std::find(reset.begin(), reset.end(), call) != reset.end(); };
    EXPECT_TRUE(contains(GLESRecorder::Text("glFogf", GL_FOG_DENSITY, 0.0f)));
    EXPECT_TRUE(contains(GLESRecorder::Text("glDisable", GL_FOG)));
    EXPECT_TRUE(contains(GLESRecorder::Text("glDisable", GL_LIGHTING)));
    EXPECT_TRUE(contains(GLESRecorder::Text("glDisable", GL_LIGHT7)));
    EXPECT_TRUE(contains(GLESRecorder::Text("glFrontFace", GL_CW)));
    EXPECT_TRUE(contains(GLESRecorder::Text("glHint", GL_FOG_HINT, GL_NICEST)));
    EXPECT_EQ(Device().GetFogCache().mode, 0);
    EXPECT_EQ(Device().GetFogCache().density, 0.0f);
    EXPECT_EQ(Device().GetFogCache().start, -1.0f);

    const GLESStateCache& state = Device().GetStateCache();
    EXPECT_EQ(state.depthWrite, -1);
    EXPECT_EQ(state.colorWriteMask, -1);
    EXPECT_EQ(state.offsetFactor, -1000.0f);
    EXPECT_EQ(state.textures[0].texture, -1);
    EXPECT_EQ(state.lights[3].spotAngle, -1000.0f);
    int viewport[4] = { 9, 9, 9, 9 };
    Device().GetViewport(viewport);
    EXPECT_EQ(viewport[2], 0);

    // The same frame as before now sets everything again.
    recorder.Clear();
    RunClearFrame(Device(), kMagenta, true);
    Device().EnableScissor(true);
    Device().SetScissorRect(1, 2, 3, 4);
    EXPECT_EQ(recorder.Count("glViewport"), 1);
    EXPECT_EQ(recorder.Count("glClearColor"), 1);
    EXPECT_EQ(recorder.Count("glClearDepthf"), 1);
    EXPECT_EQ(recorder.Count("glColorMask"), 1);
    EXPECT_EQ(recorder.Count("glDepthMask"), 1);
    EXPECT_EQ(recorder.Count("glScissor"), 1);
    EXPECT_EQ(recorder.Count("glEnable"), 1);
    EXPECT_EQ(recorder.Count("glDisable"), 1); // the scissor test, off then on
}

// InvalidateState used to drop the device's framebuffer object without
// deleting it, one leaked object per level load. It now keeps it: no reset
// makes a new one, and the device deletes it when it goes.
TEST_F(GfxDeviceTest, InvalidateStateLeaksNoFramebufferObject)
{
    const unsigned framebuffer = Device().GetFramebufferObject();
    ASSERT_NE(framebuffer, 0u);
    EXPECT_EQ(Device().GetFramebufferObject(), framebuffer);

    GLESRecorder recorder;
    for (int i = 0; i < 3; ++i)
    {
        Device().InvalidateState();
        EXPECT_EQ(Device().GetFramebufferObject(), framebuffer);
    }
    EXPECT_EQ(recorder.Count("glGenFramebuffersOES"), 0);

    // Usable as ever: bind it with a colour texture, then go back to the window.
    glBindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer);
    EXPECT_TRUE(glIsFramebufferOES(framebuffer));
    glBindFramebufferOES(GL_FRAMEBUFFER_OES, static_cast<GLuint>(GetWindowFramebuffer()));

    delete gGfxDevice;
    gGfxDevice = nullptr;
    EXPECT_FALSE(glIsFramebufferOES(framebuffer));
}

TEST_F(GfxDeviceTest, WithoutRenderTexturesThereIsNoFramebufferObject)
{
    gGpuCapabilities.hasRenderTextures = false;
    GLESRecorder recorder;
    EXPECT_EQ(Device().GetFramebufferObject(), 0u);
    EXPECT_EQ(recorder.Count("glGenFramebuffersOES"), 0);
    gGpuCapabilities.hasRenderTextures = true;
}

TEST_F(GfxDeviceTest, ClearSetsOnlyWhatItNeeds)
{
    struct Case
    {
        const char* name;
        int flags;
        std::vector<std::string> calls; // on a freshly reset device
    };
    const Case cases[] = {
        { "nothing still clears", 0, { GLESRecorder::Text("glClear", 0u) } },
        { "colour", kGfxClearColor,
            { GLESRecorder::Text("glColorMask", 1, 1, 1, 1), GLESRecorder::Text("glClearColor", 0.0f, 1.0f, 0.0f, 1.0f),
                GLESRecorder::Text("glClear", GL_COLOR_BUFFER_BIT) } },
        { "depth", kGfxClearDepth,
            { GLESRecorder::Text("glDepthMask", 1), GLESRecorder::Text("glClearDepthf", 0.5f), GLESRecorder::Text("glClear", GL_DEPTH_BUFFER_BIT) } },
        { "stencil", kGfxClearStencil, { GLESRecorder::Text("glClearStencil", 3), GLESRecorder::Text("glClear", GL_STENCIL_BUFFER_BIT) } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Device().InvalidateState();
        GLESRecorder recorder;
        Device().Clear(c.flags, kGreen, 0.5f, 3);
        EXPECT_EQ(recorder.GetTexts(), c.calls);
    }

    // Clearing colour puts the full colour mask back and makes the next blend
    // state re-apply its own; depth likewise with depth write.
    GLESStateCache& state = Device().GetStateCache();
    const auto* blend = reinterpret_cast<const BlendStateObject*>(&state);
    const auto* depth = reinterpret_cast<const DepthStateObject*>(&state);
    state.currentBlendState = blend;
    state.currentDepthState = depth;
    Device().Clear(kGfxClearStencil, kGreen, 0.5f, 3);
    EXPECT_EQ(state.currentBlendState, blend);
    EXPECT_EQ(state.currentDepthState, depth);
    state.colorWriteMask = 1;
    state.depthWrite = 0;
    Device().Clear(kGfxClearColor | kGfxClearDepth, kGreen, 0.5f, 3);
    EXPECT_EQ(state.colorWriteMask, 15);
    EXPECT_EQ(state.depthWrite, 1);
    EXPECT_EQ(state.currentBlendState, nullptr);
    EXPECT_EQ(state.currentDepthState, nullptr);
}

TEST_F(GfxDeviceTest, ScissorAndViewportAreCached)
{
    GLESRecorder recorder;
    Device().EnableScissor(true);
    Device().EnableScissor(true);
    Device().SetScissorRect(0, 0, 10, 10);
    Device().SetScissorRect(0, 0, 10, 10);
    Device().SetViewport(1, 2, 30, 40);
    Device().SetViewport(1, 2, 30, 40);
    Device().SetViewport(1, 2, 30, 41);
    Device().EnableScissor(false);
    EXPECT_EQ(recorder.GetTexts(), (std::vector<std::string> {
        GLESRecorder::Text("glEnable", GL_SCISSOR_TEST),
        GLESRecorder::Text("glScissor", 0, 0, 10, 10),
        GLESRecorder::Text("glViewport", 1, 2, 30, 40),
        GLESRecorder::Text("glViewport", 1, 2, 30, 41),
        GLESRecorder::Text("glDisable", GL_SCISSOR_TEST),
    }));
    int rect[4];
    Device().GetViewport(rect);
    EXPECT_EQ(rect[3], 41);
    Device().GetScissorRect(rect);
    EXPECT_EQ(rect[2], 10);
    // What the cache says is what GL has.
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[3], 41);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
}

// Texture names are the engine's own, from 1 up, also when two threads ask at once.
TEST_F(GfxDeviceTest, TextureIDsCountFromOneAcrossThreads)
{
    EXPECT_EQ(Device().CreateTextureID(), 1);
    EXPECT_EQ(Device().CreateTextureID(), 2);
    const int perThread = 5000;
    std::vector<int> a, b;
    std::thread other([&] {
        for (int i = 0; i < perThread; ++i)
            b.push_back(Device().CreateTextureID());
    });
    for (int i = 0; i < perThread; ++i)
        a.push_back(Device().CreateTextureID());
    other.join();
    std::set<int> all(a.begin(), a.end());
    all.insert(b.begin(), b.end());
    EXPECT_EQ(all.size(), static_cast<size_t>(2 * perThread));
    EXPECT_EQ(*all.begin(), 3);
    EXPECT_EQ(*all.rbegin(), 2 + 2 * perThread);

    // A name is a texture once it has been bound.
    const int id = Device().CreateTextureID();
    EXPECT_FALSE(Device().IsTextureValid(id));
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(id));
    EXPECT_TRUE(Device().IsTextureValid(id));
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, reinterpret_cast<const GLuint*>(&id));
}
