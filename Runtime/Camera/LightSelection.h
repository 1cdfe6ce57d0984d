#pragma once

// Per-object light selection for the fixed-function device: which of the
// level's lights touch an object, best first, at most eight. The results
// are light blocks in a byte buffer the render loop owns: one machine word
// holding the count, then that many Light pointers.
//
// Main thread, during rendering.

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Serialize/SerializeTypes.h"
#include "Runtime/Utilities/GrowableByteBuffer.h"

#include <cstddef>

class Light;
class LightManager;
struct RendererCullInfo;

// One scored candidate in the scratch buffer.
struct LightScore
{
    Light* light;
    float score;
};

// A light block as it lies in the buffer.
static_assert(sizeof(size_t) == sizeof(Light*), "a light block is made of machine words");
inline size_t GetLightBlockCount(const void* block) { return *static_cast<const size_t*>(block); }
inline Light* const* GetLightBlockLights(const void* block) { return reinterpret_cast<Light* const*>(static_cast<const size_t*>(block) + 1); }

// Appends the object's light block to blocks and returns its address (the
// caller notes blocks' used size before the call: that is its offset).
// scratch is used and handed back at its old used size. manager may be null:
// the block is then empty.
void* FindLightsForObject(const LightManager* manager, const RendererCullInfo& object, int layer, bool lightmapped, GrowableByteBuffer& blocks,
                          GrowableByteBuffer& scratch);

// Appends a score pair to scratch for every light that may touch the object
// and sorts them best first; how many. Lights of range 0 light nothing and
// are skipped.
int CollectAffectingLights(const LightManager& manager, const AABB& worldBounds, const AABB& localBounds, const Matrix4x4f& worldMatrix,
                           float invScale, UInt32 layerMask, GrowableByteBuffer& scratch, bool lightmapped);

// Sets lights[0..count) as device lights 0, 1, ... and switches the rest off.
void SetupObjectLights(size_t count, Light* const* lights);
