#include "Runtime/Filters/Particles/ParticleAnimator.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/LineBuilder.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Misc/CloneObject.h"
#include "Runtime/Utilities/StartupSteps.h"

#include <cmath>
#include <cstddef>
#include <emmintrin.h>

namespace
{
Rand gAnimatorRand(kParticleAnimatorRandSeed);
// Stands from the first draw of an engine start; the engine's clean-up puts
// the fixed seed back, as a new process has it.
bool gAnimatorRandInUse = false;

void RestoreAnimatorSeed()
{
    gAnimatorRand.SetSeed(kParticleAnimatorRandSeed);
}

// A size factor reached through powers of it, which a negative base would
// make NaN: growing by less than -100% a second shrinks to nothing.
float GrowthBase(float sizeGrow)
{
    const float base = 1.0f + sizeGrow;
    return base > 0.0f ? base : 0.0f;
}

// Culling and the renderer's bounds take the largest size; an infinite one
// would turn them into NaN. Any larger value covers the world anyway.
const float kLargestParticleSizeLimit = 1e30f;
} // namespace

Rand& GetParticleAnimatorRand()
{
    if (!gAnimatorRandInUse)
        BeginStartupStep(gAnimatorRandInUse, &RestoreAnimatorSeed);
    return gAnimatorRand;
}

namespace
{
bool gParticlePlainLoopsOnly = false;
}

void SetParticlePlainLoopsOnly(bool plainOnly)
{
    gParticlePlainLoopsOnly = plainOnly;
}

bool ParticlePlainLoopsOnly()
{
    return gParticlePlainLoopsOnly;
}

ParticleAnimator::ParticleAnimator(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode)
    , m_WorldRotationAxis(Vector3f::zero)
    , m_LocalRotationAxis(Vector3f::zero)
    , m_RndForce(Vector3f::zero)
    , m_Force(Vector3f::zero)
    , m_Damping(1.0f)
    , m_SizeGrow(0.0f)
    , m_ColorAnimation{ ColorRGBA32(255, 255, 255, 10), ColorRGBA32(255, 255, 255, 180), ColorRGBA32(255, 255, 255, 255),
                        ColorRGBA32(255, 255, 255, 180), ColorRGBA32(255, 255, 255, 10) }
    , m_DoesAnimateColor(true)
    , m_StopSimulation(false)
    , m_AutodestructState(kAutodestructOff)
{
}

IMPLEMENT_OBJECT_CLASS(ParticleAnimator)

void ParticleAnimator::SetAutodestruct(bool on)
{
    if (!on)
        m_AutodestructState = kAutodestructOff;
    else if (m_AutodestructState == kAutodestructOff)
        m_AutodestructState = kAutodestructWaiting;
}

bool ParticleAnimator::ShouldAutodestruct(const EmitterInfo& info) const
{
    if (m_AutodestructState == kAutodestructOff || !IsWorldPlaying())
        return false;
    if (m_AutodestructState == kAutodestructArmed)
        return true;
    return info.hasEmitted && !info.isEmitting;
}

void ParticleAnimator::Update(ParticleArray& particles, EmitterInfo& info, float deltaTime)
{
    if (particles.empty())
    {
        if (ShouldAutodestruct(info))
            DestroyObjectDelayed(GetGameObjectPtr(), -100.0f);
        return;
    }
    if (m_AutodestructState == kAutodestructWaiting)
        m_AutodestructState = kAutodestructArmed;
    if (m_StopSimulation)
        return;

    info.bounds.Init();
    Simulate(particles, info, deltaTime);
    // A sum, not a product, as the bounds have always been grown.
    const float growth = std::pow(GrowthBase(m_SizeGrow), info.maxEnergy);
    const float largest = info.maxEmitterParticleSize + growth;
    info.maxParticleSize = largest < kLargestParticleSizeLimit ? largest : kLargestParticleSizeLimit;
}

namespace
{
// What a frame of the animator applies to every particle.
struct FrameConstants
{
    Vector3f forceStep;
    Vector3f randomForceExtent;
    Vector3f turn;
    float damping;
    float growth;
    ColorRGBA32 keys[5];
    float deltaTime;
};

inline __m128 Load3(const Vector3f& v)
{
    return _mm_setr_ps(v.x, v.y, v.z, 0.0f);
}

// Three lanes to the three floats of v; nothing written past them.
inline void Store3(Vector3f& v, __m128 value)
{
    _mm_storel_pi(reinterpret_cast<__m64*>(&v.x), value);
    _mm_store_ss(&v.z, _mm_movehl_ps(value, value));
}

// Every colour the keys blend to, by key (0 to 3) and weight (0 to 255):
// one load in place of the blend where a system has enough particles to
// repay the table.
const size_t kColorTableMinimumCount = 2048;

struct ColorTable
{
    ColorRGBA32 colors[4 * 256];

    explicit ColorTable(const ColorRGBA32 (&keys)[5])
    {
        for (int key = 0; key < 4; ++key)
        {
            for (int weight = 0; weight < 256; ++weight)
                colors[key * 256 + weight] = LerpColorRGBA32(keys[key], keys[key + 1], weight);
        }
    }
};

// The per-particle pass; whether the colours are animated and whether they
// come from the table are constants of the loop. The vector part runs in the
// lanes of one register, every lane with the same operations in the same
// order as the scalar formulas, so the results are the same to the bit; the
// fourth lane is never kept.
template<bool AnimateColor, bool UseTable>
void SimulateParticles(ParticleArray& particles, MinMaxAABB& boundsOut, const FrameConstants& k, Rand& randomOut, const ColorTable* table)
{
    // Working copies, and the colour stored last: colour bytes may alias
    // anything, so the generator, the array's ends and the particle's other
    // fields would otherwise go through memory again.
    Rand random = randomOut;
    __m128 boundsMin = Load3(boundsOut.GetMin());
    __m128 boundsMax = Load3(boundsOut.GetMax());
    Particle* p = particles.data();
    Particle* end = p + particles.size();
    const float keyLimit = 4.0f - 0.00001f;
    const float dt = k.deltaTime;
    const __m128 deltaTime = _mm_set1_ps(dt);
    const __m128 damping = _mm_set1_ps(k.damping);
    const __m128 growth = _mm_set_ss(k.growth);
    const __m128 forceStep = Load3(k.forceStep);
    // RandomRangeFloat(-extent, extent) in each lane: a draw t in [0, 1]
    // gives (1 - t) x extent + t x -extent.
    const __m128 randomMax = Load3(k.randomForceExtent);
    const __m128 randomMin = Load3(-k.randomForceExtent);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 unitScale = _mm_set1_ps(kRandUnitScale);
    // The low 23 bits of two draws at once, in the two halves of a word.
    const uint64_t twoDrawBits = 0x007FFFFF007FFFFFull;
    // turn x v: turn.yzx * v.zxy - turn.zxy * v.yzx.
    const __m128 turnYZX = _mm_setr_ps(k.turn.y, k.turn.z, k.turn.x, 0.0f);
    const __m128 turnZXY = _mm_setr_ps(k.turn.z, k.turn.x, k.turn.y, 0.0f);
    // Three draws in the order x, y, z. The first two reach the vector unit
    // as one 64-bit word, masked on the way: two transfers and a merge in
    // place of three transfers, two merges and a mask.
    auto drawRandomForce = [&]() {
        const uint32_t rx = random.Get(), ry = random.Get(), rz = random.Get();
        const uint64_t xy = (static_cast<uint64_t>(ry) << 32 | rx) & twoDrawBits;
        const __m128i bits = _mm_unpacklo_epi64(_mm_set_epi64x(0, static_cast<long long>(xy)), _mm_cvtsi32_si128(static_cast<int>(rz & 0x7FFFFFu)));
        const __m128 draw = _mm_mul_ps(_mm_cvtepi32_ps(bits), unitScale);
        return _mm_add_ps(_mm_mul_ps(_mm_sub_ps(one, draw), randomMax), _mm_mul_ps(draw, randomMin));
    };
    // The draws and their long chain of dependent operations run one living
    // particle ahead, beside the motion of the particle before, rather than
    // at the head of that motion. A particle that dies leaves them to the
    // next; the generator handed back is the one after the draws that were
    // used.
    Rand committed = random;
    __m128 nextRandomForce = drawRandomForce();
    while (p != end)
    {
        const float energy = p->energy - dt;
        p->energy = energy;
        if (!(energy > 0.0f))
        {
            // RemoveParticleAt on the working ends: the last one moves in.
            *p = *--end;
            continue;
        }
        ColorRGBA32 color = p->color;
        if constexpr (AnimateColor)
        {
            float t = energy * 4.0f / p->startEnergy;
            t = t > keyLimit ? keyLimit : t;
            const int key = static_cast<int>(t);
            const int weight = static_cast<int>((t - static_cast<float>(key)) * 255.0f + 0.5f);
            // Outside the table (a start energy below zero) the blend
            // reads what it always read.
            if (UseTable && static_cast<unsigned>(key) < 4u && static_cast<unsigned>(weight) < 256u)
                color = table->colors[key * 256 + weight];
            else
                color = LerpColorRGBA32(k.keys[key], k.keys[key + 1], weight);
        }
        const __m128 randomForce = nextRandomForce;
        committed = random;
        nextRandomForce = drawRandomForce();

        // Position and velocity in two 16-byte loads, each with the field
        // that follows in its fourth lane.
        float* const row = &p->position.x;
        static_assert(offsetof(Particle, velocity) == 12 && offsetof(Particle, size) == 24, "the rows the loads and stores take");
        __m128 velocity = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(row + 3), damping), forceStep);
        velocity = _mm_add_ps(velocity, randomForce);
        const __m128 velocityZXY = _mm_shuffle_ps(velocity, velocity, _MM_SHUFFLE(3, 1, 0, 2));
        const __m128 velocityYZX = _mm_shuffle_ps(velocity, velocity, _MM_SHUFFLE(3, 0, 2, 1));
        velocity = _mm_add_ps(velocity, _mm_sub_ps(_mm_mul_ps(turnYZX, velocityZXY), _mm_mul_ps(turnZXY, velocityYZX)));
        const __m128 position = _mm_add_ps(_mm_loadu_ps(row), _mm_mul_ps(velocity, deltaTime));
        const __m128 size = _mm_mul_ss(_mm_load_ss(&p->size), growth);
        // Whole rows, in order: each store's fourth lane lands on the field
        // the next store writes, so no lane needs merging first.
        _mm_storeu_ps(row, position);
        _mm_storeu_ps(row + 3, velocity);
        _mm_store_ss(&p->size, size);
        // Min(box, point) takes the point where it is strictly smaller, as
        // minps takes its first operand where it is strictly smaller.
        boundsMin = _mm_min_ps(position, boundsMin);
        boundsMax = _mm_max_ps(position, boundsMax);
        p->rotation += p->angularVelocity * dt;
        p->color = color;
        ++p;
    }
    particles.resize(static_cast<size_t>(end - particles.data()));
    randomOut = committed;
    Store3(boundsOut.m_Min, boundsMin);
    Store3(boundsOut.m_Max, boundsMax);
}
} // namespace

void ParticleAnimator::Simulate(ParticleArray& particles, EmitterInfo& info, float deltaTime)
{
    FrameConstants k;
    k.deltaTime = deltaTime;
    k.forceStep = m_Force * deltaTime;
    k.randomForceExtent = m_RndForce * deltaTime;
    Vector3f turn = m_WorldRotationAxis + m_LocalRotationAxis;
    if (const Transform* transform = QueryComponent<Transform>())
    {
        turn = info.useWorldSpace ? m_WorldRotationAxis + transform->TransformDirection(m_LocalRotationAxis)
                                  : transform->InverseTransformDirection(m_WorldRotationAxis) + m_LocalRotationAxis;
    }
    k.turn = turn * deltaTime;
    k.damping = std::pow(m_Damping, deltaTime);
    k.growth = std::pow(GrowthBase(m_SizeGrow), deltaTime);
    // Reversed, so that the key index grows with the life left.
    for (int i = 0; i < 5; ++i)
        k.keys[i] = m_ColorAnimation[4 - i];
    if (!m_DoesAnimateColor)
        SimulateParticles<false, false>(particles, info.bounds, k, GetParticleAnimatorRand(), nullptr);
    else if (particles.size() >= kColorTableMinimumCount && !ParticlePlainLoopsOnly())
    {
        const ColorTable table(k.keys);
        SimulateParticles<true, true>(particles, info.bounds, k, GetParticleAnimatorRand(), &table);
    }
    else
        SimulateParticles<true, false>(particles, info.bounds, k, GetParticleAnimatorRand(), nullptr);
}
