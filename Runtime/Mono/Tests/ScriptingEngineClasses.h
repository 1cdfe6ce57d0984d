#pragma once

// The engine classes that scripts run with in the scripting tests and in the
// scripting benchmarks (bench/ScriptingBenchSupport.h): the object model,
// behaviours, the scripting bridge and the time and delayed-call managers,
// and the managers and assemblies they start with. Header-only: the
// benchmarks do not link the tests.

#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/TextAsset.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Utilities/File.h"

#include <string>
#include <vector>

// Their RegisterObjectClass lines; main thread, before Object::InitializeAllClasses.
inline void RegisterScriptingEngineClasses()
{
    RegisterObjectClass<EditorExtension>();
    RegisterObjectClass<Quarn::GameObject>();
    RegisterObjectClass<Quarn::Component>();
    RegisterObjectClass<Behaviour>(&Behaviour::InitializeClass, &Behaviour::CleanupClass);
    RegisterObjectClass<Transform>();
    RegisterObjectClass<TextAsset>();
    RegisterObjectClass<MonoScript>();
    RegisterObjectClass<MonoBehaviour>(&MonoBehaviour::InitializeClass, &MonoBehaviour::CleanupClass);
    RegisterObjectClass<MonoManager>();
    RegisterObjectClass<TimeManager>();
    RegisterObjectClass<DelayedCallManager>();
    // What a web request's texture is.
    RegisterObjectClass<Texture2D>();
}

// A time manager reading clock and a delayed-call manager in their table slots.
inline void InstallScriptingTimeAndDelayedCalls(TimeManager::RealClockFunction clock)
{
    TimeManager* time = static_cast<TimeManager*>(Object::Produce(TimeManager::GetClassIDStatic()));
    time->SetRealClock(clock);
    time->ResetTime();
    GetManagerTable().managers[kTimeManager] = time;
    GetManagerTable().managers[kDelayedCallManager] = static_cast<GameManager*>(Object::Produce(DelayedCallManager::GetClassIDStatic()));
}

// With the runtime started: a MonoManager in its table slot that has loaded
// the assemblies of those names (the engine's first) from dataFolder's
// "Managed" folder (the base path becomes dataFolder). Null when an assembly
// did not load. LoadScriptingTestAssemblies: the engine assembly and the
// scripting tests' scripts.
inline MonoManager* LoadManagedAssemblies(const std::string& dataFolder, const std::vector<std::string>& assemblyNames)
{
    SetBasePath(dataFolder);
    MonoManager* manager = static_cast<MonoManager*>(Object::Produce(MonoManager::GetClassIDStatic()));
    GetManagerTable().managers[kMonoManager] = manager;
    manager->SetAssemblyNames(assemblyNames);
    return manager->ReloadAssemblies(manager->GetAvailableAssemblyMask()) == MonoManager::kAssembliesLoaded ? manager : nullptr;
}

inline MonoManager* LoadScriptingTestAssemblies(const std::string& dataFolder)
{
    return LoadManagedAssemblies(dataFolder, { "QuarnEngine.dll", "", "ScriptingTestScripts.dll" });
}
