// Grid builders baked by the tool: the committed ground's meshes and
// colliders are objects of its level, under the level's one hidden root.

#include "Tools/DataBuilder/Tests/DataBuilderTestSupport.h"

#include "Tools/DataBuilder/LiteralTable.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SerializedFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
struct GridBakeEdit
{
    const char* file; // under Content
    std::string from, to; // from empty: the whole file becomes to
};

// Builds a copy of the committed Content with edits made to its text.
bool BuildEditedGridContent(const std::vector<GridBakeEdit>& edits, const ScratchFolder& content, const ScratchFolder& data, BuildMessages& messages)
{
    namespace fs = std::filesystem;
    fs::copy(QUARN_SOURCE_DIR "/Content", content.Path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::copy(QUARN_DATA_DIR "/Managed", data / "Managed", fs::copy_options::recursive);
    for (const GridBakeEdit& edit : edits)
    {
        std::ifstream in(content / edit.file, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        if (edit.from.empty())
            text = edit.to;
        else
        {
            const size_t at = text.find(edit.from);
            if (at == std::string::npos)
            {
                messages.Error(std::string("the test's edit finds nothing in ") + edit.file);
                return false;
            }
            text.replace(at, edit.from.size(), edit.to);
        }
        content.Write(edit.file, text);
    }
    return BuildWithTheBuildTreesCache(content.Path(), data.Path(), messages);
}

// How often text appears in a written file's bytes (a game object's name
// is stored as its characters).
int CountInGridBakeFile(const std::string& path, const std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int count = 0;
    for (size_t at = bytes.find(text); at != std::string::npos; at = bytes.find(text, at + 1))
        ++count;
    return count;
}

const char* const kDemoBuilder = "\"gridMap\": \"Grids/Demo.txt\", \"seed\": 1";

TEST(GridBake, BadSourcesStopTheBuildNamingWhatIsWrong)
{
    EnsureDataBuilderTestEngine();
    struct Case
    {
        const char* name;
        GridBakeEdit edit;
        const char* error; // a part of the first error
    };
    const Case cases[] = {
        { "negative seed", { "Scenes/Sandbox.json", kDemoBuilder, "\"gridMap\": \"Grids/Demo.txt\", \"seed\": -1" },
          "seed: expected a whole number from 0 to 2147483647" },
        { "missing map", { "Scenes/Sandbox.json", kDemoBuilder, "\"gridMap\": \"Grids/None.txt\", \"seed\": 1" },
          "gridMap: \"Grids/None.txt\" is missing (in the content folder)" },
        { "bad character", { "Grids/Demo.txt", "", ".111......\n..9x.11111\n" }, "Grids/Demo.txt:2:4: 'x' is no cell" },
        { "ragged rows", { "Grids/Demo.txt", "", ".111......\n..97.1111\n" }, "Grids/Demo.txt:2:10: the row is 9 cells wide" },
        { "partner taken", { "Grids/Demo.txt", "", "1111111118\n" }, "Grids/Demo.txt:1:10: kind 8 covers the cell to its right, which is off the map" },
        // The builder logs the missing tile while it bakes: an engine error.
        { "tile set missing a key", { "Tiles/Test.json", "{ \"key\": \"Left\", \"rect\": [0, 16, 8, 16] },", "" },
          "the engine reported" },
        { "scenery entry without a position", { "Scenes/Sandbox.json", "{ \"name\": \"Bush\", \"position\": [-3, -4.2],", "{ \"name\": \"Bush\"," },
          "sceneObjectData.entries[2]: expected a sprite \"name\" and a \"position\" [x, y]" },
        { "scenery of an unknown set", { "Scenes/Sandbox.json", "\"spriteSet\": \"Assets/Art:ScenerySet\"", "\"spriteSet\": \"Assets/Art:NoSet\"" },
          "sceneObjectData.spriteSet: " },
    };
    for (const Case& c : cases)
    {
        ScratchFolder content, data;
        BuildMessages messages;
        EXPECT_FALSE(BuildEditedGridContent({ c.edit }, content, data, messages)) << c.name;
        ASSERT_FALSE(messages.errors.empty()) << c.name;
        EXPECT_NE(std::string::npos, messages.errors[0].find(c.error)) << c.name << ": " << messages.errors[0];
        EXPECT_FALSE(std::filesystem::exists(data / "mainData")) << c.name;
    }
}

TEST(GridBake, EachLevelBakesUnderItsOwnHiddenRoot)
{
    EnsureDataBuilderTestEngine();
    ScratchFolder content, data;
    BuildMessages messages;
    // The tests' second level after the showcase, with a grid layer of its own.
    std::ifstream in(QUARN_SOURCE_DIR "/Tools/DataBuilder/Tests/Content/Scenes/Second.json", std::ios::binary);
    const std::string secondScene((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const GridBakeEdit addSecond = { "Scenes/Second.json", "", secondScene };
    const GridBakeEdit listSecond = { "BuildSettings.json", "\"Scenes/Sandbox.json\"", "\"Scenes/Sandbox.json\", \"Scenes/Second.json\"" };
    const GridBakeEdit secondLayer = { "Scenes/Second.json", "\"gameObjects\": [",
                                       "\"gameObjects\": [ { \"m_Name\": \"Layer\", \"components\": [ { \"class\": \"Transform\" }, "
                                       "{ \"class\": \"MonoBehaviour\", \"m_Script\": \"Assets/Scripts:GridSceneBuilder\", "
                                       "\"tileSet\": \"Assets/Tiles:TestTiles\", \"gridMap\": \"Grids/Demo.txt\", \"seed\": 3 } ] }," };
    ASSERT_TRUE(BuildEditedGridContent({ addSecond, listSecond, secondLayer }, content, data, messages)) << AllErrors(messages);
    // The second level's builder finds its own new root, not the showcase's
    // (level 9, in level8; Second is level 10, in level9).
    EXPECT_EQ(1, CountInGridBakeFile(data / "level8", "Generated"));
    EXPECT_EQ(2, CountInGridBakeFile(data / "level8", "Grid Container"));
    EXPECT_EQ(1, CountInGridBakeFile(data / "level9", "Generated"));
    EXPECT_EQ(1, CountInGridBakeFile(data / "level9", "Grid Container"));

    DataFolderReader reader(data.Path(), 11);
    const std::map<int, Object*> second = reader.LoadAll("level9");
    std::set<Object*> ofLevel;
    Transform* container = nullptr;
    for (const auto& [localID, object] : second)
    {
        ofLevel.insert(object);
        auto* gameObject = dynamic_cast<Quarn::GameObject*>(object);
        if (gameObject != nullptr && std::string(gameObject->GetName()) == "Grid Container")
            container = gameObject->QueryComponent<Transform>();
    }
    ASSERT_NE(nullptr, container);
    ASSERT_NE(nullptr, container->GetParent());
    EXPECT_EQ(1u, ofLevel.count(container->GetParent())) << "the container hangs under another level's root";

    // Neither level reaches into the other: a level's file names no other
    // level among its external files, and each level's own root is stored
    // active, so that a builder in the player finds it rather than making a
    // second one.
    const std::map<int, Object*> showcase = reader.LoadAll("level8");
    for (const char* path : { "level8", "level9" })
    {
        reader.Manager().Lock();
        SerializedFile* file = reader.Manager().GetSerializedFile(path);
        std::vector<std::string> externals;
        if (file != nullptr)
        {
            for (const FileIdentifier& external : file->GetExternalRefs())
                externals.push_back(external.pathName);
        }
        reader.Manager().Unlock();
        ASSERT_NE(nullptr, file) << path;
        for (const std::string& external : externals)
            EXPECT_EQ(std::string::npos, external.find("level")) << path << " refers to " << external;
        int roots = 0;
        for (const auto& [localID, object] : std::string(path) == "level8" ? showcase : second)
        {
            auto* gameObject = dynamic_cast<Quarn::GameObject*>(object);
            if (gameObject == nullptr || std::string(gameObject->GetName()) != "Generated")
                continue;
            ++roots;
            EXPECT_TRUE(gameObject->IsActive()) << path << "'s hidden root is stored inactive";
        }
        EXPECT_EQ(1, roots) << path;
    }
}

TEST(GridBake, TheCommittedGroundAndSceneryAreWrittenIntoTheirLevelUnderOneHiddenRoot)
{
    EnsureDataBuilderTestEngine();
    ScratchFolder data;
    BuildMessages messages;
    ASSERT_TRUE(BuildCommittedContent(data, messages)) << (messages.errors.empty() ? "" : messages.errors[0]);

    // The showcase (level 9) holds the ground.
    DataFolderReader reader(data.Path(), 10);
    std::map<int, Object*> level = reader.LoadAll("level8");
    std::map<std::string, int> named;
    std::map<std::string, Transform*> parentOf;
    size_t meshes = 0, emptyMeshes = 0;
    for (const auto& [localID, object] : level)
    {
        // Script components load only with the game's assemblies.
        if (object == nullptr || reader.Manager().GetClassIDOfLocalID("level8", localID) == MonoBehaviour::GetClassIDStatic())
            continue;
        if (Mesh* mesh = dynamic_cast<Mesh*>(object))
        {
            ++meshes;
            emptyMeshes += mesh->GetVertexCount() == 0 ? 1 : 0;
        }
        auto* gameObject = dynamic_cast<Quarn::GameObject*>(object);
        if (gameObject == nullptr)
            continue;
        ++named[gameObject->GetName()];
        // Stored active though a later level baked nothing, so that a
        // builder in the player finds it.
        if (std::string(gameObject->GetName()) == "Generated")
        {
            EXPECT_TRUE(gameObject->IsActive()) << "the hidden root is stored inactive";
        }
        if (Transform* transform = gameObject->QueryComponent<Transform>(); transform != nullptr && transform->GetParent() != nullptr)
            parentOf[gameObject->GetName()] = transform->GetParent();
    }
    EXPECT_EQ(1, named["Generated"]);
    // Two layers, each with its container and collider root.
    EXPECT_EQ(2, named["Grid Container"]);
    EXPECT_EQ(2, named["Grid Colliders"]);
    EXPECT_LT(10, named["Grid Collider"]);
    ASSERT_NE(nullptr, parentOf["Grid Container"]);
    EXPECT_STREQ("Generated", parentOf["Grid Container"]->GetGameObject().GetName());
    EXPECT_LT(2u, meshes);
    EXPECT_EQ(0u, emptyMeshes);

    // The scenery's record is imported below the object that carries it:
    // its builder there, the placed sprites under the builder's scene root
    // in the hidden root, each with its local pose and its sprite's meshes.
    ASSERT_EQ(1, named["Scenery Layer"]);
    ASSERT_NE(nullptr, parentOf["Scenery Layer"]);
    EXPECT_STREQ("Scenery", parentOf["Scenery Layer"]->GetGameObject().GetName());
    ASSERT_EQ(1, named["Scenery Layer Objects"]);
    ASSERT_NE(nullptr, parentOf["Scenery Layer Objects"]);
    EXPECT_STREQ("Generated", parentOf["Scenery Layer Objects"]->GetGameObject().GetName());
    EXPECT_EQ(2, named["Cloud"]);
    Transform* sceneRoot = nullptr;
    for (const auto& [localID, object] : level)
    {
        auto* gameObject = dynamic_cast<Quarn::GameObject*>(object);
        if (gameObject != nullptr && std::string(gameObject->GetName()) == "Scenery Layer Objects")
            sceneRoot = gameObject->QueryComponent<Transform>();
    }
    // A sprite gets a mesh child for each of its meshes that holds regions:
    // the tree's fill mesh is empty, so it has only its edge.
    struct Placed
    {
        const char* name;
        Vector3f position, scale;
        std::set<std::string> children;
    };
    const Placed placed[] = { { "Tree", Vector3f(6, -4.5f, 0), Vector3f(2.5f, 3.75f, 0), { "Edge" } },
                              { "Hill", Vector3f(-12, -5.5f, 0), Vector3f(9, 4.5f, 0), { "Edge", "Fill" } } };
    for (const Placed& expected : placed)
    {
        Transform* transform = nullptr;
        for (const auto& [localID, object] : level)
        {
            auto* gameObject = dynamic_cast<Quarn::GameObject*>(object);
            if (gameObject != nullptr && std::string(gameObject->GetName()) == expected.name)
                transform = gameObject->QueryComponent<Transform>();
        }
        ASSERT_NE(nullptr, transform) << expected.name;
        EXPECT_EQ(sceneRoot, transform->GetParent()) << expected.name;
        EXPECT_EQ(expected.position, transform->GetLocalPosition()) << expected.name;
        EXPECT_EQ(expected.scale, transform->GetLocalScale()) << expected.name;
        std::set<std::string> children;
        for (int i = 0; i < transform->GetChildrenCount(); ++i)
        {
            Transform* child = transform->GetChild(i);
            MeshFilter* filter = child != nullptr ? child->GetGameObject().QueryComponent<MeshFilter>() : nullptr;
            Mesh* mesh = filter != nullptr ? static_cast<Mesh*>(filter->GetSharedMesh()) : nullptr;
            if (mesh != nullptr && mesh->GetVertexCount() > 0)
                children.insert(child->GetGameObject().GetName());
        }
        EXPECT_EQ(expected.children, children) << expected.name;
    }
}

// The names the grid's scripts give what they make are the names its
// scripts look up again at run time: in the play level the tool baked, each
// chunk of the ground (named with the chunk prefix) hangs under the level's
// hidden root and holds its drawn layer under the fill or edge child name,
// where the depth sorter and the scene object builder find it.
TEST(GridBake, ThePlayLevelsGeneratedObjectsCarryTheNamesTheScriptsFind)
{
    EnsureDataBuilderTestEngine();
    LiteralTable table;
    std::string error;
    ASSERT_TRUE(LoadLiteralTable(QUARN_SOURCE_DIR "/Content/Text/literals.json", table, error)) << error;
    const std::string prefix = table.texts["GridChunkNamePrefix"], root = table.texts["HelperRootName"];
    const std::string fill = table.texts["FillLayerChildName"], edge = table.texts["EdgeLayerChildName"];
    ASSERT_FALSE(prefix.empty() || root.empty() || fill.empty() || edge.empty());

    // Play is level 2, written as level1.
    DataFolderReader reader(QUARN_DATA_DIR, 11);
    std::map<int, Object*> level = reader.LoadAll("level1");
    int chunks = 0, fills = 0, edges = 0;
    for (const auto& [localID, object] : level)
    {
        auto* gameObject = dynamic_cast<Quarn::GameObject*>(object);
        if (gameObject == nullptr || std::string(gameObject->GetName()).rfind(prefix, 0) != 0)
            continue;
        ++chunks;
        Transform* transform = gameObject->QueryComponent<Transform>();
        ASSERT_NE(nullptr, transform);
        Transform* top = transform;
        while (top->GetParent() != nullptr)
            top = top->GetParent();
        EXPECT_EQ(root, top->GetGameObject().GetName()) << gameObject->GetName();
        for (int i = 0; i < transform->GetChildrenCount(); ++i)
        {
            Transform* childTransform = transform->GetChild(i);
            ASSERT_NE(nullptr, childTransform) << gameObject->GetName();
            const std::string child = childTransform->GetGameObject().GetName();
            fills += child == fill ? 1 : 0;
            edges += child == edge ? 1 : 0;
            EXPECT_TRUE(child == fill || child == edge) << gameObject->GetName() << " holds " << child;
        }
    }
    EXPECT_LT(0, chunks);
    EXPECT_LT(0, fills);
    EXPECT_LT(0, edges);
}
} // namespace
