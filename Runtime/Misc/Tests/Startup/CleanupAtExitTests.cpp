// An engine owned by a static object made after main began (as a benchmark
// program keeps its engine), cleaned up from the owner's destructor as the
// process exits. The exit destroys the function-local statics made after
// the owner before the owner itself: whatever the engine first used after
// its owner was made (a level's objects, shaders, messages, start-up steps)
// must still be there for the clean-up.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Misc/ClassRegistration.h"
#include "Runtime/Misc/PreloadLevelOperation.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Misc/RuntimeHooks.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/File.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace CleanupAtExit
{
const std::string kData = QUARN_DATA_DIR;

class StaticEngineOwner
{
public:
    StaticEngineOwner()
    {
        SetMainThreadID(CurrentThreadID());
        SetBasePath(kData);
        m_Files = std::make_unique<PathNamePersistentManager>(0, 2);
        m_Files->SetPathRemap(kResourcesLibraryPath, kData + "/quarn default resources");
        InstallRuntimeHooks();
        m_Ready = InitializeEngine();
    }
    ~StaticEngineOwner()
    {
        DestroyPreloadManager();
        CleanupEngine();
        m_Files.reset();
    }
    bool IsReady() const { return m_Ready; }

private:
    std::unique_ptr<PathNamePersistentManager> m_Files;
    bool m_Ready = false;
};

StaticEngineOwner& Owner()
{
    static StaticEngineOwner s_Owner;
    return s_Owner;
}

// The child: the owner, then a start and a level (the showcase, the first
// level a start may name), then the exit. Exits 2 when the start failed.
[[noreturn]] void StartLoadAndExit()
{
    if (!Owner().IsReady() || !PreloadGlobalManagers("mainData").empty() || !InitializeEngineGraphics() ||
        !PlayerLoadGlobalManagers("mainData").empty())
        std::exit(2);
    ResolveLevelGameManagers({});
    AsyncOperation* operation = LoadLevelAsync("level8", "sharedassets9.assets", 9, kLoadFirstLevel, true);
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    const bool loaded = operation->IsDone() && FindLiveGameObject("Board") != nullptr;
    operation->Release();
    std::exit(loaded ? 0 : 3);
}
} // namespace CleanupAtExit

TEST(CleanupAtExit, AStaticOwnersCleanUpAfterALevelFreesNothingTwice)
{
    ASSERT_TRUE(IsFileCreated(CleanupAtExit::kData + "/mainData")) << "the build makes " << CleanupAtExit::kData;
    // A process of its own, started afresh: every static is made in it as
    // the program makes it, none before by another test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(CleanupAtExit::StartLoadAndExit(), testing::ExitedWithCode(0), "");
}
