// The window, its GL view and the window surface on a headless OpenGL ES 1.1
// context: the scale rule, what the surface is made of and whom it tells,
// anti-aliasing without (and, faked, with) the multisample extension,
// resize, and failures.

#include "PlatformDependent/iPhonePlayer/EAGLView.h"
#include "PlatformDependent/iPhonePlayer/Tests/HeadlessGfxWindow.h"
#include "Runtime/Input/TouchInput.h"
#include "PlatformDependent/iPhonePlayer/WindowSurface.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Camera/Tests/ScopedRenderManager.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/GfxDevice/opengles/GLESRecorder.h"
#include "Runtime/Misc/Player/PlayerSettings.h"
#include "Runtime/Misc/Player/PlayerState.h"
#include "Runtime/Misc/Player/QualitySettings.h"
#include "Runtime/Misc/Player/ScreenManagerIPhone.h"
#include "Runtime/Misc/Player/ScriptMessageQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
void RegisterPlayerParts()
{
    RegisterObjectClass<RenderManager>();
    RegisterObjectClass<PlayerSettings>();
    RegisterObjectClass<QualitySettings>();
}

// What the window code reads of the player and tells it, made for one test
// and put back afterwards: the player settings' target resolution, the
// current quality level's anti-aliasing, whether start-up has finished, the
// screen manager and a render manager of its own.
class PlayerParts
{
public:
    explicit PlayerParts(int targetResolution, int antiAliasing = 0, bool initialized = false)
    {
        static bool done = Object::ClassIDToRTTI(QualitySettings::GetClassIDStatic()) != nullptr;
        SetUpTestClassesOnce(done, &RegisterPlayerParts, kSetUpRegistryOnly);
        m_RenderManager = std::make_unique<ScopedRenderManager>();

        // The target resolution is only ever read from the stored settings:
        // the fourth number after the leading flag.
        PlayerSettings* stored = NewObject<PlayerSettings>();
        std::vector<UInt8> bytes = WriteObjectBytes(*stored);
        DeleteObjectLowLevel(stored);
        const size_t targetResolutionAt = 4 + 3 * 4;
        std::memcpy(bytes.data() + targetResolutionAt, &targetResolution, 4);
        m_Settings = NewObject<PlayerSettings>();
        EXPECT_TRUE(ReadObjectBytes(*m_Settings, bytes));
        EXPECT_EQ(m_Settings->GetTargetResolution(), targetResolution);

        m_Quality = NewObject<QualitySettings>();
        SetAntiAliasing(antiAliasing);
        m_PreviousSettings = GetManagerTable().managers[kPlayerSettingsManager];
        m_PreviousQuality = GetManagerTable().managers[kQualitySettingsManager];
        GetManagerTable().managers[kPlayerSettingsManager] = m_Settings;
        GetManagerTable().managers[kQualitySettingsManager] = m_Quality;

        m_WasInitialized = IsPlayerInitialized();
        SetPlayerInitialized(initialized);
        m_MadeScreen = GetScreenManagerPtr() == nullptr;
        CreateScreenManager();
        m_Screen = static_cast<ScreenManagerIPhone*>(GetScreenManagerPtr());
        m_ScreenSize[0] = m_Screen->GetLandscapeWidth();
        m_ScreenSize[1] = m_Screen->GetLandscapeHeight();
        m_Screen->SetScreenSize(1, 1);
    }
    ~PlayerParts()
    {
        m_Screen->SetScreenSize(m_ScreenSize[0], m_ScreenSize[1]);
        if (m_MadeScreen)
            DestroyScreenManager();
        SetPlayerInitialized(m_WasInitialized);
        GetManagerTable().managers[kPlayerSettingsManager] = m_PreviousSettings;
        GetManagerTable().managers[kQualitySettingsManager] = m_PreviousQuality;
        DeleteObjectLowLevel(m_Settings);
        DeleteObjectLowLevel(m_Quality);
    }
    PlayerParts(const PlayerParts&) = delete;
    PlayerParts& operator=(const PlayerParts&) = delete;

    void SetAntiAliasing(int samples) { const_cast<QualitySetting&>(m_Quality->GetCurrent()).antiAliasing = samples; }
    // The size the screen manager was told, landscape first.
    std::pair<int, int> GetScreenSize() const { return { m_Screen->GetLandscapeWidth(), m_Screen->GetLandscapeHeight() }; }
    Rectf GetWindowRect() const { return (*m_RenderManager)->GetWindowRect(); }

private:
    std::unique_ptr<ScopedRenderManager> m_RenderManager;
    PlayerSettings* m_Settings = nullptr;
    QualitySettings* m_Quality = nullptr;
    GameManager* m_PreviousSettings = nullptr;
    GameManager* m_PreviousQuality = nullptr;
    bool m_WasInitialized = false;
    bool m_MadeScreen = false;
    ScreenManagerIPhone* m_Screen = nullptr;
    int m_ScreenSize[2] = {};
};

GLint Integer(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

const float kBlue[4] = { 0.0f, 0.0f, 1.0f, 1.0f };
}

// targetResolution 0 or 2 draws at the screen's scale, 1 or 3 in points; the
// screen and render managers hear the surface size, the keyboard's view the
// window.
TEST(WindowSurface, SizeFollowsTheTargetResolution)
{
    struct Case
    {
        int targetResolution;
        int width, height;
        float scale;
    };
    const Case cases[] = { { 0, 80, 60, 2.0f }, { 2, 80, 60, 2.0f }, { 1, 40, 30, 1.0f }, { 3, 40, 30, 1.0f } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.targetResolution);
        PlayerParts player(c.targetResolution);
        HeadlessGfxWindow window;
        ASSERT_TRUE(window.HasHost()) << window.GetError();
        ASSERT_TRUE(window.Start());

        const WindowSurface& surface = GetMainWindowSurface();
        EXPECT_EQ(surface.width, static_cast<float>(c.width));
        EXPECT_EQ(surface.height, static_cast<float>(c.height));
        EXPECT_EQ(GetScreenScaleFactor(), c.scale);
        EXPECT_EQ(player.GetScreenSize(), std::make_pair(c.width, c.height));
        EXPECT_EQ(player.GetWindowRect(), Rectf(0, 0, static_cast<float>(c.width), static_cast<float>(c.height)));
        Window* const made = GetMainWindow();
        ASSERT_NE(made, nullptr);
        ASSERT_NE(GetMainGLView(), nullptr);
        EXPECT_EQ(GetMainGLView()->GetSuperview(), made);
        EXPECT_FALSE(made->IsHidden());

        // The presented frame has the surface's size.
        RunClearFrame(*gGfxDevice, kBlue, true);
        gGfxDevice->PresentFrame();
        EXPECT_EQ(window.GetSink().GetLastWidth(), c.width);
        EXPECT_EQ(window.GetSink().GetLastHeight(), c.height);
        EXPECT_TRUE(window.LastFrameIs({ 0, 0, 255, 255 }));

        // The window goes: the keyboard's view hears it.
        PlayerDestroyGfxWindow();
        EXPECT_EQ(GetMainWindow(), nullptr);
    }
}

// The main framebuffer: the drawable's colour and a 16-bit depth buffer.
// Without the multisample extension an anti-aliasing request changes nothing.
TEST(WindowSurface, IsAFramebufferWithColourAndDepth)
{
    PlayerParts player(0, 4, true);
    HeadlessGfxWindow window;
    ASSERT_TRUE(window.HasHost()) << window.GetError();
    ASSERT_TRUE(window.Start());

    const WindowSurface& surface = GetMainWindowSurface();
    EXPECT_EQ(surface.colorFormat, static_cast<unsigned>(GL_RGB565_OES));
    EXPECT_EQ(surface.depthFormat, static_cast<unsigned>(GL_DEPTH_COMPONENT16_OES));
    EXPECT_FALSE(IsMultisampleSupported());
    EXPECT_EQ(surface.sampleCount, 0);
    EXPECT_EQ(surface.msaaFramebuffer, 0u);
    EXPECT_EQ(GetWindowFramebuffer(), static_cast<int>(surface.framebuffer));
    EXPECT_EQ(Integer(GL_FRAMEBUFFER_BINDING_OES), static_cast<GLint>(surface.framebuffer));
    EXPECT_EQ(Integer(GL_RENDERBUFFER_BINDING_OES), static_cast<GLint>(surface.colorRenderbuffer));
    EXPECT_EQ(glCheckFramebufferStatusOES(GL_FRAMEBUFFER_OES), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE_OES));
    EXPECT_EQ(Integer(GL_DEPTH_BITS), 16);
    EXPECT_TRUE(glIsRenderbufferOES(surface.depthRenderbuffer));
    EXPECT_TRUE(GetMainGLView()->GetDrawable().IsOpaque());
    EXPECT_EQ(GetMainGLView()->GetDrawable().GetProperties().colorFormat, GLColorFormat::RGB565);
    EXPECT_FALSE(GetMainGLView()->GetDrawable().GetProperties().retainedBacking);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 80);
    EXPECT_EQ(viewport[3], 60);
    EXPECT_FALSE(QuarnResolveMSAA(1, 0, 0, 0, 0));

    // Presenting discards the depth and stencil of the main framebuffer, never
    // its colour, and does not pick up the anti-aliasing either.
    GLESRecorder recorder;
    std::vector<GLenum> discarded;
    static std::vector<GLenum>* s_Discarded;
    s_Discarded = &discarded;
    recorder.Next().glDiscardFramebufferEXT = [](GLenum target, GLsizei count, const GLenum* attachments) {
        EXPECT_EQ(target, static_cast<GLenum>(GL_FRAMEBUFFER_OES));
        s_Discarded->assign(attachments, attachments + count);
    };
    EXPECT_TRUE(PlayerPresentSurface());
    EXPECT_EQ(discarded, (std::vector<GLenum> { GL_DEPTH_ATTACHMENT_OES, GL_STENCIL_ATTACHMENT_OES }));
    EXPECT_EQ(recorder.Count("glRenderbufferStorageMultisampleAPPLE"), 0);
    EXPECT_EQ(GetMainWindowSurface().sampleCount, 0);
}

TEST(WindowSurface, AntiAliasingSamples)
{
    struct Case
    {
        bool initialized;
        int quality;
        int expected;
    };
    const Case cases[] = { { false, 4, 7 }, { true, 4, 4 }, { true, 9, 4 }, { true, -3, 0 }, { true, 1, 1 }, { true, 2, 2 } };
    for (const Case& c : cases)
    {
        PlayerParts player(0, c.quality, c.initialized);
        EXPECT_EQ(GetAntiAliasingSamples(7), c.expected) << c.quality;
    }
    // Without the player's settings: the default, and no target resolution;
    // once started, no quality settings read as no anti-aliasing.
    EXPECT_EQ(GetAntiAliasingSamples(3), 3);
    EXPECT_EQ(GetTargetResolution(), 0);
    const bool wasInitialized = IsPlayerInitialized();
    SetPlayerInitialized(true);
    EXPECT_EQ(GetAntiAliasingSamples(3), 0);
    SetPlayerInitialized(wasInitialized);
    EXPECT_TRUE(IsGLESVersionSupported(1));
    EXPECT_FALSE(IsGLESVersionSupported(2));
}

namespace
{
// A driver that lists the multisample extension (the calls themselves go to
// Mesa, which has none, so nothing is really multisampled): shows which calls
// the window code makes when it believes in it.
GLESFunctions s_Real;
const GLubyte* GL_APIENTRY ExtensionsWithMultisampling(GLenum name)
{
    if (name != GL_EXTENSIONS)
        return s_Real.glGetString(name);
    static std::string extended;
    extended = reinterpret_cast<const char*>(s_Real.glGetString(GL_EXTENSIONS));
    extended += " GL_APPLE_framebuffer_multisample";
    return reinterpret_cast<const GLubyte*>(extended.c_str());
}

bool Contains(const std::vector<std::string>& calls, const std::string& call)
{
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}
}

// With the extension, anti-aliasing 4 renders into a 4-sample framebuffer,
// present resolves it into the main one and discards all three attachments
// of the multisampled one; a change of the quality level takes effect at the
// next present.
TEST(WindowSurface, MultisamplingWhenTheDriverHasIt)
{
    PlayerParts player(0, 4, true);
    HeadlessGfxWindow window;
    ASSERT_TRUE(window.HasHost()) << window.GetError();

    GLESRecorder recorder;
    s_Real = recorder.Next();
    recorder.Next().glGetString = &ExtensionsWithMultisampling;
    ASSERT_TRUE(window.Start());
    const WindowSurface& surface = GetMainWindowSurface();
    ASSERT_TRUE(IsMultisampleSupported());
    EXPECT_EQ(surface.sampleCount, 4);
    EXPECT_NE(surface.msaaFramebuffer, 0u);
    EXPECT_EQ(surface.depthRenderbuffer, 0u) << "the main framebuffer has no depth of its own";
    EXPECT_EQ(GetWindowFramebuffer(), static_cast<int>(surface.msaaFramebuffer));
    std::vector<std::string> calls = recorder.GetTexts();
    EXPECT_TRUE(Contains(calls, GLESRecorder::Text("glRenderbufferStorageMultisampleAPPLE", GL_RENDERBUFFER_OES, 4, GL_RGB565_OES, 80, 60)));
    EXPECT_TRUE(Contains(calls, GLESRecorder::Text("glRenderbufferStorageMultisampleAPPLE", GL_RENDERBUFFER_OES, 4, GL_DEPTH_COMPONENT16_OES, 80, 60)));

    static std::vector<GLenum> s_Discarded;
    static GLenum s_Target;
    recorder.Next().glDiscardFramebufferEXT = [](GLenum target, GLsizei count, const GLenum* attachments) {
        s_Target = target;
        s_Discarded.assign(attachments, attachments + count);
    };
    recorder.Clear();
    EXPECT_TRUE(PlayerPresentSurface());
    calls = recorder.GetTexts();
    const std::vector<std::string> resolve {
        GLESRecorder::Text("glBindFramebufferOES", GL_READ_FRAMEBUFFER_APPLE, surface.msaaFramebuffer),
        GLESRecorder::Text("glBindFramebufferOES", GL_DRAW_FRAMEBUFFER_APPLE, surface.framebuffer),
        "glResolveMultisampleFramebufferAPPLE()",
    };
    EXPECT_TRUE(std::search(calls.begin(), calls.end(), resolve.begin(), resolve.end()) != calls.end())
        << ::testing::PrintToString(calls);
    EXPECT_EQ(s_Target, static_cast<GLenum>(GL_READ_FRAMEBUFFER_APPLE));
    EXPECT_EQ(s_Discarded, (std::vector<GLenum> { GL_COLOR_ATTACHMENT0_OES, GL_DEPTH_ATTACHMENT_OES, GL_STENCIL_ATTACHMENT_OES }));
    EXPECT_TRUE(Contains(calls, GLESRecorder::Text("glBindFramebufferOES", GL_FRAMEBUFFER_OES, surface.msaaFramebuffer)))
        << "the next frame draws into the multisampled framebuffer";
    // A render texture copying the screen gets the resolve.
    EXPECT_FALSE(QuarnResolveMSAA(surface.framebuffer, 0, 0, 0, 0));
    EXPECT_FALSE(QuarnResolveMSAA(surface.msaaFramebuffer, 0, 0, 0, 0));
    testing::internal::CaptureStdout(); // Mesa's word on the attachments of an unknown framebuffer
    EXPECT_TRUE(QuarnResolveMSAA(surface.msaaFramebuffer + 100, 7, 0, 0, 8));
    testing::internal::GetCapturedStdout();

    // Anti-aliasing off between two frames: the next present rebuilds a
    // single-sampled depth buffer on the main framebuffer.
    player.SetAntiAliasing(1);
    EXPECT_TRUE(PlayerPresentSurface());
    EXPECT_EQ(surface.sampleCount, 1);
    EXPECT_EQ(surface.msaaFramebuffer, 0u);
    EXPECT_NE(surface.depthRenderbuffer, 0u);
    EXPECT_EQ(GetWindowFramebuffer(), static_cast<int>(surface.framebuffer));
    recorder.Clear();
    s_Discarded.clear();
    EXPECT_TRUE(PlayerPresentSurface());
    EXPECT_EQ(recorder.Count("glResolveMultisampleFramebufferAPPLE"), 0);
    EXPECT_EQ(s_Discarded, (std::vector<GLenum> { GL_DEPTH_ATTACHMENT_OES, GL_STENCIL_ATTACHMENT_OES }));
    EXPECT_FALSE(QuarnResolveMSAA(surface.framebuffer + 100, 7, 0, 0, 8));
    // The real driver said what it thought of the multisample calls; take it.
    glGetError();
}

// A new frame for the view rebuilds the surface at the new size: turned to
// landscape, the frames are landscape and the screen manager hears it.
TEST(WindowSurface, FollowsTheViewWhenItIsResized)
{
    PlayerParts player(0);
    HeadlessGfxWindow window;
    ASSERT_TRUE(window.HasHost()) << window.GetError();
    ASSERT_TRUE(window.Start());
    EXPECT_EQ(player.GetScreenSize(), std::make_pair(80, 60));

    const unsigned oldDepth = GetMainWindowSurface().depthRenderbuffer;
    GetMainGLView()->SetFrame(Rect { Point {}, Size { 30.0f, 40.0f } });
    const WindowSurface& surface = GetMainWindowSurface();
    EXPECT_EQ(surface.width, 60.0f);
    EXPECT_EQ(surface.height, 80.0f);
    EXPECT_EQ(player.GetScreenSize(), std::make_pair(80, 60)) << "landscape first";
    EXPECT_EQ(player.GetWindowRect(), Rectf(0, 0, 60, 80));
    EXPECT_FALSE(glIsRenderbufferOES(oldDepth) && oldDepth != surface.depthRenderbuffer);
    EXPECT_EQ(glCheckFramebufferStatusOES(GL_FRAMEBUFFER_OES), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE_OES));

    const float red[4] = { 1.0f, 0.0f, 0.0f, 1.0f };
    RunClearFrame(*gGfxDevice, red, true);
    gGfxDevice->PresentFrame();
    EXPECT_EQ(window.GetSink().GetLastWidth(), 60);
    EXPECT_EQ(window.GetSink().GetLastHeight(), 80);
    EXPECT_TRUE(window.LastFrameIs({ 255, 0, 0, 255 }));

    // The same size again is no change: nobody is told again.
    GetRenderManagerPtr()->SetWindowRect(Rectf());
    GetMainGLView()->SetFrame(Rect { Point { 5.0f, 5.0f }, Size { 30.0f, 40.0f } });
    EXPECT_EQ(player.GetWindowRect(), Rectf());
}

TEST(WindowSurface, FailuresLeaveNothingBehind)
{
    {
        // No GL host at all: no context, no window surface, no device.
        GLHost::SetDefault(nullptr);
        EXPECT_EQ(PlayerCreateGfxWindow(), nullptr);
        EXPECT_EQ(GetMainGLContext(), nullptr);
        DestroyMainWindow();
    }

    HeadlessGfxWindow window;
    ASSERT_TRUE(window.HasHost()) << window.GetError();
    ASSERT_TRUE(window.Start());
    GLContext::SetCurrent(GetMainGLContext());

    // A view without a size has no drawable storage to give.
    EAGLView empty(Rect {});
    WindowSurface surface;
    const GLint bound = Integer(GL_RENDERBUFFER_BINDING_OES);
    EXPECT_FALSE(CreateWindowSurface(empty, GL_RGB565_OES, GL_DEPTH_COMPONENT16_OES, 0, surface));
    EXPECT_EQ(surface.colorRenderbuffer, 0u);
    EXPECT_EQ(surface.framebuffer, 0u);
    EXPECT_EQ(Integer(GL_RENDERBUFFER_BINDING_OES), bound);

    // GL errors are printed with the operation and the line.
    glEnable(0x7FFF);
    testing::internal::CaptureStdout();
    CheckOpenGLESError("SomeOperation", 12);
    CheckOpenGLESError("SomeOperation", 13);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "OpenGLES error 0x0500 in SomeOperation:12\n");

    // Destroyed and made again, as a second start-up would.
    delete gGfxDevice;
    gGfxDevice = nullptr;
    DestroyMainWindow();
    EXPECT_EQ(GetWindowFramebuffer(), -1);
    EXPECT_EQ(GetMainGLView(), nullptr);
    ASSERT_TRUE(window.Start());
    RunClearFrame(*gGfxDevice, kBlue, true);
    gGfxDevice->PresentFrame();
    EXPECT_TRUE(window.LastFrameIs({ 0, 0, 255, 255 }));
}
