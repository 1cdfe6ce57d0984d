// The friends service's read of a user list (the graph query's answer for a
// player with 5,000 friends, about 560 KB) into its users, beside the plug-in
// codec's decode of the same text that the read starts with, in bytes (UTF-16
// characters) per second.

#include "Runtime/Mono/MonoScript.h"
#include "bench/ManagedBenchSupport.h"

#include <benchmark/benchmark.h>
#include <mono/metadata/assembly.h>

#include <string>

namespace
{
using ManagedBench::FindMethod;
using ManagedBench::Invoke;
using ManagedBench::OpenAssembly;

double gUsersClock = 0.0;

double ReadUsersClock()
{
    return gUsersClock;
}

struct UsersManaged
{
    MonoMethod* makeAnswer = nullptr;
    MonoMethod* parseUsers = nullptr;
    MonoMethod* decodePluginJson = nullptr;
    int length = 0;
};

const UsersManaged& InitializeUsersOnce()
{
    static UsersManaged managed;
    static bool initialized = false;
    if (initialized)
        return managed;
    initialized = true;
    const std::string managedDir = QUARN_MANAGED_DIR;
    const std::string benchAssembly = QUARN_SOCIAL_USERS_BENCH_ASSEMBLY;
    ManagedBench::StartScriptedEngine(managedDir, benchAssembly, &ReadUsersClock);
    OpenAssembly(managedDir + "/Assembly-CSharp-firstpass.dll");
    OpenAssembly(managedDir + "/Assembly-CSharp.dll");
    MonoImage* image = OpenAssembly(benchAssembly);
    managed.makeAnswer = FindMethod(image, "SocialUsersBench:MakeAnswer(int)");
    managed.parseUsers = FindMethod(image, "SocialUsersBench:ParseUsers()");
    managed.decodePluginJson = FindMethod(image, "SocialUsersBench:DecodePluginJson()");
    int count = 5000;
    void* args[] = { &count };
    managed.length = *static_cast<int*>(mono_object_unbox(Invoke(managed.makeAnswer, args)));
    return managed;
}

void ReadAnswer(benchmark::State& state, MonoMethod* UsersManaged::*method)
{
    const UsersManaged& managed = InitializeUsersOnce();
    if (*static_cast<int*>(mono_object_unbox(Invoke(managed.*method))) != 5001)
    {
        state.SkipWithError("the answer did not give 5001 entries");
        return;
    }
    for (auto _ : state)
        Invoke(managed.*method);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(managed.length));
}

void BM_FacebookParseUsers(benchmark::State& state)
{
    ReadAnswer(state, &UsersManaged::parseUsers);
}
BENCHMARK(BM_FacebookParseUsers)->Unit(benchmark::kMillisecond);

// The baseline: the decode alone.
void BM_PluginJsonDecodeUsers(benchmark::State& state)
{
    ReadAnswer(state, &UsersManaged::decodePluginJson);
}
BENCHMARK(BM_PluginJsonDecodeUsers)->Unit(benchmark::kMillisecond);
} // namespace
