#pragma once

// What the scripting benchmarks share: the engine classes, the managers and
// the scripting tests' compiled scripts (beside the engine assembly), started
// once per process, and script behaviours to run. Header-only: every
// bench/<name>.cpp is an executable of its own.

#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/Tests/ScriptingEngineClasses.h"

#include <mono/metadata/class.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace ScriptingBench
{
// The clock of the time manager; benchmarks advance it by hand.
inline double& Clock()
{
    static double clock = 0.0;
    return clock;
}

inline double ReadClock()
{
    return Clock();
}

// The first call starts everything, with the classes of registerMore (their
// RegisterObjectClass lines) registered beside the scripting ones.
inline MonoManager& InitializeOnce(void (*registerMore)() = nullptr)
{
    static MonoManager* manager = nullptr;
    static void (*s_RegisterMore)() = nullptr;
    if (manager != nullptr)
        return *manager;
    s_RegisterMore = registerMore;
    SetUpTestClasses([] {
        RegisterScriptingEngineClasses();
        if (s_RegisterMore != nullptr)
            s_RegisterMore();
    }, kSetUpMessages);
    InstallScriptingTimeAndDelayedCalls(&ReadClock);
    const std::string data = QUARN_SCRIPTING_DATA_DIR;
    if (!InitializeMonoRuntime({ data + "/Managed" }, data + "/Managed"))
    {
        std::fprintf(stderr, "Could not start the managed runtime\n");
        std::exit(1);
    }
    manager = LoadScriptingTestAssemblies(data);
    if (manager == nullptr)
    {
        std::fprintf(stderr, "Could not load the scripts from %s\n", data.c_str());
        std::exit(1);
    }
    return *manager;
}

// A class of the scripting tests' scripts (namespace ScriptingTests).
inline MonoClass* ScriptClass(const char* className)
{
    return mono_class_from_name(InitializeOnce().GetAssemblyImage(2), "ScriptingTests", className);
}

// count active behaviours of a script class, each on a game object of its
// own, their Start already run.
inline std::vector<MonoBehaviour*> MakeBehaviours(const char* className, int count)
{
    MonoManager& manager = InitializeOnce();
    MonoScript* script = manager.FindScriptByName(className);
    if (script == nullptr)
        script = CreateMonoScriptForClass(ScriptClass(className));
    std::vector<MonoBehaviour*> behaviours;
    for (int i = 0; i < count; ++i)
    {
        Quarn::GameObject* gameObject = CreateGameObjectWithComponents("Bench", {});
        std::string error;
        behaviours.push_back(static_cast<MonoBehaviour*>(AddComponent(*gameObject, MonoBehaviour::GetClassIDStatic(), script, error)));
    }
    GetBehaviourManager().Update();
    return behaviours;
}

inline void DestroyBehaviours(const std::vector<MonoBehaviour*>& behaviours)
{
    for (MonoBehaviour* behaviour : behaviours)
        DeleteGameObjectAndComponents(behaviour->GetGameObject());
}
} // namespace ScriptingBench
