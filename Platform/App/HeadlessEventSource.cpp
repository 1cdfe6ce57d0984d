/*
 * Holds injected events until enough frames were presented, then hands them to the application on
 * the dispatching thread. The mutex guards the pending list and the woken flag; Inject and Wake
 * set the flag before notifying, so a wake that comes before the wait is not lost.
 */
#include "HeadlessEventSource.h"

#include "Platform/App/Application.h"

#include <chrono>

void HeadlessEventSource::Inject(const PlatformEvent& event, uint64_t afterFrames)
{
    Inject(std::vector<ScriptedEvent> { { afterFrames, event } });
}

void HeadlessEventSource::Inject(const std::vector<ScriptedEvent>& script)
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Pending.insert(m_Pending.end(), script.begin(), script.end());
        m_Woken = true;
    }
    m_Condition.notify_all();
}

void HeadlessEventSource::DispatchEvents(Application& app)
{
    const uint64_t frames = app.GetFramesPresented();
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Compacts in place, keeping the order: at frame 2, events due after 0, 5 and 0 frames
        // leave the second one alone at the front.
        auto keep = m_Pending.begin();
        for (auto it = m_Pending.begin(); it != m_Pending.end(); ++it)
        {
            if (it->afterFrames <= frames)
                m_Due.push_back(it->event);
            else
                *keep++ = *it;
        }
        m_Pending.erase(keep, m_Pending.end());
    }
    // Delivered outside the lock: a handler may inject more.
    for (size_t i = 0; i < m_Due.size(); ++i)
    {
        app.HandleEvent(m_Due[i]);
        // Due events after the one that terminated the application are dropped by the clear below.
        if (app.IsTerminating())
            break;
    }
    m_Due.clear();
}

void HeadlessEventSource::WaitForEvents(double timeout)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Condition.wait_for(lock, std::chrono::duration<double>(timeout), [this] { return m_Woken; });
    // Several wakes before this point count as one.
    m_Woken = false;
}

void HeadlessEventSource::Wake()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Woken = true;
    }
    m_Condition.notify_all();
}
