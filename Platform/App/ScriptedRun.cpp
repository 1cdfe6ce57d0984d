#include "ScriptedRun.h"

#include "Platform/App/Application.h"
#include "Platform/App/Clock.h"
#include "Platform/App/PendingWork.h"
#include "Platform/URLLoading/URLConnection.h"

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <thread>

namespace
{
std::unique_ptr<VirtualClock> gScriptedClock;
std::atomic<bool> gScripted { false };
std::atomic<uint32_t> gSeed { 0 };
}

void BeginScriptedRun(uint32_t seed)
{
    gScriptedClock = std::make_unique<VirtualClock>();
    SetPlatformClock(gScriptedClock.get());
    gSeed = seed;
    gScripted = true;
}

void EndScriptedRun()
{
    if (!gScripted)
        return;
    gScripted = false;
    SetPlatformClock(nullptr);
    gScriptedClock.reset();
}

bool IsScriptedRun()
{
    return gScripted.load();
}

uint32_t GetScriptedRunSeed()
{
    return gSeed.load();
}

double GetScriptedRunSeconds()
{
    return GetPlatformClock().Now();
}

void AdvanceScriptedFrame()
{
    if (gScripted && gScriptedClock)
        gScriptedClock->Advance(kScriptedFramePeriod);
}

bool WaitForScriptedWork(Application& app)
{
    const auto start = std::chrono::steady_clock::now();
    for (;;)
    {
        // Asked on the main thread: the connections are its own.
        int pending = 0;
        if (!app.PerformOnMainThread([&pending] { pending = GetPendingWork() + GetActiveURLConnectionCount(); }, true))
            return false;
        if (pending == 0)
            return true;
        const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (waited >= kScriptedPendingWorkTimeout)
        {
            std::fprintf(stderr, "Error: scripted run: %d piece(s) of work still pending after %.0f s, before frame %" PRIu64 "; the run goes on\n",
                pending, kScriptedPendingWorkTimeout, app.GetFramesPresented() + 1);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void WaitForScriptedFrameWork()
{
    // Work that outlived one wait is not waited for again, in this frame or
    // later ones, until nothing is pending: a request that never ends would
    // otherwise hold every frame for the whole timeout.
    static bool s_GaveUp = false;
    if (!gScripted)
        return;
    const auto start = std::chrono::steady_clock::now();
    for (int pending = GetPendingWork(); pending > 0; pending = GetPendingWork())
    {
        if (s_GaveUp)
            return;
        const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (waited >= kScriptedPendingWorkTimeout)
        {
            std::fprintf(stderr, "Error: scripted run: %d piece(s) of work still pending after %.0f s, before the frame's messages; the frame goes on\n",
                pending, kScriptedPendingWorkTimeout);
            s_GaveUp = true;
            return;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    s_GaveUp = false;
}
