/*
 * Runs the unused-asset pass on small scenes and stored prefabs, then checks by instance ID which
 * objects are still loaded. Scripting is replaced by a fake heap: the fixture installs two hook
 * tables whose lambdas reach it through gHeap, so the pass creates, resolves and frees handles
 * there and starts its collections there. Script events are recorded in a global list that tests
 * compare with the expected calls. The hooks have to stay installed until the scratch data is
 * gone, and TearDown keeps that order.
 */
#include "Runtime/Misc/GarbageCollectSharedAssets.h"

#include "Runtime/BaseClasses/ObjectHooks.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Misc/AssetBundle.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Misc/Tests/Assets/AssetTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace UnloadUnusedAssetsTests
{

namespace
{

using AssetTest::MonoBehaviour;
using AssetTest::TestMaterial;
using AssetTest::TestRenderer;
using AssetTest::TestTexture;

// ---- A managed heap in miniature ----
// Wrappers are records; a wrapper lives while scripts hold it or a strong
// handle names it, and a collection clears the weak handles of the others.

struct FakeWrapper
{
    // Stands for a reference from script code. With it set, a wrapper survives a collection even
    // if no strong handle names it.
    bool heldByScripts = false;
};

struct FakeHeap
{
    struct Handle
    {
        FakeWrapper* target;
        bool weak;
    };

    FakeWrapper* New(bool heldByScripts)
    {
        // Each wrapper has its own allocation, so the returned pointer stays valid when the vector
        // grows.
        wrappers.push_back(std::make_unique<FakeWrapper>());
        wrappers.back()->heldByScripts = heldByScripts;
        return wrappers.back().get();
    }
    // Works in two steps: gather what is alive, then clear the handles to everything else. No
    // wrapper is freed, so a new one can't reuse the address of a collected one while the heap
    // exists, and tests can tell old from new by pointer.
    void Collect()
    {
        ++collections;
        std::set<FakeWrapper*> alive;
        for (const auto& wrapper : wrappers)
            if (wrapper->heldByScripts)
                alive.insert(wrapper.get());
        for (const auto& [id, handle] : handles)
            if (!handle.weak)
                alive.insert(handle.target);
        // Targets of strong handles are all in the set by now, so only weak handles can lose their
        // target. The handle entry itself stays until it is freed through the hooks.
        for (auto& [id, handle] : handles)
            if (alive.count(handle.target) == 0)
                handle.target = nullptr;
    }
    // Shows whether a handle went back to strong after the pass, and whether a second one was left
    // behind by mistake.
    int StrongHandlesTo(FakeWrapper* wrapper) const
    {
        int count = 0;
        for (const auto& [id, handle] : handles)
            count += !handle.weak && handle.target == wrapper;
        return count;
    }

    std::vector<std::unique_ptr<FakeWrapper>> wrappers;
    std::map<std::uint32_t, Handle> handles;
    // Counting starts at 1, so 0 is not given out as a handle at the start, and freed numbers are
    // not used again.
    std::uint32_t nextHandle = 1;
    int collections = 0;
};

// The hook lambdas capture nothing, so they find the current test's heap through this pointer. It
// is valid only between SetUp and TearDown.
FakeHeap* gHeap = nullptr;
// The answer the fake hook gives when the pass asks whether a behaviour without a game object may
// be deleted.
bool gMayDeleteDetached = true;
std::vector<std::string> gScriptEvents;

// The pointer is only a token here: it is cast back with AsFake before use and must not be read as
// a real MonoObject.
MonoObject* AsMono(FakeWrapper* wrapper)
{
    return reinterpret_cast<MonoObject*>(wrapper);
}
FakeWrapper* AsFake(MonoObject* object)
{
    return reinterpret_cast<FakeWrapper*>(object);
}

// The entries go by position: make a strong handle, make a weak one, get a handle's target, free a
// handle, then two calls the fake heap has no use for. The lookup uses operator[], which would add
// an empty entry for an unknown number, so it relies on being given live handles.
const ScriptingObjectHooks kFakeObjectHooks = {
    [](MonoObject* wrapper) { gHeap->handles[gHeap->nextHandle] = { AsFake(wrapper), false }; return gHeap->nextHandle++; },
    [](MonoObject* target) { gHeap->handles[gHeap->nextHandle] = { AsFake(target), true }; return gHeap->nextHandle++; },
    [](std::uint32_t handle) { return AsMono(gHeap->handles[handle].target); },
    [](std::uint32_t handle) { gHeap->handles.erase(handle); },
    [](MonoObject*) {},
    [](MonoObject*, Object*) {},
};

// Also by position: collect, prepare a behaviour for unloading, rebuild its instance. The last two
// record the instance ID, so a test can check which behaviour was handled and how often.
const UnusedAssetScriptHooks kFakeUnusedHooks = {
    []() { gHeap->Collect(); },
    [](Object& behaviour) {
        gScriptEvents.push_back(std::string("PrepareForUnload ") + std::to_string(behaviour.GetInstanceID()));
        return gMayDeleteDetached;
    },
    [](Object& behaviour) {
        gScriptEvents.push_back(std::string("Rebuild ") + std::to_string(behaviour.GetInstanceID()));
        // The new wrapper is not held by scripts. From here on only the behaviour's own handle
        // keeps it alive.
        behaviour.SetScriptObject(AsMono(gHeap->New(false)));
    },
};

class UnloadUnusedAssetsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Data = std::make_unique<ScratchData>();
        gHeap = &m_Heap;
        gMayDeleteDetached = true;
        gScriptEvents.clear();
        // The real scripting bridge's, when a runtime an earlier suite of
        // the process started is still up: put back after the test.
        m_InstalledObjectHooks = GetScriptingObjectHooks();
        m_InstalledUnusedHooks = GetUnusedAssetScriptHooks();
        SetScriptingObjectHooks(&kFakeObjectHooks);
        SetUnusedAssetScriptHooks(&kFakeUnusedHooks);
    }
    void TearDown() override
    {
        // Goes first, while the fake hooks and heap are still in place, so that handles freed as
        // the data is torn down reach the heap that issued them.
        m_Data.reset();
        SetUnusedAssetScriptHooks(m_InstalledUnusedHooks);
        SetScriptingObjectHooks(m_InstalledObjectHooks);
        gHeap = nullptr;
    }

    const ScriptingObjectHooks* m_InstalledObjectHooks = nullptr;
    const UnusedAssetScriptHooks* m_InstalledUnusedHooks = nullptr;

    // Runs the pass; returns what it printed.
    std::string Unload()
    {
        ::testing::internal::CaptureStdout();
        UnloadUnusedAssets();
        return ::testing::internal::GetCapturedStdout();
    }

    // Asks by ID because a pointer to an unloaded object would dangle. The lookup does not load
    // anything, so a stored object that is not in memory counts as gone.
    static bool Alive(int instanceID) { return Object::IDToPointer(instanceID) != nullptr; }
    // Builds the expected start of the output. Message(0, 2) reads "Unloading 0 unused Assets to
    // reduce memory usage. Loaded Objects now: 2."
    static std::string Message(int unloaded, int now)
    {
        return "\nUnloading " + std::to_string(unloaded) + " unused Assets to reduce memory usage. Loaded Objects now: " + std::to_string(now) + ".\n";
    }
    static int LiveCount() { return Object::FindAllDerivedObjects(Object::GetClassIDStatic(), nullptr); }

    // Loads the object as well as finding its ID, so the pass has something in memory to unload.
    int LoadedID(const std::string& path, int localID)
    {
        const int id = m_Data->Manager().InstanceIDFromPathAndLocalID(path, localID);
        EXPECT_NE(nullptr, m_Data->Manager().LoadObject(id)) << path << " " << localID;
        return id;
    }

    // A prefab in "prefab.assets": 1 root game object with a Transform (2) and
    // a renderer (3) using material 6, which uses texture 7; 4 a child game
    // object with its Transform (5). Written, then the player starts over.
    void WritePrefab()
    {
        Quarn::GameObject* root = NewSceneObject("Prefab");
        TestRenderer* renderer = AddTestComponent<TestRenderer>(*root);
        Quarn::GameObject* child = NewSceneObject("Child", root);
        TestMaterial* material = NewNamedAsset<TestMaterial>("prefab material");
        TestTexture* texture = NewNamedAsset<TestTexture>("prefab texture");
        renderer->m_Material = material;
        material->m_Texture = texture;
        // The position in this array sets the local ID, counted from 1. Reordering it would break
        // the tests that load by number.
        const Object* objects[] = { root, TransformOf(*root), renderer, child, TransformOf(*child), material, texture };
        int localID = 1;
        for (const Object* object : objects)
            ASSERT_TRUE(m_Data->Manager().MakeObjectPersistent(object->GetInstanceID(), "prefab.assets", localID++));
        ASSERT_TRUE(m_Data->Manager().WriteFile("prefab.assets"));
        m_Data->Restart();
    }

    std::unique_ptr<ScratchData> m_Data;
    FakeHeap m_Heap;
};

TEST_F(UnloadUnusedAssetsTest, WhatTheSceneReachesStaysAndAnUnreferencedPrefabGoes)
{
    WritePrefab();
    std::vector<int> prefab;
    // Loads all seven one by one, so the whole prefab is in memory without anything in the scene
    // referring to it.
    for (int localID = 1; localID <= 7; ++localID)
        prefab.push_back(LoadedID("prefab.assets", localID));

    // The scene: a camera whose renderer uses a material with a texture, and
    // a child whose renderer uses another material.
    Quarn::GameObject* camera = NewSceneObject("Camera");
    TestRenderer* cameraRenderer = AddTestComponent<TestRenderer>(*camera);
    TestMaterial* used = NewNamedAsset<TestMaterial>("used");
    TestTexture* usedTexture = NewNamedAsset<TestTexture>("used texture");
    cameraRenderer->m_Material = used;
    used->m_Texture = usedTexture;
    Quarn::GameObject* lens = NewSceneObject("Lens", camera);
    TestRenderer* lensRenderer = AddTestComponent<TestRenderer>(*lens);
    TestMaterial* lensMaterial = NewNamedAsset<TestMaterial>("lens");
    lensRenderer->m_Material = lensMaterial;
    // A texture's references are never walked.
    TestTexture* onlyLinkedFromATexture = NewNamedAsset<TestTexture>("linked");
    // The link must not save its target: the texture is reached through the camera's material, yet
    // the linked one is expected to go.
    usedTexture->m_Link = onlyLinkedFromATexture;

    // Never unloaded: hide flag 4, a loaded bundle, the managers; but what a
    // bundle or the resource manager lists is not kept by them.
    TestTexture* builtin = NewNamedAsset<TestTexture>("built-in");
    builtin->SetHideFlags(kHideFlagsHideAndDontSave);
    AssetBundle* bundle = NewNamedAsset<AssetBundle>("bundle");
    TestTexture* inBundle = NewNamedAsset<TestTexture>("in bundle");
    bundle->m_Container.emplace("in bundle", AssetInfo{ 0, 0, PPtr<Object>(inBundle) });
    ResourceManager* resources = NewObject<ResourceManager>();
    GetManagerTable().managers[kResourceManager] = resources;
    TestMaterial* listedResource = NewNamedAsset<TestMaterial>("listed");
    resources->GetContainerInternal().emplace("listed", PPtr<Object>(listedResource));
    TestMaterial* loose = NewNamedAsset<TestMaterial>("loose");

    const std::vector<int> kept = { camera->GetInstanceID(), cameraRenderer->GetInstanceID(), TransformOf(*camera)->GetInstanceID(),
                                    used->GetInstanceID(), usedTexture->GetInstanceID(), lens->GetInstanceID(),
                                    lensRenderer->GetInstanceID(), lensMaterial->GetInstanceID(), builtin->GetInstanceID(),
                                    bundle->GetInstanceID(), resources->GetInstanceID() };
    // Seven prefab objects and the four added below make 11 that have to go.
    std::vector<int> gone = prefab;
    for (const Object* object : { (Object*)onlyLinkedFromATexture, (Object*)inBundle, (Object*)listedResource, (Object*)loose })
        gone.push_back(object->GetInstanceID());

    // Counted after everything has been created. Objects added later would spoil the expected
    // total in the message.
    const int before = LiveCount();
    const std::string printed = Unload();
    EXPECT_EQ(0u, printed.find(Message(static_cast<int>(gone.size()), before - static_cast<int>(gone.size())))) << printed;
    for (int id : kept)
        EXPECT_TRUE(Alive(id)) << id;
    for (int id : gone)
        EXPECT_FALSE(Alive(id)) << id;
    EXPECT_EQ(resources, GetManagerTable().managers[kResourceManager]);
    EXPECT_EQ(TransformOf(*camera), TransformOf(*lens)->GetParent());

    // The prefab stays known to its file: a reference loads it again, and a
    // scene reference through its root game object keeps all of it.
    cameraRenderer->m_ClearIfOutside = PPtr<Object>::FromInstanceID(prefab[0]);
    auto* root = dynamic_cast<Quarn::GameObject*>(cameraRenderer->m_ClearIfOutside.Resolve());
    ASSERT_NE(nullptr, root);
    ASSERT_NE(nullptr, TransformOf(*root));
    ASSERT_EQ(1, TransformOf(*root)->GetChildrenCount());
    auto* renderer = root->QueryComponent<TestRenderer>();
    ASSERT_NE(nullptr, renderer);
    auto* material = dynamic_cast<TestMaterial*>(renderer->m_Material.Resolve());
    ASSERT_NE(nullptr, material);
    EXPECT_NE(nullptr, material->m_Texture.Resolve());
    ASSERT_NE(nullptr, TransformOf(*root)->GetChild(0));
    EXPECT_NE(nullptr, TransformOf(*root)->GetChild(0)->GetGameObjectPtr());
    // The single reference to the root now has to keep all seven: through the renderer to the
    // material and texture, and through the Transform to the child and its Transform.
    Unload();
    for (int id : prefab)
        EXPECT_TRUE(Alive(id)) << id;
}

TEST_F(UnloadUnusedAssetsTest, WithNothingToUnloadTheMessageStillPrints)
{
    NewSceneObject("Only");
    const int before = LiveCount();
    // The pass removes nothing, so the count before it is also the count the message has to give.
    EXPECT_EQ(0u, Unload().find(Message(0, before)));
    EXPECT_EQ(before, LiveCount());
    EXPECT_EQ(1, m_Heap.collections);
}

TEST_F(UnloadUnusedAssetsTest, WhatScriptsStillHoldSurvivesWithWhatItReaches)
{
    TestMaterial* held = NewNamedAsset<TestMaterial>("held by a script");
    TestTexture* heldTexture = NewNamedAsset<TestTexture>("its texture");
    held->m_Texture = heldTexture;
    FakeWrapper* heldWrapper = m_Heap.New(true);
    held->SetScriptObject(AsMono(heldWrapper));
    TestMaterial* dropped = NewNamedAsset<TestMaterial>("dropped by scripts");
    // Not held by scripts, so this wrapper can be collected only if the material's own handle is
    // not strong during the collection.
    dropped->SetScriptObject(AsMono(m_Heap.New(false)));

    // A behaviour of the scene keeps its strong handle through the pass.
    Quarn::GameObject* player = NewSceneObject("Player");
    MonoBehaviour* script = AddTestComponent<MonoBehaviour>(*player);
    // Scripts do not hold this one either. It survives because the behaviour belongs to the scene
    // and its handle stays strong.
    FakeWrapper* scriptWrapper = m_Heap.New(false);
    script->SetScriptObject(AsMono(scriptWrapper));

    // Saved before the pass, since the pointer is no longer valid once the material is unloaded.
    const int droppedID = dropped->GetInstanceID();
    Unload();
    EXPECT_EQ(1, m_Heap.collections);
    EXPECT_TRUE(Alive(held->GetInstanceID()));
    EXPECT_TRUE(Alive(heldTexture->GetInstanceID()));
    EXPECT_EQ(AsMono(heldWrapper), held->GetScriptObject());
    EXPECT_EQ(1, m_Heap.StrongHandlesTo(heldWrapper));
    EXPECT_FALSE(Alive(droppedID));
    EXPECT_TRUE(Alive(script->GetInstanceID()));
    EXPECT_EQ(AsMono(scriptWrapper), script->GetScriptObject());
    EXPECT_EQ(1, m_Heap.StrongHandlesTo(scriptWrapper));
    // Every handle that is left is a bound object's.
    EXPECT_EQ(2u, m_Heap.handles.size());
    EXPECT_TRUE(gScriptEvents.empty());
}

TEST_F(UnloadUnusedAssetsTest, ABehaviourWithoutAGameObjectIsShutDownBeforeItGoes)
{
    for (bool mayDelete : { true, false })
    {
        SCOPED_TRACE(mayDelete);
        gMayDeleteDetached = mayDelete;
        gScriptEvents.clear();
        MonoBehaviour* detached = NewObject<MonoBehaviour>();
        const int id = detached->GetInstanceID();
        Unload();
        // The behaviour is prepared exactly once whatever the hook answers. The answer only
        // decides whether it is then deleted.
        EXPECT_EQ((std::vector<std::string>{ "PrepareForUnload " + std::to_string(id) }), gScriptEvents);
        EXPECT_EQ(!mayDelete, Alive(id));
    }
}

// A behaviour of a prefab loaded on its own (its game object not loaded)
// that nothing references: when scripts let its instance go, it gets a new
// instance and its stored data back; when they hold it, it stays as it is.
TEST_F(UnloadUnusedAssetsTest, ABehaviourWhoseInstanceWasFreedGetsItsDataBack)
{
    {
        Quarn::GameObject* owner = NewSceneObject("Owner");
        MonoBehaviour* stored = AddTestComponent<MonoBehaviour>(*owner);
        stored->m_Value = 5;
        // No local IDs are passed, so the order of this list matters: the behaviour comes third
        // and is loaded as 3 below.
        for (const Object* object : { (Object*)owner, (Object*)TransformOf(*owner), (Object*)stored })
            ASSERT_TRUE(m_Data->Manager().MakeObjectPersistent(object->GetInstanceID(), "prefab.assets"));
        ASSERT_TRUE(m_Data->Manager().WriteFile("prefab.assets"));
        m_Data->Restart();
    }

    for (bool heldByScripts : { false, true })
    {
        SCOPED_TRACE(heldByScripts);
        gScriptEvents.clear();
        const int id = LoadedID("prefab.assets", 3);
        auto* behaviour = static_cast<MonoBehaviour*>(Object::IDToPointer(id));
        // Proves that loading the behaviour did not bring in its game object, which is the case
        // under test.
        ASSERT_EQ(nullptr, Object::IDToPointer(m_Data->Manager().InstanceIDFromPathAndLocalID("prefab.assets", 1)));
        // Differs from the stored 5, so the value after the pass tells whether the data was read
        // again (5) or left alone (9).
        behaviour->m_Value = 9;
        FakeWrapper* wrapper = m_Heap.New(heldByScripts);
        behaviour->SetScriptObject(AsMono(wrapper));

        Unload();
        ASSERT_TRUE(Alive(id));
        if (heldByScripts)
        {
            EXPECT_TRUE(gScriptEvents.empty());
            EXPECT_EQ(9, behaviour->m_Value);
            EXPECT_EQ(AsMono(wrapper), behaviour->GetScriptObject());
        }
        else
        {
            EXPECT_EQ((std::vector<std::string>{ "Rebuild " + std::to_string(id) }), gScriptEvents);
            EXPECT_EQ(5, behaviour->m_Value);
            EXPECT_NE(nullptr, behaviour->GetScriptObject());
            // A different pointer means a new instance, as the heap keeps the old wrapper's
            // memory.
            EXPECT_NE(AsMono(wrapper), behaviour->GetScriptObject());
        }
        // Removes the behaviour so that the next round loads it afresh from the file, with the
        // stored 5 and no wrapper.
        ScratchData::DeleteAllObjects();
    }
}

TEST_F(UnloadUnusedAssetsTest, TheExplicitUnloadSparesWalkedAndNeverUnloadedObjectsAndOtherClasses)
{
    TestMaterial* material = NewNamedAsset<TestMaterial>("material");
    TestTexture* texture = NewNamedAsset<TestTexture>("texture");
    TestTexture* walked = NewNamedAsset<TestTexture>("walked");
    // Set by hand because no marking pass runs in this test. The mark stands for an object the
    // walk has already visited.
    walked->SetTemporaryMark(GarbageCollector::kReached | GarbageCollector::kWalked);
    TestTexture* kept = NewNamedAsset<TestTexture>("kept");
    kept->SetHideFlags(kHideFlagsDontSave);
    // The -1 belongs to no object, and the call has to pass over it.
    const std::vector<int> ids = { material->GetInstanceID(), texture->GetInstanceID(), walked->GetInstanceID(), kept->GetInstanceID(), -1 };
    {
        // Held for the whole call and released at the end of the block, before the checks.
        ObjectCreationLock lock;
        UnloadUnmarkedObjects(ids, TestTexture::GetClassIDStatic());
    }
    // Unmarked and without a hide flag, it stays only because its class is not the one asked for.
    EXPECT_TRUE(Alive(ids[0]));
    EXPECT_FALSE(Alive(ids[1]));
    EXPECT_TRUE(Alive(ids[2]));
    EXPECT_TRUE(Alive(ids[3]));
}

} // namespace
} // namespace UnloadUnusedAssetsTests
