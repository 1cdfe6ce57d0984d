// The player's start-up on the Data folder that the data-building tool made
// from Content/: the global managers, the showcase as the first level, then
// the friends level in its place, then shutdown; and all of it again in the
// same process, as a second engine start finds what the first one's
// clean-up left.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Misc/PreloadLevelOperation.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Misc/RuntimeHooks.h"
#include "Runtime/Misc/ClassRegistration.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertyTable.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/File.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> ChildNames(Transform& transform)
{
    std::vector<std::string> names;
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        names.push_back(transform.GetChild(i)->GetGameObject().GetName());
    return names;
}

void LoadLevel(const std::string& levelPath, const std::string& sharedAssetsPath, int levelIndex, int mode)
{
    AsyncOperation* operation = LoadLevelAsync(levelPath, sharedAssetsPath, levelIndex, mode, true);
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    EXPECT_TRUE(operation->IsDone());
    operation->Release();
}

TEST(DataFolderStartup, BuiltDataStartsAndLoadsBothLevelsTwiceInOneProcess)
{
    const std::string data = QUARN_DATA_DIR;
    ASSERT_TRUE(IsFileCreated(data + "/mainData")) << "the build makes " << data;
    // Ids interned once per process (statics of the engine's code hold them)
    // must name the same properties in every start.
    const int mainTex = FastPropertyName("_MainTex").index;
    for (int start = 1; start <= 2; ++start)
    {
        SCOPED_TRACE("start " + std::to_string(start));

        SetMainThreadID(CurrentThreadID());
        SetBasePath(data);
        auto persistentManager = std::make_unique<PathNamePersistentManager>(0, 2);
        persistentManager->SetPathRemap(kResourcesLibraryPath, data + "/quarn default resources");

        InstallRuntimeHooks();
        ASSERT_TRUE(InitializeEngine());
        ASSERT_EQ("", PreloadGlobalManagers("mainData"));
        ASSERT_TRUE(InitializeEngineGraphics());
        // The shader language's globals and the default shader are made in
        // every start, not only in the process's first.
        ASSERT_NE(nullptr, Matscript::GetGlobalProperties());
        EXPECT_EQ(2147483647, GetGlobalMaximumShaderLOD());
        EXPECT_NE(nullptr, Shader::GetDefault());
        EXPECT_EQ(mainTex, FastPropertyName("_MainTex").index);
        ASSERT_EQ("", PlayerLoadGlobalManagers("mainData"));

        // Every registered global manager sits in its slot, read from mainData.
        const ManagerTable& table = GetManagerTable();
        int present = 0;
        for (int slot = 0; slot < kFirstLevelManager; ++slot)
        {
            if (table.classIDs[slot] == -1)
            {
                EXPECT_EQ(nullptr, table.managers[slot]) << "slot " << slot;
                continue;
            }
            ASSERT_NE(nullptr, table.managers[slot]) << "slot " << slot;
            EXPECT_EQ(table.classIDs[slot], table.managers[slot]->GetClassIDVirtual()) << "slot " << slot;
            EXPECT_TRUE(table.managers[slot]->IsPersistent()) << Object::ClassIDToString(table.classIDs[slot]) << " comes from mainData";
            ++present;
        }
        EXPECT_GE(present, 4);

        ResolveLevelGameManagers({});
        // The showcase (level 9, Sandbox) as the first level, as a start that names it loads it.
        LoadLevel("level8", "sharedassets9.assets", 9, kLoadFirstLevel);
        Quarn::GameObject* board = FindLiveGameObject("Board");
        ASSERT_NE(nullptr, board);
        Transform* boardTransform = board->QueryComponent<Transform>();
        ASSERT_NE(nullptr, boardTransform);
        EXPECT_EQ((std::vector<std::string> { "Ball", "Ball 2", "Floor" }), ChildNames(*boardTransform));
        Quarn::GameObject* camera = FindLiveGameObject("Main Camera");
        ASSERT_NE(nullptr, camera);
        EXPECT_EQ(nullptr, camera->QueryComponent<Transform>()->GetParent());
        const Vector3f& cameraPosition = camera->QueryComponent<Transform>()->GetLocalPosition();
        EXPECT_EQ(0.0f, cameraPosition.x);
        EXPECT_EQ(1.0f, cameraPosition.y);
        EXPECT_EQ(-10.0f, cameraPosition.z);
        EXPECT_TRUE(board->IsActive());

        // The friends level (level 5) replaces it.
        LoadLevel("level4", "sharedassets5.assets", 5, kLoadLevelReplace);
        EXPECT_EQ(nullptr, FindLiveGameObject("Board"));
        EXPECT_EQ(nullptr, FindLiveGameObject("Ball"));
        Quarn::GameObject* list = FindLiveGameObject("FriendsList");
        ASSERT_NE(nullptr, list);
        EXPECT_EQ((std::vector<std::string> { "FriendRow", "FriendsStatus" }), ChildNames(*list->QueryComponent<Transform>()));
        for (int slot = 0; slot < kFirstLevelManager; ++slot)
            EXPECT_EQ(table.classIDs[slot] != -1, table.managers[slot] != nullptr) << "slot " << slot;

        // Shutdown as the player does it.
        DestroyPreloadManager();
        CleanupEngine();
        EXPECT_EQ(0, Object::FindAllDerivedObjects(Object::GetClassIDStatic(), nullptr));
        EXPECT_EQ(nullptr, Matscript::GetGlobalProperties());
        EXPECT_EQ(-1, Object::StringToClassID("Transform")) << "the class registry goes with the engine";
        persistentManager.reset();
    }
}
} // namespace
