#pragma once

// The event source with no window: nothing happens unless a test or a script
// injects it. The application's frame limit (Application::SetFrameLimit) ends
// a headless run.

#include "Platform/App/EventSource.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

struct ScriptedEvent
{
    // Delivered at the first dispatch after this many frames were presented;
    // 0 delivers it at the next dispatch.
    uint64_t afterFrames = 0;
    PlatformEvent event;
};

class HeadlessEventSource : public EventSource
{
public:
    // Any thread. Events that are due together are delivered in the order
    // they were injected.
    void Inject(const PlatformEvent& event, uint64_t afterFrames = 0);
    void Inject(const std::vector<ScriptedEvent>& script);

    void DispatchEvents(Application& app) override;
    void WaitForEvents(double timeout) override;
    void Wake() override;
    bool HasWindow() const override { return false; }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Condition;
    bool m_Woken = false;
    std::vector<ScriptedEvent> m_Pending;
    std::vector<PlatformEvent> m_Due;
};
