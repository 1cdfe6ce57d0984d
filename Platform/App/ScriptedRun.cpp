/*
 * Holds the state of a scripted run and makes its frames wait for outstanding work. Beginning a
 * run installs a virtual clock that moves only when a frame advances it, while the waits are
 * bounded in real time. One wait runs between frames on the pacing thread, the other inside a
 * frame on the main thread. When either passes the bound, the failure is recorded and the
 * application is told to terminate.
 */
#include "ScriptedRun.h"

#include "Platform/App/Application.h"
#include "Platform/App/Clock.h"
#include "Platform/App/PendingWork.h"
#include "Platform/URLLoading/URLConnection.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>
#include <thread>

namespace
{
std::unique_ptr<VirtualClock> gScriptedClock;
std::atomic<bool> gScripted { false };
std::atomic<uint32_t> gSeed { 0 };
std::atomic<double> gPendingWorkSeconds { kScriptedPendingWorkTimeout };
std::atomic<bool> gFailed { false };

// Says which work outlived the bound and ends the run.
void StopOnPendingWork(Application* app, const std::vector<std::string>& names, const std::string& when)
{
    std::string list;
    for (const std::string& name : names)
        list += (list.empty() ? "" : "; ") + name;
    std::fprintf(stderr, "Error: scripted run: %zu piece(s) of work still pending after %g s, %s: %s; the run stops\n", names.size(),
        gPendingWorkSeconds.load(), when.c_str(), list.empty() ? "(unnamed)" : list.c_str());
    std::fflush(stderr);
    gFailed = true;
    if (app != nullptr)
        app->Terminate();
}
}

void BeginScriptedRun(uint32_t seed, double pendingWorkSeconds)
{
    gScriptedClock = std::make_unique<VirtualClock>();
    SetPlatformClock(gScriptedClock.get());
    gSeed = seed;
    gPendingWorkSeconds = pendingWorkSeconds;
    gFailed = false;
    // Set last, so a thread that sees the run as scripted also finds its seed and bound in place.
    gScripted = true;
}

void EndScriptedRun()
{
    if (!gScripted)
        return;
    gScripted = false;
    // The platform lets go of the clock before it is destroyed.
    SetPlatformClock(nullptr);
    gScriptedClock.reset();
}

bool ScriptedRunFailed()
{
    return gFailed.load();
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
    // Sixty calls move the clock on by one second.
    if (gScripted && gScriptedClock)
        gScriptedClock->Advance(kScriptedFramePeriod);
}

bool WaitForScriptedWork(Application& app)
{
    // Real time, because the virtual clock stands still during the wait and would never reach the
    // bound.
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
        // Tested after the count, so even a bound of 0 lets finished work pass.
        if (waited >= gPendingWorkSeconds.load())
        {
            std::vector<std::string> names;
            app.PerformOnMainThread([&names] {
                names = GetPendingWorkNames();
                const std::vector<std::string> connections = DescribeActiveURLConnections();
                names.insert(names.end(), connections.begin(), connections.end());
            }, true);
            StopOnPendingWork(&app, names, "before frame " + std::to_string(app.GetFramesPresented() + 1));
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void WaitForScriptedFrameWork()
{
    // After a failure the frame under way does not wait out the bound again.
    if (!gScripted || gFailed)
        return;
    const auto start = std::chrono::steady_clock::now();
    // URL connections are not counted here, unlike in WaitForScriptedWork: they belong to the main
    // thread, which this loop holds.
    while (GetPendingWork() > 0)
    {
        const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (waited >= gPendingWorkSeconds.load())
        {
            StopOnPendingWork(Application::Get(), GetPendingWorkNames(), "before the frame's messages");
            return;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}
