/*
 * Tests three ways of finding assets by name: the resource manager's container of paths, an asset
 * bundle's container, and the built-in table that leads from a name and class to an object in a
 * resources file. The first two are filled in memory, written to bytes and read into a new object,
 * so the checks see what survives storage. The built-in tests write a small resources file into
 * scratch data and restart before any lookup, so the assets have to come from that file.
 */
#include "Runtime/Misc/ResourceManager.h"

#include "Runtime/Misc/AssetBundle.h"
#include "Runtime/Misc/Tests/Assets/AssetTestSupport.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Utilities/Tests/LogCapture.h"
#include "Runtime/Utilities/Word.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace ResourceManagerTests
{

namespace
{

using AssetStandIn::Font;
using AssetStandIn::Material;
using AssetStandIn::Shader;

class ResourceManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { EnsureAssetTestsInitialized(); }
    void TearDown() override { ScratchData::DeleteAllObjects(); }

    // Reads a container of (key, instance ID) pairs into a new manager, in
    // the stored form (count, then key and reference per entry).
    ResourceManager* Loaded(const std::vector<std::pair<std::string, int>>& entries)
    {
        ResourceManager* source = NewObject<ResourceManager>();
        // Hinting at end() puts an equal key behind those already stored, so repeated paths keep
        // the order of the list. A key that sorts earlier still goes to its sorted place.
        for (const auto& [key, id] : entries)
            source->GetContainerInternal().emplace_hint(source->GetContainerInternal().end(), key, PPtr<Object>::FromInstanceID(id));
        std::vector<UInt8> bytes = WriteObjectBytes(*source);
        DeleteObjectLowLevel(source);
        ResourceManager* manager = NewObject<ResourceManager>();
        // A non-fatal check, because gtest's ASSERT macros need a function returning void and this
        // one returns the manager.
        EXPECT_TRUE(ReadObjectBytes(*manager, bytes));
        // Writing the new manager again must give the same bytes, so a lost duplicate or a changed
        // order shows up here before any lookup is made.
        EXPECT_EQ(bytes, WriteObjectBytes(*manager));
        return manager;
    }

    // Collects the IDs in iteration order without sorting, so callers can check the order of equal
    // keys. An empty range gives an empty vector.
    static std::vector<int> IDsIn(ResourceManager::Range range)
    {
        std::vector<int> ids;
        for (auto it = range.first; it != range.second; ++it)
            ids.push_back(it->second.GetInstanceID());
        return ids;
    }
};

TEST_F(ResourceManagerTest, PathsAreLookedUpInLowerCaseAndKeepTheirReadOrder)
{
    ResourceManager* manager = Loaded({ { "sounds/ping", 12 }, { "levels/one", 14 }, { "sounds/ping", 10 }, { "Menu/Title", 16 }, { "sounds/ping", 18 } });
    // Three of the five entries share one key, so a container with unique keys would hold only
    // three.
    ASSERT_EQ(5u, manager->GetContainer().size());

    const struct
    {
        const char* path;
        std::vector<int> ids;
    } cases[] = {
        { "sounds/ping", { 12, 10, 18 } }, // equal keys in read order, not by ID
        { "Sounds/PING", { 12, 10, 18 } },
        { "levels/one", { 14 } },
        { "menu/title", {} },              // stored with capitals: never found
        { "Menu/Title", {} },
        { "sounds", {} },
        { "", {} },
    };
    // Only the requested path is lowered, not the stored key: "Sounds/PING" becomes "sounds/ping"
    // and matches, while "Menu/Title" becomes "menu/title" and misses the key kept with its
    // capitals. "sounds" finds nothing because a leading part of a path is no match.
    for (const auto& c : cases)
        EXPECT_EQ(c.ids, IDsIn(manager->GetPathRange(c.path))) << c.path;
}

TEST_F(ResourceManagerTest, TheContainerIsAMapOfPathsToReferences)
{
    ResourceManager* manager = NewObject<ResourceManager>();
    EXPECT_TRUE(manager->SkipsReferenceWalk());
    TypeTree tree;
    GenerateObjectTypeTree(*manager, tree);
    EXPECT_EQ("ResourceManager", tree.m_Type);
    const TypeTree* container = GetTypeTreeChild(tree, "m_Container");
    ASSERT_NE(nullptr, container);
    EXPECT_EQ("map", container->m_Type);
    // The dotted path goes down through the map's array to its element type, the pair whose two
    // halves are checked below.
    const TypeTree* pair = GetTypeTreeChild(tree, "m_Container.Array.data");
    ASSERT_NE(nullptr, pair);
    EXPECT_EQ("pair", pair->m_Type);
    EXPECT_EQ("string", GetTypeTreeChild(*pair, "first")->m_Type);
    EXPECT_EQ("PPtr<Object>", GetTypeTreeChild(*pair, "second")->m_Type);

    // A reference to the table's own entry, so the assignment below registers the manager. The
    // entry has to be empty at this point, which also shows that no earlier test left a manager
    // behind.
    GameManager*& slot = GetManagerTable().managers[kResourceManager];
    EXPECT_EQ(nullptr, GetResourceManager());
    slot = manager;
    EXPECT_EQ(manager, GetResourceManager());
    EXPECT_EQ(ResourceManager::GetClassIDStatic(), GetManagerTable().classIDs[kResourceManager]);
    DeleteObjectLowLevel(manager);
    // Deleting the manager has to empty its table entry too, or the getter would hand out a
    // dangling pointer.
    EXPECT_EQ(nullptr, GetResourceManager());
}

TEST_F(ResourceManagerTest, AnAssetBundleRoundTripsWithRepeatedNames)
{
    AssetBundle* bundle = NewNamedAsset<AssetBundle>("bundle");
    EXPECT_EQ(kHideFlagsDontSave, bundle->GetHideFlags());
    EXPECT_TRUE(bundle->SkipsReferenceWalk());
    bundle->m_PreloadTable = { PPtr<Object>::FromInstanceID(20), PPtr<Object>::FromInstanceID(22) };
    // The braces fill preloadIndex, preloadSize and asset in that order. Here the size of 2 equals
    // the length of the preload table.
    bundle->m_MainAsset = { 0, 2, PPtr<Object>::FromInstanceID(24) };
    bundle->m_Container.emplace("b", AssetInfo{ 1, 1, PPtr<Object>::FromInstanceID(26) });
    bundle->m_Container.emplace("a", AssetInfo{ 0, 0, PPtr<Object>::FromInstanceID(28) });
    bundle->m_Container.emplace("b", AssetInfo{ 0, 1, PPtr<Object>::FromInstanceID(30) });
    std::vector<UInt8> bytes = WriteObjectBytes(*bundle);

    AssetBundle* copy = NewObject<AssetBundle>();
    ASSERT_TRUE(ReadObjectBytes(*copy, bytes));
    EXPECT_EQ(bytes, WriteObjectBytes(*copy));
    EXPECT_STREQ("bundle", copy->GetName());
    ASSERT_EQ(2u, copy->m_PreloadTable.size());
    EXPECT_EQ(22, copy->m_PreloadTable[1].GetInstanceID());
    EXPECT_EQ(24, copy->m_MainAsset.asset.GetInstanceID());
    EXPECT_EQ(2, copy->m_MainAsset.preloadSize);
    std::vector<int> order;
    for (const auto& [name, info] : copy->m_Container)
        order.push_back(info.asset.GetInstanceID());
    // Inserted as b (26), a (28), b (30). The container sorts by name and keeps equal names in
    // insertion order, which gives 28, 26, 30 after the round trip.
    EXPECT_EQ((std::vector<int>{ 28, 26, 30 }), order);

    // The list fixes the order of the fields as well as their names. Moving a field would change
    // the stored layout.
    EXPECT_EQ((std::vector<std::string>{ "m_Name", "m_PreloadTable", "m_Container", "m_MainAsset" }), FieldNames(*copy));
    TypeTree tree;
    GenerateObjectTypeTree(*copy, tree);
    EXPECT_EQ(2, tree.m_Version);
    const TypeTree* info = GetTypeTreeChild(tree, "m_Container.Array.data.second");
    ASSERT_NE(nullptr, info);
    EXPECT_EQ("AssetInfo", info->m_Type);
    std::vector<std::string> infoFields;
    // Joining name and type lets one comparison check the order, names and types of the nested
    // fields.
    for (const TypeTree& child : info->m_Children)
        infoFields.push_back(child.m_Name + ":" + child.m_Type);
    EXPECT_EQ((std::vector<std::string>{ "preloadIndex:int", "preloadSize:int", "asset:PPtr<Object>" }), infoFields);
}

// The built-in table against a default resources file holding a few of its
// assets: the Arial font and material, one shader, and a font where a
// material belongs.
class BuiltinResourceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Data = std::make_unique<ScratchData>();
        const std::string file = m_Data->PathOf("quarn default resources");
        // Sends the library path to a file in the scratch data, so writing and loading under that
        // path use the test's own file.
        m_Data->Manager().SetPathRemap(kResourcesLibraryPath, file);
        Persist(NewNamedAsset<Font>("Arial"), 10102);
        Persist(NewNamedAsset<Material>("Font Material"), 10100);
        Persist(NewNamedAsset<Shader>("Normal-VertexLit"), 6);
        // The table expects Default-Particle.mat, a material, under this local ID. Storing a font
        // there sets up the wrong-class case.
        Persist(NewNamedAsset<Font>("Impostor"), 10301);
        ASSERT_TRUE(m_Data->Manager().WriteFile(kResourcesLibraryPath));
        m_Data->Restart();
        // Set again after the restart, so that lookups through the library path still reach the
        // file just written.
        m_Data->Manager().SetPathRemap(kResourcesLibraryPath, file);
    }

    // The local ID is given explicitly because the built-in table finds an asset by its number in
    // the file. The name of the object plays no part in the lookup.
    void Persist(Object* object, int localID)
    {
        EXPECT_TRUE(m_Data->Manager().MakeObjectPersistent(object->GetInstanceID(), kResourcesLibraryPath, localID));
    }

    std::unique_ptr<ScratchData> m_Data;
    // Starts without a table, so each test has to call InitializeResources before it can find
    // anything.
    BuiltinResourceManager m_Builtin;
};

TEST_F(BuiltinResourceTest, AssetsAreFoundByExactNameAndClass)
{
    EXPECT_EQ(nullptr, m_Builtin.GetResource(Font::GetClassIDStatic(), "Arial.ttf")) << "before the table is initialised";
    m_Builtin.InitializeResources();
    ASSERT_TRUE(m_Builtin.IsInitialized());

    LogCapture log;
    Object* font = m_Builtin.GetResource(Font::GetClassIDStatic(), "Arial.ttf");
    // The same name as the font above. The class alone selects the other entry, and the names of
    // the loaded objects prove that two different assets came back.
    Object* material = m_Builtin.GetResource(Material::GetClassIDStatic(), "Arial.ttf");
    ASSERT_NE(nullptr, font);
    ASSERT_NE(nullptr, material);
    EXPECT_STREQ("Arial", font->GetName());
    EXPECT_STREQ("Font Material", material->GetName());
    // The same file as the library path, whatever the spelling it was registered with.
    EXPECT_EQ(kResourcesLibraryPath, ToLower(m_Data->Manager().GetPathName(font->GetInstanceID())));
    Object* shader = m_Builtin.GetResource(Shader::GetClassIDStatic(), "Normal-VertexLit.shader");
    ASSERT_NE(nullptr, shader);
    // A repeated lookup must return the object already loaded, not a second copy.
    EXPECT_EQ(shader, m_Builtin.GetResource(Shader::GetClassIDStatic(), "Normal-VertexLit.shader"));

    // Unknown (name, class) pairs: nothing, silently.
    EXPECT_EQ(nullptr, m_Builtin.GetResource(Font::GetClassIDStatic(), "arial.ttf"));
    // The key is the full name with its extension, although the font object itself is called
    // "Arial".
    EXPECT_EQ(nullptr, m_Builtin.GetResource(Font::GetClassIDStatic(), "Arial"));
    EXPECT_EQ(nullptr, m_Builtin.GetResource(Shader::GetClassIDStatic(), "Arial.ttf"));
    EXPECT_EQ(nullptr, m_Builtin.GetResource(Font::GetClassIDStatic(), ""));
    EXPECT_EQ(0, log.Total());
}

TEST_F(BuiltinResourceTest, AKnownAssetThatDoesNotLoadIsReported)
{
    m_Builtin.InitializeResources();
    // Capturing starts after the table is set up, so the two messages counted below can only come
    // from the two lookups.
    LogCapture log;
    // In the table, not in the file.
    EXPECT_EQ(nullptr, m_Builtin.GetResource(Material::GetClassIDStatic(), "Default-Diffuse.mat"));
    // In the file as another class.
    EXPECT_EQ(nullptr, m_Builtin.GetResource(Material::GetClassIDStatic(), "Default-Particle.mat"));
    const std::vector<std::string> messages = log.Take();
    ASSERT_EQ(2u, messages.size());
    // A find result of 0 means the message starts with this text. Whatever follows it is left
    // open.
    EXPECT_EQ(0u, messages[0].find("The resource Default-Diffuse.mat could not be loaded from the resource file!"));
    EXPECT_EQ(0u, messages[1].find("The resource Default-Particle.mat could not be loaded from the resource file!"));
}

TEST_F(BuiltinResourceTest, TheTableIsSortedAndItsIDsFollowRegistrationOrder)
{
    m_Builtin.InitializeResources();
    const std::vector<BuiltinResourceManager::Resource>& table = m_Builtin.GetResources();
    ASSERT_EQ(113u, table.size());
    EXPECT_EQ("Library/quarn default resources", m_Builtin.GetResourcePath());
    std::set<int> ids;
    for (size_t i = 0; i < table.size(); ++i)
    {
        ids.insert(table[i].instanceID);
        EXPECT_GT(table[i].instanceID, 0);
        EXPECT_LT(table[i].instanceID, 10000);
        if (i > 0)
        {
            const int order = table[i - 1].name.compare(table[i].name);
            // The comparison is strict for equal names, so no pair of name and class can occur
            // twice.
            EXPECT_TRUE(order < 0 || (order == 0 && table[i - 1].classID < table[i].classID)) << table[i].name;
        }
    }
    // The set drops duplicates, so equal sizes mean that every row has its own instance ID.
    EXPECT_EQ(table.size(), ids.size());

    // Gives -1 for a local ID missing from the table. That is below every valid ID, so a missing
    // number fails the loop below when it stands on the right-hand side, and the first number, 6,
    // is covered by the check against the smallest ID.
    auto idOf = [&](int localID) {
        auto it = std::find_if(table.begin(), table.end(), [&](const auto& r) { return r.localID == localID; });
        return it != table.end() ? it->instanceID : -1;
    };
    // Registration order: the shaders up to 208, then 10001, then 9000 ..., the
    // last row 13004; and that order runs through the IDs.
    const int order[] = { 6, 1, 208, 10001, 9000, 9003, 10100, 10103, 10104, 10202, 10205, 10300, 10402, 11000, 11026, 12000, 13004 };
    for (size_t i = 1; i < std::size(order); ++i)
        EXPECT_LT(idOf(order[i - 1]), idOf(order[i])) << order[i];
    EXPECT_EQ(*ids.begin(), idOf(6));
    EXPECT_EQ(*ids.rbegin(), idOf(13004));

    // "Arial.ttf" names three entries told apart by class.
    int arial = 0;
    for (const auto& r : table)
        arial += r.name == "Arial.ttf";
    EXPECT_EQ(3, arial);
    // Subtracting begin() turns the iterator into an index. The row has to exist, since end()
    // would index past the table.
    EXPECT_EQ(Font::GetClassIDStatic(), table[std::find_if(table.begin(), table.end(), [](const auto& r) { return r.localID == 10102; }) - table.begin()].classID);
}

} // namespace
} // namespace ResourceManagerTests
