// One camera's cull of 10,000 renderers (a 100 x 100 grid on the ground,
// a little over half of it in view) through the culler and the scene, beside the
// bare work under it, the camera moving a little every frame on both sides (a
// culler that sees the same view again keeps what it found, which a moving
// camera never lets it do):
//
// - a moving camera: the cull beside the same six box-plane tests over an
//   array of the same boxes, collecting what passes. The culler's extra cost
//   is the scene's walk, the layer tests and the records it stamps; the
//   target is at most twice the bare loop.
// - a camera standing still: the cull beside the least a kept answer costs,
//   the planes compared with the last ones, the kept list copied out and
//   each record found stamped with the frame (what tells the scene which
//   records a frame used).

#include "bench/BenchRenderer.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Scene.h"
#include "Runtime/Camera/Culler.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Math/Intersection.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
const int kSide = 100;

struct Level
{
    std::vector<AABB> boxes;
    // Two views a hair apart that see the same renderers; a moving camera
    // takes them in turn.
    Matrix4x4f worldToClip[2];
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

    // A camera at (0, 2, -1) looking down +z with a 60 degree field of view,
    // and the same camera a thousandth of a unit to the side.
    for (int i = 0; i < 2; ++i)
    {
        Matrix4x4f projection, view;
        projection.SetPerspective(60.0f, 1.0f, 0.3f, 1000.0f);
        view.SetScale(Vector3f(1, 1, -1));
        view.Translate(Vector3f(-0.001f * static_cast<float>(i), -2, 1));
        MultiplyMatrices4x4(&projection, &view, &level->worldToClip[i]);
    }
    level->visible.reserve(kSide * kSide);
    return *level;
}

// A moving camera takes the two views in turn; a still one keeps the first.
void CullFrames(benchmark::State& state, bool moving)
{
    Level& level = GetLevel();
    const float offsets[32] = {};
    int frame = 0;
    for (auto _ : state)
    {
        level.visible.clear();
        level.culler.Cull(Vector3f(0, 2, -1), level.worldToClip[moving ? frame & 1 : 0], ~0u, offsets, nullptr, level.visible, false, frame);
        benchmark::DoNotOptimize(level.visible.data());
        ++frame;
    }
    state.counters["visible"] = static_cast<double>(level.visible.size());
}

void BM_CullerCullMovingCamera(benchmark::State& state)
{
    CullFrames(state, true);
}
BENCHMARK(BM_CullerCullMovingCamera);

// Baseline: the planes and the same box tests over a plain array.
void BM_BareBoxPlaneLoop(benchmark::State& state)
{
    Level& level = GetLevel();
    std::vector<int> visible;
    visible.reserve(level.boxes.size());
    int frame = 0;
    for (auto _ : state)
    {
        visible.clear();
        Plane planes[6];
        ExtractFrustumPlanes(level.worldToClip[frame & 1], planes);
        for (size_t i = 0; i < level.boxes.size(); ++i)
        {
            if (IntersectAABBFrustum(level.boxes[i], planes))
                visible.push_back(static_cast<int>(i));
        }
        benchmark::DoNotOptimize(visible.data());
        ++frame;
    }
    state.counters["visible"] = static_cast<double>(visible.size());
}
BENCHMARK(BM_BareBoxPlaneLoop);

void BM_CullerCullStillCamera(benchmark::State& state)
{
    CullFrames(state, false);
}
BENCHMARK(BM_CullerCullStillCamera);

// Baseline: the planes made and compared with the last ones, the list kept
// from the last test of the boxes copied out, and a frame stamped on each.
void BM_BareKeptListCopy(benchmark::State& state)
{
    Level& level = GetLevel();
    Plane kept[6];
    ExtractFrustumPlanes(level.worldToClip[0], kept);
    std::vector<int> keptVisible;
    for (size_t i = 0; i < level.boxes.size(); ++i)
    {
        if (IntersectAABBFrustum(level.boxes[i], kept))
            keptVisible.push_back(static_cast<int>(i));
    }
    std::vector<int> visible;
    visible.reserve(level.boxes.size());
    std::vector<UInt16> stamps(level.boxes.size());
    UInt16 frame = 0;
    for (auto _ : state)
    {
        visible.clear();
        Plane planes[6];
        ExtractFrustumPlanes(level.worldToClip[0], planes);
        if (std::memcmp(planes, kept, sizeof(kept)) == 0)
        {
            visible.insert(visible.end(), keptVisible.begin(), keptVisible.end());
            for (int box : keptVisible)
                stamps[static_cast<size_t>(box)] = frame;
        }
        benchmark::DoNotOptimize(visible.data());
        benchmark::DoNotOptimize(stamps.data());
        ++frame;
    }
    state.counters["visible"] = static_cast<double>(visible.size());
}
BENCHMARK(BM_BareKeptListCopy);
} // namespace
