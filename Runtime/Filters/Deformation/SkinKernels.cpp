/*
 * Skins packed vertices on the CPU: a vertex's one, two or four bone matrices give one matrix,
 * which moves its position and turns its normal if it has one, while the words behind them are
 * copied as they are. A single template holds the loop and the macro makes the named kernels from
 * it, so bone count, normals and word count are fixed at compile time.
 */
#include "Runtime/Filters/Deformation/SkinKernels.h"

#include "Runtime/Filters/Deformation/KernelArithmetic.h"
#include "Runtime/Math/Matrix4x4.h"

#include <cstddef>

using namespace VertexKernel;

namespace
{
// One loop per bone count, normals and word count.
template<int Bones, bool Normals, int Words>
void SkinPacked(const Matrix4x4f* skinMatrices, const void* begin, const void* end, const void* influences, void* output)
{
    // Position, optional normal, then the words: with normals and 4 words, 12 + 12 + 16 = 40
    // bytes.
    constexpr ptrdiff_t kVertexSize = 12 + (Normals ? 12 : 0) + 4 * Words;
    constexpr ptrdiff_t kInfluenceSize = InfluenceSize(Bones);
    const uint8_t* in = static_cast<const uint8_t*>(begin);
    const uint8_t* const last = static_cast<const uint8_t*>(end);
    const uint8_t* influence = static_cast<const uint8_t*>(influences);
    uint8_t* out = static_cast<uint8_t*>(output);
    // Only the input has an end; influences and output must cover as many vertices.
    for (; in < last; in += kVertexSize, out += kVertexSize, influence += kInfluenceSize)
    {
        // Left unset for one bone, where m points straight into skinMatrices.
        float blended[16];
        const float* const m = VertexSkin<Bones>(skinMatrices, influence, blended);
        PointTranslationFirst(m, in, out);
        if constexpr (Normals)
            Direction(m, in + 12, out + 12);
        constexpr ptrdiff_t kWordsAt = Normals ? 24 : 12;
        CopyWords<Words>(out + kWordsAt, in + kWordsAt);
    }
}
}

#define QUARN_DEFINE_SKIN(name, bones, normals, words) \
    QUARN_SKIN_KERNEL(name) \
    { \
        SkinPacked<bones, normals, words>(skinMatrices, begin, end, influences, output); \
    }

extern "C" {
// The arguments are bones, normals and words; this one steps 32 bytes per vertex.
QUARN_DEFINE_SKIN(_s_SkinVertices_VFP, 1, true, 2)
QUARN_DEFINE_SKIN(_s_SkinVertices_Copy4Ints_VFP, 1, true, 4)
QUARN_DEFINE_SKIN(_s_SkinVertices_NoNormals_VFP, 1, false, 2)
QUARN_DEFINE_SKIN(_s_SkinVertices_NoNormals_Copy4Ints_VFP, 1, false, 4)
QUARN_DEFINE_SKIN(_s_SkinVertices2Bones_VFP, 2, true, 2)
QUARN_DEFINE_SKIN(_s_SkinVertices2Bones_Copy4Ints_VFP, 2, true, 4)
QUARN_DEFINE_SKIN(_s_SkinVertices2Bones_NoNormals_VFP, 2, false, 2)
QUARN_DEFINE_SKIN(_s_SkinVertices2Bones_NoNormals_Copy4Ints_VFP, 2, false, 4)
QUARN_DEFINE_SKIN(_s_SkinVertices4Bones_VFP, 4, true, 2)
QUARN_DEFINE_SKIN(_s_SkinVertices4Bones_Copy4Ints_VFP, 4, true, 4)
QUARN_DEFINE_SKIN(_s_SkinVertices4Bones_NoNormals_VFP, 4, false, 2)
QUARN_DEFINE_SKIN(_s_SkinVertices4Bones_NoNormals_Copy4Ints_VFP, 4, false, 4)
}
