// A prefab file damaged on purpose: loading it repairs the hierarchy with a
// logged error per fault, and a copy of what is left is a sound hierarchy.

#include "Tools/DataBuilder/Tests/DataBuilderTestSupport.h"

#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Misc/CloneObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tools/DataBuilder/JsonObjectTransfer.h"

#include <gtest/gtest.h>

namespace
{

// Shared between the log callback, which appends, and the test, which clears it before loading and
// reads it once the callback is removed. The callback is a plain function without captures, so the
// list has to live outside the test body.
std::vector<std::string>& DamagedPrefabErrors()
{
    static std::vector<std::string> s_Errors;
    return s_Errors;
}

void RecordDamagedPrefabError(const std::string& message, const std::string&, LogType type)
{
    // Other log types are dropped, so a plain message that happens to hold an expected text cannot
    // satisfy the checks.
    if (type == kLogTypeError || type == kLogTypeAssert || type == kLogTypeException)
        DamagedPrefabErrors().push_back(message);
}

// P is the root: its transform lists its child C twice, lists the
// transform of S (whose father is C) and lists itself through C, which
// names P's transform as its child. P's game object lists a component that
// belongs to Other and one that the file does not hold.
const std::vector<StoredEntry> kDamagedPrefab = {
    { "GameObject", 1, R"({"m_Name": "P", "m_IsActive": false,
                           "m_Component": [[4, "#2"], [172, "#10"], [172, "#99"]]})" },
    { "Transform", 2, R"({"m_GameObject": "#1", "m_Children": ["#4", "#4", "#6"]})" },
    { "GameObject", 3, R"({"m_Name": "C", "m_IsActive": false, "m_Component": [[4, "#4"]]})" },
    { "Transform", 4, R"({"m_GameObject": "#3", "m_Father": "#2", "m_Children": ["#2", "#6"]})" },
    { "GameObject", 5, R"({"m_Name": "S", "m_IsActive": false, "m_Component": [[4, "#6"]]})" },
    { "Transform", 6, R"({"m_GameObject": "#5", "m_Father": "#4"})" },
    { "GameObject", 9, R"({"m_Name": "Other", "m_IsActive": false, "m_Component": [[172, "#10"]]})" },
    { "ToolAssetUser", 10, R"({"m_GameObject": "#9"})" },
};

TEST(DamagedPrefab, LoadingRepairsTheHierarchyWithAnErrorPerFaultAndTheCopyIsSound)
{
    EnsureDataBuilderTestEngine();
    ScratchFolder folder;
    const std::string fileName = "damaged.assets";
    WriteStoredFiles(folder.Path(), { { fileName, kDamagedPrefab } });

    // The list is static and outlives a run, so a repeated run would otherwise find the errors of
    // the one before.
    DamagedPrefabErrors().clear();
    SetLogCallback(&RecordDamagedPrefabError, false);
    std::vector<int> loadedIDs;
    {
        PathNamePersistentManager reader(0, 2);
        reader.SetPathRemap(fileName, folder / fileName);
        // The ID is noted before the load, so the cleanup below covers whatever the load creates.
        auto load = [&](int localID) {
            const int id = reader.InstanceIDFromPathAndLocalID(fileName, localID);
            loadedIDs.push_back(id);
            return reader.LoadObject(id);
        };
        auto* root = dynamic_cast<Quarn::GameObject*>(load(1));
        ASSERT_NE(nullptr, root);
        // Loads the rest too, including Other, which P's hierarchy does not reach. Local ID 1
        // comes round again, so loadedIDs ends with nine entries for eight stored objects.
        for (const StoredEntry& entry : kDamagedPrefab)
            load(entry.localID);

        EXPECT_FALSE(root->IsActive());
        ASSERT_EQ(1, root->GetComponentCount()) << "the other game object's component and the missing one are dropped";
        Transform* rootTransform = root->QueryComponent<Transform>();
        ASSERT_NE(nullptr, rootTransform);
        // Transform 2 names no father, but C lists it as a child; a null parent shows that this
        // entry did not attach P below C.
        EXPECT_EQ(nullptr, rootTransform->GetParent());
        ASSERT_EQ(1, rootTransform->GetChildrenCount()) << "C once; S is C's";
        Transform* child = rootTransform->GetChild(0);
        EXPECT_STREQ("C", child->GetGameObject().GetName());
        // C lists #2 and #6 and only #6 may stay. Keeping #2 would close the loop P, C, P, and a
        // walk down the children would never end.
        ASSERT_EQ(1, child->GetChildrenCount()) << "P is not its own grandchild";
        EXPECT_STREQ("S", child->GetChild(0)->GetGameObject().GetName());

        auto* copy = dynamic_cast<Quarn::GameObject*>(CloneObject(root));
        ASSERT_NE(nullptr, copy);
        // The source is inactive, as asserted above, yet its clone is expected to be active.
        EXPECT_TRUE(copy->IsActive());
        ASSERT_EQ(1, copy->GetComponentCount());
        Transform* copiedRoot = copy->QueryComponent<Transform>();
        ASSERT_EQ(1, copiedRoot->GetChildrenCount());
        ASSERT_EQ(1, copiedRoot->GetChild(0)->GetChildrenCount());
        EXPECT_STREQ("S", copiedRoot->GetChild(0)->GetChild(0)->GetGameObject().GetName());
        // The clone's ID is not in loadedIDs, so the loop below would not delete it.
        DestroyObjectImmediately(copy);

        for (int id : loadedIDs)
        {
            // Looked up again by ID rather than kept as a pointer: P's ID is listed twice, and an
            // object may already be gone when its turn comes.
            if (Object* object = Object::IDToPointer(id))
                DeleteObjectLowLevel(object);
        }
    }
    // Removed only after the reader's scope closes, so errors logged during cleanup are recorded
    // as well.
    SetLogCallback(nullptr, false);

    const std::vector<std::string>& errors = DamagedPrefabErrors();
    // Matches part of a message, so text around the expected words does not matter; neither order
    // nor number of errors is checked.
    auto logged = [&](const std::string& text) {
        for (const std::string& error : errors)
        {
            if (error.find(text) != std::string::npos)
                return true;
        }
        return false;
    };
    std::string all;
    for (const std::string& error : errors)
        all += error + "\n";
    // The third text fits the second #4 in P's child list, the fourth #6 in that list, whose
    // father is #4. A miss prints every recorded error.
    for (const char* expected : { "Component ToolAssetUser could not be loaded when loading game object. Cleaning up!",
                                  "Failed to load component (ToolAssetUser)! Removing it!", "Transform child is listed twice",
                                  "Transform child has another parent" })
        EXPECT_TRUE(logged(expected)) << expected << "\n" << all;
}

} // namespace
