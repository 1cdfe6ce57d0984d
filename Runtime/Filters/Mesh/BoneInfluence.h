#pragma once

// The skin records of a vertex, apart from the mesh that holds them, so that
// the mesh's compressed form (MeshCompression.h) can pack them without the
// mesh.

#include "Runtime/Serialize/SerializeTraits.h"

// One vertex's bones, as stored.
struct BoneInfluence
{
    DECLARE_SERIALIZE_OPTIMIZE_TRANSFER(BoneInfluence)

    float weight[4] = {};
    SInt32 boneIndex[4] = {};

    bool operator==(const BoneInfluence&) const = default;
};

// The two strongest bones, weights rescaled to add up to 1 (derived).
struct BoneInfluence2
{
    float weight[2] = {};
    SInt32 boneIndex[2] = {};
};
