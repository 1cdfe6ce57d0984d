#pragma once

// Where GL contexts come from and where presented frames are shown: the
// window's GL surface (SdlGLHost) or an off-screen pbuffer when there is no
// window (HeadlessGLHost). Every context a host makes renders OpenGL ES 1.1 and
// is current on the host's one surface; contexts made with a share context
// share its textures and renderbuffers.
//
// Threads: main thread only. A present can have a frame sink read the frame
// back and tells a listener (the application counts frames with it).

#include <functional>
#include <memory>
#include <string>

class FrameOverlay;
class FrameSink;

class GLHost
{
public:
    using NativeContext = void*;

    virtual ~GLHost() = default;

    // Null on failure (GetError tells why). With `shareWith`, objects are
    // shared with that context. Leaves the current context unspecified.
    virtual NativeContext CreateContext(NativeContext shareWith) = 0;
    virtual void DestroyContext(NativeContext context) = 0;
    // Makes the context current with the host's surface; null releases.
    virtual bool MakeCurrent(NativeContext context) = 0;
    // Window only: shows the back buffer of the host's surface.
    virtual bool SwapBuffers() = 0;
    virtual bool HasWindow() const = 0;
    // The surface in pixels: the window's drawable size, or the pbuffer's.
    virtual int GetSurfaceWidth() const = 0;
    virtual int GetSurfaceHeight() const = 0;

    const std::string& GetError() const { return m_Error; }

    // The sink reads back presented frames; not owned; null for none.
    void SetFrameSink(FrameSink* sink) { m_FrameSink = sink; }
    FrameSink* GetFrameSink() const { return m_FrameSink; }
    void SetPresentListener(std::function<void()> listener) { m_PresentListener = std::move(listener); }
    // Called by the context after every present.
    void NotifyPresented()
    {
        if (m_PresentListener)
            m_PresentListener();
    }

    // A picture shown over every present while set (FrameOverlay.h); null
    // for none.
    void SetOverlay(std::shared_ptr<FrameOverlay> overlay) { m_Overlay = std::move(overlay); }
    const std::shared_ptr<FrameOverlay>& GetOverlay() const { return m_Overlay; }

    // How a present turns the (portrait) picture for showing and saving, by
    // the device orientation the phone is held in: 2 upside down, 3 and 4
    // sideways (the window's and saved frames' sides swapped), anything
    // else as drawn. The window's own shape is its owner's to match.
    void SetPresentOrientation(int heldOrientation) { m_PresentOrientation = heldOrientation; }
    int GetPresentOrientation() const { return m_PresentOrientation; }

    // The host that GLContext::Create uses when given none; set by the
    // application's start-up (ApplicationMain). Not owned.
    static GLHost* GetDefault();
    static void SetDefault(GLHost* host);
    // A default host still being set up: the first GetDefault calls `ready`
    // (which may wait for the set-up) and keeps what it returns, null for
    // none. SetDefault drops a `ready` never called.
    static void SetDefaultWhenReady(std::function<GLHost*()> ready);

protected:
    std::string m_Error;

private:
    FrameSink* m_FrameSink = nullptr;
    std::shared_ptr<FrameOverlay> m_Overlay;
    std::function<void()> m_PresentListener;
    int m_PresentOrientation = 1;
};
