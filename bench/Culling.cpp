// One camera's cull of 10,000 renderers (a 100 x 100 grid on the ground,
// a little over half of it in view) through the culler and the scene, beside the
// bare work under it: the same six box-plane tests over an array of the same
// boxes, collecting what passes. The culler's extra cost is the scene's walk,
// the layer tests and the records it stamps; the target is at most twice the
// bare loop.

#include "bench/BenchRenderer.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Scene.h"
#include "Runtime/Camera/Culler.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Math/Intersection.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
const int kSide = 100;

struct Level
{
    std::vector<AABB> boxes;
    Matrix4x4f worldToClip;
    Culler culler;
    VisibleList visible;
};

Level& GetLevel()
{
    static Level* level = nullptr;
    if (level != nullptr)
        return *level;
    level = new Level();
    MakeBenchScene();

    for (int z = 0; z < kSide; ++z)
    {
        for (int x = 0; x < kSide; ++x)
        {
            const AABB box(Vector3f((x - kSide / 2) * 2.0f, 0.0f, z * 2.0f + 1.0f), Vector3f(0.5f, 0.5f, 0.5f));
            level->boxes.push_back(box);
            Quarn::GameObject* gameObject = static_cast<Quarn::GameObject*>(Object::Produce(Quarn::GameObject::GetClassIDStatic()));
            gameObject->SetDefaults();
            gameObject->Awake(kAwakeCreatedAtRunTime);
            gameObject->Activate();
            BenchRenderer* renderer = static_cast<BenchRenderer*>(Object::Produce(BenchRenderer::GetClassIDStatic()));
            renderer->m_World = box;
            gameObject->AddComponentInternal(renderer);
        }
    }
    Renderer::ApplyAllQueuedSceneUpdates();

    // A camera at (0, 2, -1) looking down +z with a 60 degree field of view.
    Matrix4x4f projection, view;
    projection.SetPerspective(60.0f, 1.0f, 0.3f, 1000.0f);
    view.SetScale(Vector3f(1, 1, -1));
    view.Translate(Vector3f(0, -2, 1));
    MultiplyMatrices4x4(&projection, &view, &level->worldToClip);
    level->visible.reserve(kSide * kSide);
    return *level;
}

void BM_CullerCull(benchmark::State& state)
{
    Level& level = GetLevel();
    const float offsets[32] = {};
    for (auto _ : state)
    {
        level.visible.clear();
        level.culler.Cull(Vector3f(0, 2, -1), level.worldToClip, ~0u, offsets, nullptr, level.visible, false, 1);
        benchmark::DoNotOptimize(level.visible.data());
    }
    state.counters["visible"] = static_cast<double>(level.visible.size());
}
BENCHMARK(BM_CullerCull);

// Baseline: the planes and the same box tests over a plain array.
void BM_BareBoxPlaneLoop(benchmark::State& state)
{
    Level& level = GetLevel();
    std::vector<int> visible;
    visible.reserve(level.boxes.size());
    for (auto _ : state)
    {
        visible.clear();
        Plane planes[6];
        ExtractFrustumPlanes(level.worldToClip, planes);
        for (size_t i = 0; i < level.boxes.size(); ++i)
        {
            if (IntersectAABBFrustum(level.boxes[i], planes))
                visible.push_back(static_cast<int>(i));
        }
        benchmark::DoNotOptimize(visible.data());
    }
    state.counters["visible"] = static_cast<double>(visible.size());
}
BENCHMARK(BM_BareBoxPlaneLoop);
} // namespace
