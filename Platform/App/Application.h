#pragma once

// The application: runs on the main thread, owns the loop that dispatches the
// window's events, the work that other threads post and the callbacks of URL
// connections (Platform/URLLoading), and tells its delegate
// about the life cycle (launch, resign and become active, background and
// foreground, memory warnings, termination).
//
// Threads: Run, HandleEvent and everything that touches views run on the main
// thread (the thread that called Run). PerformOnMainThread, Terminate and
// DetachNewThread may be called from any thread.

#include "Platform/App/EventSource.h"
#include "Platform/App/Touch.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class Application;
class View;
class Window;

// The life-cycle callbacks, all on the main thread. Every one is optional.
class ApplicationDelegate
{
public:
    virtual ~ApplicationDelegate() = default;

    // First callback, from inside Run, before any event or posted work.
    virtual void DidFinishLaunching(Application&) {}
    // The application loses focus (or goes to the background); it is paired
    // with DidBecomeActive, never sent twice in a row.
    virtual void WillResignActive(Application&) {}
    // Also sent once right after launching, as the application starts active.
    virtual void DidBecomeActive(Application&) {}
    virtual void DidEnterBackground(Application&) {}
    virtual void WillEnterForeground(Application&) {}
    virtual void DidReceiveMemoryWarning(Application&) {}
    // A hardware key, by the engine's key code, went down or up. Every
    // press is paired with a release: keys still held when the application
    // resigns active are released first.
    virtual void KeyChanged(Application&, int /*key*/, bool /*down*/) {}
    // Last callback: the loop has ended and posted work is refused from now on.
    virtual void WillTerminate(Application&) {}
};

class Application
{
public:
    // Must be made on the thread that will call Run. The event source must
    // outlive the application. Only one application exists at a time.
    explicit Application(EventSource& events);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The application that exists now, or null.
    static Application* Get();

    // Runs the loop until Terminate: DidFinishLaunching, DidBecomeActive, then
    // events and posted work; then WillTerminate, and the threads started with
    // DetachNewThread are joined. Returns the exit code, 0. Runs once.
    int Run(ApplicationDelegate& delegate);

    // Has the main thread run `work`. With waitUntilDone the caller blocks
    // until it has run; called on the main thread itself it runs at once.
    // Returns false, without running it, once the loop has ended (or is
    // ending): a waiting caller is then released, never left blocked.
    bool PerformOnMainThread(std::function<void()> work, bool waitUntilDone);

    // Ends the loop after the work or event being handled now. Any thread.
    void Terminate();
    bool IsTerminating() const;

    // Starts a thread that Run joins when the loop has ended. A thread that
    // posts to the main thread must be started here or end before the
    // application is destroyed; its loop should stop when a post returns false.
    // Returns false, starting nothing, once the loop has ended.
    bool DetachNewThread(std::function<void()> body);

    bool IsMainThread() const;
    bool IsActive() const { return m_Active; }
    ApplicationDelegate* GetDelegate() const { return m_Delegate; }

    // Main thread. Touches go to the key window's views.
    Window* GetKeyWindow() const { return m_KeyWindow; }
    void SetKeyWindow(Window* window);
    // Called by views that are going away.
    void ForgetView(const View* view);

    // Frames: the GL layer reports every present. With a limit above 0 the
    // application terminates once that many frames were presented.
    void SetFrameLimit(uint64_t frames) { m_FrameLimit = frames; }
    uint64_t GetFrameLimit() const { return m_FrameLimit; }
    void FramePresented();
    uint64_t GetFramesPresented() const { return m_FramesPresented.load(std::memory_order_relaxed); }

    // Main thread: one event from the event source.
    void HandleEvent(const PlatformEvent& event);
    // Main thread: the on-screen keyboard wants typed text, or no longer.
    void SetTextInputActive(bool active) { m_Events.SetTextInputActive(active); }
    // Whether a person can see and click the application: false when it runs
    // without a display.
    bool HasWindow() const { return m_Events.HasWindow(); }

    // Main thread. A system screen shown over the game (a store's
    // leaderboard, say) stays until the next press of a pointer or a key.
    // The screens belong to the services above the platform: the player
    // installs their table as it configures them (the scripting bridge's
    // RegisterStorePlugins); it must outlive its installation, and null
    // removes it.
    struct OverlayHooks
    {
        // Closes such a screen and says whether one was up; the press that
        // closed it never reaches the views or the delegate, nor do its
        // pointer's later moves and release or its key's release. Without
        // the table: no screen is up, every press goes through.
        bool (*dismissOverlay)();
    };
    void SetOverlayHooks(const OverlayHooks* hooks) { m_OverlayHooks = hooks; }

private:
    struct MainThreadQueue;

    void RunPostedWork();
    void ResignActive();
    void BecomeActive();
    // WillEnterForeground, once, when the application was in the background.
    void LeaveBackground();
    // Passes a key change on to the delegate once: a key held stays held
    // until it is released (repeats are dropped).
    void ChangeKey(int key, bool down);
    void ReleaseKeys();
    // A press that closed a system screen is swallowed whole.
    bool DismissOverlay();

    EventSource& m_Events;
    std::shared_ptr<MainThreadQueue> m_Queue;
    std::thread::id m_MainThread;
    ApplicationDelegate* m_Delegate = nullptr;
    Window* m_KeyWindow = nullptr;
    TouchTracker m_Touches;
    std::vector<int> m_KeysHeld;
    const OverlayHooks* m_OverlayHooks = nullptr;
    std::vector<int> m_SwallowedPointers;
    std::vector<int> m_SwallowedKeys;
    bool m_Active = false;
    bool m_InBackground = false;
    bool m_Ran = false;
    uint64_t m_FrameLimit = 0;
    std::atomic<uint64_t> m_FramesPresented { 0 };
};
