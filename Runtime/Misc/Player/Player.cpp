#include "Runtime/Misc/Player/Player.h"

#include "External/StorePlugins/StorePlugins.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Filters/Particles/ParticleEmitter.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/Player/KeyboardDelegate.h"
#include "Runtime/Misc/Player/PlayerPrefs.h"
#include "Runtime/Misc/Player/QualitySettings.h"
#include "Runtime/Misc/Player/SystemInfo.h"
#include "Runtime/Misc/PreloadLevelOperation.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Misc/ClassRegistration.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Mono/MainThreadReleaseQueue.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

namespace
{
const char* const kMainDataName = "mainData";

void SendToActiveGameObjects(const MessageIdentifier& message, MessageData data)
{
    SendMessageToActiveGameObjects(message, data);
}

Quarn::GameObject* AsGameObject(Object* object)
{
    return object && object->IsDerivedFrom(Quarn::GameObject::GetClassIDStatic()) ? static_cast<Quarn::GameObject*>(object) : nullptr;
}

void ApplyQualitySettings()
{
    if (QualitySettings* quality = GetQualitySettingsPtr())
        quality->ApplySettings(-1, false);
}
} // namespace

// ---- Start-up ----

bool PlayerInitEngineNoGraphics(const std::string& dataFolder, const std::string& bundlePath)
{
    SetMainThreadID(CurrentThreadID());

    if (!IsFileCreated(AppendPathName(dataFolder, kMainDataName)))
    {
        ConsolePrintf("No mainData file was found, quitting player!\n");
        return false;
    }

    new PathNamePersistentManager(0, 2);
    SetBasePath(dataFolder);
    GetPersistentManager().SetPathRemap("library/quarn default resources", AppendPathName(bundlePath, "Data/quarn default resources"));
    // The player only reads its data folder.
    GetPersistentManager().SetUnchangingFolder(dataFolder);

    if (!InitializeEngine())
    {
        ConsolePrintf("PlayerInitEngineNoGraphics: InitializeEngine failed\n");
        return false;
    }
    static const LevelLoadHooks kLevelLoadHooks = { &PlayerCompleteLevelLoad };
    SetLevelLoadHooks(&kLevelLoadHooks);

    const std::string error = PreloadGlobalManagers(kMainDataName);
    if (!error.empty())
    {
        ConsolePrintf("PlayerInitEngineNoGraphics settings: %s\n", error.c_str());
        return false;
    }
    PreloadScriptManager(kMainDataName);
    SetPlayerEngineInitialized(true);
    return true;
}

bool PlayerInitEngineGraphics()
{
    if (!InitializeEngineGraphics())
    {
        ConsolePrintf("PlayerInitEngineGraphics: InitializeEngineGraphics failed\n");
        return false;
    }
    const std::string error = PlayerLoadGlobalManagers(kMainDataName);
    if (!error.empty())
    {
        ConsolePrintf("PlayerInitEngineGraphics: %s\n", error.c_str());
        return false;
    }
    Renderer::CreateIdentityTransform();
    return true;
}

bool PlayerLoadFirstLevel(const std::string& levelName)
{
    int index = 0;
    std::string levelFile = kMainDataName;
    BuildSettings* buildSettings = GetBuildSettingsPtr();
    if (!levelName.empty())
    {
        index = buildSettings ? buildSettings->GetLevelIndexByName(levelName) : -1;
        levelFile = buildSettings ? buildSettings->GetLevelFileName(index) : std::string();
        if (index < 0 || levelFile.empty())
        {
            ConsolePrintf("The first level '%s' is not a level of the build; its levels are:", levelName.c_str());
            for (int i = 0; buildSettings && i < buildSettings->GetLevelCount(); ++i)
                ConsolePrintf(" %s", buildSettings->GetLevelName(i).c_str());
            ConsolePrintf("\n");
            return false;
        }
    }
    // The first level is the game: without its own files there is none to
    // run, whether "mainData" holds it (read already for the global managers)
    // or a file of its own does.
    const std::string sharedAssets = Format("sharedassets%d.assets", index);
    const std::string fault = DescribeUnreadableLevelFiles(levelFile, sharedAssets);
    if (!fault.empty())
    {
        std::string shownName = levelName;
        if (shownName.empty() && buildSettings != nullptr)
            shownName = buildSettings->GetLevelName(index);
        ConsolePrintf("The first level '%s' couldn't be loaded because %s.\n", shownName.c_str(), fault.c_str());
        return false;
    }
    GetLoadedLevelState().Reset(index);
    ResolveLevelGameManagers(std::vector<int>());
    // Level 0's objects live in "mainData" beside the global managers; another
    // first level is read from its own file, and level 0's objects are never read.
    AsyncOperation* operation = LoadLevelAsync(levelFile, sharedAssets, index, kLoadFirstLevel, true);
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    operation->Release();
    ApplyQualitySettings();
    if (TimeManager* time = GetTimeManagerPtr())
        time->ResetTime();
    return true;
}

// ---- Levels ----

void CompleteLevelLoad(LoadedLevelState& state, int levelIndex, const std::string& sceneFile, const std::vector<int>& loadedObjects)
{
    HideKeyboardIfCreated();

    // Everything the surviving objects reference survives with them.
    std::set<SInt32> keep;
    for (int instanceID : state.keepSet)
    {
        if (Object* object = ResolveInstanceID(instanceID))
            CollectStrongPPtrs(*object, keep);
    }

    // The scene's destruction spares objects marked don't-save; active game
    // objects among them are inactive meanwhile.
    std::vector<int> markedHere;
    std::vector<int> deactivated;
    for (int instanceID : keep)
    {
        Object* object = Object::IDToPointer(instanceID);
        if (!object)
            continue;
        if ((object->GetHideFlags() & kHideFlagsDontSave) == 0)
        {
            markedHere.push_back(instanceID);
            object->Object::SetHideFlags(object->GetHideFlags() | kHideFlagsDontSave);
        }
        Quarn::GameObject* gameObject = AsGameObject(object);
        if (gameObject && gameObject->IsActive())
        {
            deactivated.push_back(instanceID);
            gameObject->Deactivate(kDeactivateForLevelLoad);
        }
    }

    DestroyLevelObjects();

    for (int instanceID : markedHere)
    {
        if (Object* object = Object::IDToPointer(instanceID))
            object->Object::SetHideFlags(object->GetHideFlags() & ~kHideFlagsDontSave);
    }

    state.loadedLevelIndex = levelIndex;
    FinishLevelReplace(sceneFile, loadedObjects);

    for (int instanceID : deactivated)
    {
        Quarn::GameObject* gameObject = AsGameObject(Object::IDToPointer(instanceID));
        if (gameObject && !gameObject->IsActive())
            gameObject->Activate();
    }

    SendToActiveGameObjects(kLevelWasLoaded, MessageData(levelIndex, kMessageDataInt));
    // Every level plays the same particles each time it is loaded.
    ResetParticleSystemRandomGenerators();
    if (TimeManager* time = GetTimeManagerPtr())
        time->SetLevelLoadOffset();
    ApplyQualitySettings();
}

void PlayerCompleteLevelLoad(int levelIndex, const std::string& sceneFile, const std::vector<int>& loadedObjects)
{
    CompleteLevelLoad(GetLoadedLevelState(), levelIndex, sceneFile, loadedObjects);
}


// ---- Quit and shutdown ----

bool PlayerPrepareQuit(bool force)
{
    if (!IsGlobalManagerLoaded(kPlayerSettingsManager))
        return true;

    InputManager* input = GetInputManagerPtr();
    if (input)
        input->SetShouldQuit(true);
    SendToActiveGameObjects(kApplicationQuit, MessageData());
    if (!force && input && !input->GetShouldQuit())
        return false;

    if (GameManager* network = GetManagerFromTableOrNull(kNetworkManager))
        network->OnPlayerQuit();
    if (GameManager* masterServer = GetManagerFromTableOrNull(kMasterServerInterfaceManager))
        masterServer->OnPlayerQuit();
    if (ScreenManager* screen = GetScreenManagerPtr())
    {
        screen->ApplyCursorShown(true);
        screen->SetCursorInsideWindow(false);
        screen->ApplyCursorLock(false);
        screen->SetCursorLock(false);
    }
    StopPreloadManager();
    return true;
}

bool PlayerCleanup(bool cleanupEverything, bool forceQuit)
{
    SetPlayerPauseStateOnly(kPlayerPausedWithNotification);
    if (!PlayerPrepareQuit(forceQuit))
    {
        SetPlayerPauseStateOnly(kPlayerRunning);
        return false;
    }

    // A store plug-in's worker may be inside a web call that waits on a
    // server: it ends before the engine it answers to, and long before the
    // exit tears down the network and TLS libraries under it.
    EndStorePluginRequests();
    DestroyPreloadManager();
    ProcessMainThreadReleases();
    // The plug-ins' worker has ended: nothing changes the settings folder's
    // files any more, so the saves that waited for the folder go last.
    PlayerPrefsSync(SaveUrgency::kLastChance);
    SaveDeferredUserFiles(SaveUrgency::kLastChance);
    if (cleanupEverything)
    {
        CleanupEngine();
        if (IsMonoRuntimeInitialized())
            ShutdownMonoRuntime();
    }
    InputShutdown();

    delete GetPersistentManagerPtr();
    ResetPlayerState();
    // The player's start asked for the assemblies' records; what starts the
    // runtime after it in the same process asks for itself.
    MonoManager::SetCheckAssemblyDigests(false);
    return true;
}
