// Calls of the managed rendering API as scripts make them, each as a managed
// loop timed from native code:
// - Material.SetColor and Renderer.sharedMaterial, 1,000 calls a loop, each
//   beside the same loop over an internal call of the same signature that
//   does nothing;
// - Mesh.vertices set from an array of 1,000 vertices, 100 times a loop,
//   beside memcpy of the same bytes as often.

#include "bench/ScriptingBenchSupport.h"

#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/MeshFilter.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/Mono/ScriptObjectConversion.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

#include <benchmark/benchmark.h>

#include <mono/metadata/appdomain.h>
#include <mono/metadata/loader.h>
#include <mono/metadata/object.h>

#include <cstring>
#include <vector>

namespace
{
using namespace ScriptingBench;

// Handed to the managed loops as their count and to RunLoop as the items per iteration; both must
// be the same number for the time per item to be the time of one call.
const int kCalls = 1000;
const int kVertexCount = 1000;
const int kVertexSets = 100;

const char* const kShaderSource = "Shader \"Bench/Tinted\" { Properties { _Color (\"Colour\", Color) = (1, 1, 1, 1) } SubShader { Pass { } } }";

// Takes the colour by reference, so the managed side passes an address and copies no struct into
// the call. The loop over it costs only the loop and the managed-to-native transition.
void EmptySetColor(MonoObject* /*material*/, MonoString* /*name*/, const ColorRGBAf& /*color*/)
{
}

MonoObject* EmptyGetMaterial(MonoObject* /*renderer*/)
{
    return nullptr;
}

void RegisterRenderingClasses()
{
    RegisterObjectClass<Shader>();
    RegisterObjectClass<Quarn::Material>();
    RegisterObjectClass<Mesh>();
    RegisterObjectClass<MeshFilter>(&MeshFilter::InitializeClass);
    RegisterObjectClass<Renderer>(&Renderer::InitializeClass);
    RegisterObjectClass<MeshRenderer>(&MeshRenderer::InitializeClass);
}

// What the loops work on, made once.
struct Subjects
{
    Quarn::Material* material = nullptr;
    MeshRenderer* renderer = nullptr;
    Mesh* mesh = nullptr;
};

// Builds the subjects on the first call and returns the same ones afterwards; a non-null material
// marks them as made. Benchmarks call it while forming RunLoop's arguments, so the scripting
// runtime is up before RunLoop looks up its class.
Subjects& Bench()
{
    static Subjects subjects;
    if (subjects.material != nullptr)
        return subjects;
    InitializeOnce(&RegisterRenderingClasses);
    InitializeGlobalShaderProperties();
    // Mono binds internal calls by this full name, so both must be registered before a loop first
    // calls them; an unbound one raises an exception in the loop.
    mono_add_internal_call("ScriptingTests.GraphicsBenchLoops::EmptySetColor", reinterpret_cast<const void*>(&EmptySetColor));
    mono_add_internal_call("ScriptingTests.GraphicsBenchLoops::EmptyGetMaterial", reinterpret_cast<const void*>(&EmptyGetMaterial));

    Shader* shader = static_cast<Shader*>(Object::Produce(Shader::GetClassIDStatic()));
    shader->SetDefaults();
    shader->SetScript(kShaderSource);
    subjects.material = Quarn::Material::CreateMaterial(shader, 0);

    Quarn::GameObject* gameObject = CreateGameObjectWithComponents("Bench", { "Transform" });
    std::string error;
    subjects.renderer = static_cast<MeshRenderer*>(AddComponent(*gameObject, MeshRenderer::GetClassIDStatic(), nullptr, error));
    // The slot count is set first so that index 0 exists when the material is assigned.
    subjects.renderer->SetMaterialCount(1);
    subjects.renderer->SetMaterial(PPtr<Quarn::Material>(subjects.material), 0);

    subjects.mesh = static_cast<Mesh*>(Object::Produce(Mesh::GetClassIDStatic()));
    subjects.mesh->SetDefaults();
    subjects.mesh->Awake(kAwakeCreatedAtRunTime);
    return subjects;
}

// Runs GraphicsBenchLoops.method (args) once per iteration; calls loop
// iterations each.
void RunLoop(benchmark::State& state, const char* method, std::vector<void*> args, int calls)
{
    // The lookup matches on name and number of arguments, so args must have exactly one entry per
    // managed parameter: two for the colour and material loops, three for SetVertices.
    MonoMethod* loop = mono_class_get_method_from_name(ScriptClass("GraphicsBenchLoops"), method, static_cast<int>(args.size()));
    if (loop == nullptr)
    {
        state.SkipWithError("no such loop");
        return;
    }
    for (auto _ : state)
    {
        MonoObject* exception = nullptr;
        // The null object means a static method. In args, a reference type is the object pointer
        // itself and a value type is a pointer to its value, which is why callers pass &count.
        benchmark::DoNotOptimize(mono_runtime_invoke(loop, nullptr, args.data(), &exception));
        if (exception != nullptr)
        {
            state.SkipWithError("the loop raised an exception");
            // SkipWithError does not leave a range-based loop by itself.
            break;
        }
    }
    // With 1,000 calls a loop, 20 iterations count as 20,000 items, so the reported rate is per
    // API call, not per managed loop.
    state.SetItemsProcessed(state.iterations() * calls);
}

void BM_EmptySetColorCall(benchmark::State& state)
{
    int count = kCalls;
    RunLoop(state, "EmptySetColors", { ObjectToScriptObject(Bench().material), &count }, kCalls);
}
BENCHMARK(BM_EmptySetColorCall);

void BM_MaterialSetColor(benchmark::State& state)
{
    int count = kCalls;
    RunLoop(state, "SetColors", { ObjectToScriptObject(Bench().material), &count }, kCalls);
}
BENCHMARK(BM_MaterialSetColor);

void BM_EmptyGetMaterialCall(benchmark::State& state)
{
    int count = kCalls;
    RunLoop(state, "EmptyGetMaterials", { ObjectToScriptObject(Bench().renderer), &count }, kCalls);
}
BENCHMARK(BM_EmptyGetMaterialCall);

void BM_RendererSharedMaterial(benchmark::State& state)
{
    int count = kCalls;
    RunLoop(state, "GetSharedMaterials", { ObjectToScriptObject(Bench().renderer), &count }, kCalls);
}
BENCHMARK(BM_RendererSharedMaterial);

// Gives distinct, repeatable positions: vertex 15 is (15, 1, 2).
std::vector<Vector3f> BenchVertices()
{
    std::vector<Vector3f> vertices(kVertexCount);
    for (int i = 0; i < kVertexCount; ++i)
        vertices[i] = Vector3f(static_cast<float>(i), static_cast<float>(i % 7), static_cast<float>(i % 13));
    return vertices;
}

void BM_MeshSetVertices1000(benchmark::State& state)
{
    Subjects& subjects = Bench();
    const std::vector<Vector3f> source = BenchVertices();
    MonoArray* vertices = NewScriptArrayFromData(source.data(), kVertexCount, GetMonoManager().GetCommonClasses().vector3);
    // Held in place while native code keeps its address.
    const uint32_t handle = mono_gchandle_new(reinterpret_cast<MonoObject*>(vertices), true);
    int count = kVertexSets;
    RunLoop(state, "SetVertices", { ObjectToScriptObject(subjects.mesh), vertices, &count }, kVertexSets);
    // Freed only after the last run; until then the handle also keeps the array from being
    // collected.
    mono_gchandle_free(handle);
}
BENCHMARK(BM_MeshSetVertices1000);

void BM_Memcpy1000Vertices(benchmark::State& state)
{
    const std::vector<Vector3f> source = BenchVertices();
    std::vector<Vector3f> destination(kVertexCount);
    for (auto _ : state)
    {
        for (int i = 0; i < kVertexSets; ++i)
        {
            std::memcpy(destination.data(), source.data(), kVertexCount * sizeof(Vector3f));
            // A compiler barrier, so that repeated copies of the same bytes are not merged into
            // one.
            benchmark::ClobberMemory();
        }
    }
    // One item is a whole set of 1,000 vertices, as in BM_MeshSetVertices1000, so the two rates
    // compare directly.
    state.SetItemsProcessed(state.iterations() * kVertexSets);
}
BENCHMARK(BM_Memcpy1000Vertices);
} // namespace
