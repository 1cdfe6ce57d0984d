// The plug-in JSON codec's decode of a friend list of 5,000 players (about
// 880 KB, as the bridge would send it) beside the general-purpose JSON
// library's parse of the same text, in bytes (UTF-16 characters) per second.

#include "Runtime/Threads/Thread.h"
#include "bench/ManagedBenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
using ManagedBench::FindMethod;
using ManagedBench::Invoke;
using ManagedBench::OpenAssembly;

double gClock = 0.0;

double ReadClock()
{
    return gClock;
}

struct Managed
{
    MonoMethod* makeFriends = nullptr;
    MonoMethod* decodePluginJson = nullptr;
    MonoMethod* decodeLibrary = nullptr;
    int length = 0;
};

const Managed& InitializeOnce()
{
    static Managed managed;
    static bool initialized = false;
    if (initialized)
        return managed;
    initialized = true;
    const std::string managedDir = QUARN_MANAGED_DIR;
    const std::string benchAssembly = QUARN_PLUGIN_JSON_BENCH_ASSEMBLY;
    ManagedBench::StartScriptedEngine(managedDir, benchAssembly, &ReadClock);
    OpenAssembly(managedDir + "/Assembly-CSharp-firstpass.dll");
    MonoImage* image = OpenAssembly(benchAssembly);
    managed.makeFriends = FindMethod(image, "PluginJsonBench:MakeFriends(int)");
    managed.decodePluginJson = FindMethod(image, "PluginJsonBench:DecodePluginJson()");
    managed.decodeLibrary = FindMethod(image, "PluginJsonBench:DecodeLibrary()");
    int count = 5000;
    void* args[] = { &count };
    managed.length = *static_cast<int*>(mono_object_unbox(Invoke(managed.makeFriends, args)));
    return managed;
}

void Decode(benchmark::State& state, MonoMethod* Managed::*method)
{
    const Managed& managed = InitializeOnce();
    if (*static_cast<int*>(mono_object_unbox(Invoke(managed.*method))) != 5000)
    {
        state.SkipWithError("the friend list did not decode to 5000 elements");
        return;
    }
    for (auto _ : state)
        Invoke(managed.*method);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(managed.length));
}

void BM_PluginJsonDecodeFriends(benchmark::State& state)
{
    Decode(state, &Managed::decodePluginJson);
}
BENCHMARK(BM_PluginJsonDecodeFriends)->Unit(benchmark::kMillisecond);

// The baseline: the general-purpose library's token parse of the same text.
void BM_LibraryParseFriends(benchmark::State& state)
{
    Decode(state, &Managed::decodeLibrary);
}
BENCHMARK(BM_LibraryParseFriends)->Unit(benchmark::kMillisecond);
} // namespace
