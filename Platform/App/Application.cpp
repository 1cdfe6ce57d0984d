#include "Application.h"

#include "Platform/App/Clock.h"
#include "Platform/App/PendingWork.h"
#include "Platform/App/Screen.h"
#include "Platform/App/MainThreadTimers.h"
#include "Platform/App/StartupTrace.h"
#include "Platform/App/TextInput.h"
#include "Platform/App/View.h"
#include "Platform/URLLoading/URLConnection.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace
{
std::atomic<Application*> g_Application { nullptr };

// The longest the loop sleeps without looking at its queue; only a guard, as
// every post and every window event wakes it at once.
constexpr double kLongestWait = 0.25;
// While URL connections run the loop waits on their sockets instead of the
// window, so window events may wait this long; posts wake it at once.
constexpr double kNetworkWait = 0.005;
}

// Shared with every poster that is inside PerformOnMainThread, so a poster that
// is released as the application ends never touches a destroyed mutex.
struct Application::MainThreadQueue
{
    // Lives on the stack of a poster that waits for its work.
    struct Completion
    {
        bool finished = false;
        bool ran = false;
    };
    struct Item
    {
        std::function<void()> work;
        Completion* completion = nullptr; // null for a post that does not wait
    };

    std::mutex mutex;
    std::condition_variable finished;
    std::vector<Item> items;
    std::vector<Item> batch; // swapped with items, so a steady loop does not allocate
    bool stopped = false;
    std::atomic<bool> terminate { false };
    std::vector<std::thread> threads;

    void Finish(Item& item, bool ran)
    {
        if (item.completion)
        {
            item.completion->finished = true;
            item.completion->ran = ran;
        }
        item.completion = nullptr;
    }
};

Application::Application(EventSource& events)
    : m_Events(events)
    , m_Queue(std::make_shared<MainThreadQueue>())
    , m_MainThread(std::this_thread::get_id())
{
    m_Queue->items.reserve(16);
    m_Queue->batch.reserve(16);
    g_Application.store(this);
}

Application::~Application()
{
    {
        // An application that never ran still must not strand a poster.
        std::lock_guard<std::mutex> lock(m_Queue->mutex);
        m_Queue->stopped = true;
        for (auto& item : m_Queue->items)
            m_Queue->Finish(item, false);
        m_Queue->items.clear();
        m_Queue->finished.notify_all();
    }
    for (std::thread& thread : m_Queue->threads)
        thread.join();
    m_Queue->threads.clear();
    Application* self = this;
    g_Application.compare_exchange_strong(self, nullptr);
}

Application* Application::Get()
{
    return g_Application.load();
}

bool Application::IsMainThread() const
{
    return std::this_thread::get_id() == m_MainThread;
}

int Application::Run(ApplicationDelegate& delegate)
{
    if (m_Ran || !IsMainThread())
        return 1;
    m_Ran = true;
    m_Delegate = &delegate;

    delegate.DidFinishLaunching(*this);
    if (!IsTerminating())
        BecomeActive();

    while (!IsTerminating())
    {
        RunPostedWork();
        if (IsTerminating())
            break;
        m_Events.DispatchEvents(*this);
        if (IsTerminating())
            break;
        bool idle;
        {
            std::lock_guard<std::mutex> lock(m_Queue->mutex);
            idle = m_Queue->items.empty();
        }
        // Timers and URL connections run their work here, on the main thread.
        const double untilTimer = RunDueMainThreadTimers();
        const bool loading = GetActiveURLConnectionCount() > 0;
        double wait = loading ? kNetworkWait : kLongestWait;
        if (untilTimer >= 0.0 && untilTimer < wait)
            wait = untilTimer;
        ServiceURLConnections(idle && loading ? wait : 0.0);
        if (idle && !loading)
            m_Events.WaitForEvents(wait);
    }

    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(m_Queue->mutex);
        m_Queue->stopped = true;
        for (auto& item : m_Queue->items)
            m_Queue->Finish(item, false);
        m_Queue->items.clear();
        m_Queue->finished.notify_all();
        threads.swap(m_Queue->threads);
    }
    delegate.WillTerminate(*this);
    for (std::thread& thread : threads)
        thread.join();
    m_Delegate = nullptr;
    return 0;
}

void Application::RunPostedWork()
{
    MainThreadQueue& queue = *m_Queue;
    {
        std::lock_guard<std::mutex> lock(queue.mutex);
        queue.batch.swap(queue.items);
    }
    size_t next = 0;
    for (; next < queue.batch.size() && !IsTerminating(); ++next)
    {
        MainThreadQueue::Item& item = queue.batch[next];
        item.work();
        item.work = nullptr;
        if (item.completion)
        {
            std::lock_guard<std::mutex> lock(queue.mutex);
            queue.Finish(item, true);
            queue.finished.notify_all();
        }
    }
    if (next < queue.batch.size())
    {
        // Terminating: what was not run goes back in front, for the loop's end
        // to refuse it in order.
        std::lock_guard<std::mutex> lock(queue.mutex);
        queue.items.insert(queue.items.begin(), std::make_move_iterator(queue.batch.begin() + next),
            std::make_move_iterator(queue.batch.end()));
    }
    queue.batch.clear();
}

bool Application::PerformOnMainThread(std::function<void()> work, bool waitUntilDone)
{
    if (!work)
        return false;
    // Holding the queue keeps its mutex alive until this call has returned;
    // the event source outlives the application, so once the work is queued
    // nothing of the application itself is touched (it may be going away).
    std::shared_ptr<MainThreadQueue> queue = m_Queue;
    EventSource& events = m_Events;
    if (IsMainThread() && waitUntilDone)
    {
        {
            std::lock_guard<std::mutex> lock(queue->mutex);
            if (queue->stopped)
                return false;
        }
        work();
        return true;
    }

    MainThreadQueue::Completion completion;
    {
        std::lock_guard<std::mutex> lock(queue->mutex);
        if (queue->stopped)
            return false;
        queue->items.push_back({ std::move(work), waitUntilDone ? &completion : nullptr });
    }
    events.Wake();
    WakeURLConnections();
    if (!waitUntilDone)
        return true;
    std::unique_lock<std::mutex> lock(queue->mutex);
    queue->finished.wait(lock, [&] { return completion.finished; });
    return completion.ran;
}

void Application::Terminate()
{
    m_Queue->terminate.store(true);
    m_Events.Wake();
    WakeURLConnections();
}

bool Application::IsTerminating() const
{
    return m_Queue->terminate.load();
}

bool Application::DetachNewThread(std::function<void()> body)
{
    std::lock_guard<std::mutex> lock(m_Queue->mutex);
    if (m_Queue->stopped || !body)
        return false;
    m_Queue->threads.emplace_back(std::move(body));
    return true;
}

void Application::SetKeyWindow(Window* window)
{
    m_KeyWindow = window;
    if (window)
        m_Events.ShowWindow();
}

void Application::ForgetView(const View* view)
{
    m_Touches.ForgetView(view);
    if (view == m_KeyWindow)
        m_KeyWindow = nullptr;
}

void Application::FramePresented()
{
    const uint64_t presented = m_FramesPresented.fetch_add(1) + 1;
    if (presented == 1)
        TraceStartupStep("first frame presented");
    if (m_FrameLimit == 0 || presented < m_FrameLimit)
        return;
    if (GetPendingWork() > 0 && presented < m_FrameLimit + kPendingWorkGraceFrames)
        return;
    Terminate();
}

namespace
{
std::atomic<const PendingWorkHooks*> gPendingWorkHooks { nullptr };
}

void SetPendingWorkHooks(const PendingWorkHooks* hooks)
{
    gPendingWorkHooks.store(hooks, std::memory_order_release);
}

int GetPendingWork()
{
    const PendingWorkHooks* hooks = gPendingWorkHooks.load(std::memory_order_acquire);
    return hooks != nullptr ? hooks->count() : 0;
}

std::vector<std::string> GetPendingWorkNames()
{
    const PendingWorkHooks* hooks = gPendingWorkHooks.load(std::memory_order_acquire);
    return hooks != nullptr && hooks->names != nullptr ? hooks->names() : std::vector<std::string>();
}

void Application::ResignActive()
{
    if (!m_Active)
        return;
    // A touch that is down when focus goes would otherwise never end, and a
    // key let go in another window would never come up.
    m_Touches.CancelAll(GetPlatformClock().Now());
    ReleaseKeys();
    m_SwallowedPointers.clear();
    m_SwallowedKeys.clear();
    m_Active = false;
    if (m_Delegate)
        m_Delegate->WillResignActive(*this);
}

void Application::BecomeActive()
{
    if (m_Active)
        return;
    // Focus can arrive before the window reports being shown again.
    LeaveBackground();
    m_Active = true;
    if (m_Delegate)
        m_Delegate->DidBecomeActive(*this);
}

void Application::LeaveBackground()
{
    if (!m_InBackground)
        return;
    m_InBackground = false;
    if (m_Delegate)
        m_Delegate->WillEnterForeground(*this);
}

void Application::ChangeKey(int key, bool down)
{
    const auto held = std::find(m_KeysHeld.begin(), m_KeysHeld.end(), key);
    if (down == (held != m_KeysHeld.end()))
        return;
    if (down)
        m_KeysHeld.push_back(key);
    else
        m_KeysHeld.erase(held);
    if (m_Delegate)
        m_Delegate->KeyChanged(*this, key, down);
}

void Application::ReleaseKeys()
{
    while (!m_KeysHeld.empty())
        ChangeKey(m_KeysHeld.back(), false);
}

bool Application::DismissOverlay()
{
    return m_OverlayHooks != nullptr && m_OverlayHooks->dismissOverlay();
}

namespace
{
bool Holds(const std::vector<int>& values, int value)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}

// Removes `value` and says whether it was there.
bool TakeFrom(std::vector<int>& values, int value)
{
    auto it = std::find(values.begin(), values.end(), value);
    if (it == values.end())
        return false;
    values.erase(it);
    return true;
}
} // namespace

void Application::HandleEvent(const PlatformEvent& given)
{
    const double now = GetPlatformClock().Now();
    // Pointers arrive in the points of the picture the window shows; the
    // phone's touches are in its screen's own points, whichever way it is held.
    PlatformEvent event = given;
    if (event.type == PlatformEvent::Type::PointerDown || event.type == PlatformEvent::Type::PointerMove
        || event.type == PlatformEvent::Type::PointerUp)
        event.location = PresentedToScreenPoint(event.location, Screen::GetMain().GetBounds().size, Device::GetCurrent().GetHeldOrientation());
    switch (event.type)
    {
    case PlatformEvent::Type::PointerDown:
        TakeFrom(m_SwallowedPointers, event.pointer);
        if (DismissOverlay())
            m_SwallowedPointers.push_back(event.pointer);
        else
            m_Touches.PointerDown(event.pointer, event.location, event.tapCount, now, m_KeyWindow);
        break;
    case PlatformEvent::Type::PointerMove:
        if (!Holds(m_SwallowedPointers, event.pointer))
            m_Touches.PointerMove(event.pointer, event.location, now);
        break;
    case PlatformEvent::Type::PointerUp:
        if (!TakeFrom(m_SwallowedPointers, event.pointer))
            m_Touches.PointerUp(event.pointer, event.location, now);
        break;
    case PlatformEvent::Type::FocusLost:
        ResignActive();
        break;
    case PlatformEvent::Type::FocusGained:
        BecomeActive();
        break;
    case PlatformEvent::Type::EnterBackground:
        ResignActive();
        if (!m_InBackground)
        {
            m_InBackground = true;
            if (m_Delegate)
                m_Delegate->DidEnterBackground(*this);
        }
        break;
    case PlatformEvent::Type::EnterForeground:
        LeaveBackground();
        break;
    case PlatformEvent::Type::MemoryWarning:
        if (m_Delegate)
            m_Delegate->DidReceiveMemoryWarning(*this);
        break;
    case PlatformEvent::Type::Quit:
        Terminate();
        break;
    case PlatformEvent::Type::TypeText:
        OnScreenKeyboard::Get().TypeText(event.text);
        break;
    case PlatformEvent::Type::DeleteBackward:
        OnScreenKeyboard::Get().DeleteBackward();
        break;
    case PlatformEvent::Type::Return:
        OnScreenKeyboard::Get().PressReturn();
        break;
    case PlatformEvent::Type::Key:
        if (event.down)
        {
            // Repeats of the press that closed a screen stay swallowed; a
            // repeat of a key the game holds is no new press.
            if (Holds(m_SwallowedKeys, event.key))
                break;
            if (!Holds(m_KeysHeld, event.key) && DismissOverlay())
            {
                m_SwallowedKeys.push_back(event.key);
                break;
            }
        }
        else if (TakeFrom(m_SwallowedKeys, event.key))
            break;
        ChangeKey(event.key, event.down);
        break;
    }
}
