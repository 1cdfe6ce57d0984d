// Two passes that draw a camera's renderers once more, each beside the frame
// that draws them once, in the same run; every timed step ends with glFinish,
// so the driver's drawing counts too.
//
// A projector over 500 mesh renderers (small cubes, one material):
// Projector::Render alone (its frustum walk, the renderers' cull records, the
// three matrices per renderer, one more draw each), beside the camera's frame
// of the same 500 through the render loop with one material (cull, sort, set
// the pass, draw). The target is at most 1.5 times the frame.
//
// The replacement pass: a camera given a replacement shader and "RenderType"
// over 2,000 such renderers, beside the same camera's frame through the
// vertex-lit loop. The target is at most 1.2 times the vertex-lit frame.

#include "bench/BenchDevice.h"
#include "Platform/GLContext/GLES.h"
#include "Runtime/BaseClasses/Scene.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Projector.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/RuntimeHooks.h"
#include "Runtime/Misc/ClassRegistration.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/TemporaryArena.h"

#include <benchmark/benchmark.h>

namespace ProjectorReplacementBench
{
const int kColumns = 50;
const int kRows = 40;
// The first 500 cubes (ten rows) are on layer 0, the rest on layer 1.
const int kProjectedCubes = 500;
const int kOtherLayer = 1;

const char* const kSolidSource = R"(
Shader "Bench/Solid" {
    Properties { _Color ("Colour", Color) = (1, 1, 1, 1) }
    SubShader { Tags { "RenderType" = "Opaque" } Pass { Lighting Off Color [_Color] } }
})";
const char* const kAddedSource = R"(
Shader "Bench/Added" {
    SubShader { Pass { Lighting Off ZWrite Off Blend One One Color (0.2, 0, 0, 1) } }
})";
const char* const kReplacementSource = R"(
Shader "Bench/Replacement" {
    SubShader { Tags { "RenderType" = "Transparent" } Pass { Lighting Off Color (1, 0, 1, 1) } }
    SubShader { Tags { "RenderType" = "Opaque" } Pass { Lighting Off Color (1, 1, 0, 1) } }
})";

Vector3f CubePosition(int index)
{
    return Vector3f((index % kColumns - kColumns / 2) * 0.5f, (index / kColumns - kRows / 2) * 0.5f, 20.0f);
}

Shader* NewShader(const char* source)
{
    Shader* shader = static_cast<Shader*>(Object::Produce(Shader::GetClassIDStatic()));
    shader->SetDefaults();
    shader->SetScript(source);
    return shader;
}

struct World
{
    BenchDevice device;
    RenderManager* renderManager = nullptr;
    Quarn::Scene* scene = nullptr;
    TimeManager* time = nullptr;
    Camera* camera = nullptr;
    Projector* projector = nullptr;
    Shader* replacement = nullptr;
    bool ready = false;

    World()
    {
        if (device.Get() == nullptr)
            return;
        SetMainThreadID(CurrentThreadID());
        // Projectors are not among the player's classes.
        RegisterObjectClass<Projector>();
        InstallRuntimeHooks();
        InitializeEngine();
        InitializeEngineGraphics();
        ManagerTable& table = GetManagerTable();
        renderManager = static_cast<RenderManager*>(CreateDefaultGameManager(RenderManager::GetClassIDStatic()));
        time = static_cast<TimeManager*>(CreateDefaultGameManager(TimeManager::GetClassIDStatic()));
        scene = static_cast<Quarn::Scene*>(CreateDefaultGameManager(Quarn::Scene::GetClassIDStatic()));
        table.managers[kRenderManager] = renderManager;
        table.managers[kTimeManager] = time;
        table.managers[kSceneManager] = scene;
        renderManager->SetWindowRect(Rectf(0, 0, 32, 32));

        Mesh* cube = static_cast<Mesh*>(Object::Produce(Mesh::GetClassIDStatic()));
        cube->SetDefaults();
        cube->Awake(kAwakeCreatedAtRunTime);
        const Vector3f vertices[8] = { { -0.1f, -0.1f, -0.1f }, { 0.1f, -0.1f, -0.1f }, { 0.1f, 0.1f, -0.1f }, { -0.1f, 0.1f, -0.1f },
                                       { -0.1f, -0.1f, 0.1f }, { 0.1f, -0.1f, 0.1f }, { 0.1f, 0.1f, 0.1f }, { -0.1f, 0.1f, 0.1f } };
        const UInt16 indices[36] = { 0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4, 3, 6, 2, 3, 7, 6, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5 };
        cube->SetVertices(vertices, 8);
        cube->SetIndicesUInt16(indices, 36, 0, false);
        cube->RecalculateBounds();

        Quarn::Material* material = Quarn::Material::CreateMaterial(NewShader(kSolidSource), 0);
        material->SetColor(FastPropertyName("_Color"), ColorRGBAf(0, 0.5f, 0, 1));
        std::string error;
        for (int i = 0; i < kColumns * kRows; ++i)
        {
            Quarn::GameObject* gameObject = CreateGameObjectWithComponents("Cube", { "Transform" });
            gameObject->QueryComponent<Transform>()->SetPosition(CubePosition(i));
            if (i >= kProjectedCubes)
                gameObject->SetLayer(kOtherLayer);
            MeshRenderer* renderer = static_cast<MeshRenderer*>(AddComponent(*gameObject, MeshRenderer::GetClassIDStatic(), nullptr, error));
            renderer->SetMaterial(PPtr<Quarn::Material>(material), 0);
            renderer->SetSharedMesh(PPtr<Mesh>(cube));
        }
        Quarn::GameObject* eye = CreateGameObjectWithComponents("Camera", { "Transform" });
        camera = static_cast<Camera*>(AddComponent(*eye, Camera::GetClassIDStatic(), nullptr, error));
        camera->SetClearFlags(Camera::kClearSolidColor);

        // Drawn by hand, not by the frame: kept out of the render manager.
        Quarn::GameObject* lamp = CreateGameObjectWithComponents("Projector", { "Transform" });
        projector = static_cast<Projector*>(AddComponent(*lamp, Projector::GetClassIDStatic(), nullptr, error));
        if (projector != nullptr)
        {
            projector->SetOrthographic(true);
            projector->SetOrthographicSize(20.0f);
            projector->SetFarClipPlane(40.0f);
            projector->SetMaterial(Quarn::Material::CreateMaterial(NewShader(kAddedSource), 0));
            lamp->Deactivate(kNormalDeactivate);
        }
        replacement = NewShader(kReplacementSource);
        Renderer::ApplyAllQueuedSceneUpdates();
        ready = camera != nullptr && projector != nullptr;
    }

    void Frame()
    {
        scene->ReleaseUnusedCullInfo(static_cast<UInt16>(time->GetPlayerLoopFrameCount()));
        time->AdvancePlayerLoopFrameCount();
        Renderer::ApplyAllQueuedSceneUpdates();
        renderManager->RenderCameras();
        // As the player loop ends every frame: scratch memory taken during it
        // goes back, so a steady frame reuses the same pages.
        GetTemporaryArena().Reset();
    }
};

World* GetWorld(benchmark::State& state)
{
    static World* world = new World();
    if (!world->ready)
    {
        state.SkipWithError("no graphics device");
        return nullptr;
    }
    RenderTexture::SetActive(nullptr);
    gGfxDevice->InvalidateState();
    world->camera->SetReplacementShader(nullptr, "");
    world->camera->SetCullingMask(~0u);
    return world;
}

void BM_CameraFrameOf500(benchmark::State& state)
{
    World* world = GetWorld(state);
    if (world == nullptr)
        return;
    world->camera->SetCullingMask(~(1u << kOtherLayer));
    for (auto _ : state)
    {
        world->Frame();
        glFinish();
    }
    state.counters["visible"] = static_cast<double>(world->camera->GetVisibleList().size());
}
BENCHMARK(BM_CameraFrameOf500)->Unit(benchmark::kMicrosecond);

void BM_ProjectorOver500(benchmark::State& state)
{
    World* world = GetWorld(state);
    if (world == nullptr)
        return;
    world->camera->SetCullingMask(~(1u << kOtherLayer));
    world->projector->SetIgnoreLayers(1u << kOtherLayer);
    for (auto _ : state)
    {
        state.PauseTiming();
        world->Frame();
        glFinish();
        // The projector draws for the camera being rendered, as in the frame.
        world->renderManager->SetCurrentCamera(world->camera);
        world->camera->SetupRender(0);
        state.ResumeTiming();
        world->projector->Render();
        glFinish();
    }
}
BENCHMARK(BM_ProjectorOver500)->Unit(benchmark::kMicrosecond);

void BM_VertexLitFrameOf2000(benchmark::State& state)
{
    World* world = GetWorld(state);
    if (world == nullptr)
        return;
    for (auto _ : state)
    {
        world->Frame();
        glFinish();
    }
    state.counters["visible"] = static_cast<double>(world->camera->GetVisibleList().size());
}
BENCHMARK(BM_VertexLitFrameOf2000)->Unit(benchmark::kMicrosecond);

void BM_ReplacementFrameOf2000(benchmark::State& state)
{
    World* world = GetWorld(state);
    if (world == nullptr)
        return;
    world->camera->SetReplacementShader(world->replacement, "RenderType");
    for (auto _ : state)
    {
        world->Frame();
        glFinish();
    }
    world->camera->SetReplacementShader(nullptr, "");
}
BENCHMARK(BM_ReplacementFrameOf2000)->Unit(benchmark::kMicrosecond);
} // namespace ProjectorReplacementBench
