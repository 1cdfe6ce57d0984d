/*
 * Runs the data builder on small content folders and on the committed content, and checks what it
 * writes. Most tests write JSON sources, build, and load the result through a persistent manager
 * to inspect fields, references and which file an object landed in. Others expect a refusal with a
 * given message and an unchanged data folder, or run the tool as a process and read its exit code.
 * Many tests start from one sample content and count on the local IDs its objects get, so a change
 * to it shifts those numbers. Loaded objects and tags are process-wide and must be cleaned up
 * after use.
 */
#include "Tools/DataBuilder/Tests/DataBuilderTestSupport.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/BaseClasses/TextAsset.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Dynamics/HingeJoint.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Filters/Deformation/SkinnedMeshRenderer.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/CloneObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Mono/AssemblyDigest.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Tools/DataBuilder/GeneratedFileCache.h"
#include "Tools/DataBuilder/PrecompiledCode.h"
#include "cmake/ShellWord.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <tuple>

namespace
{

// Two levels, a settings manager and an asset group: level 0 reaches Red and,
// through it, Green; level 1 reaches Blue; nothing reaches Unused.
const std::map<std::string, std::string> kSampleContent = {
    { "BuildSettings.json", R"({ "levels": ["Scenes/A.json", "Scenes/B.json"] })" },
    { "Settings/TagManager.json", R"({ "class": "TagManager", "tags": ["Ball", ""], "User Layer 8": "Balls" })" },
    { "Scenes/A.json", R"({
        // comments are allowed
        "gameObjects": [
            { "m_Name": "Camera", "m_Layer": 8,
              "components": [ { "class": "ToolAssetUser", "m_Asset": "Assets/Shared:Red" } ] }
        ],
        "objects": [
            { "class": "ToolProbe", "name": "probe", "m_Target": "Camera.ToolAssetUser", "m_Count": 42 }
        ]
    })" },
    { "Scenes/B.json", R"({
        "gameObjects": [
            { "m_Name": "Root", "m_IsActive": false,
              "components": [ { "class": "ToolAssetUser", "m_Asset": "Assets/Shared:Blue" } ] }
        ]
    })" },
    { "Assets/Shared.json", R"({
        "objects": [
            { "class": "ToolAsset", "name": "Red", "m_Name": "Red", "m_Link": "Green" },
            { "class": "ToolAsset", "name": "Green", "m_Name": "Green", "m_Weight": 3 },
            { "class": "ToolAsset", "name": "Blue", "m_Name": "Blue" },
            { "class": "ToolAsset", "name": "Unused" }
        ]
    })" },
};

// Reads a built file's header and object table with no persistent manager, so no object is
// created. A file the reader does not accept gives null, which the caller has to check before use.
std::unique_ptr<SerializedFile> OpenFile(const std::string& path)
{
    auto file = std::make_unique<SerializedFile>();
    std::unique_ptr<ResourceImage> images[kNbResourceImages];
    if (!file->InitializeReadFromFile(path, images, 0x4000, 2, 0))
        return nullptr;
    return file;
}

// The IDs come in the order the table is walked. The tests compare them with ascending lists, so
// the order counts as well as the content.
std::vector<SInt32> LocalIDs(const SerializedFile& file)
{
    std::vector<SInt32> ids;
    for (const auto& entry : file.GetObjectTable())
        ids.push_back(entry.first);
    return ids;
}

// Checks the sample build from the outside in: the set of files, each file's header and object
// table, the raw metadata bytes of mainData, and last the class in each manager slot.
TEST_F(DataBuilderTest, WritesFilesThePlayerAccepts)
{
    WriteContent(kSampleContent);
    ASSERT_TRUE(Build()) << AllErrors();
    // One warning in all: no level reaches Unused. Green gets none although no scene names it,
    // since Red links to it and level 0 reaches Red.
    ASSERT_EQ(1u, m_Messages.warnings.size());
    EXPECT_NE(std::string::npos, m_Messages.warnings[0].find("Assets/Shared.json: \"Unused\" (ToolAsset): no level refers to it"));

    std::set<std::string> names;
    for (const auto& entry : ReadFolder(m_Data.Path()))
        names.insert(entry.first);
    // The first level lives in mainData and the second in level0, so a level's file number is one
    // behind its index. Shared assets are numbered by the index itself: level 0 has
    // sharedassets0.assets and level 1 has sharedassets1.assets.
    EXPECT_EQ((std::set<std::string>{ "mainData", "level0", "sharedassets0.assets", "sharedassets1.assets" }), names);

    // mainData is not in this map; its IDs depend on the manager table and are worked out further
    // down.
    const std::map<std::string, std::vector<SInt32>> expectedScene = {
        { "level0", { 1, 2, 3, 4 } },                 // default render and lightmap settings, Root, its component
        { "sharedassets0.assets", { 1, 2 } },         // Red, Green
        { "sharedassets1.assets", { 1 } },            // Blue
    };
    for (const std::string& name : DataFileNames(2))
    {
        SCOPED_TRACE(name);
        std::unique_ptr<SerializedFile> file = OpenFile(m_Data / name);
        ASSERT_NE(nullptr, file);
        EXPECT_EQ(8, file->GetFileVersion());
        EXPECT_EQ("3.3.0f4", file->GetVersionString());
        EXPECT_EQ(9, file->GetTargetPlatform());
        EXPECT_FALSE(file->IsBigEndian());
        // An object's data must start on a multiple of four bytes within the data part of the
        // file.
        for (const auto& [localID, info] : file->GetObjectTable())
            EXPECT_EQ(0, info.byteStart % 4) << "object " << localID;
        auto expected = expectedScene.find(name);
        if (expected != expectedScene.end())
        {
            EXPECT_EQ(expected->second, LocalIDs(*file));
        }
    }

    // The metadata carries no type trees: byte order, version string, target
    // platform, then a type-tree count of 0.
    const std::string bytes = ReadFolder(m_Data.Path())["mainData"];
    // Puts four bytes together by hand, highest first, because these header numbers are big-endian
    // although the file's object data is not. The casts to UInt8 matter: a plain char of 0x80 or
    // more may be negative and would spoil the upper bits when widened.
    auto bigEndian = [&](size_t at) {
        return (UInt32(UInt8(bytes[at])) << 24) | (UInt32(UInt8(bytes[at + 1])) << 16) | (UInt32(UInt8(bytes[at + 2])) << 8) | UInt8(bytes[at + 3]);
    };
    // The second header number is the length of the whole file and the first that of the metadata,
    // which stands at the end. In a file of 1000 bytes with 200 of metadata, reading starts at
    // 800.
    ASSERT_EQ(bytes.size(), bigEndian(4));
    size_t at = bytes.size() - bigEndian(0);
    EXPECT_EQ(0, bytes[at++]);
    EXPECT_EQ(std::string("3.3.0f4"), bytes.c_str() + at);
    // The version string has seven characters and a terminating zero, so the platform number
    // starts eight bytes on.
    at += 8;
    SInt32 platform;
    SInt32 typeTrees;
    // By now the position is nine bytes past the start of the metadata, with no promise of
    // alignment, so the two numbers are copied out and not read through a cast pointer.
    std::memcpy(&platform, bytes.data() + at, 4);
    std::memcpy(&typeTrees, bytes.data() + at + 4, 4);
    EXPECT_EQ(9, platform);
    EXPECT_EQ(0, typeTrees);

    // mainData: every registered global manager in its slot, then level 0
    // densely from 18, its level managers first (the default render and
    // lightmap settings: the scene has none of its own).
    std::unique_ptr<SerializedFile> mainData = OpenFile(m_Data / "mainData");
    ASSERT_NE(nullptr, mainData);
    std::vector<SInt32> expected;
    // A manager's local ID is its slot plus one, since local IDs start at 1. A slot whose class is
    // -1 has no manager and leaves a gap in the IDs, which the file must show too.
    for (int slot = 0; slot < kFirstLevelManager; ++slot)
    {
        const int classID = GetManagerTable().classIDs[slot];
        if (classID == -1)
            continue;
        expected.push_back(slot + 1);
        EXPECT_EQ(classID, mainData->GetClassID(slot + 1)) << "slot " << slot;
    }
    // Five objects follow the managers: the render settings, the lightmap settings, Camera, its
    // ToolAssetUser and the probe, in that order.
    for (SInt32 id = 18; id <= 22; ++id)
        expected.push_back(id);
    EXPECT_EQ(expected, LocalIDs(*mainData));
    EXPECT_EQ(RenderSettings::GetClassIDStatic(), mainData->GetClassID(18));
    EXPECT_EQ(LightmapSettings::GetClassIDStatic(), mainData->GetClassID(19));
    EXPECT_EQ(Quarn::GameObject::GetClassIDStatic(), mainData->GetClassID(20));
    EXPECT_EQ(ToolAssetUser::GetClassIDStatic(), mainData->GetClassID(21));
    EXPECT_EQ(ToolProbe::GetClassIDStatic(), mainData->GetClassID(22));
}

// A library group offers its objects: those a level reaches are built as
// any group's, the others are left out without the warning an ordinary
// group's unreached object gets; "library" takes only true or false.
TEST_F(DataBuilderTest, ALibraryGroupLeavesOutWhatNothingReachesQuietly)
{
    // Only the level's reach decides what is built: Scenes/B refers to Blue and to Taken, so both
    // land in the second level's shared assets. Offered is passed over in silence, while Unused,
    // in an ordinary group, still draws its warning.
    std::map<std::string, std::string> content = kSampleContent;
    content["Assets/Library.json"] = R"({ "library": true, "objects": [
        { "class": "ToolAsset", "name": "Offered", "m_Name": "Offered" },
        { "class": "ToolAsset", "name": "Taken", "m_Name": "Taken" } ] })";
    content["Scenes/B.json"] = R"({ "gameObjects": [
        { "m_Name": "Root", "components": [ { "class": "ToolAssetUser", "m_Asset": "Assets/Shared:Blue" } ] },
        { "m_Name": "Taker", "components": [ { "class": "ToolAssetUser", "m_Asset": "Assets/Library:Taken" } ] } ] })";
    WriteContent(content);
    ASSERT_TRUE(Build()) << AllErrors();
    ASSERT_EQ(1u, m_Messages.warnings.size()) << m_Messages.warnings.back();
    EXPECT_NE(std::string::npos, m_Messages.warnings[0].find("\"Unused\" (ToolAsset): no level refers to it"));
    std::unique_ptr<SerializedFile> shared = OpenFile(m_Data / "sharedassets1.assets");
    ASSERT_NE(nullptr, shared);
    EXPECT_EQ(2u, LocalIDs(*shared).size()) << "Blue and Taken, not Offered";

    // The same content builds once "library" is a proper flag, so the refusal here comes from the
    // string alone.
    content["Assets/Library.json"] = R"({ "library": "yes", "objects": [] })";
    WriteContent(content);
    EXPECT_FALSE(Build());
    EXPECT_TRUE(HasError("Assets/Library.json")) << AllErrors();
}

TEST_F(DataBuilderTest, ObjectsLoadBackWithTheirReferencesResolved)
{
    WriteContent(kSampleContent);
    ASSERT_TRUE(Build()) << AllErrors();

    // Collects what has to be deleted by hand at the end, including the objects that came in
    // through references and were not asked for directly.
    std::vector<Object*> loaded;
    {
        PathNamePersistentManager manager(0, 2);
        for (const std::string& name : DataFileNames(2))
            manager.SetPathRemap(name, m_Data / name);
        // Turns a file and a local ID into an instance ID and loads the object. A failed load is
        // returned as null and not noted for deletion, so the caller's ASSERT can report it.
        auto load = [&](const std::string& path, int localID) {
            Object* object = manager.LoadObject(manager.InstanceIDFromPathAndLocalID(path, localID));
            if (object != nullptr)
                loaded.push_back(object);
            return object;
        };

        // kTagManager is the slot, and the local ID is one more. Loading the object is what puts
        // its tags and layers into the global table, which the two checks below look up by name.
        Object* tags = load("mainData", kTagManager + 1);
        ASSERT_NE(nullptr, tags);
        EXPECT_EQ(20000, StringToTag("Ball"));
        EXPECT_EQ(8, LayerNameToIndex("Balls"));

        // After the level's two settings managers.
        auto* camera = dynamic_cast<Quarn::GameObject*>(load("mainData", 20));
        ASSERT_NE(nullptr, camera);
        EXPECT_STREQ("Camera", camera->GetName());
        EXPECT_EQ(8u, camera->GetLayer());
        EXPECT_TRUE(camera->IsActive());
        ASSERT_EQ(1, camera->GetComponentCount());
        auto* user = dynamic_cast<ToolAssetUser*>(camera->GetComponentPtrAtIndex(0));
        ASSERT_NE(nullptr, user);
        // The component was loaded along with its game object and did not pass through the load
        // helper, so it has to be noted by hand; the same goes for the assets reached below.
        loaded.push_back(user);
        EXPECT_EQ(camera, user->GetGameObjectPtr());

        // Following the reference is what loads the asset, here out of sharedassets0.assets, a
        // file the test has not asked for anything from.
        auto* red = dynamic_cast<ToolAsset*>(user->m_Asset.operator->());
        ASSERT_NE(nullptr, red);
        loaded.push_back(red);
        EXPECT_STREQ("Red", red->GetName());
        EXPECT_EQ("sharedassets0.assets", manager.GetPathName(red->GetInstanceID()));
        auto* green = dynamic_cast<ToolAsset*>(&*red->m_Link);
        ASSERT_NE(nullptr, green);
        loaded.push_back(green);
        EXPECT_EQ(3.0f, green->m_Weight);

        auto* probe = dynamic_cast<ToolProbe*>(load("mainData", 22));
        ASSERT_NE(nullptr, probe);
        EXPECT_EQ(42, probe->m_Count);
        // The scene names the target as "Camera.ToolAssetUser". Equal instance IDs show that this
        // name led to the very component Camera lists.
        EXPECT_EQ(user->GetInstanceID(), probe->m_Target.GetInstanceID());

        // Local IDs 1 and 2 of level0 are the two default settings objects, so the first game
        // object is 3.
        auto* root = dynamic_cast<Quarn::GameObject*>(load("level0", 3));
        ASSERT_NE(nullptr, root);
        EXPECT_FALSE(root->IsActive());
        auto* rootUser = dynamic_cast<ToolAssetUser*>(root->GetComponentPtrAtIndex(0));
        ASSERT_NE(nullptr, rootUser);
        loaded.push_back(rootUser);
        auto* blue = dynamic_cast<ToolAsset*>(&*rootUser->m_Asset);
        ASSERT_NE(nullptr, blue);
        loaded.push_back(blue);
        EXPECT_EQ("sharedassets1.assets", manager.GetPathName(blue->GetInstanceID()));

        // Deleting one pointer twice would free it twice, so repeated entries are dropped.
        // std::unique removes neighbours only, hence the sort. The deletion stays inside the
        // block, while the manager the objects came from still exists.
        std::sort(loaded.begin(), loaded.end());
        loaded.erase(std::unique(loaded.begin(), loaded.end()), loaded.end());
        for (Object* object : loaded)
            DeleteObjectLowLevel(object);
    }
    // The sample's Ball tag and Balls layer would otherwise stay in the global table for the tests
    // that follow.
    TagManager::RegisterDefaultTagsAndLayers();
}

// A row replaces one whole file of the sample content with text. The message is a part of one
// expected error, so it may leave out the file name in front or the words that follow.
struct SourceErrorCase
{
    const char* name;
    const char* file;  // replaced in the sample content
    const char* text;
    const char* message;
};

// Messages lead from the outside in: file, object, class, field, problem. An object is given by
// its name where it has one and by its place, such as objects[0], where it has none. A component
// goes by game object and class, as in "Root.ToolAssetUser", and a child by its path, as in "R/C".
// Rows must keep to that form, since the tests compare the text itself.
const SourceErrorCase kSourceErrorCases[] = {
    { "unknown class", "Scenes/B.json", R"({"objects": [{"class": "Nonesuch", "name": "x"}]})",
      "Scenes/B.json: \"x\" (Nonesuch): unknown class \"Nonesuch\"" },
    { "a joint kind the player leaves out", "Scenes/B.json",
      R"({"gameObjects": [{"m_Name": "Limb", "components": [{"class": "Rigidbody"}, {"class": "CharacterJoint"}]}]})",
      "Scenes/B.json: \"Limb.CharacterJoint\" (CharacterJoint): unknown class \"CharacterJoint\"" },
    { "abstract class", "Scenes/B.json", R"({"objects": [{"class": "NamedObject"}]})",
      "Scenes/B.json: objects[0] (NamedObject): NamedObject is abstract" },
    { "unknown field", "Scenes/B.json", R"({"gameObjects": [{"m_Name": "Root", "m_Lyer": 3}]})",
      "Scenes/B.json: \"Root\" (GameObject): m_Lyer: is not a field of GameObject" },
    { "wrong type", "Settings/TagManager.json", R"({"class": "TagManager", "tags": "Ball"})",
      "Settings/TagManager.json: \"TagManager\" (TagManager): tags: expected an array, got the string \"Ball\"" },
    { "dangling reference into an asset group", "Scenes/B.json",
      R"({"gameObjects": [{"m_Name": "Root", "components": [{"class": "ToolAssetUser", "m_Asset": "Assets/Shared:Purple"}]}]})",
      "Scenes/B.json: \"Root.ToolAssetUser\" (ToolAssetUser): m_Asset: refers to \"Assets/Shared:Purple\", which names no object in Assets/Shared.json" },
    { "dangling local reference", "Scenes/B.json", R"({"objects": [{"class": "ToolProbe", "name": "p", "m_Target": "Camera"}]})",
      "Scenes/B.json: \"p\" (ToolProbe): m_Target: refers to \"Camera\", which names no object in Scenes/B.json" },
    { "missing asset group", "Scenes/B.json", R"({"objects": [{"class": "ToolProbe", "m_Target": "Assets/Gone:X"}]})",
      "m_Target: refers to \"Assets/Gone:X\", but there is no asset group Assets/Gone.json" },
    { "ambiguous name", "Scenes/B.json",
      R"({"gameObjects": [{"m_Name": "Ball"}, {"m_Name": "Ball"}], "objects": [{"class": "ToolProbe", "m_Target": "Ball"}]})",
      "refers to \"Ball\", which names more than one object in Scenes/B.json; give one of them a \"name\"" },
    { "one name given twice", "Scenes/B.json", R"({"objects": [{"class": "ToolProbe", "name": "p"}, {"class": "ToolProbe", "name": "p"}]})",
      "Scenes/B.json: objects[1]: the name \"p\" is given to two objects" },
    { "syntax error", "Scenes/B.json", R"({"gameObjects": [ {"m_Name": "Root",} ]})", "Scenes/B.json: parse error at line 1" },
    { "a number past the largest double", "Scenes/B.json",
      R"({"gameObjects": [{"m_Name": "R", "components": [{"class": "Transform", "m_LocalPosition": {"x": 1e999}}]}]})",
      "Scenes/B.json: number overflow parsing '1e999'" },
    { "key given twice", "Scenes/B.json", R"({"gameObjects": [{"m_Name": "A", "m_Name": "B"}]})",
      "Scenes/B.json: the key \"m_Name\" is given twice in one object" },
    { "missing scene", "BuildSettings.json", R"({"levels": ["Scenes/A.json", "Scenes/C.json"]})", "Scenes/C.json is missing" },
    { "no levels", "BuildSettings.json", R"({"levels": []})", "BuildSettings.json: levels: lists no scene" },
    { "unknown scene key", "Scenes/B.json", R"({"gameobjects": []})",
      "Scenes/B.json: gameobjects: is not a key of a scene" },
    { "global manager in a scene", "Scenes/B.json", R"({"objects": [{"class": "TagManager"}]})",
      "TagManager is a global settings manager; it belongs in Settings/TagManager.json" },
    { "settings that are no manager", "Settings/TagManager.json", R"({"class": "ToolAsset"})",
      "Settings/TagManager.json: \"ToolAsset\" (ToolAsset): ToolAsset is not a global settings manager" },
    { "a component that is none", "Scenes/B.json", R"({"gameObjects": [{"m_Name": "R", "components": [{"class": "ToolAsset"}]}]})",
      "ToolAsset is not a component" },
    { "a game object in an asset group", "Assets/Shared.json", R"({"objects": [{"class": "GameObject"}]})",
      "Assets/Shared.json: objects[0] (GameObject): GameObject is not an asset" },
    { "m_Component by hand in a nested game object", "Scenes/B.json", R"({"gameObjects": [{"m_Name": "R", "m_Component": []}]})",
      "m_Component is made from \"components\"" },
    { "an active flag in a prefab", "Assets/Shared.json", R"({"gameObjects": [{"m_Name": "P", "m_IsActive": true}]})",
      "Assets/Shared.json: gameObjects[0]: m_IsActive: a prefab's game objects are stored inactive" },
    { "an asset among a prefab's components", "Assets/Shared.json",
      R"({"gameObjects": [{"m_Name": "P", "components": [{"class": "ToolAsset"}]}]})",
      "Assets/Shared.json: \"P.ToolAsset\" (ToolAsset): ToolAsset is not a component" },
    { "a manager as a prefab's component", "Assets/Shared.json",
      R"({"gameObjects": [{"m_Name": "P", "components": [{"class": "TagManager"}]}]})",
      "Assets/Shared.json: \"P.TagManager\" (TagManager): TagManager is not an asset" },
    { "an unknown asset group key", "Assets/Shared.json", R"({"prefabs": []})",
      "Assets/Shared.json: prefabs: is not a key of an asset group (it has \"objects\", \"gameObjects\" and \"library\")" },
    { "children without a Transform", "Scenes/B.json", R"({"gameObjects": [{"m_Name": "R", "children": [{"m_Name": "C"}]}]})",
      "Scenes/B.json: \"R\" (GameObject): has \"children\" but no Transform component" },
    { "a child without a Transform", "Scenes/B.json",
      R"({"gameObjects": [{"m_Name": "R", "components": [{"class": "Transform"}], "children": [{"m_Name": "C"}]}]})",
      "Scenes/B.json: \"R/C\" (GameObject): is a child but has no Transform component" },
    { "m_Father by hand in a child", "Scenes/B.json",
      R"({"gameObjects": [{"m_Name": "R", "components": [{"class": "Transform"}],
          "children": [{"m_Name": "C", "components": [{"class": "Transform", "m_Father": null}]}]}]})",
      "\"R/C.Transform\" (Transform): m_Father is the Transform of the game object this one is a child of" },
    { "a transform that is its own parent's child", "Scenes/B.json",
      R"({"gameObjects": [{"m_Name": "R", "components": [{"class": "Transform", "m_Father": "R/C.Transform"}],
          "children": [{"m_Name": "C", "components": [{"class": "Transform"}]}]}]})",
      "Scenes/B.json: \"R.Transform\" (Transform): m_Father leads back to this Transform" },
    { "a transform that is its own parent", "Scenes/B.json",
      R"({"gameObjects": [{"m_Name": "R", "components": [{"class": "Transform", "m_Father": "R.Transform"}]}]})",
      "Scenes/B.json: \"R.Transform\" (Transform): m_Father leads back to this Transform" },
    { "unknown build setting", "BuildSettings.json",
      R"({"levels": ["Scenes/A.json", "Scenes/B.json"], "enableDynamicBatchin": false})",
      "BuildSettings.json: BuildSettings: enableDynamicBatchin: is not a field of BuildSettings" },
    { "build setting of the wrong type", "BuildSettings.json", R"({"levels": ["Scenes/A.json"], "m_Version": 3})",
      "BuildSettings.json: BuildSettings: m_Version: expected a string" },
};

// A good build comes first, so that there is something to preserve. Each row must then fail with
// its own message and leave that first result byte for byte, which means that a refused build
// writes nothing into the data folder.
TEST_F(DataBuilderTest, EverySourceErrorIsNamedAndLeavesTheDataFolderAsItWas)
{
    WriteContent(kSampleContent);
    ASSERT_TRUE(Build()) << AllErrors();
    // A file the tool did not write stands among the output, and the snapshot is taken after it,
    // so that it too has to survive.
    m_Data.Write("Managed/QuarnEngine.dll", "assembly");
    const std::map<std::string, std::string> before = ReadFolder(m_Data.Path());

    for (const SourceErrorCase& c : kSourceErrorCases)
    {
        SCOPED_TRACE(c.name);
        // ExpectRefused writes the whole sample again before it puts in the row's file, so the
        // damage of one row does not reach the next.
        ExpectRefused(kSampleContent, c.file, c.text, c.message, before);
    }
}

// With B gone from the level list, level0 and sharedassets1.assets lose their purpose and must go,
// while the assembly, which no build made, stays.
TEST_F(DataBuilderTest, AShorterBuildRemovesTheLevelsItNoLongerHasAndKeepsOtherFiles)
{
    WriteContent(kSampleContent);
    ASSERT_TRUE(Build()) << AllErrors();
    m_Data.Write("Managed/QuarnEngine.dll", "assembly");
    m_Content.Write("BuildSettings.json", R"({"levels": ["Scenes/A.json"]})");
    ASSERT_TRUE(Build()) << AllErrors();

    std::set<std::string> names;
    for (const auto& entry : ReadFolder(m_Data.Path()))
        names.insert(entry.first);
    // The assembly stays, with the record of its length and checksum beside it.
    EXPECT_EQ((std::set<std::string>{ "mainData", "sharedassets0.assets", "Managed/QuarnEngine.dll", "Managed/QuarnEngine.dll.digest" }), names);
    // Other warnings may come along, so the test searches the list, but the text has to match in
    // full.
    bool warned = false;
    for (const std::string& warning : m_Messages.warnings)
        warned = warned || warning == "Scenes/B.json: not in the levels of BuildSettings.json; not built";
    EXPECT_TRUE(warned);
}

// Every assembly of the Managed folder gets the runtime's precompiled code
// beside it, with its own record; a second build takes the same bytes from
// the cache (ReproducibleDataTests.cpp shows that a build without the cache
// compiles the same bytes too). An "assembly"
// the compiler refuses gets a warning and no code (the player compiles its
// methods as they run), and code or a record whose assembly is gone goes.
TEST_F(DataBuilderTest, AssembliesGetPrecompiledCodeBesideThemThroughTheCache)
{
    // Both data folders are built from the same sources with one cache between them: the first
    // build fills it and the second must take its code from there.
    ScratchFolder cache, again;
    SetPrecompiledCodeCacheFolder(cache.Path());
    std::string engine;
    ASSERT_TRUE(ReadWholeFile(engine, QUARN_MANAGED_DIR "/QuarnEngine.dll"));
    WriteContent(kSampleContent);
    std::map<std::string, std::string> firstCode;
    for (const ScratchFolder* data : { &m_Data, &again })
    {
        data->Write("Managed/QuarnEngine.dll", engine);
        // The files cover the ways code can stand here: Broken.dll, which cannot be compiled, has
        // old code beside it; Gone has code and a record but no assembly; libnative.so has no
        // ".dll" in its name and does not belong to the tool. The first two lose their code, the
        // last is left alone.
        data->Write("Managed/Broken.dll", "not really an assembly");
        data->Write("Managed/Broken.dll.so", "code of an older Broken.dll");
        data->Write("Managed/Gone.dll.so", "code of an assembly no longer there");
        data->Write("Managed/Gone.dll.so.digest", "1 00");
        data->Write("Managed/libnative.so", "a library the tool did not write");
        m_Messages = BuildMessages();
        ASSERT_TRUE(BuildDataFolder(m_Content.Path(), data->Path(), m_Messages)) << AllErrors();
        const std::map<std::string, std::string> written = ReadFolder(data->Path());
        ASSERT_EQ(1u, written.count("Managed/QuarnEngine.dll.so")) << (m_Messages.warnings.empty() ? "" : m_Messages.warnings[0]);
        const std::string& code = written.at("Managed/QuarnEngine.dll.so");
        // The first four bytes of an ELF library. The literal is written in two pieces because E
        // is a hexadecimal digit, and in one piece the escape would run on and swallow it.
        EXPECT_EQ(0, code.compare(0, 4, "\x7f" "ELF"));
        // This record describes the code file beside it, not the assembly, which has a record of
        // its own.
        EXPECT_EQ(written.at("Managed/QuarnEngine.dll.so.digest"), MakeAssemblyDigest(code));
        for (const char* gone : { "Managed/Broken.dll.so", "Managed/Broken.dll.so.digest", "Managed/Gone.dll.so", "Managed/Gone.dll.so.digest" })
            EXPECT_EQ(0u, written.count(gone)) << gone;
        // An assembly the compiler refuses still gets the record of its own length and checksum;
        // it goes without code, and the build goes on.
        EXPECT_EQ(1u, written.count("Managed/Broken.dll.digest"));
        EXPECT_EQ(1u, written.count("Managed/libnative.so"));
        bool warned = false;
        // Comparing the position with 0 asks for the text at the very start of the warning. The
        // message holds the full path, so it differs between the two data folders.
        for (const std::string& warning : m_Messages.warnings)
            warned = warned || warning.find("no precompiled code for " + data->Path() + "/Managed/Broken.dll") == 0;
        EXPECT_TRUE(warned);
        // The first pass keeps its whole folder for comparison. The second compares code with code
        // through a plain bool, so that a mismatch prints the short message and not two binaries.
        if (firstCode.empty())
            firstCode = written;
        else
            EXPECT_TRUE(code == firstCode.at("Managed/QuarnEngine.dll.so")) << "the second build compiled again";
    }

    // Without a cache of the build's own the code is still compiled, and no
    // shared cache is read from or written to.
    SetPrecompiledCodeCacheFolder(std::string());
    ScratchFolder shared, uncached;
    // The general cache is set while the one for precompiled code is empty, so any code file found
    // in it would show that the compiler step had used the wrong folder.
    SetGeneratedFileCacheFolder(shared.Path());
    uncached.Write("Managed/QuarnEngine.dll", engine);
    m_Messages = BuildMessages();
    ASSERT_TRUE(BuildDataFolder(m_Content.Path(), uncached.Path(), m_Messages)) << AllErrors();
    const std::map<std::string, std::string> written = ReadFolder(uncached.Path());
    ASSERT_EQ(1u, written.count("Managed/QuarnEngine.dll.so"));
    EXPECT_EQ(written.at("Managed/QuarnEngine.dll.so.digest"), MakeAssemblyDigest(written.at("Managed/QuarnEngine.dll.so")));
    // Cleared before the check, since the setting belongs to the whole process and not to this
    // test.
    SetGeneratedFileCacheFolder(std::string());
    for (const auto& [name, bytes] : ReadFolder(shared.Path()))
        EXPECT_EQ(std::string::npos, name.find(".so")) << name;
}

// The second build writes over the first in the same folder. Equal maps therefore show two things:
// the bytes do not depend on the run, and a rebuild leaves nothing extra behind.
TEST_F(DataBuilderTest, TheSameSourcesGiveTheSameBytes)
{
    WriteContent(kSampleContent);
    ASSERT_TRUE(Build()) << AllErrors();
    const std::map<std::string, std::string> first = ReadFolder(m_Data.Path());
    ASSERT_TRUE(Build()) << AllErrors();
    EXPECT_EQ(first, ReadFolder(m_Data.Path()));
}

// A level with render settings of its own keeps them and gets no second
// one; a level without gets the defaults, and so does every level's
// lightmap settings, so that no level draws with the fog, ambient or
// lightmaps of the one loaded before it.
TEST_F(DataBuilderTest, EveryLevelCarriesItsRenderAndLightmapSettingsOrTheDefaults)
{
    WriteContent(kSampleContent);
    // Scene B brings render settings of its own and no lightmap settings; scene A brings neither.
    // That gives one level with defaults throughout and one with a mix.
    m_Content.Write("Scenes/B.json", R"({"objects": [
        {"class": "RenderSettings", "m_Fog": true, "m_FogMode": 1, "m_AmbientLight": [0.5, 0.25, 0.125, 1]}]})");
    ASSERT_TRUE(Build()) << AllErrors();

    DataFolderReader reader(m_Data.Path(), 2);
    struct Case
    {
        const char* file;
        bool fog;
        ColorRGBAf ambient;
    };
    // The components of B's colour are powers of two, exact as floats, so they can be compared for
    // equality after the way through text and file. The grey of 0.2 is the default a level without
    // settings gets.
    const Case cases[] = { { "mainData", false, ColorRGBAf(0.2f, 0.2f, 0.2f, 1.0f) }, { "level0", true, ColorRGBAf(0.5f, 0.25f, 0.125f, 1.0f) } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        // Counting matters as much as the values: a default added beside the scene's own settings
        // would pass the value checks of one object and still leave two in the level.
        int renderSettings = 0, lightmapSettings = 0;
        for (const auto& [localID, object] : reader.LoadAll(c.file))
        {
            if (auto* render = dynamic_cast<RenderSettings*>(object))
            {
                ++renderSettings;
                EXPECT_EQ(c.fog, render->GetUseFog());
                EXPECT_EQ(c.ambient, render->GetAmbientLight());
            }
            if (auto* lightmaps = dynamic_cast<LightmapSettings*>(object))
            {
                ++lightmapSettings;
                EXPECT_TRUE(lightmaps->GetLightmaps().empty());
            }
        }
        EXPECT_EQ(1, renderSettings);
        EXPECT_EQ(1, lightmapSettings);
    }
}

// Scene A refers to Wave and scene B to Nod, so each clip is the first object in the shared assets
// of its own level. That is why both are loaded with local ID 1, from two different files,
// although they stand in one source group.
TEST_F(DataBuilderTest, AnimationClipsAreAuthoredWithKeysEventsAndCompression)
{
    std::map<std::string, std::string> content = kSampleContent;
    content["Scenes/B.json"] = R"({
        "objects": [ { "class": "ToolProbe", "name": "user", "m_Target": "Assets/Anim:Nod",
                       "m_Others": [] } ],
        "gameObjects": [ { "m_Name": "Plain", "components": [ { "class": "ToolAssetUser" } ] } ]
    })";
    content["Scenes/A.json"] = R"({
        "objects": [ { "class": "ToolProbe", "name": "user", "m_Target": "Assets/Anim:Wave" } ]
    })";
    content["Assets/Anim.json"] = R"({
        "objects": [
            { "class": "AnimationClip", "name": "Nod", "m_Name": "Nod", "m_Compressed": true, "m_WrapMode": 2,
              "m_RotationCurves": [ { "path": "Head", "curve": { "m_Curve": [
                  { "time": 0, "value": [0, 0, 0, 1] },
                  { "time": 0.257, "value": [0, 0.6, 0, 0.8] } ] } } ],
              "m_Events": [ { "time": 0.25, "functionName": "Step", "intParameter": 2 } ] },
            { "class": "AnimationClip", "name": "Wave", "m_Name": "Wave",
              "m_FloatCurves": [ { "attribute": "m_Intensity", "classID": 108, "curve": { "m_Curve": [
                  { "time": 0, "value": 1, "inSlope": 0, "outSlope": 0 },
                  { "time": 2, "value": 3, "inSlope": 0, "outSlope": 0 } ], "m_PostInfinity": 1 } } ] }
        ]
    })";
    WriteContent(content);
    ASSERT_TRUE(Build()) << AllErrors();

    PathNamePersistentManager manager(0, 2);
    for (const std::string& name : DataFileNames(2))
        manager.SetPathRemap(name, m_Data / name);
    auto* wave = dynamic_cast<AnimationClip*>(manager.LoadObject(manager.InstanceIDFromPathAndLocalID("sharedassets0.assets", 1)));
    ASSERT_NE(nullptr, wave);
    ASSERT_EQ(1u, wave->GetFloatCurves().size());
    EXPECT_EQ("m_Intensity", wave->GetFloatCurves()[0].attribute);
    // The keys are 1 at time 0 and 3 at time 2, both with flat slopes. The curve between them is
    // symmetric, so halfway, at time 1, it passes through 2.
    EXPECT_FLOAT_EQ(2.0f, wave->GetFloatCurves()[0].curve.Evaluate(1.0f));
    EXPECT_EQ(kWrapModeLoop, wave->GetFloatCurves()[0].curve.GetPostInfinity());

    auto* nod = dynamic_cast<AnimationClip*>(manager.LoadObject(manager.InstanceIDFromPathAndLocalID("sharedassets1.assets", 1)));
    ASSERT_NE(nullptr, nod);
    EXPECT_TRUE(nod->GetCompressed());
    EXPECT_EQ(2, nod->GetWrapMode());
    ASSERT_EQ(1u, nod->GetRotationCurves().size());
    // Nod is compressed, and its key times are cut down to whole hundredths: 0.257 is 25.7
    // hundredths and comes back as 0.25, not as 0.26.
    const AnimationCurveQuat& head = nod->GetRotationCurves()[0].curve;
    ASSERT_EQ(2, head.GetKeyCount());
    // Stored on hundredths.
    EXPECT_FLOAT_EQ(0.25f, head.GetKey(1).time);
    // Compression also costs the rotation some precision, hence a tolerance here where the other
    // values are compared more tightly.
    EXPECT_NEAR(0.6f, head.GetKey(1).value.y, 0.002f);
    ASSERT_EQ(1u, nod->GetEvents().size());
    EXPECT_EQ("Step", nod->GetEvents()[0].functionName);
    EXPECT_EQ(2, nod->GetEvents()[0].intParameter);
    // The clip ends at the stored key time, 0.25, and not at the 0.257 of the source. A quarter is
    // exact as a float, so the pair can be compared for equality.
    EXPECT_EQ(std::make_pair(0.0f, 0.25f), nod->GetRange());
    // The two clips are deleted before the manager they were loaded through goes out of scope.
    DeleteObjectLowLevel(wave);
    DeleteObjectLowLevel(nod);
}

// The committed content builds cleanly, and the build tree's data folder is
// what it gives (the build runs the tool whenever a source changes).
TEST(DataBuilderContent, TheCommittedContentBuildsIntoTheBuildTreesDataFolder)
{
    EnsureDataBuilderTestEngine();
    ScratchFolder data;
    BuildMessages messages;
    ASSERT_TRUE(BuildCommittedContent(data, messages))
        << (messages.errors.empty() ? "" : messages.errors[0]);
    EXPECT_TRUE(messages.warnings.empty()) << messages.warnings[0];
    const std::map<std::string, std::string> built = ReadFolder(data.Path());
    const std::map<std::string, std::string> tree = ReadFolder(QUARN_DATA_DIR);
    EXPECT_TRUE(built.count("mainData") == 1);
    // The comparison runs one way: whatever this build made must be in the build tree with the
    // same bytes. A file that only the tree has is not reported.
    for (const auto& [name, bytes] : built)
    {
        auto it = tree.find(name);
        ASSERT_NE(tree.end(), it) << name << " is missing from " << QUARN_DATA_DIR;
        // Compared inside EXPECT_TRUE, so that a difference prints the file's name and not the
        // contents of both files.
        EXPECT_TRUE(it->second == bytes) << name << " in " << QUARN_DATA_DIR << " is not current";
    }
}

// Gives null for a null object, for one that is no game object, and for a game object without a
// Transform, so it can be used straight on a lookup result and checked once.
Transform* TransformOf(Object* object)
{
    auto* gameObject = dynamic_cast<Quarn::GameObject*>(object);
    return gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
}

// Local IDs follow the source from the top down: a game object, its components, then its children
// in the same way. Root and its Transform are 3 and 4, Leaf with two components 5 to 7, Tip 8 and
// 9, Leaf 2 10 and 11. The links are then checked from both ends, father to child and child to
// father.
TEST_F(DataBuilderTest, ChildrenBecomeATransformHierarchy)
{
    WriteContent(kSampleContent);
    // Vectors may be written as a list or as an object with named parts. The scale names y alone,
    // and what it leaves out keeps its default.
    m_Content.Write("Scenes/B.json", R"({"gameObjects": [
        {"m_Name": "Root", "components": [{"class": "Transform", "m_LocalPosition": [1, 2, 3]}],
         "children": [
            {"m_Name": "Leaf", "components": [{"class": "Transform"}, {"class": "ToolAssetUser", "m_Asset": "Assets/Shared:Blue"}],
             "children": [{"m_Name": "Tip", "components": [{"class": "Transform", "m_LocalScale": {"y": 2}}]}]},
            {"m_Name": "Leaf 2", "components": [{"class": "Transform"}]}
         ]}
    ]})");
    ASSERT_TRUE(Build()) << AllErrors();

    DataFolderReader reader(m_Data.Path(), 2);
    std::map<int, Object*> level = reader.LoadAll("level0");
    // The two default settings managers, Root, its Transform, Leaf, its two
    // components, Tip, its Transform, Leaf 2, its Transform.
    ASSERT_EQ(11u, level.size());
    // Eleven objects with 11 as the highest local ID means that the numbering has no gaps.
    EXPECT_EQ(11, level.rbegin()->first);
    Transform* root = TransformOf(level[3]);
    ASSERT_NE(nullptr, root);
    EXPECT_EQ(nullptr, root->GetParent());
    EXPECT_EQ(Vector3f(1, 2, 3), root->GetLocalPosition());
    ASSERT_EQ(2, root->GetChildrenCount());
    Transform* leaf = root->GetChild(0);
    ASSERT_NE(nullptr, leaf);
    EXPECT_STREQ("Leaf", leaf->GetGameObject().GetName());
    EXPECT_EQ(root, leaf->GetParent());
    EXPECT_STREQ("Leaf 2", root->GetChild(1)->GetGameObject().GetName());
    ASSERT_EQ(1, leaf->GetChildrenCount());
    EXPECT_STREQ("Tip", leaf->GetChild(0)->GetGameObject().GetName());
    EXPECT_EQ(leaf, leaf->GetChild(0)->GetParent());
    // x and z were not given, so they stay at the default scale of 1.
    EXPECT_EQ(Vector3f(1, 2, 1), leaf->GetChild(0)->GetLocalScale());
}

// A scene like another is the other's scene with its changes made and its
// own game objects added, so two levels share one source.
TEST_F(DataBuilderTest, ASceneLikeAnotherTakesItsObjectsWithTheChanges)
{
    WriteContent(kSampleContent);
    // A change is found by game object and class together, here Camera's ToolAssetUser, and alters
    // the fields it names. Extra exists in B alone, so level0 ends up with two game objects, one
    // taken over and one added.
    m_Content.Write("Scenes/B.json", R"({ "like": "Scenes/A.json",
        "changes": [ { "gameObject": "Camera", "class": "ToolAssetUser", "m_Asset": "Assets/Shared:Blue" } ],
        "gameObjects": [ { "m_Name": "Extra", "components": [ { "class": "Transform", "m_LocalPosition": [1, 2, 3] } ] } ] })");
    ASSERT_TRUE(Build()) << AllErrors();
    {
        DataFolderReader reader(m_Data.Path(), 2);
        // Loaded through the reader, so that it deletes them afterwards.
        for (const char* assets : { "sharedassets0.assets", "sharedassets1.assets" })
            reader.LoadAll(assets);
        // Objects are looked up by name below, so the test first sorts them out of the level; the
        // probe is no game object and is kept apart.
        std::map<std::string, Quarn::GameObject*> objects;
        ToolProbe* probe = nullptr;
        for (const auto& [localID, object] : reader.LoadAll("level0"))
        {
            if (auto* gameObject = dynamic_cast<Quarn::GameObject*>(object))
                objects[gameObject->GetName()] = gameObject;
            if (auto* found = dynamic_cast<ToolProbe*>(object))
                probe = found;
        }
        ASSERT_EQ(2u, objects.size());
        ASSERT_EQ(1u, objects.count("Camera"));
        auto* user = dynamic_cast<ToolAssetUser*>(objects["Camera"]->GetComponentPtrAtIndex(0));
        ASSERT_NE(nullptr, user);
        ASSERT_NE(nullptr, user->m_Asset.Resolve());
        EXPECT_STREQ("Blue", user->m_Asset.Resolve()->GetName()) << "the change is made";
        ASSERT_EQ(1u, objects.count("Extra"));
        EXPECT_EQ(Vector3f(1, 2, 3), TransformOf(objects["Extra"])->GetLocalPosition());
        ASSERT_NE(nullptr, probe) << "the other scene's objects come too";
        // In scene A the probe points at "Camera.ToolAssetUser". In level0 the same name has to
        // lead to the component of this level's own Camera and not to the one in mainData.
        EXPECT_EQ(user, static_cast<Object*>(probe->m_Target.Resolve())) << "and refer to this level's copies";
    }
}

TEST_F(DataBuilderTest, MistakesInASceneLikeAnotherAreNamed)
{
    WriteContent(kSampleContent);
    struct Case
    {
        const char* scene;
        const char* error;
    };
    // The rows go through the mistakes in turn: a scene that does not exist, a path that leaves
    // the content folder, a change to a game object the other scene lacks, a change to a component
    // that game object lacks, and a misspelt key. A change has to hit something, or it is an
    // error.
    const Case cases[] = {
        { R"({ "like": "Scenes/None.json" })", "Scenes/B.json: like: Scenes/None.json is missing" },
        { R"({ "like": "../A.json" })", "Scenes/B.json: like: \"../A.json\" is not a path inside the content folder" },
        { R"({ "like": "Scenes/A.json", "changes": [ { "gameObject": "Lamp", "class": "Transform" } ] })",
          "Scenes/B.json: changes[0]: \"Lamp\" is no game object of Scenes/A.json" },
        { R"({ "like": "Scenes/A.json", "changes": [ { "gameObject": "Camera", "class": "Light" } ] })",
          "Scenes/B.json: changes[0]: \"Camera\" of Scenes/A.json has no Light to change" },
        { R"({ "like": "Scenes/A.json", "change": [] })", "Scenes/B.json: change: is not a key of a scene like another" },
    };
    for (const Case& c : cases)
    {
        // Each row replaces Scenes/B.json as a whole, so no row depends on the one before it.
        m_Content.Write("Scenes/B.json", c.scene);
        EXPECT_FALSE(Build()) << c.scene;
        EXPECT_TRUE(HasError(c.error)) << c.scene << "\n" << AllErrors();
    }
}

// A hinge from a scene: limits, motor, spring, break limits and its
// connected body named by its game object.
TEST_F(DataBuilderTest, AHingeJointTakesItsFieldsAndItsConnectedBodyByName)
{
    WriteContent(kSampleContent);
    // Three game objects share the work: Post is the body to connect to, Sign has a hinge with its
    // fields written out, and Door has a hinge with none, to show the defaults.
    m_Content.Write("Scenes/B.json", R"({"gameObjects": [
        {"m_Name": "Post", "components": [{"class": "Transform"}, {"class": "Rigidbody", "m_IsKinematic": true}]},
        {"m_Name": "Sign", "components": [{"class": "Transform"}, {"class": "Rigidbody"},
            {"class": "HingeJoint", "m_ConnectedBody": "Post.Rigidbody", "m_Anchor": [0, 0.5, 0], "m_Axis": [0, 0, 1],
             "m_UseLimits": 1, "m_Limits": {"min": -30, "max": 30, "minBounce": 0.5},
             "m_UseMotor": 1, "m_Motor": {"targetVelocity": 180, "force": 5, "freeSpin": 1},
             "m_UseSpring": 1, "m_Spring": {"spring": 3, "damper": 1, "targetPosition": 90},
             "m_BreakForce": 40, "m_BreakTorque": 60}]},
        {"m_Name": "Door", "components": [{"class": "Transform"}, {"class": "Rigidbody"}, {"class": "HingeJoint"}]}
    ]})");
    ASSERT_TRUE(Build()) << AllErrors();

    DataFolderReader reader(m_Data.Path(), 2);
    HingeJoint* hinge = nullptr;
    HingeJoint* door = nullptr;
    Rigidbody* post = nullptr;
    for (const auto& [localID, object] : reader.LoadAll("level0"))
    {
        // The conditional picks one of the two pointer variables itself, so the assignment lands
        // in door for Door's hinge and in hinge for the other.
        if (auto* found = dynamic_cast<HingeJoint*>(object))
            (std::string(found->GetGameObject().GetName()) == "Door" ? door : hinge) = found;
        auto* body = dynamic_cast<Rigidbody*>(object);
        if (body != nullptr && std::string(body->GetGameObject().GetName()) == "Post")
            post = body;
    }
    ASSERT_NE(nullptr, hinge);
    ASSERT_NE(nullptr, post);
    // "Post.Rigidbody" in the source has to become a reference to the body object itself, so the
    // pointers are compared.
    EXPECT_EQ(post, hinge->GetConnectedBody());
    EXPECT_EQ(Vector3f(0, 0.5f, 0), hinge->GetAnchor());
    EXPECT_EQ(Vector3f(0, 0, 1), hinge->GetAxis());
    EXPECT_TRUE(hinge->GetUseLimits() && hinge->GetUseMotor() && hinge->GetUseSpring());
    // The values written in the scene are whole numbers and halves, exact as floats, so plain
    // equality will do.
    EXPECT_EQ(-30.0f, hinge->GetLimits().min);
    EXPECT_EQ(30.0f, hinge->GetLimits().max);
    EXPECT_EQ(0.5f, hinge->GetLimits().minBounce);
    EXPECT_EQ(180.0f, hinge->GetMotor().targetVelocity);
    EXPECT_EQ(5.0f, hinge->GetMotor().force);
    EXPECT_EQ(1, hinge->GetMotor().freeSpin);
    EXPECT_EQ(90.0f, hinge->GetSpring().targetPosition);
    EXPECT_EQ(40.0f, hinge->GetBreakForce());
    EXPECT_EQ(60.0f, hinge->GetBreakTorque());

    // Left out, the break limits keep their infinite defaults: the hinge never breaks.
    ASSERT_NE(nullptr, door);
    EXPECT_EQ(std::numeric_limits<float>::infinity(), door->GetBreakForce());
    EXPECT_EQ(std::numeric_limits<float>::infinity(), door->GetBreakTorque());
}

// BuildSettings.json is the BuildSettings manager of mainData: its level list
// (the scene paths, whose names the player loads levels by) and its other fields.
TEST_F(DataBuilderTest, BuildSettingsJsonBecomesTheBuildSettingsManager)
{
    WriteContent(kSampleContent);
    m_Content.Write("BuildSettings.json",
                    R"({"levels": ["Scenes/A.json", "Scenes/B.json"], "enableDynamicBatching": false, "m_Version": "2.7a1"})");
    ASSERT_TRUE(Build()) << AllErrors();

    DataFolderReader reader(m_Data.Path(), 2);
    // The settings sit at their slot plus one, as every manager does. A missing entry would come
    // out of the map as null and be stopped by the ASSERT.
    auto* settings = dynamic_cast<BuildSettings*>(reader.LoadAll("mainData")[kBuildSettingsManager + 1]);
    ASSERT_NE(nullptr, settings);
    EXPECT_EQ((std::vector<std::string>{ "Scenes/A.json", "Scenes/B.json" }), settings->GetLevelPaths());
    // The lookup takes the bare name: "b" finds "Scenes/B.json", without regard to case, folder or
    // extension.
    EXPECT_EQ(1, settings->GetLevelIndexByName("b"));
    EXPECT_EQ("A", settings->GetLevelName(0));
    // Index 0 is in mainData, so the level with index 1 is in level0.
    EXPECT_EQ("level0", settings->GetLevelFileName(1));
    EXPECT_FALSE(settings->GetEnableDynamicBatching());
    EXPECT_EQ(0x02704001, settings->GetIntVersion());
}

// What the level loader will do with the committed content: every global
// manager from mainData into its table slot, then the showcase (level 9) from
// level8, with the hierarchies intact.
TEST(DataBuilderContent, TheCommittedContentLoads)
{
    EnsureDataBuilderTestEngine();
    ScratchFolder data;
    BuildMessages messages;
    ASSERT_TRUE(BuildCommittedContent(data, messages));

    // The reader is told of ten levels, so that the files of the last one are known to it as well.
    DataFolderReader reader(data.Path(), 10);
    std::map<int, Object*> mainData = reader.LoadAll("mainData");
    for (int slot = 0; slot < kFirstLevelManager; ++slot)
    {
        const int classID = GetManagerTable().classIDs[slot];
        if (classID == -1)
            continue;
        // Every filled slot must hold an object of the class the table gives. The static casts
        // further down rely on this loop.
        Object* manager = mainData[slot + 1];
        ASSERT_NE(nullptr, manager) << "slot " << slot;
        EXPECT_TRUE(manager->IsDerivedFrom(classID)) << "slot " << slot;
    }
    EXPECT_EQ(0.02f, static_cast<TimeManager*>(mainData[kTimeManager + 1])->GetFixedDeltaTime());
    const BuildSettings* settings = static_cast<BuildSettings*>(mainData[kBuildSettingsManager + 1]);
    ASSERT_EQ(10, settings->GetLevelCount());
    // The order of the names is checked along with the names, since a level's position decides
    // which file it is loaded from.
    int index = 0;
    for (const char* level : { "Intro", "Menu", "Play", "PlayStage", "PlayAlt", "Friends", "Gallery", "GallerySmall", "GalleryStage", "Sandbox" })
        EXPECT_EQ(level, settings->GetLevelName(index++));
    EXPECT_EQ(0x03308004, settings->GetIntVersion());

    // Script components load only with the game's assemblies, which this
    // reader leaves out (the player process tests run them).
    const std::string sandboxFile = "level" + std::to_string(settings->GetLevelIndexByName("Sandbox") - 1);
    std::map<int, Object*> sandbox = reader.LoadAll(sandboxFile);
    std::map<std::string, Transform*> transforms;
    for (auto it = sandbox.begin(); it != sandbox.end(); ++it)
    {
        // The class is asked of the file and not of the object: a script component may have come
        // back as null here, and the null check that follows must not trip over it.
        if (reader.Manager().GetClassIDOfLocalID(sandboxFile, it->first) == MonoBehaviour::GetClassIDStatic())
            continue;
        ASSERT_NE(nullptr, it->second) << "object " << it->first;
        // Keyed by name for the lookups below. If two game objects shared a name, the later one
        // would take the entry.
        if (Transform* transform = TransformOf(it->second))
            transforms[it->second->GetName()] = transform;
    }
    ASSERT_EQ(1u, transforms.count("Board"));
    Transform* board = transforms["Board"];
    // The count comes first and the names after it, so a fourth child under Board would be noticed
    // as well as a missing one.
    ASSERT_EQ(3, board->GetChildrenCount());
    for (const char* child : { "Ball", "Ball 2", "Floor" })
    {
        ASSERT_EQ(1u, transforms.count(child)) << child;
        EXPECT_EQ(board, transforms[child]->GetParent()) << child;
    }
    EXPECT_EQ(Vector3f(0, 1, -10), transforms["Main Camera"]->GetLocalPosition());

    // The bobbing cube's view has its scene ID; the network manager names
    // the prefab that players create over the network.
    ASSERT_EQ(1u, transforms.count("Bobber"));
    NetworkView* bobber = transforms["Bobber"]->GetGameObject().QueryComponent<NetworkView>();
    ASSERT_NE(nullptr, bobber);
    EXPECT_TRUE(bobber->GetViewID().IsSceneID());
    EXPECT_NE(0u, bobber->GetViewID().GetIDNumber());
    EXPECT_EQ(transforms["Bobber"], static_cast<Object*>(bobber->GetObserved()));
    // The network manager came with mainData, and its slot was checked above, hence the static
    // cast. The prefab is reached through the table the manager keeps, without loading its file by
    // name.
    const auto& prefabs = static_cast<NetworkManager*>(mainData[kNetworkManager + 1])->GetAssetToPrefab();
    ASSERT_EQ(1u, prefabs.size());
    EXPECT_EQ((GUID{ { 2024, 7, 3, 1 } }), prefabs.begin()->first);
    Quarn::GameObject* crate = prefabs.begin()->second;
    ASSERT_NE(nullptr, crate);
    EXPECT_STREQ("Network Crate", crate->GetName());
    EXPECT_NE(nullptr, crate->QueryComponent<NetworkView>());

    // The ball's material draws with the game's sprite shader and the ball's
    // texture; the default resources hold the engine's default material.
    Quarn::Material* ball = nullptr;
    // A shared asset goes to the first level that reaches it, so the material may be in the file
    // of any level. They are searched in level order, and the search stops after the first file
    // that has it.
    for (int level = 0; level < settings->GetLevelCount() && ball == nullptr; ++level)
    {
        for (const auto& [localID, object] : reader.LoadAll("sharedassets" + std::to_string(level) + ".assets"))
        {
            auto* material = dynamic_cast<Quarn::Material*>(object);
            if (material != nullptr && std::string(material->GetName()) == "Ball")
                ball = material;
        }
    }
    ASSERT_NE(nullptr, ball) << "the levels' shared assets hold the ball's material";
    // The reference is resolved before the shader is used, so a shader that cannot be found fails
    // here and not in the calls after it.
    ASSERT_NE(nullptr, ball->GetShaderPPtr().Resolve());
    EXPECT_STREQ("Quarn/Sprite", ball->GetShader()->GetName());
    EXPECT_TRUE(ball->GetShader()->IsSupported());
    ASSERT_NE(nullptr, ball->GetTexture(FastPropertyName("_MainTex")));
    EXPECT_STREQ("PlayBall", ball->GetTexture(FastPropertyName("_MainTex"))->GetName());
    std::map<int, Object*> resources = reader.LoadAll(kResourcesLibraryPath);
    // The local ID of a default resource is looked up by name and class. An ID that is not in the
    // file gives a null entry in the map, which the cast passes on to the ASSERT.
    auto* defaultDiffuse = dynamic_cast<Quarn::Material*>(resources[GetBuiltinResourceLocalID("Default-Diffuse.mat", "Material")]);
    ASSERT_NE(nullptr, defaultDiffuse);
    EXPECT_STREQ("Diffuse", defaultDiffuse->GetShader()->GetName());
}

// The game's input axes go into mainData through the input manager's own
// transfer, buttons by name, and read back as the content writes them.
TEST(DataBuilderContent, TheInputAxesReadBackAsWritten)
{
    EnsureDataBuilderTestEngine();
    ScratchFolder data;
    BuildMessages messages;
    ASSERT_TRUE(BuildCommittedContent(data, messages));
    std::ifstream source(std::string(QUARN_SOURCE_DIR) + "/Content/Settings/InputManager.json");
    // The last argument makes the parser skip comments, which content files may contain. The one
    // before it leaves exceptions on, so a syntax error would fail the test loudly.
    const Json content = Json::parse(source, nullptr, true, true);

    DataFolderReader reader(data.Path(), 2);
    std::map<int, Object*> mainData = reader.LoadAll("mainData");
    const InputManager* input = dynamic_cast<InputManager*>(mainData[kInputManager + 1]);
    ASSERT_NE(nullptr, input);
    const Json& written = content["m_Axes"];
    // Has to stop the test when the numbers differ, because the loop uses one index for both
    // lists.
    ASSERT_EQ(written.size(), input->GetAxes().size());
    for (size_t i = 0; i < written.size(); ++i)
    {
        const Json& expected = written[i];
        const InputAxis& axis = input->GetAxes()[i];
        SCOPED_TRACE(axis.m_Name + " #" + std::to_string(i));
        EXPECT_EQ(axis.m_Name, expected["m_Name"].get<std::string>());
        // The object stores a key as a number and the content as a name, so the number is turned
        // back into its name before comparing.
        EXPECT_EQ(KeyToString(axis.m_PositiveButton), expected["positiveButton"].get<std::string>());
        EXPECT_EQ(KeyToString(axis.m_NegativeButton), expected["negativeButton"].get<std::string>());
        EXPECT_EQ(KeyToString(axis.m_AltPositiveButton), expected["altPositiveButton"].get<std::string>());
        EXPECT_EQ(KeyToString(axis.m_AltNegativeButton), expected["altNegativeButton"].get<std::string>());
        // The source value is read as a float, the same narrowing the stored field went through,
        // so the two can be compared for equality.
        EXPECT_EQ(axis.m_Gravity, expected["gravity"].get<float>());
        EXPECT_EQ(axis.m_Dead, expected["dead"].get<float>());
        EXPECT_EQ(axis.m_Sensitivity, expected["sensitivity"].get<float>());
        EXPECT_EQ(axis.m_Snap, expected["snap"].get<bool>());
        EXPECT_EQ(axis.m_Invert, expected["invert"].get<bool>());
        EXPECT_EQ(axis.m_Type, expected["type"].get<int>());
        EXPECT_EQ(axis.m_Axis, expected["axis"].get<int>());
        EXPECT_EQ(axis.m_JoyNum, expected["joyNum"].get<int>());
    }
    EXPECT_EQ(input->GetAxes()[2].m_AltPositiveButton, kMouseButton0) << "Fire1 fires with one touch";
}

// Runs the built tool through the shell and returns its output, with the error stream mixed in.
// The exit code is -1 when the pipe cannot be opened or the shell did not end in the normal way.
// Arguments and paths go through ShellWord, so that a space in one does not split it.
std::string RunTool(std::initializer_list<std::string> arguments, int& exitCode, const std::string& workingFolder = std::string())
{
    // Joined with "&&", so the tool does not run at all when the working folder cannot be entered.
    std::string command = workingFolder.empty() ? std::string() : "cd " + ShellWord(workingFolder) + " && ";
    command += ShellWord(std::string(QUARN_BUILD_DIR) + "/Tools/DataBuilder/quarn-databuild");
    for (const std::string& argument : arguments)
        command += " " + ShellWord(argument);
    command += " 2>&1";
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
    {
        exitCode = -1;
        return output;
    }
    char buffer[256];
    // fgets takes at most 255 characters at a time. A longer line arrives in pieces, which the
    // appending joins again.
    while (fgets(buffer, sizeof(buffer), pipe) != nullptr)
        output += buffer;
    // pclose waits for the process and returns a wait status, not the exit code itself, which has
    // to be taken out of it with the macros.
    const int status = pclose(pipe);
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

// The codes a build script can rely on: 0 for success, 1 for a mistake in the sources or an
// unknown class, 2 for arguments that make no sense.
TEST(DataBuilderCommandLine, ExitCodesTellSuccessSourceErrorsAndMisuse)
{
    ScratchFolder content;
    ScratchFolder data;
    content.Write("BuildSettings.json", R"({"levels": ["Scenes/A.json"]})");
    // The tag is given as text where the field takes a number. The tool must name file, object and
    // field, and leave the data folder empty.
    content.Write("Scenes/A.json", R"({"gameObjects": [{"m_Name": "A", "m_Tag": "Player"}]})");
    int exitCode = 0;
    const std::string output = RunTool({ content.Path(), data.Path() }, exitCode);
    EXPECT_EQ(1, exitCode);
    EXPECT_NE(std::string::npos, output.find("error: Scenes/A.json: \"A\" (GameObject): m_Tag: expected an integer (UInt16)")) << output;
    EXPECT_TRUE(ReadFolder(data.Path()).empty());

    // The same folder, with the mistake taken out, now builds. This shows that the failure before
    // it left nothing in the way.
    content.Write("Scenes/A.json", R"({"gameObjects": [{"m_Name": "A"}]})");
    RunTool({ content.Path(), data.Path() }, exitCode);
    EXPECT_EQ(0, exitCode);
    EXPECT_EQ(1u, ReadFolder(data.Path()).count("mainData"));

    const std::string defaults = RunTool({ "--defaults", "GameObject" }, exitCode);
    EXPECT_EQ(0, exitCode);
    EXPECT_NE(std::string::npos, defaults.find("\"m_Name\": \"\"")) << defaults;
    RunTool({ "--defaults", "Nonesuch" }, exitCode);
    EXPECT_EQ(1, exitCode);
    RunTool({ "just-one-argument" }, exitCode);
    EXPECT_EQ(2, exitCode);

    // A data folder named relative to the working folder lands there, and
    // every assembly in its Managed folder gets its length and checksum
    // beside it (a record without its assembly goes).
    data.Write("Relative/Data/Managed/Game.dll", "not really an assembly");
    // A record without its assembly: the build has to clear it away, while Game.dll beside it
    // gains one.
    data.Write("Relative/Data/Managed/Gone.dll.digest", "1 00");
    // The tool runs with the data folder's parent as its working folder, so the relative path has
    // to be resolved from there.
    RunTool({ content.Path(), "Relative/Data" }, exitCode, data.Path());
    EXPECT_EQ(0, exitCode);
    const std::map<std::string, std::string> written = ReadFolder(data / "Relative/Data");
    EXPECT_EQ(1u, written.count("mainData"));
    ASSERT_EQ(1u, written.count("Managed/Game.dll.digest"));
    EXPECT_EQ(written.at("Managed/Game.dll.digest"), MakeAssemblyDigest("not really an assembly"));
    EXPECT_EQ(0u, written.count("Managed/Gone.dll.digest"));
}

// The game's content built with both folders named relative to the working
// folder: the roots are made absolute before the build moves the engine's
// base path into the data folder (which once sent the drawings' paths there).
TEST(DataBuilderCommandLine, BothFoldersMayBeRelative)
{
    EnsureDataBuilderTestEngine();
    ScratchFolder work;
    // A link stands in the working folder, so that the content can be named by a short relative
    // path without copying it.
    std::filesystem::create_directory_symlink(std::string(QUARN_SOURCE_DIR) + "/Content", work / "Content");
    std::error_code error;
    std::filesystem::create_directories(work / "Data");
    std::filesystem::copy(QUARN_DATA_DIR "/Managed", work / "Data/Managed", std::filesystem::copy_options::recursive, error);
    ASSERT_FALSE(error) << error.message();
    int exitCode = -1;
    // The data folder is given with a slash at its end, a second spelling the tool has to take.
    const std::string output = RunTool({ "--cache", QUARN_BUILD_DIR "/content-cache", "Content", "Data/" }, exitCode, work.Path());
    ASSERT_EQ(0, exitCode) << output;
    const std::map<std::string, std::string> built = ReadFolder(work / "Data");
    const std::map<std::string, std::string> tree = ReadFolder(QUARN_DATA_DIR);
    ASSERT_EQ(1u, built.count("mainData"));
    for (const auto& [name, bytes] : built)
    {
        // Asks whether the name starts with "Managed/": with 0 as the limit, rfind looks at that
        // one position. Those files are mostly copied in from the build tree, so they are left out
        // of the comparison.
        if (name.rfind("Managed/", 0) == 0)
            continue;
        auto it = tree.find(name);
        ASSERT_NE(tree.end(), it) << name;
        EXPECT_TRUE(it->second == bytes) << name << " differs from the build tree's";
    }
}

} // namespace

// Sources made to take the tool down: nesting that would run its recursive
// walks off the end of the stack, a text table whose derived texts chain
// further than the script compiler follows. Each is refused, naming the file,
// and the data folder stays as it was.
TEST_F(DataBuilderTest, SourcesNestedBeyondTheBoundsAreRefusedNamingTheFile)
{
    // Repeats the opening text, puts the inner text in the middle and closes as many times: a
    // depth of 2 with brackets and nothing inside gives "[[]]".
    const auto nested = [](int depth, const std::string& open, const std::string& inner, const std::string& close) {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += open;
        text += inner;
        for (int i = 0; i < depth; ++i)
            text += close;
        return text;
    };
    // Builds a table that is flat as JSON but deep in meaning: T1 is made from T0, T2 from T1, and
    // so on up to T50000. The limit on nesting does not catch it, so the limit on derived texts
    // has to.
    std::string chain = R"({"T0": "x")";
    for (int i = 1; i <= 50000; ++i)
        chain += ",\n\"T" + std::to_string(i) + "\": [\"T" + std::to_string(i - 1) + "\"]";
    chain += "}";
    struct Case
    {
        const char* name;
        const char* file;
        std::string text;
        std::string message;
    };
    // There are two limits on nesting: 256 levels for scenes and asset groups, 64 for a text
    // table. At 12,500 the cases are far beyond both, so the refusal has to come before any
    // recursive walk over the data.
    const Case cases[] = {
        { "a field nested 12,500 deep", "Scenes/B.json",
          R"({"gameObjects": [{"m_Name": "R", "components": [{"class": "ToolAssetUser", "m_Asset": )" + nested(12500, "[", "", "]") + "}]}]}",
          "Scenes/B.json: objects and lists nest deeper than 256 levels" },
        { "game objects nested 12,500 deep as children", "Scenes/B.json",
          R"({"gameObjects": [)" + nested(12500, R"({"m_Name": "C", "components": [{"class": "Transform"}], "children": [)", "", "]}") + "]}",
          "Scenes/B.json: objects and lists nest deeper than 256 levels" },
        { "objects nested 12,500 deep in an asset group", "Assets/Shared.json", nested(12500, R"({"a": )", "1", "}"),
          "Assets/Shared.json: objects and lists nest deeper than 256 levels" },
        { "a text table nested 12,500 deep", "Text/literals.json", nested(12500, R"({"G": )", R"({"A": "x"})", "}"),
          "Text/literals.json: objects and lists nest deeper than 64 levels" },
        { "a chain of 50,000 texts that refer to each other", "Text/literals.json", chain,
          "is derived through more than 64 levels of parts" },
    };
    WriteContent(kSampleContent);
    ASSERT_TRUE(Build()) << AllErrors();
    const std::map<std::string, std::string> before = ReadFolder(m_Data.Path());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ExpectRefused(kSampleContent, c.file, c.text, c.message, before);
        // The sample content has no text table, so ExpectRefused would not overwrite this file.
        // Left in place, it would add its own error to the next case. Removing a file that is not
        // there does no harm.
        std::filesystem::remove(m_Content / "Text/literals.json");
    }
}

// A texture entry naming a PNG: the pixels arrive rows bottom first in the
// entry's format, with the mip chain it asks for; formats that cannot be made
// from a PNG and missing files are errors naming the entry.
TEST_F(DataBuilderTest, TexturesTakeTheirPixelsFromPNGSources)
{
    // A 4x2 PNG whose top row is red and bottom row blue, made with the engine's encoder.
    Image picture(4, 2, kTexFormatRGB24);
    // Row 0 of an Image is the bottom row, and a pixel takes three bytes in this format. The two
    // rows get different colours, so an upside-down result cannot go unnoticed.
    for (int x = 0; x < 4; ++x)
    {
        std::uint8_t* bottom = picture.GetRowPtr(0) + 3 * x;
        std::uint8_t* top = picture.GetRowPtr(1) + 3 * x;
        bottom[0] = 0, bottom[1] = 0, bottom[2] = 200;
        top[0] = 200, top[1] = 0, top[2] = 0;
    }
    std::string png;
    ASSERT_TRUE(picture.EncodePNG(png));
    m_Content.Write("Textures/stripes.png", png);
    // No level uses the texture; the resource table alone refers to it. It is therefore built into
    // the resources file, where the test finds it as local ID 1.
    WriteContent({
        { "BuildSettings.json", R"({ "levels": ["Scenes/A.json"] })" },
        { "Scenes/A.json", R"({ "gameObjects": [] })" },
        { "Settings/ResourceManager.json", R"({ "class": "ResourceManager", "m_Container": { "stripes": "Assets/Textures:Stripes" } })" },
        { "Assets/Textures.json", R"({ "objects": [
            { "class": "Texture2D", "name": "Stripes", "m_Name": "Stripes", "source": "Textures/stripes.png",
              "m_TextureFormat": 5, "m_MipMap": true } ] })" },
    });
    ASSERT_TRUE(Build()) << AllErrors();

    std::vector<Object*> loaded;
    {
        PathNamePersistentManager manager(0, 2);
        for (const std::string& name : DataFileNames(1))
            manager.SetPathRemap(name, m_Data / name);
        manager.SetPathRemap(kResourcesFileName, m_Data / kResourcesFileName);
        auto* texture = dynamic_cast<Texture2D*>(manager.LoadObject(manager.InstanceIDFromPathAndLocalID(kResourcesFileName, 1)));
        ASSERT_NE(nullptr, texture);
        loaded.push_back(texture);
        EXPECT_STREQ("Stripes", texture->GetName());
        EXPECT_EQ(texture->GetTextureFormat(), kTexFormatARGB32);
        EXPECT_EQ(texture->GetDataWidth(), 4);
        // The chain goes down to a single pixel: 4x2, 2x1 and 1x1 make three levels.
        EXPECT_EQ(texture->CountDataMipmaps(), 3);
        // A pixel is stored as alpha, red, green, blue, four bytes in all. A row of four pixels
        // takes 16 bytes, so the red top row starts at 16, and the full image takes 32, so the
        // next level starts at 32. There a red of 200 over a blue of 200 averages to 100 each.
        const std::uint8_t* data = texture->GetRawImageData();
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(std::vector<std::uint8_t>(data, data + 4), (std::vector<std::uint8_t> { 255, 0, 0, 200 })) << "row 0 is the bottom row";
        EXPECT_EQ(std::vector<std::uint8_t>(data + 16, data + 20), (std::vector<std::uint8_t> { 255, 200, 0, 0 }));
        // Level 1 (2x1) blends the two rows.
        EXPECT_EQ(std::vector<std::uint8_t>(data + 32, data + 36), (std::vector<std::uint8_t> { 255, 100, 0, 100 }));
        for (Object* object : loaded)
            DeleteObjectLowLevel(object);
    }

    // Two entries fail for different reasons in one build, and both errors are expected, so the
    // first must not keep the second from being reported.
    WriteContent({ { "Assets/Textures.json", R"({ "objects": [
        { "class": "Texture2D", "name": "Stripes", "source": "Textures/stripes.png", "m_TextureFormat": 10 },
        { "class": "Texture2D", "name": "Missing", "source": "Textures/none.png" } ] })" } });
    WriteContent({ { "Settings/ResourceManager.json", R"({ "class": "ResourceManager", "m_Container": { "a": "Assets/Textures:Stripes", "b": "Assets/Textures:Missing" } })" } });
    EXPECT_FALSE(Build());
    const std::string errors = AllErrors();
    EXPECT_NE(errors.find("Assets/Textures.json: \"Stripes\" (Texture2D): source: m_TextureFormat 10 cannot be built from a PNG"), std::string::npos) << errors;
    // The slash binds tighter than the plus, so the expected text is the full path of the missing
    // file followed by the words "is missing".
    EXPECT_NE(errors.find("\"Missing\" (Texture2D): source: " + m_Content / "Textures/none.png is missing"), std::string::npos) << errors;
}

TEST_F(DataBuilderTest, AudioClipsTakeTheirSoundFromSoundFilesAndStreamedOnesGoToTheStreamingImage)
{
    // (file, clip name, kit type and sample format, load type)
    struct Sound
    {
        const char* file;
        const char* name;
        int type;
        int format;
        int loadType;
    };
    // One clip for each load type. Type 2 is the streamed one: its sound goes to the separate
    // image, while the other two keep theirs in the object.
    const Sound sounds[] = {
        { "Sounds/pop.wav", "Pop", FMOD_SOUND_TYPE_WAV, FMOD_SOUND_FORMAT_PCM16, 0 },
        { "Sounds/music.mp3", "Music", FMOD_SOUND_TYPE_MPEG, FMOD_SOUND_FORMAT_PCM16, 2 },
        { "Sounds/loop.ogg", "Loop", FMOD_SOUND_TYPE_UNKNOWN, FMOD_SOUND_FORMAT_PCM16, 1 },
    };
    std::string objects;
    std::string container;
    for (const Sound& sound : sounds)
    {
        // The sound files are made by another program, which does not create folders, so the
        // folder has to be there first.
        std::filesystem::create_directories(std::filesystem::path(m_Content / sound.file).parent_path());
        const bool wav = std::string(sound.file).find(".wav") != std::string::npos;
        // Makes 0.3 seconds of a 440 Hz tone, mono at 22,050 samples a second. The sample width is
        // set for the WAV alone. The test needs sox with MP3 and Ogg support on the machine, and
        // fails here without it.
        const std::string command = std::string("sox -n -r 22050 -c 1 ") + (wav ? "-b 16 '" : "'") + (m_Content / sound.file) + "' synth 0.3 sine 440 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        // Adds one entry to the JSON list, with a comma in front of each but the first. The
        // container line below names the same clip, so that the resource table reaches it and it
        // gets built.
        objects += std::string(objects.empty() ? "" : ",") + R"({ "class": "AudioClip", "name": ")" + sound.name + R"(", "m_Name": ")" +
                   sound.name + R"(", "source": ")" + sound.file + R"(", "m_3D": false, "m_Stream": )" + std::to_string(sound.loadType) + " }";
        container += std::string(container.empty() ? "" : ",") + "\"" + sound.name + "\": \"Assets/Sounds:" + sound.name + "\"";
    }
    WriteContent({
        { "BuildSettings.json", R"({ "levels": ["Scenes/A.json"] })" },
        { "Scenes/A.json", R"({ "gameObjects": [] })" },
        { "Settings/ResourceManager.json", R"({ "class": "ResourceManager", "m_Container": { )" + container + " } }" },
        { "Assets/Sounds.json", R"({ "objects": [ )" + objects + " ] }" },
    });
    ASSERT_TRUE(Build()) << AllErrors();
    // The image is named after the file whose clips it serves, here the resources file.
    const std::string imagePath = m_Data / (std::string(kResourcesFileName) + ".streamingResourceImage");
    ASSERT_TRUE(std::filesystem::exists(imagePath));

    {
        PathNamePersistentManager manager(0, 2);
        for (const std::string& name : DataFileNames(1))
            manager.SetPathRemap(name, m_Data / name);
        manager.SetPathRemap(kResourcesFileName, m_Data / kResourcesFileName);
        std::vector<Object*> loaded;
        for (int i = 0; i < 3; ++i)
        {
            // Local IDs 1 to 3 follow the order of the sounds table, because both the group and
            // the container were written in that order.
            const Sound& sound = sounds[i];
            SCOPED_TRACE(sound.file);
            auto* clip = dynamic_cast<AudioClip*>(manager.LoadObject(manager.InstanceIDFromPathAndLocalID(kResourcesFileName, i + 1)));
            ASSERT_NE(clip, nullptr);
            loaded.push_back(clip);
            EXPECT_STREQ(clip->GetName(), sound.name);
            EXPECT_EQ(clip->GetType(), sound.type);
            EXPECT_EQ(clip->GetFormat(), sound.format);
            EXPECT_FALSE(clip->Is3D());
            EXPECT_EQ(clip->GetLoadType(), sound.loadType);
            std::ifstream file(m_Content / sound.file, std::ios::binary);
            // The extra parentheses round the first iterator are needed: without them the line
            // would declare a function instead of reading the file.
            const std::vector<UInt8> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            if (sound.loadType != 2)
            {
                // No audio kit runs here, so the clip keeps the bytes it read.
                EXPECT_EQ(clip->GetAudioData(), bytes);
                EXPECT_TRUE(clip->GetStreamPath().empty());
                continue;
            }
            // A streamed clip holds no bytes of its own, just the image's path, a size and an
            // offset. Reading that stretch of the image must give back the source file unchanged.
            EXPECT_TRUE(clip->GetAudioData().empty());
            EXPECT_EQ(clip->GetStreamPath(), imagePath);
            EXPECT_EQ(clip->GetStreamSize(), bytes.size());
            std::ifstream image(imagePath, std::ios::binary);
            std::vector<UInt8> stored(bytes.size());
            image.seekg(clip->GetStreamOffset());
            image.read(reinterpret_cast<char*>(stored.data()), static_cast<std::streamsize>(stored.size()));
            EXPECT_EQ(stored, bytes);
        }
        for (Object* object : loaded)
            DeleteObjectLowLevel(object);
    }

    // Without a streamed clip the image goes; a file that is no sound stops the build.
    m_Content.Write("Sounds/notes.wav", "these are not samples");
    WriteContent({ { "Assets/Sounds.json", R"({ "objects": [
        { "class": "AudioClip", "name": "Pop", "source": "Sounds/pop.wav" } ] })" },
                   { "Settings/ResourceManager.json", R"({ "class": "ResourceManager", "m_Container": { "pop": "Assets/Sounds:Pop" } })" } });
    ASSERT_TRUE(Build()) << AllErrors();
    // The remaining clip is not streamed, so the image of the earlier build has no user any more
    // and must not stay behind.
    EXPECT_FALSE(std::filesystem::exists(imagePath));
    // One source exists but holds no sound, the other does not exist. Both are reported by the
    // same build, each under the name of its clip.
    WriteContent({ { "Assets/Sounds.json", R"({ "objects": [
        { "class": "AudioClip", "name": "Pop", "source": "Sounds/notes.wav" },
        { "class": "AudioClip", "name": "Gone", "source": "Sounds/none.wav" } ] })" },
                   { "Settings/ResourceManager.json", R"({ "class": "ResourceManager", "m_Container": { "a": "Assets/Sounds:Pop", "b": "Assets/Sounds:Gone" } })" } });
    EXPECT_FALSE(Build());
    const std::string errors = AllErrors();
    EXPECT_NE(errors.find("\"Pop\" (AudioClip): source: " + (m_Content / "Sounds/notes.wav") + " is no sound the audio kit can play"), std::string::npos) << errors;
    EXPECT_NE(errors.find("\"Gone\" (AudioClip): source: " + m_Content / "Sounds/none.wav is missing"), std::string::npos) << errors;

    // A WAV whose header claims more than the file holds: the RIFF size, or
    // the data chunk's (2 GiB, as a damaged header may say).
    std::ifstream file(m_Content / "Sounds/pop.wav", std::ios::binary);
    const std::string wav((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The size of a WAV chunk stands right after its four-letter name, so this position also gives
    // the place to damage.
    const size_t data = wav.find("data");
    ASSERT_NE(data, std::string::npos);
    std::string riffTooLong = wav;
    // Bytes 4 to 7 of the file hold the RIFF size, lowest byte first, so these four claim
    // 0x7F000000 bytes. The length is passed along because the literal starts with a zero, which
    // would otherwise end the string at once.
    riffTooLong.replace(4, 4, std::string("\x00\x00\x00\x7F", 4));
    std::string dataTooLong = wav;
    // Lowest byte first, this reads 0x80000000, or 2147483648, the number the error has to quote.
    // It is one more than a signed 32-bit integer can hold.
    dataTooLong.replace(data + 4, 4, std::string("\x00\x00\x00\x80", 4));
    // The tuple types are written out because a loop over a braced list needs elements of one
    // known type. The strings are held by value, so each case has its own damaged copy.
    for (const auto& [name, bytes, says] : { std::tuple<const char*, std::string, const char*>("riff", riffTooLong, "its RIFF header says"),
                                              std::tuple<const char*, std::string, const char*>("data", dataTooLong, "its \"data\" chunk says 2147483648 bytes") })
    {
        SCOPED_TRACE(name);
        m_Content.Write("Sounds/claims.wav", bytes);
        WriteContent({ { "Assets/Sounds.json", R"({ "objects": [ { "class": "AudioClip", "name": "Claims", "source": "Sounds/claims.wav" } ] })" },
                       { "Settings/ResourceManager.json", R"({ "class": "ResourceManager", "m_Container": { "a": "Assets/Sounds:Claims" } })" } });
        EXPECT_FALSE(Build());
        const std::string claimErrors = AllErrors();
        EXPECT_NE(claimErrors.find("Assets/Sounds.json: \"Claims\" (AudioClip): source: " + (m_Content / "Sounds/claims.wav") +
                                   ": the WAV header disagrees with the data: " + says),
                  std::string::npos)
            << claimErrors;
    }
}

// A skinned mesh renderer names its mesh in an asset group and its bones by
// the paths of their game objects in the scene, in bind-pose order.
TEST_F(DataBuilderTest, ASkinnedMeshRendererNamesItsBonesByName)
{
    WriteContent(kSampleContent);
    // Three vertices hang on two bones: the first on bone 0, the last on bone 1, the middle one
    // half on each. The second bind pose moves x by -1, which undoes the Elbow's place at x = 1 in
    // the scene.
    m_Content.Write("Assets/Rig.json", R"({"objects": [
        {"class": "Mesh", "name": "Arm", "m_Name": "Arm",
         "vertices": [[0, 0, 0], [1, 0, 0], [0, 1, 0]],
         "submeshes": [{"triangles": [0, 1, 2]}],
         "skin": [{"weights": [1, 0, 0, 0], "bones": [0, 0, 0, 0]},
                  {"weights": [0.5, 0.5, 0, 0], "bones": [0, 1, 0, 0]},
                  {"weights": [1, 0, 0, 0], "bones": [1, 0, 0, 0]}],
         "bindPoses": [[1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1],
                       [1, 0, 0, -1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]]}
    ]})");
    // Bones are named by path and class, as "Body/Shoulder/Elbow.Transform". The references point
    // from Body down to its own children, which stand later in the source, so names must resolve
    // forwards too.
    m_Content.Write("Scenes/B.json", R"({"gameObjects": [
        {"m_Name": "Body", "components": [{"class": "Transform"},
            {"class": "SkinnedMeshRenderer", "m_Mesh": "Assets/Rig:Arm", "m_Bones": ["Body/Shoulder.Transform", "Body/Shoulder/Elbow.Transform"],
             "m_Quality": 2, "m_UpdateWhenOffscreen": true}],
         "children": [
            {"m_Name": "Shoulder", "components": [{"class": "Transform"}],
             "children": [{"m_Name": "Elbow", "components": [{"class": "Transform", "m_LocalPosition": [1, 0, 0]}]}]}
         ]}
    ]})");
    ASSERT_TRUE(Build()) << AllErrors();

    DataFolderReader reader(m_Data.Path(), 2);
    SkinnedMeshRenderer* renderer = nullptr;
    for (const auto& [localID, object] : reader.LoadAll("level0"))
    {
        if (auto* found = dynamic_cast<SkinnedMeshRenderer*>(object))
            renderer = found;
    }
    ASSERT_NE(nullptr, renderer);
    EXPECT_EQ(2, renderer->GetQuality());
    EXPECT_TRUE(renderer->GetUpdateWhenOffscreen());
    Mesh* mesh = renderer->GetMesh();
    ASSERT_NE(nullptr, mesh);
    EXPECT_STREQ("Arm", mesh->GetName());
    ASSERT_EQ(2u, renderer->GetBones().size());
    // The order has to be that of the scene's list: the skin weights refer to bones by index, so a
    // swap would bend the wrong part of the mesh.
    const char* const names[] = { "Shoulder", "Elbow" };
    for (int i = 0; i < 2; ++i)
    {
        Transform* bone = renderer->GetBones()[i].Resolve();
        ASSERT_NE(nullptr, bone);
        EXPECT_STREQ(names[i], bone->GetGameObject().GetName());
    }
    // One bind pose belongs to one bone, so the counts must agree after both objects have been
    // through the build.
    EXPECT_EQ(mesh->GetBindPose().size(), renderer->GetBones().size());
}

// A prefab: the game objects of an asset group go, with their components and
// children, into the shared assets of the first level whose objects (the
// resource table's among them) reach them. They are stored inactive, so
// that loading wakes nothing of them, and a copy of one is active.
TEST_F(DataBuilderTest, APrefabIsAnInactiveHierarchyInTheSharedAssetsAndItsCopyIsActive)
{
    WriteContent(kSampleContent);
    // Enemy is reached through the resource table below and Unreached by nothing. Eye refers to
    // "Shield" without a group name, which means the Shield of this same file, listed under
    // "objects".
    m_Content.Write("Assets/Prefabs.json", R"({"gameObjects": [
        {"m_Name": "Enemy", "m_Layer": 8,
         "components": [{"class": "Transform", "m_LocalPosition": [1, 2, 3]}, {"class": "ToolAssetUser", "m_Asset": "Assets/Shared:Green"}],
         "children": [{"m_Name": "Eye", "components": [{"class": "Transform"}, {"class": "ToolAssetUser", "m_Asset": "Shield"}]}]},
        {"m_Name": "Unreached", "components": [{"class": "Transform"}]}
    ], "objects": [{"class": "ToolAsset", "name": "Shield", "m_Name": "Shield"}]})");
    m_Content.Write("Settings/ResourceManager.json", R"({ "class": "ResourceManager", "m_Container": { "enemies/enemy": "Assets/Prefabs:Enemy" } })");
    ASSERT_TRUE(Build()) << AllErrors();
    // The sample brings warnings of its own, so they are joined and searched, and their number is
    // not checked.
    std::string warnings;
    for (const std::string& warning : m_Messages.warnings)
        warnings += warning + "\n";
    EXPECT_NE(std::string::npos, warnings.find("Assets/Prefabs.json: \"Unreached\" (GameObject): no level refers to it")) << warnings;

    DataFolderReader reader(m_Data.Path(), 2);
    auto* resources = dynamic_cast<ResourceManager*>(reader.LoadAll("mainData")[kResourceManager + 1]);
    ASSERT_NE(nullptr, resources);
    Quarn::GameObject* enemy = nullptr;
    for (const auto& [localID, object] : reader.LoadAll(kResourcesFileName))
    {
        auto* gameObject = dynamic_cast<Quarn::GameObject*>(object);
        if (gameObject != nullptr && std::string(gameObject->GetName()) == "Enemy")
            enemy = gameObject;
    }
    ASSERT_NE(nullptr, enemy);
    // The key was written in lower case and is asked for with capitals: the lookup does not mind
    // case. An empty range would mean that the path is unknown, so that is ruled out before the
    // first entry is read.
    const ResourceManager::Range range = resources->GetPathRange("Enemies/Enemy");
    ASSERT_NE(range.first, range.second);
    EXPECT_EQ(enemy->GetInstanceID(), range.first->second.GetInstanceID());

    // The scene gave no active flag, and both Enemy and its child Eye come out inactive: the
    // builder sets this for the whole hierarchy and not just for its root.
    EXPECT_FALSE(enemy->IsActive());
    EXPECT_EQ(8u, enemy->GetLayer());
    Transform* root = TransformOf(enemy);
    ASSERT_NE(nullptr, root);
    EXPECT_EQ(Vector3f(1, 2, 3), root->GetLocalPosition());
    ASSERT_EQ(1, root->GetChildrenCount());
    Quarn::GameObject& eye = root->GetChild(0)->GetGameObject();
    EXPECT_FALSE(eye.IsActive());
    auto* eyeUser = eye.QueryComponent<ToolAssetUser>();
    ASSERT_NE(nullptr, eyeUser);
    ASSERT_NE(nullptr, eyeUser->m_Asset.Resolve()) << "references inside a group are by local name";
    EXPECT_STREQ("Shield", eyeUser->m_Asset->GetName());
    EXPECT_STREQ("Green", enemy->QueryComponent<ToolAssetUser>()->m_Asset->GetName());

    // Cloning the stored prefab is what wakes it. The checks below go through the copy from root
    // to child: active, not tied to a file, and linked to one another, not back to the original.
    auto* copy = dynamic_cast<Quarn::GameObject*>(CloneObject(enemy));
    ASSERT_NE(nullptr, copy);
    EXPECT_TRUE(copy->IsActive());
    EXPECT_FALSE(copy->IsPersistent());
    EXPECT_STREQ("Enemy(Clone)", copy->GetName());
    ASSERT_EQ(1, TransformOf(copy)->GetChildrenCount());
    Quarn::GameObject& copiedEye = TransformOf(copy)->GetChild(0)->GetGameObject();
    EXPECT_TRUE(copiedEye.IsActive());
    EXPECT_EQ(TransformOf(copy), copiedEye.QueryComponent<Transform>()->GetParent());
    // The two users are different objects, but both hold the instance ID of the one Shield. A copy
    // takes the hierarchy along and refers to the same assets.
    EXPECT_EQ(eyeUser->m_Asset.GetInstanceID(), copiedEye.QueryComponent<ToolAssetUser>()->m_Asset.GetInstanceID()) << "assets are shared";
    // The copy belongs to no file, so the reader's destructor would not delete it. It has to go
    // here, while the assets it refers to are still loaded.
    DestroyObjectImmediately(copy);
}

// A level carries what its objects refer to. A resource that a level only
// names as text (a sprite set's atlas paths, say) stays in the resources
// file, read an object at a time as scripts load it, so a level's file does
// not carry both resolutions of an atlas of which one is drawn.
TEST_F(DataBuilderTest, AResourceALevelOnlyNamesAsTextStaysInTheResourcesFile)
{
    // One game object bears the name "art/set", which is also a key of the resource table, to show
    // that a mere text does not count as a reference. Picture refers to Frame in earnest.
    WriteContent({
        { "BuildSettings.json", R"({ "levels": ["Scenes/A.json"] })" },
        { "Scenes/A.json", R"({ "gameObjects": [
            { "m_Name": "art/set", "components": [{ "class": "Transform" }] },
            { "m_Name": "Picture", "components": [{ "class": "Transform" }, { "class": "ToolAssetUser", "m_Asset": "Assets/Art:Frame" }] } ] })" },
        { "Settings/ResourceManager.json", R"({ "class": "ResourceManager",
            "m_Container": { "art/set": "Assets/Art:Low", "art/set@2x": "Assets/Art:High", "art/frame": "Assets/Art:Frame" } })" },
        { "Assets/Art.json", R"({ "objects": [ { "class": "ToolAsset", "name": "Low", "m_Name": "Low" },
            { "class": "ToolAsset", "name": "High", "m_Name": "High" }, { "class": "ToolAsset", "name": "Frame", "m_Name": "Frame" } ] })" },
    });
    ASSERT_TRUE(Build()) << AllErrors();

    DataFolderReader reader(m_Data.Path(), 1);
    // Loads a file and gathers the names of its ToolAssets. A set is enough, because the question
    // is which file holds an asset and not in what order.
    auto namesIn = [&](const std::string& file) {
        std::set<std::string> names;
        for (const auto& [localID, object] : reader.LoadAll(file))
        {
            if (auto* asset = dynamic_cast<ToolAsset*>(object))
                names.insert(asset->GetName());
        }
        return names;
    };
    // Frame is in the resource table and used by the level, and the level's file has it. It must
    // not be in the resources file as well, which the second set shows.
    EXPECT_EQ((std::set<std::string> { "Frame" }), namesIn("sharedassets0.assets"));
    EXPECT_EQ((std::set<std::string> { "Low", "High" }), namesIn(kResourcesFileName));
}

// Scene views get their scene IDs from the tool: unassigned ones the next
// free number, a valid given one is kept, a taken one is replaced; numbering
// is per level.
TEST_F(DataBuilderTest, SceneNetworkViewsGetSceneIDsPerLevelInSourceOrder)
{
    WriteContent(kSampleContent);
    // The numbers in turn: First has none and gets 1. Kept brings a valid 5 and keeps it. Taken
    // brings 5 again and gets 6. Allocated brings a 3 of another type, which does not count as a
    // scene ID, and gets 7. Last gets 8. New numbers go on from the highest in use, so 2 to 4 stay
    // free.
    m_Content.Write("Scenes/B.json", R"({"gameObjects": [
        {"m_Name": "First", "components": [{"class": "Transform"}, {"class": "NetworkView"}]},
        {"m_Name": "Kept", "components": [{"class": "Transform"}, {"class": "NetworkView", "m_ViewID": {"m_ID": 5, "m_Type": 1}}]},
        {"m_Name": "Taken", "components": [{"class": "Transform"}, {"class": "NetworkView", "m_ViewID": {"m_ID": 5, "m_Type": 1}}]},
        {"m_Name": "Allocated", "components": [{"class": "Transform"}, {"class": "NetworkView", "m_ViewID": {"m_ID": 3, "m_Type": 0}}]},
        {"m_Name": "Last", "components": [{"class": "Transform"}, {"class": "NetworkView", "m_StateSynchronization": 0}]}
    ]})");
    ASSERT_TRUE(Build()) << AllErrors();

    DataFolderReader reader(m_Data.Path(), 2);
    std::map<std::string, NetworkViewID> ids;
    for (const char* level : { "level0", "level1" })
        for (const auto& [localID, object] : reader.LoadAll(level))
            if (object->IsDerivedFrom(NetworkView::GetClassIDStatic()))
            {
                NetworkView* view = static_cast<NetworkView*>(object);
                // Keyed by game object name, so that the expectation can be written as a plain
                // map. A view missing from the level would be missing here and fail the
                // comparison.
                ids[view->GetGameObject().GetName()] = view->GetViewID();
            }
    const std::map<std::string, NetworkViewID> expected = {
        { "First", NetworkViewID::Scene(0, 1) },     { "Kept", NetworkViewID::Scene(0, 5) },
        { "Taken", NetworkViewID::Scene(0, 6) },     { "Allocated", NetworkViewID::Scene(0, 7) },
        { "Last", NetworkViewID::Scene(0, 8) },
    };
    EXPECT_EQ(ids, expected);
}

TEST_F(DataBuilderTest, TextAssetsTakeTheirTextFromTextFilesByteForByte)
{
    // A zero byte and bytes that are not UTF-8 stay: what scripts see of them
    // is the text binding's to decide.
    const std::string bytes = std::string("first line\nsecond\0third \xFF", 25);
    // The length of 25 given above keeps the zero byte in the string: 11 for the first line with
    // its newline, 6 for "second", 1 for the zero, 6 for "third " and 1 for the last byte.
    m_Content.Write("Texts/notes.txt", bytes);
    WriteContent({
        { "BuildSettings.json", R"({ "levels": ["Scenes/A.json"] })" },
        { "Scenes/A.json", R"({ "gameObjects": [] })" },
        { "Settings/ResourceManager.json", R"({ "class": "ResourceManager", "m_Container": { "texts/notes": "Assets/Texts:Notes" } })" },
        { "Assets/Texts.json", R"({ "objects": [ { "class": "TextAsset", "name": "Notes", "m_Name": "Notes", "source": "Texts/notes.txt" } ] })" },
    });
    ASSERT_TRUE(Build()) << AllErrors();
    {
        PathNamePersistentManager manager(0, 2);
        for (const std::string& name : DataFileNames(1))
            manager.SetPathRemap(name, m_Data / name);
        // The asset is named in the resource table and used by no level, so it is in the resources
        // file, which has to be made known to the manager separately from the level files.
        manager.SetPathRemap(kResourcesFileName, m_Data / kResourcesFileName);
        auto* text = dynamic_cast<TextAsset*>(manager.LoadObject(manager.InstanceIDFromPathAndLocalID(kResourcesFileName, 1)));
        ASSERT_NE(nullptr, text);
        EXPECT_STREQ("Notes", text->GetName());
        // Compares two strings by length and content, so a text cut off at the zero byte would
        // fail here.
        EXPECT_EQ(text->GetScript(), bytes);
        DeleteObjectLowLevel(text);
    }

    // The entry stays reachable through the resource table of the first build, so the missing file
    // has to stop the build and not just drop out of it.
    WriteContent({ { "Assets/Texts.json", R"({ "objects": [ { "class": "TextAsset", "name": "Notes", "source": "Texts/none.txt" } ] })" } });
    EXPECT_FALSE(Build());
    const std::string errors = AllErrors();
    EXPECT_NE(errors.find("\"Notes\" (TextAsset): source: " + m_Content / "Texts/none.txt is missing"), std::string::npos) << errors;
}
