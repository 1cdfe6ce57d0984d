#pragma once

// A small application delegate that does what the engine's shell does with the
// platform: a window with a GL view, an OpenGL ES 1.1 context, a framebuffer
// whose colour comes from the view's drawable, a pacing thread that has the
// main thread draw and present one frame at a time. Tests run it headless and
// in a window.

#include "Platform/App/Application.h"
#include "Platform/App/Screen.h"
#include "Platform/App/View.h"
#include "Platform/GLContext/GLContext.h"
#include "Platform/GLContext/GLES.h"

#include <png.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class RecordingGLView : public GLView
{
public:
    using GLView::GLView;
    std::vector<std::string> log;

    void TouchesBegan(TouchSet set, const TouchEvent&) override { Record("began", set); }
    void TouchesMoved(TouchSet set, const TouchEvent&) override { Record("moved", set); }
    void TouchesEnded(TouchSet set, const TouchEvent&) override { Record("ended", set); }
    void TouchesCancelled(TouchSet set, const TouchEvent&) override { Record("cancelled", set); }

private:
    void Record(const char* what, TouchSet set)
    {
        const Point p = set[0]->GetLocation();
        log.push_back(std::string(what) + " " + std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.y)));
    }
};

// What a run left behind, for the test to read after the shell is gone.
struct ShellResults
{
    std::string error;
    bool hadWindow = false;
    int repaints = 0;
    std::vector<std::string> touches;
    std::function<void(Application&)> afterLaunch;
};

class TestShell : public ApplicationDelegate
{
public:
    // Every frame: the upper half kColor, the lower half kLowerColor, colours
    // that RGB565 keeps exactly; the halves show which way up a frame is.
    static constexpr std::array<uint8_t, 4> kColor { 255, 0, 255, 255 };
    static constexpr std::array<uint8_t, 4> kLowerColor { 0, 255, 0, 255 };

    explicit TestShell(ShellResults& results) : m_Results(results) {}

    void DidFinishLaunching(Application& app) override
    {
        const Rect bounds = Screen::GetMain().GetBounds();
        m_Window = std::make_unique<Window>(bounds);
        m_View = std::make_unique<RecordingGLView>(bounds);
        m_Window->AddSubview(m_View.get());
        m_Context = GLContext::Create(GLContext::kOpenGLES1, nullptr, &m_Results.error);
        if (!m_Context || !GLContext::SetCurrent(m_Context.get()))
        {
            app.Terminate();
            return;
        }
        m_Results.hadWindow = m_Context->GetHost().HasWindow();
        m_View->SetContentScaleFactor(Screen::GetMain().GetScale());
        m_View->GetDrawable().SetProperties({ false, GLColorFormat::RGB565 });
        glGenRenderbuffersOES(1, &m_Color);
        glBindRenderbufferOES(GL_RENDERBUFFER_OES, m_Color);
        if (!m_Context->RenderbufferStorageFromDrawable(GL_RENDERBUFFER_OES, m_View->GetDrawable()))
        {
            m_Results.error = m_Context->GetError();
            app.Terminate();
            return;
        }
        glGenFramebuffersOES(1, &m_Framebuffer);
        glBindFramebufferOES(GL_FRAMEBUFFER_OES, m_Framebuffer);
        glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, m_Color);
        glViewport(0, 0, m_View->GetDrawable().GetPixelWidth(), m_View->GetDrawable().GetPixelHeight());
        m_Window->MakeKeyAndVisible();
        app.DetachNewThread([this, &app] {
            while (app.PerformOnMainThread([this] { Repaint(); }, true))
            {
            }
        });
        if (m_Results.afterLaunch)
            m_Results.afterLaunch(app);
    }

    void WillTerminate(Application&) override
    {
        if (m_View)
            m_Results.touches = m_View->log;
    }

    ~TestShell() override
    {
        if (m_Context)
        {
            GLContext::SetCurrent(m_Context.get());
            glDeleteFramebuffersOES(1, &m_Framebuffer);
            glDeleteRenderbuffersOES(1, &m_Color);
            GLContext::SetCurrent(nullptr);
        }
        m_Context.reset();
    }

private:
    void Repaint()
    {
        ++m_Results.repaints;
        const int width = m_View->GetDrawable().GetPixelWidth();
        const int height = m_View->GetDrawable().GetPixelHeight();
        glClearColor(kColor[0] / 255.0f, kColor[1] / 255.0f, kColor[2] / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, width, height / 2);
        glClearColor(kLowerColor[0] / 255.0f, kLowerColor[1] / 255.0f, kLowerColor[2] / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        if (!m_Context->PresentRenderbuffer(GL_RENDERBUFFER_OES))
            m_Results.error = m_Context->GetError();
    }

    ShellResults& m_Results;
    std::unique_ptr<Window> m_Window;
    std::unique_ptr<RecordingGLView> m_View;
    std::unique_ptr<GLContext> m_Context;
    GLuint m_Color = 0;
    GLuint m_Framebuffer = 0;
};

// The size of a PNG file and a pixel a quarter from its top and from its
// bottom, or an empty size when it does not read.
struct PngProbe
{
    unsigned width = 0;
    unsigned height = 0;
    std::array<uint8_t, 4> upper {};
    std::array<uint8_t, 4> lower {};

    explicit PngProbe(const std::string& path)
    {
        png_image image;
        std::memset(&image, 0, sizeof(image));
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, path.c_str()))
            return;
        image.format = PNG_FORMAT_RGBA;
        std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
            return;
        width = image.width;
        height = image.height;
        const size_t upperAt = (static_cast<size_t>(height / 4) * width + width / 2) * 4;
        const size_t lowerAt = (static_cast<size_t>(height * 3 / 4) * width + width / 2) * 4;
        std::memcpy(upper.data(), pixels.data() + upperAt, 4);
        std::memcpy(lower.data(), pixels.data() + lowerAt, 4);
    }
};
