// One frame of a full particle system, 16,250 particles: the animator's step
// (ageing, colour keys, damping, forces, turning, moving, growing, bounds)
// and the renderer's billboard vertices, beside a bare loop over the same
// array that only ages, moves and writes four corners per particle, in the
// same run (target: within 2x). The sorted mode's back-to-front sort is
// reported beside them on reversed and on nearly sorted particles.
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Filters/Particles/ParticleAnimator.h"
#include "Runtime/Filters/Particles/ParticleRenderer.h"
#include "Runtime/Misc/ClassRegistration.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
const size_t kCount = kMaxParticleCount;
const float kDeltaTime = 1.0f / 60.0f;

ParticleArray MakeParticles()
{
    ParticleArray particles(kCount);
    for (size_t i = 0; i < kCount; ++i)
    {
        Particle& p = particles[i];
        const float t = static_cast<float>(i) * 0.001f;
        p.position = Vector3f(t, -t, -10.0f - t);
        p.velocity = Vector3f(0.5f, 1.0f - t, 0.25f);
        p.size = 0.1f + t * 0.01f;
        p.rotation = 0.0f;
        p.angularVelocity = 0.0f;
        // Long lives: every particle lives through the whole benchmark.
        p.energy = p.startEnergy = 1e9f;
        p.color = ColorRGBA32(255, 255, 255, 255);
    }
    return particles;
}

ParticleAnimator* MakeAnimator()
{
    static bool done = false;
    SetUpTestClassesOnce(done, &RegisterAllClasses, kSetUpRegistryOnly);
    ParticleAnimator* animator = NewObject<ParticleAnimator>();
    animator->m_Force = Vector3f(0.0f, -9.81f, 0.0f);
    animator->m_RndForce = Vector3f(0.1f, 0.1f, 0.1f);
    animator->m_Damping = 0.9f;
    animator->m_SizeGrow = 0.1f;
    animator->m_WorldRotationAxis = Vector3f(0.0f, 0.5f, 0.0f);
    return animator;
}

ParticleQuadSettings Billboards()
{
    ParticleQuadSettings settings;
    settings.matrix.SetTranslate(Vector3f(0.0f, 0.0f, -5.0f));
    ComputeParticleSizeLimit(false, 2000.0f, 1000.0f, 0.25f, settings.sizeLimitBase, settings.sizeLimitSlope);
    return settings;
}

void BM_ParticleStepAndVertices(benchmark::State& state)
{
    ParticleAnimator* animator = MakeAnimator();
    ParticleArray particles = MakeParticles();
    EmitterInfo info;
    info.useWorldSpace = true;
    std::vector<ParticleVertex> vertices(4 * kCount);
    const ParticleQuadSettings settings = Billboards();
    for (auto _ : state)
    {
        info.bounds.Init();
        animator->Simulate(particles, info, kDeltaTime);
        WriteParticleQuads(particles.data(), particles.size(), settings, vertices.data());
        benchmark::DoNotOptimize(vertices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kCount));
    DeleteObjectLowLevel(animator);
}
BENCHMARK(BM_ParticleStepAndVertices);

// The floor: age, move and four corners, nothing else.
void BM_ParticleBareLoop(benchmark::State& state)
{
    ParticleArray particles = MakeParticles();
    std::vector<ParticleVertex> vertices(4 * kCount);
    const Vector3f normal(0.0f, 0.0f, 1.0f);
    for (auto _ : state)
    {
        ParticleVertex* out = vertices.data();
        for (Particle& p : particles)
        {
            p.energy -= kDeltaTime;
            p.position += p.velocity * kDeltaTime;
            const float h = p.size * 0.5f;
            const Vector3f& q = p.position;
            out[0] = ParticleVertex{ Vector3f(q.x - h, q.y + h, q.z), normal, p.color, Vector2f(0.0f, 1.0f) };
            out[1] = ParticleVertex{ Vector3f(q.x + h, q.y + h, q.z), normal, p.color, Vector2f(1.0f, 1.0f) };
            out[2] = ParticleVertex{ Vector3f(q.x + h, q.y - h, q.z), normal, p.color, Vector2f(1.0f, 0.0f) };
            out[3] = ParticleVertex{ Vector3f(q.x - h, q.y - h, q.z), normal, p.color, Vector2f(0.0f, 0.0f) };
            out += 4;
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kCount));
}
BENCHMARK(BM_ParticleBareLoop);

// Back to front from the worst order (nearest first) and from the order of
// the last frame with a few neighbours exchanged.
void BM_ParticleSort(benchmark::State& state)
{
    const bool reversed = state.range(0) != 0;
    ParticleArray sorted = MakeParticles();
    // Farthest first under the identity view: ascending z.
    for (size_t i = 0; i < kCount; ++i)
        sorted[i].position.z = static_cast<float>(i);
    ParticleArray input = sorted;
    if (reversed)
        std::reverse(input.begin(), input.end());
    else
    {
        for (size_t i = 0; i + 1 < kCount; i += 97)
            std::swap(input[i], input[i + 1]);
    }
    const Matrix4x4f view;
    ParticleArray particles;
    for (auto _ : state)
    {
        state.PauseTiming();
        particles = input;
        state.ResumeTiming();
        SortParticlesBackToFront(particles, view);
        benchmark::DoNotOptimize(particles.data());
    }
    state.SetLabel(reversed ? "reversed" : "nearly sorted");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kCount));
}
BENCHMARK(BM_ParticleSort)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
} // namespace
