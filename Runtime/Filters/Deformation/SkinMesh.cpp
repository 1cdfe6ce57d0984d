/*
 * Deforms a mesh in two stages: one skin matrix per bone is composed into a temporary array, then
 * a loop over the vertices reads that array. SkinMesh owns the array from allocation to release
 * and picks the loop: SkinVerticesVFP first, then SkinVerticesGeneric when that declines or when
 * bounds are wanted. The portable loop is a template with its options fixed at compile time, and a
 * table turns the job's run-time flags into one instance.
 */
#include "Runtime/Filters/Deformation/SkinMesh.h"

#include "Runtime/Filters/Deformation/KernelArithmetic.h"
#include "Runtime/Filters/Deformation/SkinKernels.h"

#include <algorithm>
#include <cstdlib>

using namespace VertexKernel;

namespace
{
// The generic loop. Fixed: the normal at 12 and two words at 24, whatever
// the job says (SkinMesh picks it only for that layout).
template<int Bones, bool Normals, bool Tangents, bool Fixed, bool Bounds>
void SkinGeneric(const SkinMeshJob& job)
{
    const Matrix4x4f* const skin = job.skinMatrices;
    const uint8_t* in = static_cast<const uint8_t*>(job.inVertices);
    uint8_t* out = static_cast<uint8_t*>(job.outVertices);
    const uint8_t* influence = static_cast<const uint8_t*>(job.influences);
    const ptrdiff_t inStride = job.inStride, outStride = job.outStride;
    const int normalOffset = Fixed ? 12 : job.normalOffset;
    const int tangentOffset = job.tangentOffset;
    const int copyOffset = Fixed ? 24 : job.copyOffset;
    // A copySize of 10 gives 2 words and leaves the last 2 bytes unwritten. A negative count is
    // raised to 0 at the memcpy, since as a size_t it would become a huge length.
    const int words = Fixed ? 2 : job.copySize / 4;
    MinMaxAABB box;
    for (int32_t vertex = 0; vertex < job.vertexCount; ++vertex, in += inStride, out += outStride, influence += InfluenceSize(Bones))
    {
        __builtin_prefetch(in + 256);
        float blended[16];
        const float* const m = VertexSkin<Bones>(skin, influence, blended);
        PointTranslationLast(m, in, out);
        if constexpr (Normals)
            Direction(m, in + normalOffset, out + normalOffset);
        if constexpr (Normals && Tangents)
        {
            Direction(m, in + tangentOffset, out + tangentOffset);
            CopyWords<1>(out + tangentOffset + 12, in + tangentOffset + 12);
        }
        if constexpr (Fixed)
            CopyWords<2>(out + 24, in + 24);
        else
            std::memcpy(out + copyOffset, in + copyOffset, static_cast<size_t>(std::max(words, 0)) * 4);
        if constexpr (Bounds)
            box.Encapsulate(Vector3f(Load(out), Load(out + 4), Load(out + 8)));
    }
    if constexpr (Bounds)
        *job.bounds = MinMaxAABBToAABB(box);
}

// In the table below, the positions-only row repeats the general loop in its fixed slots, because
// the fixed layout includes a normal.
typedef void (*GenericLoop)(const SkinMeshJob&);

// By bones, then [positions only, normals, normals and tangents] x [general, fixed] x [no bounds, bounds].
template<int Bones>
constexpr GenericLoop kGenericLoops[3][2][2] = {
    { { SkinGeneric<Bones, false, false, false, false>, SkinGeneric<Bones, false, false, false, true> },
      { SkinGeneric<Bones, false, false, false, false>, SkinGeneric<Bones, false, false, false, true> } },
    { { SkinGeneric<Bones, true, false, false, false>, SkinGeneric<Bones, true, false, false, true> },
      { SkinGeneric<Bones, true, false, true, false>, SkinGeneric<Bones, true, false, true, true> } },
    { { SkinGeneric<Bones, true, true, false, false>, SkinGeneric<Bones, true, true, false, true> },
      { SkinGeneric<Bones, true, true, true, false>, SkinGeneric<Bones, true, true, true, true> } },
};

bool IsSupportedBoneCount(int bones)
{
    return bones == 1 || bones == 2 || bones == 4;
}
}

void SkinVerticesGeneric(const SkinMeshJob& job)
{
    const int bones = job.bonesPerVertex;
    if (!IsSupportedBoneCount(bones))
        return;
    const int channels = !job.hasNormals ? 0 : job.hasTangents ? 2 : 1;
    // PrepareSkin puts the copied block 12 bytes after the normal, so a copyOffset of 24 implies a
    // normal at 12. Position, normal and 8 further bytes therefore take the fixed loop.
    const int fixed = job.hasNormals && job.copyOffset == 24 && job.copySize == 8 ? 1 : 0;
    const int bounds = job.bounds ? 1 : 0;
    const GenericLoop loop = bones == 1 ? kGenericLoops<1>[channels][fixed][bounds]
        : bones == 2                    ? kGenericLoops<2>[channels][fixed][bounds]
                                        : kGenericLoops<4>[channels][fixed][bounds];
    loop(job);
}

bool SkinVerticesVFP(const SkinMeshJob& job, int words)
{
    // A copySize of 8 gives 2 words and 16 gives 4, while 24 gives 6 and is declined. Nothing has
    // been written at this point, so the caller can run the portable loop on the same job.
    if ((words != 2 && words != 4) || job.hasTangents || !IsSupportedBoneCount(job.bonesPerVertex))
        return false;

    const uint8_t* matrices = reinterpret_cast<const uint8_t*>(job.skinMatrices);
    const unsigned matrixBytes = std::min(static_cast<unsigned>(job.boneCount) * 64u, 4096u);
    for (unsigned at = 0; at < matrixBytes; at += 32)
        __builtin_prefetch(matrices + at);
    const uint8_t* in = static_cast<const uint8_t*>(job.inVertices);
    // The hints start at the second vertex, hence vertexCount - 1: 5 vertices of 32 bytes give 128
    // bytes, so 4 hints. SkinMesh turns away jobs without vertices, for which the subtraction
    // would go below zero.
    const unsigned inputBytes = std::min(static_cast<unsigned>(job.inStride) * static_cast<unsigned>(job.vertexCount - 1), 512u);
    for (unsigned at = 0; at < inputBytes; at += 32)
        __builtin_prefetch(in + job.inStride + at);

    // [bones 1, 2, 4][normals][4 words].
    static constexpr SkinKernel kKernels[3][2][2] = {
        { { _s_SkinVertices_NoNormals_VFP, _s_SkinVertices_NoNormals_Copy4Ints_VFP }, { _s_SkinVertices_VFP, _s_SkinVertices_Copy4Ints_VFP } },
        { { _s_SkinVertices2Bones_NoNormals_VFP, _s_SkinVertices2Bones_NoNormals_Copy4Ints_VFP },
          { _s_SkinVertices2Bones_VFP, _s_SkinVertices2Bones_Copy4Ints_VFP } },
        { { _s_SkinVertices4Bones_NoNormals_VFP, _s_SkinVertices4Bones_NoNormals_Copy4Ints_VFP },
          { _s_SkinVertices4Bones_VFP, _s_SkinVertices4Bones_Copy4Ints_VFP } },
    };
    const int bones = job.bonesPerVertex == 1 ? 0 : job.bonesPerVertex == 2 ? 1 : 2;
    // The kernels receive no stride and step by their own packed size up to the end pointer, so
    // inStride must equal that size: 12 + 12 + 8 = 32 with normals and two words.
    kKernels[bones][job.hasNormals ? 1 : 0][words == 4 ? 1 : 0](job.skinMatrices, in,
        in + static_cast<ptrdiff_t>(job.inStride) * job.vertexCount, job.influences, job.outVertices);
    return true;
}

void SkinMesh(SkinMeshJob job)
{
    const bool runs = job.boneCount > 0 && job.vertexCount > 0 && IsSupportedBoneCount(job.bonesPerVertex);
    // A refused job and a failed allocation both end as null, so one branch handles the two.
    // malloc leaves the matrices unset; they must be composed before either loop reads them.
    job.skinMatrices = runs ? static_cast<Matrix4x4f*>(std::malloc(static_cast<size_t>(job.boneCount) * sizeof(Matrix4x4f))) : nullptr;
    if (job.skinMatrices == nullptr)
    {
        if (job.bounds)
            *job.bounds = AABB();
        return;
    }
    ComposeMatrixArray4x4(&job.root, job.boneMatrices, job.bindPoses, job.skinMatrices, static_cast<size_t>(job.boneCount));

    // The vector kernels never measure bounds.
    if (job.bounds != nullptr || !SkinVerticesVFP(job, job.copySize / 4))
        SkinVerticesGeneric(job);

    std::free(job.skinMatrices);
}
