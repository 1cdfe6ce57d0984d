// Player preferences on the paths a game uses every frame.
//
// GetInt from a script (the managed call, the key's conversion to UTF-8, the
// store's lookup and the integer form) beside a native hash-map lookup of the
// same key: the script path is meant to stay within 5 times the lookup.
//
// 1,000 SetInt calls and the end-of-frame write beside the write alone: the
// calls only change memory, so the pair is meant to stay within 2 times the
// write (one write a frame, never one per call).

#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Misc/Player/PlayerPrefs.h"
#include "Runtime/Mono/MonoScriptCalls.h"
#include "Runtime/Mono/Tests/ScriptingEngineClasses.h"
#include "Runtime/Utilities/File.h"
#include "cmake/ScratchFolder.h"

#include <benchmark/benchmark.h>

#include <mono/metadata/appdomain.h>
#include <mono/metadata/class.h>
#include <mono/metadata/object.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unordered_map>

namespace
{
const int kCallsPerScriptRun = 1000;
const int kSetsPerFrame = 1000;
const char* const kKey = "Screenmanager Resolution Width";

// A preferences file of the benchmark's own, with a game's worth of keys.
void UseTemporaryPreferences()
{
    static std::unique_ptr<ScratchFolder> folder;
    if (folder)
        return;
    folder = std::make_unique<ScratchFolder>("bench-prefs");
    PlayerPrefsReload(*folder / "preferences.json");
    for (int i = 0; i < 50; ++i)
        PlayerPrefsSetInt("key " + std::to_string(i), i);
    PlayerPrefsSetInt(kKey, 960);
    PlayerPrefsSync();
}

MonoMethod* ScriptGetIntLoop()
{
    static MonoMethod* method = nullptr;
    if (method)
        return method;
    SetUpTestClasses(&RegisterScriptingEngineClasses, kSetUpMessages);
    const std::string data = QUARN_SCRIPTING_DATA_DIR;
    if (!InitializeMonoRuntime({ data + "/Managed" }, data + "/Managed"))
    {
        std::fprintf(stderr, "Could not start the managed runtime\n");
        std::exit(1);
    }
    SetBasePath(data);
    MonoManager* manager = static_cast<MonoManager*>(Object::Produce(MonoManager::GetClassIDStatic()));
    GetManagerTable().managers[kMonoManager] = manager;
    manager->SetAssemblyNames({ "QuarnEngine.dll", "", "ScriptingTestScripts.dll" });
    if (manager->ReloadAssemblies(manager->GetAvailableAssemblyMask()) != MonoManager::kAssembliesLoaded)
    {
        std::fprintf(stderr, "Could not load the scripts from %s\n", data.c_str());
        std::exit(1);
    }
    MonoClass* probe = mono_class_from_name(manager->GetAssemblyImage(2), "ScriptingTests", "ApplicationProbe");
    method = probe ? mono_class_get_method_from_name(probe, "GetIntRepeatedly", 2) : nullptr;
    if (!method)
    {
        std::fprintf(stderr, "ApplicationProbe.GetIntRepeatedly is missing\n");
        std::exit(1);
    }
    return method;
}

void BM_GetIntFromScript(benchmark::State& state)
{
    UseTemporaryPreferences();
    MonoMethod* method = ScriptGetIntLoop();
    int count = kCallsPerScriptRun;
    void* args[] = { mono_string_new(mono_domain_get(), kKey), &count };
    for (auto _ : state)
    {
        MonoObject* sum = CallStaticScriptMethod(method, args);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCallsPerScriptRun);
}
BENCHMARK(BM_GetIntFromScript);

// Baseline: the same key looked up in a native hash map, the key built from
// its C string each time as a call from elsewhere would.
void BM_GetIntNativeHashMapBaseline(benchmark::State& state)
{
    std::unordered_map<std::string, int> values;
    for (int i = 0; i < 50; ++i)
        values["key " + std::to_string(i)] = i;
    values[kKey] = 960;
    const char* key = kKey;
    benchmark::DoNotOptimize(key);
    for (auto _ : state)
    {
        int sum = 0;
        for (int i = 0; i < kCallsPerScriptRun; ++i)
        {
            const auto it = values.find(std::string(key));
            sum += it != values.end() ? it->second : 0;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCallsPerScriptRun);
}
BENCHMARK(BM_GetIntNativeHashMapBaseline);

void BM_ThousandSetIntsAndTheFrameEndWrite(benchmark::State& state)
{
    UseTemporaryPreferences();
    int round = 0;
    for (auto _ : state)
    {
        ++round;
        for (int i = 0; i < kSetsPerFrame; ++i)
            PlayerPrefsSetInt("key " + std::to_string(i % 50), round + i);
        PlayerPrefsSync();
    }
}
BENCHMARK(BM_ThousandSetIntsAndTheFrameEndWrite)->Unit(benchmark::kMicrosecond);

// Baseline: the write alone, one changed value making the store dirty.
void BM_FrameEndWriteBaseline(benchmark::State& state)
{
    UseTemporaryPreferences();
    int round = 0;
    for (auto _ : state)
    {
        PlayerPrefsSetInt("key 0", ++round);
        PlayerPrefsSync();
    }
}
BENCHMARK(BM_FrameEndWriteBaseline)->Unit(benchmark::kMicrosecond);
} // namespace
