#include "Platform/GLContext/FrameOverlay.h"
#include "Platform/GLContext/FrameSink.h"
#include "Platform/GLContext/GLContext.h"
#include "Platform/GLContext/GLES.h"
#include "Platform/GLContext/HeadlessGLHost.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace
{
using Rgba = std::array<uint8_t, 4>;

Rgba PixelAt(const FrameSink& sink, int x, int y)
{
    const uint8_t* p = sink.GetLastPixels().data() + (static_cast<size_t>(y) * sink.GetLastWidth() + x) * 4;
    return { p[0], p[1], p[2], p[3] };
}

// What the window code of the engine does: a framebuffer whose colour
// renderbuffer takes its storage from the drawable, with a depth buffer.
struct WindowSurface
{
    GLuint framebuffer = 0;
    GLuint color = 0;
    GLuint depth = 0;

    bool Create(GLContext& context, const GLDrawable& drawable)
    {
        glGenRenderbuffersOES(1, &color);
        glBindRenderbufferOES(GL_RENDERBUFFER_OES, color);
        if (!context.RenderbufferStorageFromDrawable(GL_RENDERBUFFER_OES, drawable))
            return false;
        glGenFramebuffersOES(1, &framebuffer);
        glBindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer);
        glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, color);
        glGenRenderbuffersOES(1, &depth);
        glBindRenderbufferOES(GL_RENDERBUFFER_OES, depth);
        glRenderbufferStorageOES(GL_RENDERBUFFER_OES, GL_DEPTH_COMPONENT16_OES, drawable.GetPixelWidth(), drawable.GetPixelHeight());
        glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES, depth);
        glBindRenderbufferOES(GL_RENDERBUFFER_OES, color);
        return glCheckFramebufferStatusOES(GL_FRAMEBUFFER_OES) == GL_FRAMEBUFFER_COMPLETE_OES;
    }
};

// An overlay whose picture is opaque green in its top-left quarter, half
// transparent white in its top-right one and clear below; it counts the
// sizes it was asked for.
class QuarterOverlay : public FrameOverlay
{
public:
    const std::vector<uint8_t>& Picture(int width, int height) override
    {
        asked.push_back({ width, height });
        picture.assign(static_cast<size_t>(width) * height * 4, 0);
        for (int y = 0; y < height / 2; ++y)
            for (int x = 0; x < width; ++x)
            {
                uint8_t* p = picture.data() + (static_cast<size_t>(y) * width + x) * 4;
                const bool left = x < width / 2;
                p[0] = left ? 0 : 255;
                p[1] = 255;
                p[2] = left ? 0 : 255;
                p[3] = left ? 255 : 128;
            }
        return picture;
    }
    std::vector<std::pair<int, int>> asked;
    std::vector<uint8_t> picture;
};

class DrawableContext : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        m_Host = HeadlessGLHost::Create(64, 64, &error);
        ASSERT_TRUE(m_Host) << error;
        m_Host->SetFrameSink(&m_Sink);
        m_Host->SetPresentListener([this] { ++m_Presents; });
        m_Sink.SetKeepEveryFrame(true);
        m_Context = GLContext::Create(GLContext::kOpenGLES1, m_Host.get(), &error);
        ASSERT_TRUE(m_Context) << error;
        ASSERT_TRUE(GLContext::SetCurrent(m_Context.get()));
        m_Drawable.SetBounds(24, 16);
        m_Drawable.SetContentsScale(2.0f);
    }

    void TearDown() override
    {
        GLContext::SetCurrent(nullptr);
        m_Context.reset();
    }

    // Bottom half red, top half the clear colour: shows which way up a frame is.
    void DrawFrame(float r, float g, float b)
    {
        glViewport(0, 0, m_Drawable.GetPixelWidth(), m_Drawable.GetPixelHeight());
        glClearColor(r, g, b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, m_Drawable.GetPixelWidth(), m_Drawable.GetPixelHeight() / 2);
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
    }

    std::unique_ptr<HeadlessGLHost> m_Host;
    std::unique_ptr<GLContext> m_Context;
    FrameSink m_Sink;
    GLDrawable m_Drawable;
    int m_Presents = 0;
};
}

TEST(GLContextCreation, OnlyOpenGLES1WithAHost)
{
    auto host = HeadlessGLHost::Create(8, 8);
    ASSERT_TRUE(host);
    std::string error;
    EXPECT_FALSE(GLContext::Create(2, host.get(), &error));
    EXPECT_FALSE(error.empty());
    GLHost::SetDefault(nullptr);
    EXPECT_FALSE(GLContext::Create(GLContext::kOpenGLES1));

    GLHost::SetDefault(host.get());
    auto context = GLContext::Create(GLContext::kOpenGLES1, nullptr, &error);
    GLHost::SetDefault(nullptr);
    ASSERT_TRUE(context) << error;
    EXPECT_EQ(context->GetAPI(), 1);
    EXPECT_TRUE(context->HasFramebufferObjects());
    // Making a context does not make it current.
    EXPECT_EQ(GLContext::GetCurrent(), nullptr);
    ASSERT_TRUE(GLContext::SetCurrent(context.get()));
    EXPECT_EQ(GLContext::GetCurrent(), context.get());
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    ASSERT_NE(version, nullptr);
    EXPECT_NE(std::strstr(version, "OpenGL ES-CM 1.1"), nullptr) << version;
    // Mesa has no multisampling extension: the window code must find it
    // missing and go without it.
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    EXPECT_EQ(std::strstr(extensions, "GL_APPLE_framebuffer_multisample"), nullptr);
    GLContext::SetCurrent(nullptr);
}

// The frame a present reads back is what was drawn into the drawable's
// renderbuffer, bottom row first, in both colour formats.
TEST_F(DrawableContext, PresentReadsBackTheDrawnFrame)
{
    struct Case
    {
        GLColorFormat format;
        float r, g, b;
        Rgba top;
    };
    const Case cases[] = {
        { GLColorFormat::RGBA8, 0.0f, 0.0f, 1.0f, { 0, 0, 255, 255 } },
        { GLColorFormat::RGB565, 0.0f, 1.0f, 0.0f, { 0, 255, 0, 255 } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format == GLColorFormat::RGBA8 ? "RGBA8" : "RGB565");
        m_Drawable.SetProperties({ false, c.format });
        WindowSurface surface;
        ASSERT_TRUE(surface.Create(*m_Context, m_Drawable));
        DrawFrame(c.r, c.g, c.b);
        ASSERT_TRUE(m_Context->PresentRenderbuffer(GL_RENDERBUFFER_OES)) << m_Context->GetError();
        ASSERT_EQ(m_Sink.GetLastWidth(), 48);
        ASSERT_EQ(m_Sink.GetLastHeight(), 32);
        EXPECT_EQ(PixelAt(m_Sink, 3, 2), (Rgba { 255, 0, 0, 255 }));
        EXPECT_EQ(PixelAt(m_Sink, 40, 30), c.top);
    }
    EXPECT_EQ(m_Presents, 2);
    EXPECT_EQ(m_Sink.GetFrameCount(), 2u);
}

// Held sideways or upside down, a present saves the picture turned as the
// window shows it: the drawn frame's bottom-left quarter (red) ends up in the
// corner the turn takes it to, and the sides swap when sideways.
TEST_F(DrawableContext, ATurnedPresentReadsBackThePictureAsHeld)
{
    struct Case
    {
        int held;
        int width, height;
        int redX, redY; // a pixel inside the turned red quarter
        int blueX, blueY; // and one outside it
    };
    // The drawable is 48 x 32 pixels; the red quarter is x < 24, y < 16.
    const Case cases[] = {
        { 1, 48, 32, 2, 2, 40, 2 },
        { 2, 48, 32, 45, 29, 2, 2 },
        { 3, 32, 48, 29, 2, 2, 2 },
        { 4, 32, 48, 2, 45, 29, 45 },
    };
    WindowSurface surface;
    ASSERT_TRUE(surface.Create(*m_Context, m_Drawable));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "held " << c.held);
        m_Host->SetPresentOrientation(c.held);
        glViewport(0, 0, 48, 32);
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 24, 16);
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        ASSERT_TRUE(m_Context->PresentRenderbuffer(GL_RENDERBUFFER_OES)) << m_Context->GetError();
        ASSERT_EQ(m_Sink.GetLastWidth(), c.width);
        ASSERT_EQ(m_Sink.GetLastHeight(), c.height);
        EXPECT_EQ(PixelAt(m_Sink, c.redX, c.redY), (Rgba { 255, 0, 0, 255 }));
        EXPECT_EQ(PixelAt(m_Sink, c.blueX, c.blueY), (Rgba { 0, 0, 255, 255 }));
    }
}

// While the host has an overlay, the frames read back show it over what was
// drawn, at the size and the way up they are shown; without it they show
// the drawing alone again.
TEST_F(DrawableContext, AnOverlayIsBlendedOverTheFramesReadBack)
{
    WindowSurface surface;
    ASSERT_TRUE(surface.Create(*m_Context, m_Drawable));
    auto overlay = std::make_shared<QuarterOverlay>();
    m_Host->SetOverlay(overlay);
    for (const int held : { 1, 3 })
    {
        SCOPED_TRACE(testing::Message() << "held " << held);
        m_Host->SetPresentOrientation(held);
        // Blue above, red below as drawn; turned, the shown picture is 32 x 48.
        DrawFrame(0, 0, 1);
        ASSERT_TRUE(m_Context->PresentRenderbuffer(GL_RENDERBUFFER_OES)) << m_Context->GetError();
        const int width = m_Sink.GetLastWidth(), height = m_Sink.GetLastHeight();
        ASSERT_EQ(overlay->asked.back(), std::make_pair(width, height));
        // Rows bottom first: the overlay's top quarters are the last rows.
        EXPECT_EQ(PixelAt(m_Sink, 1, height - 2), (Rgba { 0, 255, 0, 255 })) << "opaque green over the frame";
        const Rgba under = PixelAt(m_Sink, 1, 1);
        EXPECT_EQ(under[1], 0) << "the frame as drawn below the overlay";
        const Rgba half = PixelAt(m_Sink, width - 2, height - 2);
        const Rgba drawn = held == 1 ? Rgba { 0, 0, 255, 255 } : Rgba { 255, 0, 0, 255 };
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(half[c], (255 * 128 + drawn[c] * 127 + 127) / 255) << "channel " << c;
    }
    m_Host->SetOverlay(nullptr);
    m_Host->SetPresentOrientation(1);
    DrawFrame(0, 0, 1);
    ASSERT_TRUE(m_Context->PresentRenderbuffer(GL_RENDERBUFFER_OES)) << m_Context->GetError();
    EXPECT_EQ(PixelAt(m_Sink, 1, 30), (Rgba { 0, 0, 255, 255 }));
}

// A present must not disturb the engine's GL state, which its device mirrors.
TEST_F(DrawableContext, PresentLeavesTheEngineStateAlone)
{
    WindowSurface surface;
    ASSERT_TRUE(surface.Create(*m_Context, m_Drawable));
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glEnable(GL_BLEND);
    glViewport(1, 2, 3, 4);
    glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    DrawFrame(0, 0, 1);
    glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    ASSERT_TRUE(m_Context->PresentRenderbuffer(GL_RENDERBUFFER_OES));

    EXPECT_EQ(GLContext::GetCurrent(), m_Context.get());
    GLint value = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
    EXPECT_EQ(static_cast<GLuint>(value), texture);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &value);
    EXPECT_EQ(static_cast<GLuint>(value), surface.framebuffer);
    glGetIntegerv(GL_RENDERBUFFER_BINDING_OES, &value);
    EXPECT_EQ(static_cast<GLuint>(value), surface.color);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 48); // DrawFrame's viewport, not the presenter's
    GLfloat clear[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_FLOAT_EQ(clear[0], 0.25f);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The engine names its textures itself, counting from 1, without asking GL;
// whatever the presenter keeps must not answer to those names, or the
// engine's first textures would overwrite what a present shows.
TEST_F(DrawableContext, TheEnginesOwnTextureNamesLeaveThePresentedFrameAlone)
{
    WindowSurface surface;
    ASSERT_TRUE(surface.Create(*m_Context, m_Drawable));
    const uint8_t grey[4] = { 128, 128, 128, 128 };
    for (GLuint name = 1; name <= 8; ++name)
    {
        glBindTexture(GL_TEXTURE_2D, name);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, grey);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebufferOES(GL_FRAMEBUFFER_OES, surface.framebuffer);
    DrawFrame(0, 0, 1);
    ASSERT_TRUE(m_Context->PresentRenderbuffer(GL_RENDERBUFFER_OES)) << m_Context->GetError();
    EXPECT_EQ(PixelAt(m_Sink, 3, 2), (Rgba { 255, 0, 0, 255 }));
    EXPECT_EQ(PixelAt(m_Sink, 40, 30), (Rgba { 0, 0, 255, 255 }));
}

TEST_F(DrawableContext, RefusesWhatHasNoDrawableStorage)
{
    // No renderbuffer bound.
    glBindRenderbufferOES(GL_RENDERBUFFER_OES, 0);
    EXPECT_FALSE(m_Context->RenderbufferStorageFromDrawable(GL_RENDERBUFFER_OES, m_Drawable));
    // A renderbuffer with ordinary storage is not a drawable's.
    GLuint plain = 0;
    glGenRenderbuffersOES(1, &plain);
    glBindRenderbufferOES(GL_RENDERBUFFER_OES, plain);
    glRenderbufferStorageOES(GL_RENDERBUFFER_OES, GL_RGBA8_OES, 4, 4);
    EXPECT_FALSE(m_Context->PresentRenderbuffer(GL_RENDERBUFFER_OES));
    EXPECT_FALSE(m_Context->GetError().empty());
    // The wrong target, an empty drawable.
    EXPECT_FALSE(m_Context->RenderbufferStorageFromDrawable(GL_TEXTURE_2D, m_Drawable));
    GLDrawable empty;
    EXPECT_FALSE(m_Context->RenderbufferStorageFromDrawable(GL_RENDERBUFFER_OES, empty));
    // Not the current context.
    WindowSurface surface;
    ASSERT_TRUE(surface.Create(*m_Context, m_Drawable));
    GLContext::SetCurrent(nullptr);
    EXPECT_FALSE(m_Context->PresentRenderbuffer(GL_RENDERBUFFER_OES));
    EXPECT_EQ(m_Presents, 0);
}

// Storing again (the drawable changed size) replaces the storage, and the next
// present shows the new size and what was drawn into the new storage, whether
// or not a frame of the old one was read back before.
TEST_F(DrawableContext, StoringAgainReplacesTheStorage)
{
    for (const bool presentedBefore : { false, true })
    {
        SCOPED_TRACE(presentedBefore ? "a frame of the old storage was read back" : "nothing read back yet");
        m_Drawable.SetBounds(24, 16);
        WindowSurface surface;
        ASSERT_TRUE(surface.Create(*m_Context, m_Drawable));
        if (presentedBefore)
        {
            DrawFrame(0, 1, 0);
            ASSERT_TRUE(m_Context->PresentRenderbuffer(GL_RENDERBUFFER_OES)) << m_Context->GetError();
            ASSERT_EQ(m_Sink.GetLastWidth(), 48);
        }
        m_Drawable.SetBounds(10, 10);
        glBindRenderbufferOES(GL_RENDERBUFFER_OES, surface.color);
        ASSERT_TRUE(m_Context->RenderbufferStorageFromDrawable(GL_RENDERBUFFER_OES, m_Drawable));
        GLint width = 0;
        glGetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_WIDTH_OES, &width);
        EXPECT_EQ(width, 20);
        // The depth buffer follows, as the engine's resize does.
        glBindRenderbufferOES(GL_RENDERBUFFER_OES, surface.depth);
        glRenderbufferStorageOES(GL_RENDERBUFFER_OES, GL_DEPTH_COMPONENT16_OES, 20, 20);
        glBindRenderbufferOES(GL_RENDERBUFFER_OES, surface.color);
        ASSERT_EQ(glCheckFramebufferStatusOES(GL_FRAMEBUFFER_OES), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE_OES));
        DrawFrame(0, 0, 1);
        ASSERT_TRUE(m_Context->PresentRenderbuffer(GL_RENDERBUFFER_OES)) << m_Context->GetError();
        EXPECT_EQ(m_Sink.GetLastWidth(), 20);
        EXPECT_EQ(m_Sink.GetLastHeight(), 20);
        EXPECT_EQ(PixelAt(m_Sink, 3, 2), (Rgba { 255, 0, 0, 255 }));
        EXPECT_EQ(PixelAt(m_Sink, 15, 18), (Rgba { 0, 0, 255, 255 }));
    }
}
