#pragma once

// Asynchronous loading: one background loading thread performs queued
// operations (reading a level and its shared assets through the persistent
// manager), one at a time, highest priority first; what must happen on the
// main thread (integrating the read objects, replacing or extending the
// scene) is handed back and run by the main thread's per-frame step, while
// the loading thread waits for it. Loading a level is one such operation
// (PreloadLevelOperation.h).
//
//     AsyncOperation* op = LoadLevelAsync ("level0", "sharedassets1.assets", 1, kLoadLevelReplace, false);
//     ... every frame: GetPreloadManager ().UpdatePreloading ();
//     ... op->IsDone (), op->GetProgress ()
//     op->Release ();
//
// An operation is queued (the queue holds a reference), then current (its
// Perform runs on the loading thread under the loading mutex), then waits for
// the main thread (when it has a main-thread part), then is finished: its
// completion callback runs and the queue's reference is released on the main
// thread. The thread starts with the first step that finds work and sleeps
// when idle until Stop.

#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Threads/WakeEvent.h"

#include <atomic>
#include <vector>

class PreloadManagerOperation : public AsyncOperation
{
public:
    bool IsDone() override { return m_Done.load(std::memory_order_acquire); }
    float GetProgress() override { return m_Progress.load(std::memory_order_acquire); }
    int GetPriority() override { return m_Priority.load(std::memory_order_relaxed); }
    void SetPriority(int priority) override { m_Priority.store(priority, std::memory_order_relaxed); }

    // Loading thread: the work.
    virtual void Perform() = 0;
    // Main thread, while the loading thread waits: the rest of the work.
    virtual void IntegrateMainThread() {}
    virtual bool HasMainThreadPart() { return false; }
    // True makes the next per-frame step wait until every operation completed.
    virtual bool MustCompleteNextFrame() { return false; }

    // The preload manager's wake-up of a main thread that waits for the
    // loading thread; set before Perform runs. Perform signals it when it
    // hands the main thread work of its own (integration).
    void SetMainThreadWake(WakeEvent* wake) { m_MainThreadWake = wake; }

protected:
    ~PreloadManagerOperation() override = default;

    void SetProgress(float progress) { m_Progress.store(progress, std::memory_order_release); }
    void SetDone() { m_Done.store(true, std::memory_order_release); }
    WakeEvent* GetMainThreadWake() const { return m_MainThreadWake; }

private:
    std::atomic<int> m_Priority{0};
    std::atomic<bool> m_Done{false};
    std::atomic<float> m_Progress{0.0f};
    WakeEvent* m_MainThreadWake = nullptr;
};

// What the preload manager tells the scripting side about its loading
// thread, which reads script behaviours and so must be known to the managed
// runtime while it runs. The scripting side installs them as the runtime
// starts and takes them away as it ends (InitializeMonoRuntime,
// ShutdownMonoRuntime); with none installed the thread runs unknown to the
// runtime. A thread keeps the hooks it started with.
struct LoadingThreadHooks
{
    // Main thread, just before the loading thread starts.
    void (*willStart)();
    // The loading thread: its first thing, and its last.
    void (*started)();
    void (*ending)();
};
// Null removes them.
void SetLoadingThreadHooks(const LoadingThreadHooks* hooks);

class PreloadManager
{
public:
    PreloadManager();
    // Stops first.
    ~PreloadManager();
    PreloadManager(const PreloadManager&) = delete;
    PreloadManager& operator=(const PreloadManager&) = delete;

    // Any thread: retains operation and appends it to the queue.
    void AddToQueue(PreloadManagerOperation* operation);

    // Main thread, once per frame: a single step, or, when some queued or
    // current operation must complete next frame, every operation to the end.
    void UpdatePreloading();
    // Main thread: starts the thread when there is work, uploads pending
    // textures, integrates thread-read objects within the budget of the
    // thread's priority, runs the main-thread part of the operation that
    // waits for it, then the finished operations' callbacks and releases.
    void UpdatePreloadingSingleStep();
    // Main thread: steps until nothing is queued or loading.
    void WaitForAllAsyncOperationsToComplete();

    // Main thread: whether it is inside UpdatePreloadingSingleStep (integrating
    // objects or running an operation's main-thread part), where the loading
    // thread waits for it and reads nothing.
    bool IsInMainThreadStep() const { return m_StepDepth > 0; }

    // Whether the loading thread is performing an operation.
    bool IsLoading();
    bool IsLoadingOrQueued();

    // The loading thread's priority class (Thread: 0 lowest, 1 below normal,
    // 2 normal, 4 highest); it also picks the per-frame integration budget.
    // Starting the thread sets 1.
    void SetThreadPriority(int priority) { m_Thread.SetPriority(priority); }
    int GetThreadPriority() const { return m_Thread.GetPriority(); }
    // Seconds of integration per frame for a priority class: 0.002, 0.004,
    // 0.010, 0.050 for 0, 1, 2, 4; 0.004 otherwise.
    static float IntegrationBudgetForPriority(int priority);

    // Main thread: asks the thread to quit, serving a main-thread part it
    // waits for, joins it, runs the finished operations' callbacks and drops
    // the operations still queued (their cleanups run, their callbacks do not).
    // The manager stays usable: the next step with work starts the thread again.
    void Stop();

private:
    static void* ThreadEntry(void* manager);
    void Run();
    void ProcessFinishedOperations();
    PreloadManagerOperation* TakeHighestPriorityOperation();

    Thread m_Thread;
    std::atomic<bool> m_QuitRequested{false};
    // Set by the loading thread as the last thing it does before it ends.
    std::atomic<bool> m_ThreadLeft{false};
    // Guards the queue, the finished list and the current operation.
    Mutex m_QueueMutex;
    // Held by the loading thread while it performs an operation.
    Mutex m_LoadingMutex;
    std::vector<PreloadManagerOperation*> m_Queue;
    std::vector<PreloadManagerOperation*> m_Finished;
    PreloadManagerOperation* m_Current = nullptr;
    // Set by the loading thread, taken by the main thread.
    std::atomic<PreloadManagerOperation*> m_WaitingForMainThread{nullptr};
    Semaphore m_IntegrationSemaphore;
    // Signalled for every queued operation, so the idle thread does not
    // sleep out its pause when work arrives.
    Semaphore m_WorkSemaphore;
    // Signalled by the loading thread whenever a main thread that waits for
    // it has something to do or to look at: an operation waits for its
    // main-thread part, finished, or allows integration; the thread ended.
    WakeEvent m_MainThreadWake;
    // Taken on the main thread as the thread starts, for the thread's life.
    const LoadingThreadHooks* m_ThreadHooks = nullptr;
    // Nesting of UpdatePreloadingSingleStep on the main thread.
    int m_StepDepth = 0;
};

// The manager, made on first use.
PreloadManager& GetPreloadManager();
PreloadManager* GetPreloadManagerPtr();
// Stops and deletes it; nothing when there is none.
void DestroyPreloadManager();
// Stops it when it exists.
void StopPreloadManager();
