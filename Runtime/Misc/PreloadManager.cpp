#include "Runtime/Misc/PreloadManager.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/PreloadData.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Serialize/PersistentManager.h"

#include <mono/metadata/appdomain.h>
#include <mono/metadata/threads.h>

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

void BuiltinCompleteLevelLoad(int levelIndex, const std::string& levelPath, const std::vector<int>& managerIDs)
{
    (void)levelIndex;
    DestroyLevelObjects();
    FinishLevelReplace(levelPath, managerIDs);
}

const LevelLoadHooks kBuiltinLevelLoad = { &BuiltinCompleteLevelLoad };
const LevelLoadHooks* gLevelLoadHooks = &kBuiltinLevelLoad;
} // namespace

// ---- The level operation ----

PreloadLevelOperation* PreloadLevelOperation::LoadLevelAsync(const std::string& levelPath, const std::string& sharedAssetsPath, int levelIndex,
                                                             int mode, bool mustCompleteNextFrame)
{
    PreloadLevelOperation* operation = new PreloadLevelOperation();
    operation->m_LevelPath = levelPath;
    operation->m_SharedAssetsPath = sharedAssetsPath;
    operation->m_LevelIndex = levelIndex;
    operation->m_LoadMode = mode;
    operation->m_MustCompleteNextFrame = mustCompleteNextFrame;
    GetPreloadManager().AddToQueue(operation);
    return operation;
}

AsyncOperation* LoadLevelAsync(const std::string& levelPath, const std::string& sharedAssetsPath, int levelIndex, int mode, bool mustCompleteNextFrame)
{
    return PreloadLevelOperation::LoadLevelAsync(levelPath, sharedAssetsPath, levelIndex, mode, mustCompleteNextFrame);
}

void PreloadLevelOperation::Perform()
{
    PersistentManager& persistentManager = GetPersistentManager();

    if (!m_SharedAssetsPath.empty())
    {
        const int preloadDataID = persistentManager.InstanceIDFromPathAndLocalID(m_SharedAssetsPath, 1);
        Object* preloadData = Object::IDToPointerThreadSafe(preloadDataID);
        if (preloadData == nullptr)
            preloadData = persistentManager.ReadObjectThreaded(preloadDataID);
        if (preloadData != nullptr && preloadData->IsDerivedFrom(PreloadData::GetClassIDStatic()))
        {
            const std::vector<PPtr<Object>>& assets = static_cast<PreloadData*>(preloadData)->m_Assets;
            m_PreloadList.reserve(assets.size());
            for (const PPtr<Object>& asset : assets)
                m_PreloadList.push_back(asset.GetInstanceID());
        }
    }
    persistentManager.ReadObjectsThreaded(m_PreloadList.data(), static_cast<int>(m_PreloadList.size()));

    if (m_LevelPath.empty())
    {
        persistentManager.WaitUntilIntegrationQueueEmpty(GetMainThreadWake());
        SetProgress(1.0f);
        SetDone();
        return;
    }

    if (!m_SharedAssetsPath.empty())
        persistentManager.ReadFileThreaded(m_SharedAssetsPath, nullptr, nullptr, -1, false);
    persistentManager.WaitUntilIntegrationQueueEmpty(GetMainThreadWake());

    // The level's managers come first in its file; the global managers that
    // the first level's file ("mainData") holds before them are skipped.
    std::vector<int> loadList;
    int managerCount = 0;
    persistentManager.Lock();
    if (SerializedFile* file = persistentManager.GetSerializedFile(m_LevelPath))
    {
        std::vector<SInt32> localIDs;
        file->GetAllFileIDs(localIDs);
        size_t i = 0;
        for (; i < localIDs.size(); ++i)
        {
            const int classID = file->GetClassID(localIDs[i]);
            if (Object::IsDerivedFromClassID(classID, LevelGameManager::GetClassIDStatic()))
            {
                if (m_LoadMode != kLoadLevelAdditive || Object::IsDerivedFromClassID(classID, LightmapSettings::GetClassIDStatic()))
                {
                    loadList.push_back(localIDs[i]);
                    ++managerCount;
                }
                continue;
            }
            if (Object::IsDerivedFromClassID(classID, GlobalGameManager::GetClassIDStatic()))
                continue;
            break;
        }
        loadList.insert(loadList.end(), localIDs.begin() + static_cast<std::ptrdiff_t>(i), localIDs.end());
    }
    persistentManager.Unlock();

    m_LevelObjectIDs.assign(loadList.size(), 0);
    if (!loadList.empty())
        persistentManager.ReadFileThreaded(m_LevelPath, loadList.data(), m_LevelObjectIDs.data(), static_cast<int>(loadList.size()), true);
    m_ManagerIDs.assign(m_LevelObjectIDs.begin(), m_LevelObjectIDs.begin() + managerCount);
    SetProgress(0.9f);
}

void PreloadLevelOperation::IntegrateMainThread()
{
    Texture2D::ProcessPendingUploads();
    if (m_LevelPath.empty())
    {
        GetPersistentManager().IntegrateAllThreadedObjects();
    }
    else
    {
        switch (m_LoadMode)
        {
        case kLoadLevelReplace:
            gLevelLoadHooks->completeLevelLoad(m_LevelIndex, m_LevelPath, m_ManagerIDs);
            break;
        case kLoadLevelAdditive:
            GetPersistentManager().IntegrateAllThreadedObjects();
            ReleaseLevelFile(m_LevelPath, m_LevelObjectIDs);
            break;
        case kLoadFirstLevel:
            FinishLevelLoad(m_LevelPath, m_ManagerIDs);
            break;
        default:
            break;
        }
    }
    SetProgress(1.0f);
    SetDone();
}

void SetLevelLoadHooks(const LevelLoadHooks* hooks)
{
    gLevelLoadHooks = hooks != nullptr ? hooks : &kBuiltinLevelLoad;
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
    MonoThread* attached = nullptr;
    if (m_Domain != nullptr)
    {
        attached = mono_thread_attach(m_Domain);
        m_Domain = nullptr;
    }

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

    if (attached != nullptr)
        mono_thread_detach(attached);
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
        m_Domain = IsMonoRuntimeInitialized() ? mono_domain_get() : nullptr;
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
    m_Domain = nullptr;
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
