#include "Runtime/Misc/PreloadLevelOperation.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/PreloadData.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Serialize/PersistentManager.h"

namespace
{
void BuiltinCompleteLevelLoad(int levelIndex, const std::string& levelPath, const std::vector<int>& managerIDs)
{
    (void)levelIndex;
    DestroyLevelObjects();
    FinishLevelReplace(levelPath, managerIDs);
}

const LevelLoadHooks kBuiltinLevelLoad = { &BuiltinCompleteLevelLoad };
const LevelLoadHooks* gLevelLoadHooks = &kBuiltinLevelLoad;
} // namespace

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
