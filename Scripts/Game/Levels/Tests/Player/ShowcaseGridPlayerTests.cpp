// The showcase's baked ground in the player, on the build's own bundle: the
// walker climbs the front layer's wide slope on the baked colliders, and
// the builders' own BuildScene and RebuildColliders, run on the loaded
// cells, make again exactly the meshes and boxes the level loaded.

#include "PlatformDependent/iPhonePlayer/Tests/InProcessPlayer.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptObjectConversion.h"
#include "cmake/ScratchFolder.h"

#include <gtest/gtest.h>
#include <mono/metadata/class.h>
#include <mono/metadata/object.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace ShowcaseGridPlayerTests
{

namespace
{
const std::string kGridShowcaseBundle = std::string(QUARN_DATA_DIR) + "/..";
// The same code must be used to press and to release the key, otherwise the walker would keep
// walking through the settling frames.
const int kRightArrowKey = 275;

HeadlessGfxWindow* gGridShowcaseWindow = nullptr;
// Held by pointer so that its lifetime is set by hand: it is made before the player starts and
// reset after the player has ended, as the player's home paths point into it.
std::unique_ptr<ScratchFolder> gGridShowcaseHome;

// What a builder's products hold, in their order: every chunk object's
// name with its layers' meshes, and every collider box's pose.
struct GridProducts
{
    // One string per chunk, with the names of its layers joined on, while meshes has one entry per
    // layer over all chunks: a chunk A with layers x and y gives the one string A/x/y and two
    // meshes.
    std::vector<std::string> chunks;
    std::vector<std::vector<float>> meshes; // vertices, uvs, then indices
    // Ten numbers a box: three of position, four of rotation (x, y, z, w), three of scale.
    std::vector<std::vector<float>> boxes;  // world position, rotation, local scale
};

struct GridShowcaseRun
{
    // Stays false when the bundle could not be prepared, so each test asserts it before reading
    // the rest.
    bool started = false;
    float walkerStartX = 0, walkerStartY = 0, walkerEndX = 0, walkerEndY = 0;
    // Parallel by index: every builder adds one entry to each, even when its rebuild fails.
    std::vector<GridProducts> loaded, rebuilt;
    std::vector<std::string> errors;
};
GridShowcaseRun gGridShowcaseRun;

// Reads a reference field of a script object by name and gives the engine object behind it, or
// null when the class has no such field or the field is null. The field must hold a reference,
// since its value is read into an object pointer.
Object* ManagedObjectField(MonoObject* instance, const char* name)
{
    MonoClassField* field = mono_class_get_field_from_name(mono_object_get_class(instance), name);
    MonoObject* value = nullptr;
    if (field != nullptr)
        mono_field_get_value(instance, field, &value);
    return value != nullptr ? ScriptObjectToObject(value) : nullptr;
}

// A null object passes through as null, so a lookup by ManagedObjectField can be handed straight
// in.
Transform* TransformOf(Object* object)
{
    auto* gameObject = dynamic_cast<Quarn::GameObject*>(object);
    return gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
}

// Flattens a mesh so that two can be compared with one vector comparison: four vertices, four uvs
// and six indices give 12 + 8 + 6 = 26 numbers. An index is exact as a float up to 16777216.
std::vector<float> MeshNumbers(const Mesh& mesh)
{
    std::vector<float> numbers;
    for (const Vector3f& v : mesh.GetVertices())
        numbers.insert(numbers.end(), { v.x, v.y, v.z });
    for (const Vector2f& uv : mesh.GetUv())
        numbers.insert(numbers.end(), { uv.x, uv.y });
    std::vector<UInt32> indices;
    for (int submesh = 0; submesh < mesh.GetSubMeshCount(); ++submesh)
        mesh.GetTriangles(indices, submesh);
    for (UInt32 index : indices)
        numbers.push_back(static_cast<float>(index));
    return numbers;
}

// Copies numbers and names out instead of keeping pointers, so the result stays valid after the
// builder has replaced its objects.
GridProducts ProductsOf(MonoObject* builder)
{
    GridProducts products;
    if (Transform* container = TransformOf(ManagedObjectField(builder, "container")))
    {
        for (int i = 0; i < container->GetChildrenCount(); ++i)
        {
            Transform* chunk = container->GetChild(i);
            // This child is no chunk and would add a false name to the list; the boxes are read
            // through the colliderRoot field below.
            if (chunk == nullptr || std::string(chunk->GetGameObject().GetName()) == "Grid Colliders")
                continue;
            products.chunks.push_back(chunk->GetGameObject().GetName());
            for (int j = 0; j < chunk->GetChildrenCount(); ++j)
            {
                Transform* layer = chunk->GetChild(j);
                MeshFilter* filter = layer != nullptr ? layer->GetGameObject().QueryComponent<MeshFilter>() : nullptr;
                Mesh* mesh = filter != nullptr ? static_cast<Mesh*>(filter->GetSharedMesh()) : nullptr;
                products.chunks.back() += std::string("/") + (layer != nullptr ? layer->GetGameObject().GetName() : "?");
                // A layer without a mesh still adds an empty entry, which keeps the order of the
                // meshes and makes the test's check for empty meshes fail.
                products.meshes.push_back(mesh != nullptr ? MeshNumbers(*mesh) : std::vector<float>());
            }
        }
    }
    if (Transform* colliders = TransformOf(ManagedObjectField(builder, "colliderRoot")))
    {
        for (int i = 0; i < colliders->GetChildrenCount(); ++i)
        {
            Transform* box = colliders->GetChild(i);
            if (box == nullptr)
                continue;
            const Vector3f p = box->GetPosition(), s = box->GetLocalScale();
            const Quaternionf q = box->GetRotation();
            products.boxes.push_back({ p.x, p.y, p.z, q.x, q.y, q.z, q.w, s.x, s.y, s.z });
        }
    }
    return products;
}

std::vector<MonoBehaviour*> LiveGridBuilders()
{
    std::vector<MonoBehaviour*> builders;
    std::vector<Object*> behaviours;
    Object::FindAllDerivedObjects(MonoBehaviour::GetClassIDStatic(), &behaviours);
    for (Object* object : behaviours)
    {
        auto* behaviour = static_cast<MonoBehaviour*>(object);
        if (behaviour->GetScriptClassName() == "GridSceneBuilder" && behaviour->GetInstance() != nullptr)
            builders.push_back(behaviour);
    }
    return builders;
}

// Calls a script method that takes no arguments. A missing method and a thrown exception both give
// false; whatever the method returns is ignored.
bool InvokeBuilder(MonoObject* builder, const char* name)
{
    MonoMethod* method = mono_class_get_method_from_name(mono_object_get_class(builder), name, 0);
    MonoObject* exception = nullptr;
    if (method != nullptr)
        mono_runtime_invoke(method, builder, nullptr, &exception);
    return method != nullptr && exception == nullptr;
}

class ShowcaseGridPlayer : public ::testing::Test
{
protected:
    // The whole scenario runs once here and the tests only read its record, so their order does
    // not matter.
    static void SetUpTestSuite()
    {
        // The three XDG folders are redirected before the player is prepared, so that what it
        // looks up there is found in the test's own folder and not in the user's.
        gGridShowcaseHome = std::make_unique<ScratchFolder>();
        ::setenv("XDG_CONFIG_HOME", (*gGridShowcaseHome / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (*gGridShowcaseHome / "data").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (*gGridShowcaseHome / "cache").c_str(), 1);
        if (!PrepareInProcessPlayer(gGridShowcaseWindow, kGridShowcaseBundle))
            return;
        GridShowcaseRun& run = gGridShowcaseRun;
        // The walker settles on the ground row, then walks right up the slope.
        RunInProcessPlayer(kGridShowcaseBundle, 60, 1.0 / 60.0, "Sandbox");
        run.started = true;
        Transform* walker = TransformOf(FindLiveGameObject("Walker"));
        if (walker != nullptr)
        {
            run.walkerStartX = walker->GetPosition().x;
            run.walkerStartY = walker->GetPosition().y;
            GetInputManager().SetKeyState(kRightArrowKey, true);
            // Stops as soon as the walker is far enough right, or after 240 frames (4 s at 1/60
            // s), so a walker that gets stuck fails the test instead of hanging it.
            for (int frame = 0; frame < 240 && walker->GetPosition().x < -1.4f; ++frame)
                RunInProcessPlayerFrame();
            GetInputManager().SetKeyState(kRightArrowKey, false);
            // Half a second with the key up lets the walker come to rest; the end position is read
            // after it, so sliding back down also counts.
            for (int frame = 0; frame < 30; ++frame)
                RunInProcessPlayerFrame();
            run.walkerEndX = walker->GetPosition().x;
            run.walkerEndY = walker->GetPosition().y;
        }
        // The rebuild follows the walk, so the walker has climbed the colliders the level loaded
        // and not rebuilt ones.
        for (MonoBehaviour* behaviour : LiveGridBuilders())
        {
            MonoObject* builder = behaviour->GetInstance();
            // Must be taken before BuildScene runs, or the comparison would be of the rebuilt
            // products with themselves.
            run.loaded.push_back(ProductsOf(builder));
            // The bake builds a grid at the origin and then moves it to
            // its place (the boxes are made in grid units, without the
            // builder's position): the colliders are rebuilt the same way.
            Transform* own = behaviour->GetGameObject().QueryComponent<Transform>();
            Transform* container = TransformOf(ManagedObjectField(builder, "container"));
            bool rebuilt = own != nullptr && container != nullptr && InvokeBuilder(builder, "BuildScene");
            if (rebuilt)
            {
                const Vector3f place = own->GetPosition();
                own->SetPosition(Vector3f(0, 0, 0));
                container->SetPosition(Vector3f(0, 0, 0));
                rebuilt = InvokeBuilder(builder, "RebuildColliders");
                // Both go back even if the rebuild failed, and before ProductsOf reads the boxes,
                // whose positions are compared in world space.
                own->SetPosition(place);
                container->SetPosition(place);
            }
            // Empty products stand for a failed rebuild; they cannot equal the loaded ones, which
            // must have more than one chunk.
            run.rebuilt.push_back(rebuilt ? ProductsOf(builder) : GridProducts());
        }
        run.errors = InProcessPlayerErrors();
    }
    static void TearDownTestSuite()
    {
        // The player ends first, while the folder its paths point into still exists.
        EndInProcessPlayer(gGridShowcaseWindow);
        gGridShowcaseHome.reset();
    }
    void SetUp() override { ASSERT_TRUE(InProcessPlayerIsRunning(gGridShowcaseWindow, kGridShowcaseBundle)); }
};
} // namespace

// The front layer (its lower-left corner at x -5, its ground row's top at
// y -6.2) has a wide slope over cells 1 and 2 up onto the block of cell 3.
TEST_F(ShowcaseGridPlayer, TheWalkerClimbsTheBakedWideSlope)
{
    ASSERT_TRUE(gGridShowcaseRun.started);
    const GridShowcaseRun& run = gGridShowcaseRun;
    EXPECT_LT(run.walkerStartX, -3.9f) << "starts left of the slope";
    EXPECT_GE(run.walkerEndX, -1.4f) << "reached the block";
    // A start at y -5.7 must end between -4.85 and -4.55, so stopping halfway up fails.
    EXPECT_NEAR(run.walkerStartY + 1.0f, run.walkerEndY, 0.15f) << "one row higher";
}

TEST_F(ShowcaseGridPlayer, BuildingAgainOnTheLoadedCellsMakesWhatTheLevelLoaded)
{
    ASSERT_TRUE(gGridShowcaseRun.started);
    const GridShowcaseRun& run = gGridShowcaseRun;
    ASSERT_EQ(2u, run.loaded.size()) << "the two layers of the ground";
    for (size_t i = 0; i < run.loaded.size(); ++i)
    {
        const GridProducts& loaded = run.loaded[i];
        const GridProducts& rebuilt = run.rebuilt[i];
        // These lower bounds keep the comparisons below from passing on two empty lists.
        EXPECT_LT(1u, loaded.chunks.size()) << i;
        EXPECT_LT(10u, loaded.boxes.size()) << i;
        EXPECT_EQ(loaded.chunks, rebuilt.chunks) << i;
        // An assertion, not an expectation, because the loop indexes both lists by the loaded
        // count.
        ASSERT_EQ(loaded.meshes.size(), rebuilt.meshes.size()) << i;
        for (size_t m = 0; m < loaded.meshes.size(); ++m)
        {
            EXPECT_FALSE(loaded.meshes[m].empty()) << i << " " << loaded.chunks[0];
            EXPECT_EQ(loaded.meshes[m], rebuilt.meshes[m]) << "layer " << i << ", mesh " << m;
        }
        ASSERT_EQ(loaded.boxes.size(), rebuilt.boxes.size()) << i;
        for (size_t b = 0; b < loaded.boxes.size(); ++b)
        {
            // Meshes must match exactly, but a box pose is read in world space after its builder
            // was moved away and back, so each number may differ by a rounding error.
            for (size_t k = 0; k < loaded.boxes[b].size(); ++k)
                EXPECT_NEAR(loaded.boxes[b][k], rebuilt.boxes[b][k], 1e-5f) << "layer " << i << ", box " << b << ", number " << k;
        }
    }
    std::ostringstream errors;
    for (const std::string& error : run.errors)
        errors << error << "\n";
    EXPECT_TRUE(run.errors.empty()) << errors.str();
}
} // namespace ShowcaseGridPlayerTests
