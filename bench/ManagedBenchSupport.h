#pragma once

// What the benchmarks with a managed half of their own share: finding its
// methods, opening its assembly, calling it (a managed exception ends the
// benchmark) and reading how many managed bytes the thread has allocated.
// Header-only: every bench/<name>.cpp is an executable of its own.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/RuntimeHooks.h"
#include "Runtime/Misc/ClassRegistration.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/Tests/ScriptingEngineClasses.h"
#include "Runtime/Threads/Thread.h"

#include <mono/jit/jit.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/debug-helpers.h>
#include <mono/metadata/object.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace ManagedBench
{
// "Class:Method(argument types)" in image; ends the process when missing.
inline MonoMethod* FindMethod(MonoImage* image, const char* description)
{
    MonoMethodDesc* desc = mono_method_desc_new(description, true);
    MonoMethod* method = mono_method_desc_search_in_image(desc, image);
    mono_method_desc_free(desc);
    if (method == nullptr)
    {
        std::fprintf(stderr, "%s not found\n", description);
        std::exit(1);
    }
    return method;
}

inline MonoImage* OpenAssembly(const std::string& path)
{
    MonoAssembly* assembly = mono_domain_assembly_open(mono_domain_get(), path.c_str());
    if (assembly == nullptr)
    {
        std::fprintf(stderr, "Could not load %s\n", path.c_str());
        std::exit(1);
    }
    return mono_assembly_get_image(assembly);
}

// A static method with args (boxed values as pointers).
inline MonoObject* Invoke(MonoMethod* method, void** args = nullptr)
{
    MonoObject* exception = nullptr;
    MonoObject* result = mono_runtime_invoke(method, nullptr, args, &exception);
    if (exception != nullptr)
    {
        std::fprintf(stderr, "The benchmark's managed half failed\n");
        std::exit(1);
    }
    return result;
}

// The engine as the player starts it without graphics, on clock, with the
// engine assembly loaded by the MonoManager from managedDir; the folder of
// benchAssembly is searched too. Ends the process when something is missing.
// As in the player, the engine assembly is checked against the data tool's
// record and runs the code compiled ahead of time beside it; the game's
// assemblies and the benchmark's own, opened by path, find theirs alike.
inline void StartScriptedEngine(const std::string& managedDir, const std::string& benchAssembly, TimeManager::RealClockFunction clock)
{
    SetMainThreadID(CurrentThreadID());
    if (!InitializeMonoRuntime({ std::filesystem::path(benchAssembly).parent_path().string(), managedDir }, managedDir))
    {
        std::fprintf(stderr, "Could not start the managed runtime\n");
        std::exit(1);
    }
    MonoManager::SetCheckAssemblyDigests(true);
    InstallRuntimeHooks();
    InitializeEngine();
    Object::CallPostInitializeClasses();
    Quarn::GameObject::InitializeMessageHandlers();
    InstallScriptingTimeAndDelayedCalls(clock);
    if (LoadManagedAssemblies(std::filesystem::path(managedDir).parent_path().string(), { "QuarnEngine.dll" }) == nullptr)
    {
        std::fprintf(stderr, "Could not load the engine assembly from %s\n", managedDir.c_str());
        std::exit(1);
    }
}

// What a static method returning the thread's allocated bytes (a long) says.
inline long long AllocatedBytes(MonoMethod* allocatedBytes)
{
    return *static_cast<long long*>(mono_object_unbox(Invoke(allocatedBytes)));
}
} // namespace ManagedBench
