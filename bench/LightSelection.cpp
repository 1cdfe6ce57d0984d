// Per-object light selection of 2,000 objects (a 50 x 40 grid of unit boxes)
// among 16 lights (ten point, four spot, two directional), beside the bare
// work under it: the same box, sphere and cone tests and the same scores
// over plain arrays, the same insertion sort and the best eight copied out.
// The selection's extra cost is walking the light list through the lights'
// own fields and the byte buffers; the target is at most twice the bare loop.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/SceneNode.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Culler.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightSelection.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Math/Intersection.h"
#include "Runtime/Math/Quaternion.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace LightSelectionBench
{
const int kColumns = 50;
const int kRows = 40;

// What the bare loop needs of a light, copied out once so that the loop reads a flat array and
// never a Light.
struct BareLight
{
    AABB bounds;
    Vector3f position;
    float range, lum;
    int type;
    Matrix4x4f worldToLocal;
    float cotangent;
};

// Each entry of infos points into nodes, so nodes must not be resized once infos is filled.
struct Level
{
    std::vector<SceneNode> nodes;
    std::vector<RendererCullInfo> infos;
    std::vector<BareLight> bare;
    RenderSettings* settings = nullptr;
};

// Places the transform before the light joins the game object, and sets the light's values before
// anything awakes. The spot angle is set for every type, but the bare loop uses it for spot lights
// only.
Light* NewLight(int type, const Vector3f& position, const Quaternionf& rotation, const ColorRGBAf& color, float range)
{
    Quarn::GameObject* gameObject = static_cast<Quarn::GameObject*>(Object::Produce(Quarn::GameObject::GetClassIDStatic()));
    gameObject->SetDefaults();
    Transform* transform = static_cast<Transform*>(Object::Produce(Transform::GetClassIDStatic()));
    transform->SetDefaults();
    gameObject->AddComponentInternal(transform);
    transform->SetPositionAndRotation(position, rotation);
    Light* light = static_cast<Light*>(Object::Produce(Light::GetClassIDStatic()));
    light->SetDefaults();
    light->SetType(type);
    light->SetColor(color);
    light->SetRange(range);
    light->SetSpotAngle(60.0f);
    gameObject->AddComponentInternal(light);
    gameObject->Awake(kAwakeCreatedAtRunTime);
    gameObject->Activate();
    light->TransformChanged(0);
    return light;
}

// Built on first use, then kept for the whole run, so both benchmarks measure the same lights and
// boxes.
Level& GetLevel()
{
    static Level* level = nullptr;
    if (level != nullptr)
        return *level;
    level = new Level();
    SetUpTestClasses([] {
        RegisterObjectClass<EditorExtension>();
        RegisterObjectClass<Quarn::GameObject>();
        RegisterObjectClass<Quarn::Component>();
        RegisterObjectClass<Transform>();
        RegisterObjectClass<Behaviour>(&Behaviour::InitializeClass, &Behaviour::CleanupClass);
        RegisterObjectClass<RenderSettings>();
        RegisterObjectClass<Light>(&Light::InitializeClass);
    }, kSetUpMessages | kSetUpManagerTable);
    level->settings = static_cast<RenderSettings*>(Object::Produce(RenderSettings::GetClassIDStatic()));
    level->settings->SetDefaults();
    // Put in the table before any light is made, because the entries copied below are read from
    // this object's light manager.
    GetManagerTable().managers[kRenderSettingsManager] = level->settings;

    // A quarter turn about X takes the forward axis +Z to -Y.
    const Quaternionf down = AxisAngleToQuaternion(Vector3f(1, 0, 0), 1.5707963f);
    // X runs from -45 to 45 in tens while Z cycles through 5, 15, 25 and 35: light 6 is at (15, 2,
    // 25). With a range of 12, a light reaches only part of the grid, so the tests have something
    // to reject.
    for (int i = 0; i < 10; ++i)
        NewLight(kLightPoint, Vector3f(static_cast<float>(i * 10 - 45), 2, static_cast<float>((i % 4) * 10 + 5)), Quaternionf::identity,
                 ColorRGBAf(1, 0.1f * static_cast<float>(i), 0.5f, 1), 12.0f);
    for (int i = 0; i < 4; ++i)
        NewLight(kLightSpot, Vector3f(static_cast<float>(i * 25 - 37), 6, 20), down, ColorRGBAf(0.5f, 1, 1, 1), 15.0f);
    NewLight(kLightDirectional, Vector3f(0, 0, 0), down, ColorRGBAf(1, 1, 1, 1), 10.0f);
    NewLight(kLightDirectional, Vector3f(0, 0, 0), Quaternionf::identity, ColorRGBAf(0.2f, 0.2f, 0.4f, 1), 10.0f);

    // Copied after all the lights exist, in the order of the engine's own list. The position is
    // the centre of the entry's bounds, not the transform's position.
    for (const LightListEntry& entry : level->settings->GetLightManager().GetEntries())
    {
        const Light& light = *entry.light;
        const ColorRGBAf& c = light.GetColor();
        level->bare.push_back(BareLight { entry.bounds, entry.bounds.GetCenter(), light.GetRange(),
                                          ((c.g * 0.59f + c.r * 0.3f) + c.b * 0.11f) * light.GetIntensity(), light.GetType(),
                                          light.GetWorldToLocalMatrix(), light.GetCotanHalfSpotAngle() });
    }

    // Given its full size at once, since the loop below takes the addresses of its elements.
    level->nodes = std::vector<SceneNode>(static_cast<size_t>(kColumns * kRows));
    level->infos.resize(level->nodes.size());
    for (int z = 0; z < kRows; ++z)
    {
        for (int x = 0; x < kColumns; ++x)
        {
            const size_t i = static_cast<size_t>(z * kColumns + x);
            // X goes from -50 to 48 in steps of 2 and Z from 0 to 39 in steps of 1, so the boxes
            // have gaps of 1 along X and touch along Z.
            const Vector3f centre(static_cast<float>(x * 2 - kColumns), 0.5f, static_cast<float>(z));
            level->nodes[i].m_WorldAABB = AABB(centre, Vector3f(0.5f, 0.5f, 0.5f));
            RendererCullInfo& info = level->infos[i];
            info.m_Node = &level->nodes[i];
            info.m_WorldMatrix.SetTranslate(centre);
            info.m_LocalAABB = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
        }
    }
    return *level;
}

void BM_FindLightsForObject(benchmark::State& state)
{
    Level& level = GetLevel();
    // Made outside the timed loop, so the buffers are reused from one pass to the next.
    GrowableByteBuffer blocks(8192), scratch(8192);
    size_t chosen = 0;
    for (auto _ : state)
    {
        // Starts each pass at the front of the buffer again; otherwise the blocks of all passes
        // would pile up.
        blocks.SetUsed(0);
        for (const RendererCullInfo& info : level.infos)
            chosen += GetLightBlockCount(FindLightsForObject(&level.settings->GetLightManager(), info, 0, false, blocks, scratch));
        benchmark::DoNotOptimize(blocks.GetData());
    }
    benchmark::DoNotOptimize(chosen);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(level.infos.size()));
}
BENCHMARK(BM_FindLightsForObject)->Unit(benchmark::kMicrosecond);

void BM_BareLightLoop(benchmark::State& state)
{
    Level& level = GetLevel();
    // Nine slots an object, the first left unwritten and eight for lights: object 2 fills slots 19
    // to 26 at most.
    std::vector<const void*> blocks(level.infos.size() * 9);
    // One place for each of the 16 lights GetLevel makes. Nothing checks the bound, so more lights
    // there need a larger array here.
    LightScore scores[16];
    size_t chosen = 0;
    for (auto _ : state)
    {
        for (size_t k = 0; k < level.infos.size(); ++k)
        {
            const RendererCullInfo& info = level.infos[k];
            const AABB& world = info.m_Node->m_WorldAABB;
            int count = 0;
            for (const BareLight& light : level.bare)
            {
                // Directional lights skip the tests and are scored for every object.
                if (light.type != kLightDirectional)
                {
                    // The cheap box test comes first and spares most of the work of the sphere and
                    // frustum tests for lights out of reach.
                    if (!IntersectAABBAABB(world, light.bounds))
                        continue;
                    if (light.type == kLightPoint)
                    {
                        const Vector3f offset = light.position - info.m_WorldMatrix.GetPosition();
                        Vector3f local;
                        // Dot products with the matrix's axes turn the offset into the object's
                        // space. This undoes a rotation only while the axes have unit length; the
                        // grid's matrices just translate, so local equals offset.
                        for (int i = 0; i < 3; ++i)
                            local[i] = info.m_WorldMatrix.Get(0, i) * offset.x + info.m_WorldMatrix.Get(1, i) * offset.y + info.m_WorldMatrix.Get(2, i) * offset.z;
                        if (!IntersectAABBSphere(info.m_LocalAABB, Sphere(local, light.range)))
                            continue;
                    }
                    else
                    {
                        Matrix4x4f clip, flip;
                        // The product applies from right to left: object to world, world to light,
                        // Z negated, then the projection, whose far plane is the light's range.
                        // The planes therefore come out in the object's space and are tested
                        // against its local box.
                        clip.SetPerspectiveCotan(light.cotangent, 0.0001f, light.range);
                        flip.SetScale(Vector3f(1, 1, -1));
                        clip *= flip;
                        clip *= light.worldToLocal;
                        clip *= info.m_WorldMatrix;
                        Plane planes[6];
                        ExtractFrustumPlanes(clip, planes);
                        if (!IntersectAABBFrustum(info.m_LocalAABB, planes))
                            continue;
                    }
                }
                float score = light.lum;
                // The score falls with squared distance relative to range: for a range of 12, a
                // light 6 away gets lum / (1 + 25 / 4) = lum / 7.25, and one at its full range
                // gets lum / 26.
                if (light.type != kLightDirectional)
                    score = light.lum / (1.0f + 25.0f / (light.range * light.range) * SqrMagnitude(world.GetCenter() - light.position));
                scores[count++] = LightScore { nullptr, score };
            }
            // Insertion sort, brightest first: 0.2, 0.9, 0.5 becomes 0.9, 0.5, 0.2. The strict
            // comparison leaves equal scores in list order.
            for (int i = 1; i < count; ++i)
            {
                const LightScore value = scores[i];
                int j = i;
                for (; j > 0 && scores[j - 1].score < value.score; --j)
                    scores[j] = scores[j - 1];
                scores[j] = value;
            }
            // With 11 lights left the last three are dropped; with fewer than eight all are taken,
            // and the remaining slots are not written.
            const int n = std::min(count, 8);
            for (int i = 0; i < n; ++i)
                blocks[k * 9 + 1 + static_cast<size_t>(i)] = scores[i].light;
            chosen += static_cast<size_t>(n);
        }
        benchmark::DoNotOptimize(blocks.data());
    }
    // Uses the sum so that the compiler cannot drop the counting.
    benchmark::DoNotOptimize(chosen);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(level.infos.size()));
}
BENCHMARK(BM_BareLightLoop)->Unit(benchmark::kMicrosecond);
} // namespace LightSelectionBench
