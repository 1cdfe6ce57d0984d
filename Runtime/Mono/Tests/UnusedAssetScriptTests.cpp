// The unused-asset collection with the managed runtime taking part: the hooks
// that the runtime's start-up installs give it the real full collection, the
// script behaviours' shutdown and their instance rebuild. What scripts hold
// (ScriptingTests.Keeper) survives and is bound to its object again; what
// nothing holds is unloaded, or, for a script behaviour whose game object
// resolves, given a new instance.

#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/GarbageCollectSharedAssets.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptObjectConversion.h"
#include "Runtime/Mono/Tests/ScriptingTestEnvironment.h"

#include <gtest/gtest.h>

#include <functional>

namespace ScriptingTest::UnusedAssetScriptTests
{
namespace
{

void CallKeeper(const char* method, MonoObject* target)
{
    void* args[] = { target };
    MonoObject* exception = nullptr;
    mono_runtime_invoke(ScriptMethod("Keeper", method), nullptr, target != nullptr ? args : nullptr, &exception);
    ASSERT_EQ(exception, nullptr) << method;
}

// Lets scripts hold object's wrapper (the instance, for a script behaviour).
void KeepInScripts(Object& object)
{
    MonoObject* wrapper = object.GetScriptObject() != nullptr ? object.GetScriptObject() : ObjectToScriptObject(&object);
    ASSERT_NE(wrapper, nullptr);
    CallKeeper("Keep", wrapper);
}

// Runs work below a stretch of unused stack. The managed collector scans
// native stacks conservatively, from where a collection starts up to the top:
// copies of wrapper addresses that the work leaves in its frames then lie
// deeper than a later collection reaches, and only what holds them counts.
__attribute__((noinline)) void RunBelowUnusedStack(const std::function<void()>& work)
{
    void* volatile unused = __builtin_alloca(64 * 1024);
    (void)unused;
    work();
}

// Gives object its wrapper without keeping it: only the engine's handle holds
// it. Whether it has one.
bool MakeWrapper(Object* object)
{
    bool made = false;
    RunBelowUnusedStack([object, &made] { made = ObjectToScriptObject(object) != nullptr; });
    return made;
}

// A script behaviour made at run time whose managed instance only the
// engine's handle holds.
MonoBehaviour* NewUnheldBehaviour(const char* className)
{
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(Object::Produce(MonoBehaviour::GetClassIDStatic()));
    RunBelowUnusedStack([behaviour, className] { behaviour->SetScript(PPtr<MonoScript>(Script(className))); });
    return behaviour;
}

bool Alive(int instanceID)
{
    return Object::IDToPointer(instanceID) != nullptr;
}

class UnusedAssetScriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DestroyAllObjects();
        ASSERT_NE(GetUnusedAssetScriptHooks(), nullptr) << "installed when the runtime starts";
    }

    void TearDown() override
    {
        CallKeeper("Clear", nullptr);
        DestroyAllObjects();
        std::vector<int> probes;
        Object::FindAllDerivedObjectIDs(ScriptingProbe::GetClassIDStatic(), &probes);
        for (int instanceID : probes)
            DeleteObjectLowLevel(Object::IDToPointer(instanceID));
    }

    static void Unload()
    {
        testing::internal::CaptureStdout();
        UnloadUnusedAssets();
        testing::internal::GetCapturedStdout();
    }
};
} // namespace

TEST_F(UnusedAssetScriptTest, WhatOnlyScriptsHoldSurvivesAndIsBoundAgain)
{
    ScriptingProbe* held = NewProbe("held by a script");
    KeepInScripts(*held);
    MonoObject* heldWrapper = held->GetScriptObject();
    const int droppedID = NewProbe("dropped by scripts")->GetInstanceID();
    ASSERT_TRUE(MakeWrapper(Object::IDToPointer(droppedID)));

    // Data scripts (script behaviours without a game object) likewise.
    MonoBehaviour* heldData = NewUnheldBehaviour("DataScript");
    heldData->Awake(kAwakeCreatedAtRunTime);
    KeepInScripts(*heldData);
    MonoObject* heldInstance = heldData->GetInstance();
    const int droppedDataID = NewUnheldBehaviour("DataScript")->GetInstanceID();
    RunBelowUnusedStack([droppedDataID] { Object::IDToPointer(droppedDataID)->Awake(kAwakeCreatedAtRunTime); });
    TakeTrace();

    Unload();

    EXPECT_EQ(Object::IDToPointer(held->GetInstanceID()), held);
    EXPECT_EQ(held->GetScriptObject(), heldWrapper);
    EXPECT_EQ(GetScriptObjectCachedPtr(heldWrapper), held) << "the wrapper leads to the object again";
    EXPECT_EQ(ScriptObjectToObject(heldWrapper), held);
    EXPECT_FALSE(Alive(droppedID));

    ASSERT_TRUE(Alive(heldData->GetInstanceID()));
    EXPECT_EQ(heldData->GetInstance(), heldInstance);
    EXPECT_TRUE(heldData->IsInstanceAlive()) << "its calls go on";
    // The one that scripts let go lost its instance in the collection: it
    // goes without a call into it.
    EXPECT_FALSE(Alive(droppedDataID));
    EXPECT_EQ(TakeTrace(), std::vector<std::string>());
}

// A behaviour that nothing reached, though its game object resolves: when
// scripts let its instance go, the collection frees it and the behaviour gets
// a new one; when scripts hold it, it keeps it.
TEST_F(UnusedAssetScriptTest, ABehaviourWhoseInstanceWasFreedIsRebuilt)
{
    for (bool heldByScripts : { false, true })
    {
        SCOPED_TRACE(heldByScripts);
        Quarn::GameObject* owner = CreateGameObjectWithComponents("Owner", { "Transform" });
        // Attached to its game object but not listed in it, so that marking
        // the scene does not reach it.
        MonoBehaviour* behaviour = NewUnheldBehaviour("Counted");
        behaviour->SetGameObjectInternal(owner);
        const int id = behaviour->GetInstanceID();
        if (heldByScripts)
            KeepInScripts(*behaviour);
        MonoObject* heldInstance = heldByScripts ? behaviour->GetInstance() : nullptr;
        EXPECT_EQ(TakeTrace(), std::vector<std::string>({ "Counted constructed" }));

        Unload();

        ASSERT_TRUE(Alive(id));
        EXPECT_TRUE(behaviour->IsInstanceAlive());
        EXPECT_EQ(behaviour->GetScriptKind(), kScriptIsBehaviour);
        if (heldByScripts)
        {
            EXPECT_EQ(behaviour->GetInstance(), heldInstance);
            EXPECT_EQ(TakeTrace(), std::vector<std::string>());
        }
        else
        {
            EXPECT_EQ(TakeTrace(), std::vector<std::string>({ "Counted constructed" })) << "a new instance";
        }
        DeleteObjectLowLevel(behaviour);
        DestroyAllObjects();
    }
}
} // namespace ScriptingTest::UnusedAssetScriptTests
