// Calls of the managed object-model API as scripts make them, each as a
// managed loop of 1,000 calls timed from native code:
// - Transform.position read and written on a root transform, beside the same
//   loop over an internal call that does nothing with the same arguments;
// - GameObject.GetComponent<T> of an engine class, and the same by
//   System.Type, beside what they stand for: the component query by class ID
//   and the wrapper lookup, made through an internal call (gameObject.transform)
//   and natively.

#include "bench/ScriptingBenchSupport.h"

#include "Runtime/Mono/ScriptObjectConversion.h"

#include <benchmark/benchmark.h>

#include <mono/metadata/appdomain.h>
#include <mono/metadata/loader.h>

namespace ScriptingApiBench
{
using namespace ScriptingBench;

const int kCalls = 1000;

void EmptyCall(MonoObject* /*transform*/, Vector3f& /*value*/)
{
}

Quarn::GameObject& BenchGameObject()
{
    static Quarn::GameObject* gameObject = nullptr;
    if (gameObject == nullptr)
    {
        InitializeOnce();
        mono_add_internal_call("ScriptingTests.BenchLoops::EmptyCall", reinterpret_cast<const void*>(&EmptyCall));
        gameObject = CreateGameObjectWithComponents("Bench", { "Transform" });
    }
    return *gameObject;
}

// Runs BenchLoops.method (subject, kCalls) once per iteration.
void RunLoop(benchmark::State& state, const char* method, MonoObject* subject)
{
    MonoMethod* loop = mono_class_get_method_from_name(ScriptClass("BenchLoops"), method, 2);
    int count = kCalls;
    void* args[] = { subject, &count };
    for (auto _ : state)
    {
        MonoObject* exception = nullptr;
        benchmark::DoNotOptimize(mono_runtime_invoke(loop, nullptr, args, &exception));
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}

MonoObject* TransformWrapper()
{
    return ObjectToScriptObject(BenchGameObject().QueryComponent<Transform>());
}

void BM_EmptyInternalCall(benchmark::State& state)
{
    RunLoop(state, "EmptyCalls", TransformWrapper());
}
BENCHMARK(BM_EmptyInternalCall);

void BM_TransformGetPosition(benchmark::State& state)
{
    RunLoop(state, "GetPositions", TransformWrapper());
}
BENCHMARK(BM_TransformGetPosition);

void BM_TransformSetPosition(benchmark::State& state)
{
    RunLoop(state, "SetPositions", TransformWrapper());
}
BENCHMARK(BM_TransformSetPosition);

void BM_GetComponentOfEngineClass(benchmark::State& state)
{
    RunLoop(state, "GetTransforms", ObjectToScriptObject(&BenchGameObject()));
}
BENCHMARK(BM_GetComponentOfEngineClass);

void BM_GetComponentByType(benchmark::State& state)
{
    RunLoop(state, "GetTransformsByType", ObjectToScriptObject(&BenchGameObject()));
}
BENCHMARK(BM_GetComponentByType);

void BM_TransformShortcut(benchmark::State& state)
{
    RunLoop(state, "GetTransformShortcuts", ObjectToScriptObject(&BenchGameObject()));
}
BENCHMARK(BM_TransformShortcut);

void BM_NativeQueryAndWrapper(benchmark::State& state)
{
    Quarn::GameObject& gameObject = BenchGameObject();
    for (auto _ : state)
    {
        for (int i = 0; i < kCalls; ++i)
            benchmark::DoNotOptimize(ObjectToScriptObject(gameObject.QueryComponentByClassID(Transform::GetClassIDStatic())));
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_NativeQueryAndWrapper);
} // namespace ScriptingApiBench
