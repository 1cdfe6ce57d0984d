/*
 * Picks the lights for one object and hands them to the device. FindLightsForObject has
 * CollectAffectingLights filter and score the light list into scratch memory, then copies the best
 * pointers into a light block. SetupObjectLights sets such a list in the same order, so the best
 * light becomes device light 0. Blocks hold bare pointers, so the lights must outlive them.
 */
#include "Runtime/Camera/LightSelection.h"

#include "Runtime/BaseClasses/SceneNode.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Culler.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/Math/Intersection.h"

#include <algorithm>

namespace
{
const size_t kMaxObjectLights = 8;
// Added to the score by render mode: a luminance of 2 becomes 2, 1002 or -998, so at ordinary
// brightness the mode outranks distance and colour.
const float kRenderModeBias[3] = { 0.0f, 1000.0f, -1000.0f };

// A negative maxLights becomes 0 before the cast; as a size_t it would wrap to a huge number and
// allow 8.
size_t DeviceLightLimit()
{
    return std::min(static_cast<size_t>(std::max(gGpuCapabilities.maxLights, 0)), kMaxObjectLights);
}

// The combined matrix starts from the object's local space, so the planes extracted from it are
// local too and the local box needs no transform. It goes local to world, world to light, z flip,
// projection; the flip turns the light's +z forward into the projection's -z.
bool SpotConeTouches(const Light& light, const AABB& localBounds, const Matrix4x4f& worldMatrix)
{
    Matrix4x4f clip;
    clip.SetPerspectiveCotan(light.GetCotanHalfSpotAngle(), 0.0001f, light.GetRange());
    Matrix4x4f flip;
    flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    clip *= flip;
    clip *= light.GetWorldToLocalMatrix();
    clip *= worldMatrix;
    Plane planes[6];
    ExtractFrustumPlanes(clip, planes);
    return IntersectAABBFrustum(localBounds, planes);
}

// For a rotation with uniform scale s the inverse is the transpose divided by s squared. With s =
// 2, s2 is 0.25: an offset of 4 along an unrotated x axis gives 2 * 4 * 0.25 = 2, and a range of
// 10 becomes a local radius of 5.
bool PointSphereTouches(const Light& light, const Vector3f& position, const AABB& localBounds, const Matrix4x4f& worldMatrix, float invScale)
{
    const Vector3f offset = position - worldMatrix.GetPosition();
    const float s2 = invScale * invScale;
    Vector3f local;
    for (int i = 0; i < 3; ++i)
        local[i] = (worldMatrix.Get(0, i) * offset.x + worldMatrix.Get(1, i) * offset.y + worldMatrix.Get(2, i) * offset.z) * s2;
    return IntersectAABBSphere(localBounds, Sphere(local, light.GetRange() * invScale));
}

// Equal scores keep their light-list order in short lists.
void InsertionSortBestFirst(LightScore* scores, size_t count)
{
    for (size_t i = 1; i < count; ++i)
    {
        const LightScore value = scores[i];
        size_t j = i;
        for (; j > 0 && scores[j - 1].score < value.score; --j)
            scores[j] = scores[j - 1];
        scores[j] = value;
    }
}
} // namespace

int CollectAffectingLights(const LightManager& manager, const AABB& worldBounds, const AABB& localBounds, const Matrix4x4f& worldMatrix,
                           float invScale, UInt32 layerMask, GrowableByteBuffer& scratch, bool lightmapped)
{
    const size_t start = scratch.GetUsed();
    int count = 0;
    for (const LightListEntry& entry : manager.GetEntries())
    {
        Light* light = entry.light;
        if (light == nullptr)
            continue;
        // A light that was not baked counts as realtime only and passes both tests. A baked auto
        // light is dropped just for lightmapped objects.
        const int lightmapping = light->GetEffectiveLightmapping();
        if (lightmapping == kLightmappingBakedOnly || (lightmapped && lightmapping == kLightmappingAuto))
            continue;
        if ((light->GetCullingMask() & layerMask) == 0)
            continue;
        // The list entry keeps the light's world position as its bounds'
        // centre (refreshed with the transform).
        const int type = light->GetType();
        // A light of range 0 has infinite attenuation: it lights nothing, and
        // its score would not be a number.
        if (type != kLightDirectional && !(light->GetRange() > 0.0f))
            continue;
        if (type == kLightSpot)
        {
            if (!IntersectAABBAABB(worldBounds, entry.bounds) || !SpotConeTouches(*light, localBounds, worldMatrix))
                continue;
        }
        else if (type == kLightPoint)
        {
            if (!IntersectAABBAABB(worldBounds, entry.bounds) || !PointSphereTouches(*light, entry.bounds.GetCenter(), localBounds, worldMatrix, invScale))
                continue;
        }

        const ColorRGBAf& color = light->GetColor();
        // The weights add up to 1, so white at intensity 1 has luminance 1. A point light of range
        // 10 then scores 1 / (1 + 0.25 * 100), about 0.038, at distance 10.
        const float lum = ((color.g * 0.59f + color.r * 0.3f) + color.b * 0.11f) * light->GetIntensity();
        float score;
        if (type == kLightDirectional)
            score = light->GetShadows().m_Type != 0 ? lum * 16.0f : lum;
        else
            score = lum * light->GetAttenuation(SqrMagnitude(worldBounds.GetCenter() - entry.bounds.GetCenter()));
        const int renderMode = light->GetRenderMode();
        if (renderMode >= 0 && renderMode < 3)
            score += kRenderModeBias[renderMode];

        // The pairs are read as one array below, so nothing else may allocate from scratch within
        // this loop.
        LightScore* pair = static_cast<LightScore*>(scratch.Allocate(sizeof(LightScore)));
        pair->light = light;
        pair->score = score;
        ++count;
    }

    LightScore* scores = reinterpret_cast<LightScore*>(scratch.GetData() + start);
    // std::sort does not promise to keep the order of ties, so above 16 candidates equal scores
    // can swap places.
    if (count <= 16)
        InsertionSortBestFirst(scores, static_cast<size_t>(count));
    else
        std::sort(scores, scores + count, [](const LightScore& a, const LightScore& b) { return a.score > b.score; });
    return count;
}

void* FindLightsForObject(const LightManager* manager, const RendererCullInfo& object, int layer, bool lightmapped, GrowableByteBuffer& blocks,
                          GrowableByteBuffer& scratch)
{
    const size_t mark = scratch.GetUsed();
    int count = 0;
    if (manager != nullptr && object.m_Node != nullptr)
        count = CollectAffectingLights(*manager, object.m_Node->m_WorldAABB, object.m_LocalAABB, object.m_WorldMatrix, object.m_InvScale,
                                       1u << (layer & 31), scratch, lightmapped);
    const size_t n = std::min(DeviceLightLimit(), static_cast<size_t>(count));
    // blocks and scratch must be different buffers, because resetting scratch below would drop the
    // block too. Twelve candidates with a limit of 8 take 9 words.
    size_t* block = static_cast<size_t*>(blocks.Allocate((n + 1) * sizeof(size_t)));
    block[0] = n;
    const LightScore* scores = reinterpret_cast<const LightScore*>(scratch.GetData() + mark);
    Light** lights = reinterpret_cast<Light**>(block + 1);
    for (size_t i = 0; i < n; ++i)
        lights[i] = scores[i].light;
    scratch.SetUsed(mark);
    return block;
}

void SetupObjectLights(size_t count, Light* const* lights)
{
    const size_t n = std::min(count, DeviceLightLimit());
    for (size_t i = 0; i < n; ++i)
        lights[i]->SetupDeviceLight(static_cast<int>(i));
    if (gGfxDevice != nullptr)
        gGfxDevice->DisableLights(static_cast<int>(n));
}
