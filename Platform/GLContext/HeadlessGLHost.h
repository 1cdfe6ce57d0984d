#pragma once

// GL with no window: Mesa's surfaceless EGL platform with a pbuffer of the
// screen's size, so contexts work without any display (tests, CI, headless
// play). Presented frames go only to the frame sink.
//
// Setting the display up loads the driver, most of a start's wait for GL; a
// host begun with Start does it on a thread of its own while the caller goes
// on, and every call of the host waits for it first. The set-up also makes
// the first context (the one the engine asks for first) and makes it current
// there once, so the driver's first-use work is done too, and releases it on
// that thread before the thread ends.

#include "Platform/GLContext/GLHost.h"

#include <pthread.h>

#include <memory>

class HeadlessGLHost : public GLHost
{
public:
    // Null when EGL or the GLES 1.1 driver is missing; `error` says why.
    static std::unique_ptr<HeadlessGLHost> Create(int width, int height, std::string* error = nullptr);
    // Begins the set-up on a thread of its own and returns at once. Null only
    // for an empty surface (`error` says so); a set-up that fails on the thread
    // shows in WaitUntilReady. On a single processor, or when no thread can
    // be started, the set-up is done before this returns.
    static std::unique_ptr<HeadlessGLHost> Start(int width, int height, std::string* error = nullptr);
    ~HeadlessGLHost() override;

    // Waits for the set-up; false when it failed, and then GetError says why
    // (read it only after this: the set-up thread writes it).
    bool WaitUntilReady();

    NativeContext CreateContext(NativeContext shareWith) override;
    void DestroyContext(NativeContext context) override;
    bool MakeCurrent(NativeContext context) override;
    bool SwapBuffers() override { return false; }
    bool HasWindow() const override { return false; }
    int GetSurfaceWidth() const override { return m_Width; }
    int GetSurfaceHeight() const override { return m_Height; }

private:
    HeadlessGLHost(int width, int height) : m_Width(width), m_Height(height) {}
    // With a first context only on a thread of its own (see above): made on
    // the caller's thread it would change what is current there.
    bool SetUp(bool withFirstContext);
    static void* SetUpOnThread(void* host);
    bool Fail(const char* what);

    void* m_Display = nullptr;
    void* m_Config = nullptr;
    void* m_Surface = nullptr;
    // Made by the set-up and handed out by the first CreateContext that
    // shares with nothing; released by the thread that made it current.
    void* m_FirstContext = nullptr;
    int m_Width = 0;
    int m_Height = 0;
    pthread_t m_SetUpThread {};
    bool m_SettingUp = false; // the thread runs or is not joined yet
    bool m_Ready = false;     // written by the set-up, read once it is joined
};
