#include "Runtime/Misc/PreloadManager.h"

#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/PersistentManager.h"

namespace
{
// The loading thread's stack.
const size_t kLoadingThreadStackSize = 0x80000;
// How long the idle thread waits for work before it looks at the queue again.
const double kIdleSleep = 0.1;
// The longest a main thread that waits for the loader waits between steps;
// the loading thread wakes it as soon as there is something to do.
const double kWaitSleep = 0.02;
const double kStopSleep = 0.01;

PreloadManager* gPreloadManager = nullptr;
const LoadingThreadHooks* gLoadingThreadHooks = nullptr;
} // namespace

void SetLoadingThreadHooks(const LoadingThreadHooks* hooks)
{
    gLoadingThreadHooks = hooks;
}

// ---- The manager ----

PreloadManager::PreloadManager() = default;

PreloadManager::~PreloadManager()
{
    Stop();
}

void PreloadManager::AddToQueue(PreloadManagerOperation* operation)
{
    {
        Mutex::AutoLock lock(m_QueueMutex);
        operation->Retain();
        m_Queue.push_back(operation);
    }
    m_WorkSemaphore.Signal();
}

PreloadManagerOperation* PreloadManager::TakeHighestPriorityOperation()
{
    // The earliest queued wins among equal priorities.
    size_t chosen = 0;
    for (size_t i = 1; i < m_Queue.size(); ++i)
    {
        if (m_Queue[i]->GetPriority() > m_Queue[chosen]->GetPriority())
            chosen = i;
    }
    PreloadManagerOperation* operation = m_Queue[chosen];
    m_Queue.erase(m_Queue.begin() + static_cast<std::ptrdiff_t>(chosen));
    return operation;
}

void* PreloadManager::ThreadEntry(void* manager)
{
    static_cast<PreloadManager*>(manager)->Run();
    return nullptr;
}

void PreloadManager::Run()
{
    const LoadingThreadHooks* hooks = m_ThreadHooks;
    if (hooks != nullptr)
        hooks->started();

    while (!m_QuitRequested.load(std::memory_order_acquire))
    {
        m_QueueMutex.Lock();
        if (m_Queue.empty())
        {
            m_QueueMutex.Unlock();
            m_WorkSemaphore.WaitForSignal(kIdleSleep);
            continue;
        }
        PreloadManagerOperation* operation = TakeHighestPriorityOperation();
        m_Current = operation;
        m_QueueMutex.Unlock();

        m_LoadingMutex.Lock();
        operation->SetMainThreadWake(&m_MainThreadWake);
        operation->Perform();
        if (operation->HasMainThreadPart())
        {
            m_WaitingForMainThread.store(operation, std::memory_order_seq_cst);
            m_MainThreadWake.Signal();
            // The main thread clears the pointer before it runs the part and
            // signals after it, so the wait ends only once the part has run.
            do
                m_IntegrationSemaphore.WaitForSignal();
            while (m_WaitingForMainThread.load(std::memory_order_seq_cst) != nullptr);
        }
        {
            Mutex::AutoLock lock(m_QueueMutex);
            m_Finished.push_back(operation);
            m_Current = nullptr;
        }
        m_LoadingMutex.Unlock();
        m_MainThreadWake.Signal();
    }

    if (hooks != nullptr)
        hooks->ending();
    m_ThreadLeft.store(true, std::memory_order_release);
    m_MainThreadWake.Signal();
}

void PreloadManager::UpdatePreloading()
{
    bool mustComplete = false;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        for (PreloadManagerOperation* operation : m_Queue)
            mustComplete = mustComplete || operation->MustCompleteNextFrame();
        if (m_Current != nullptr)
            mustComplete = mustComplete || m_Current->MustCompleteNextFrame();
    }
    if (mustComplete)
        WaitForAllAsyncOperationsToComplete();
    else
        UpdatePreloadingSingleStep();
}

float PreloadManager::IntegrationBudgetForPriority(int priority)
{
    switch (priority)
    {
    case Thread::kLowestPriority:
        return 0.002f;
    case Thread::kBelowNormalPriority:
        return 0.004f;
    case Thread::kNormalPriority:
        return 0.010f;
    case Thread::kHighestPriority:
        return 0.050f;
    default:
        return 0.004f;
    }
}

void PreloadManager::UpdatePreloadingSingleStep()
{
    struct StepScope
    {
        explicit StepScope(int& depth) : m_Depth(depth) { ++m_Depth; }
        ~StepScope() { --m_Depth; }
        int& m_Depth;
    } scope(m_StepDepth);

    bool hasWork;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        hasWork = !m_Queue.empty();
    }
    // Not while stopping: a thread that has just left would be started again.
    if (hasWork && !m_Thread.IsRunning() && !m_QuitRequested.load(std::memory_order_acquire))
    {
        m_ThreadHooks = gLoadingThreadHooks;
        if (m_ThreadHooks != nullptr)
            m_ThreadHooks->willStart();
        m_Thread.SetPriority(Thread::kBelowNormalPriority);
        m_ThreadLeft.store(false, std::memory_order_release);
        m_Thread.Run(&ThreadEntry, this, kLoadingThreadStackSize);
    }

    Texture2D::ProcessPendingUploads();
    if (PersistentManager* persistentManager = GetPersistentManagerPtr())
        persistentManager->IntegrateThreadedObjects(IntegrationBudgetForPriority(m_Thread.GetPriority()));

    if (PreloadManagerOperation* waiting = m_WaitingForMainThread.load(std::memory_order_seq_cst))
    {
        m_WaitingForMainThread.store(nullptr, std::memory_order_seq_cst);
        waiting->IntegrateMainThread();
        m_IntegrationSemaphore.Signal();
    }

    ProcessFinishedOperations();
}

void PreloadManager::ProcessFinishedOperations()
{
    std::vector<PreloadManagerOperation*> finished;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        finished.swap(m_Finished);
    }
    for (PreloadManagerOperation* operation : finished)
    {
        operation->InvokeCompletionCallback();
        operation->Release();
    }
}

void PreloadManager::WaitForAllAsyncOperationsToComplete()
{
    while (IsLoadingOrQueued())
    {
        UpdatePreloadingSingleStep();
        // Objects the loading thread lets this thread integrate keep it busy;
        // otherwise it waits until the loading thread has something for it.
        PersistentManager* persistentManager = GetPersistentManagerPtr();
        const bool canIntegrate = persistentManager != nullptr && persistentManager->IsIntegrationEnabled() &&
                                  persistentManager->HasThreadedObjectsToIntegrate();
        if (!canIntegrate && m_WaitingForMainThread.load(std::memory_order_seq_cst) == nullptr)
            m_MainThreadWake.Wait(kWaitSleep);
    }
}

bool PreloadManager::IsLoading()
{
    if (!m_LoadingMutex.TryLock())
        return true;
    m_LoadingMutex.Unlock();
    return false;
}

bool PreloadManager::IsLoadingOrQueued()
{
    if (IsLoading())
        return true;
    Mutex::AutoLock lock(m_QueueMutex);
    return m_Current != nullptr || !m_Queue.empty();
}

void PreloadManager::Stop()
{
    m_QuitRequested.store(true, std::memory_order_release);
    m_WorkSemaphore.Signal();
    while (m_Thread.IsRunning() && !m_ThreadLeft.load(std::memory_order_acquire))
    {
        UpdatePreloadingSingleStep();
        if (m_WaitingForMainThread.load(std::memory_order_seq_cst) == nullptr)
            m_MainThreadWake.Wait(kStopSleep);
    }
    m_Thread.WaitForExit();
    ProcessFinishedOperations();

    Mutex::AutoLock lock(m_QueueMutex);
    for (PreloadManagerOperation* operation : m_Queue)
    {
        operation->CancelCompletionCallback();
        operation->Release();
    }
    m_Queue.clear();
    m_Finished.clear();
    m_QuitRequested.store(false, std::memory_order_release);
}

PreloadManager& GetPreloadManager()
{
    if (gPreloadManager == nullptr)
        gPreloadManager = new PreloadManager();
    return *gPreloadManager;
}

PreloadManager* GetPreloadManagerPtr()
{
    return gPreloadManager;
}

void DestroyPreloadManager()
{
    delete gPreloadManager;
    gPreloadManager = nullptr;
}

void StopPreloadManager()
{
    if (gPreloadManager != nullptr)
        gPreloadManager->Stop();
}
