// The vertex kernels, the 4x4 product and CPU skinning against tables that
// vertex_kernel_reference.py computes with numpy in float32, every operation
// in the same order: equal bit for bit, including the NaN patterns, negative
// zeros and tangent signs that are only moved.

#include "Runtime/Filters/Deformation/SkinKernels.h"
#include "Runtime/Filters/Deformation/SkinMesh.h"
#include "Runtime/Filters/Deformation/TransformVertices.h"
#include "Runtime/GfxDevice/VertexStreams.h"
#include "Runtime/Math/Matrix4x4.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// Floats are held as raw 32-bit patterns, so comparing two vectors compares bits. As floats, equal
// NaNs would compare unequal, and 0.0 and -0.0 would pass as the same.
typedef std::vector<uint32_t> Words;

// One call of a strided kernel. The source is interleaved: the position at byte 0, the normal at
// byte 12 and the other parts at the offsets given. The expected output is packed as position,
// normal, copied words, tangent. With family 2 and 5 words that makes 3 + 3 + 5 + 4 = 15 words a
// vertex, whatever the stride.
struct StridedGolden
{
    const char* name;
    int family; // 0 XYZ, 1 XYZN, 2 XYZNT
    // Count of 32-bit words copied unchanged. It indexes the kernel tables directly, so it must
    // lie between 0 and 5.
    int words;
    // Stride and offsets are in bytes, while the vectors below count in words.
    int stride;
    int copiedOffset;
    int tangentOffset;
    int count;
    Words matrix, source, expected;
};

// One call of a skinning kernel. The matrices are already composed, one per bone, and go to the
// kernel as they stand.
struct SkinKernelGolden
{
    const char* name;
    SkinKernel kernel;
    int bones;
    bool normals;
    int words;
    int count;
    // The end of the source vector is passed as the end of the vertices, so it must hold whole
    // vertices and nothing behind them.
    Words matrices, influences, source, expected;
};

// The one rig that the SkinMeshGolden rows share. Bone matrices and bind poses run in parallel,
// and the bone count is taken from the former, so there must be at least as many bind poses.
struct SkinRigGolden
{
    Words root, boneMatrices, bindPoses;
};

// One whole SkinMesh job. Unlike the strided kernels' packed output, the output here has the same
// stride and offsets as the source.
struct SkinMeshGolden
{
    const char* name;
    int bones;
    // bounds says whether the job asks for a box; vectorPath is the answer expected from
    // SkinVerticesVFP for this layout.
    bool normals, tangents, bounds, vectorPath;
    int stride, normalOffset, copyOffset, copySize, tangentOffset, count;
    Words influences, source, expected, expectedBounds;
};

// out is the product with a as the first argument and b as the second; each holds the 16 words of
// one matrix.
struct ProductGolden
{
    const char* name;
    Words a, b, out;
};

// Points are stored as triples of words. The two translation tables hold the same points
// transformed with the translation added last and first.
struct PointGolden
{
    Words matrix, points, translationLast, translationFirst, directions;
};

#include "Runtime/Filters/Deformation/Tests/VertexKernelGolden.inc"

// Fill for output buffers: a word that still holds this pattern after a call was not written.
constexpr uint32_t kUntouched = 0xDEADBEEF;

// Sixteen words make one matrix in the memory order of m_Data, where words 12 to 14 are the
// translation. Words left over after the last full sixteen are dropped.
std::vector<Matrix4x4f> ToMatrices(const Words& words)
{
    std::vector<Matrix4x4f> matrices(words.size() / 16);
    for (size_t i = 0; i < matrices.size(); ++i)
        std::memcpy(matrices[i].m_Data, words.data() + 16 * i, 64);
    return matrices;
}

// bytes must be a multiple of 4: the vector is sized by bytes / 4, but the copy takes all of
// bytes.
Words ToWords(const void* data, size_t bytes)
{
    Words words(bytes / 4);
    std::memcpy(words.data(), data, bytes);
    return words;
}

// Relies on Vector3f being three floats without padding, so that the words line up with the
// tables' triples.
Words ToWords(const std::vector<Vector3f>& vectors)
{
    return ToWords(vectors.data(), vectors.size() * sizeof(Vector3f));
}

// Runs each row twice, once through the kernel table and once through TransformVerticesStrided,
// and expects the same words from both.
TEST(VertexKernels, StridedTransformsMatchTheReference)
{
    for (const StridedGolden& golden : kStridedGolden)
    {
        SCOPED_TRACE(golden.name);
        const Matrix4x4f matrix = ToMatrices(golden.matrix)[0];
        const uint8_t* source = reinterpret_cast<const uint8_t*>(golden.source.data());
        const uint8_t* end = source + golden.count * golden.stride;
        // Four spare words show that the output is packed and ends where it should.
        Words out(golden.expected.size() + 4, kUntouched);
        // With no copied words the copied source is never read: pass null.
        const uint8_t* copied = golden.words > 0 ? source + golden.copiedOffset : nullptr;
        // The tangent kernels take one more argument, the tangent source, and so have a table of
        // their own type.
        if (golden.family == 2)
            kStridedTransformXYZNT[golden.words](source, end, copied, &matrix, out.data(), golden.stride, source + golden.tangentOffset);
        else
            (golden.family == 1 ? kStridedTransformXYZN : kStridedTransformXYZ)[golden.words](source, end, copied, &matrix, out.data(), golden.stride);
        EXPECT_EQ(Words(out.begin(), out.end() - 4), golden.expected);
        // With SSE2 the kernels store 16 bytes for a 12-byte vector on all vertices but the last.
        // A wide store on the last vertex as well could spill into these spare words.
        EXPECT_EQ(Words(out.end() - 4, out.end()), Words(4, kUntouched));

        // The graphics layer's entry picks this kernel for the channels
        // behind these words: colour 1, uv0 2, colour + uv0 3, uv0 + uv1 4, all 5.
        const bool hasColor = golden.words % 2 == 1;
        // Rebuilds the channels from the word count. Five words are a colour (4 bytes), uv0 (8)
        // and uv1 (8), 20 bytes in all, so uv0 starts at byte 4 and uv1 at byte 12 of the copied
        // block. With two words there is no colour and uv0 starts at byte 0.
        const bool hasUv0 = golden.words >= 2;
        const bool hasUv1 = golden.words >= 4;
        const uint8_t* colors = hasColor ? copied : nullptr;
        const uint8_t* uv0 = hasUv0 ? copied + (hasColor ? 4 : 0) : nullptr;
        const uint8_t* uv1 = hasUv1 ? uv0 + 8 : nullptr;
        Words viaEntry(golden.expected.size(), kUntouched);
        // Channels that a row lacks are passed as null, which is how the entry learns what to
        // transform and copy.
        TransformVerticesStrided(source, golden.family >= 1 ? source + 12 : nullptr, colors, uv0, uv1,
            golden.family == 2 ? source + golden.tangentOffset : nullptr, reinterpret_cast<uint8_t*>(viaEntry.data()), matrix, golden.count,
            golden.stride);
        EXPECT_EQ(viaEntry, golden.expected) << "through TransformVerticesStrided";
    }
}

// The influences hold exactly one entry per vertex, so a 1-bone loop that
// read one past the last vertex would show under the address sanitizer.
TEST(VertexKernels, SkinningKernelsMatchTheReference)
{
    for (const SkinKernelGolden& golden : kSkinKernelGolden)
    {
        SCOPED_TRACE(golden.name);
        const std::vector<Matrix4x4f> skin = ToMatrices(golden.matrices);
        const Words influences = golden.influences;
        const Words source = golden.source;
        Words out(golden.expected.size() + 4, kUntouched);
        // No vertex count is passed: the kernel gets the start and the end of the source instead.
        golden.kernel(skin.data(), source.data(), source.data() + source.size(), influences.data(), out.data());
        EXPECT_EQ(Words(out.begin(), out.end() - 4), golden.expected);
        EXPECT_EQ(Words(out.end() - 4, out.end()), Words(4, kUntouched));
    }
}

// Owns the buffers that a job points into, so it must outlive the job. Each instance has its own
// output, which lets two loops run on the same row without touching each other's result.
struct SkinMeshCase
{
    // Declared first because the initialisers of influences, source and out read it, and members
    // are initialised in order of declaration.
    const SkinMeshGolden& golden;
    std::vector<Matrix4x4f> boneMatrices = ToMatrices(kSkinRigGolden.boneMatrices);
    std::vector<Matrix4x4f> bindPoses = ToMatrices(kSkinRigGolden.bindPoses);
    Words influences = golden.influences;
    Words source = golden.source;
    Words out = Words(golden.expected.size(), kUntouched);
    // Starts as a box from 0 to 14 on each axis, so a job that grew the old box instead of
    // replacing it would give a wrong result.
    AABB bounds = AABB(Vector3f(7, 7, 7), Vector3f(7, 7, 7));

    explicit SkinMeshCase(const SkinMeshGolden& g) : golden(g) {}

    // Leaves skinMatrices at its default. SkinMesh takes the job like that, but a test that calls
    // one of the loops directly must compose the matrices and set the pointer first.
    SkinMeshJob Job()
    {
        SkinMeshJob job;
        job.root = ToMatrices(kSkinRigGolden.root)[0];
        job.boneMatrices = boneMatrices.data();
        job.bindPoses = bindPoses.data();
        job.boneCount = static_cast<int32_t>(boneMatrices.size());
        job.bonesPerVertex = golden.bones;
        job.influences = influences.data();
        job.inVertices = source.data();
        job.outVertices = out.data();
        job.inStride = job.outStride = golden.stride;
        job.normalOffset = golden.normalOffset;
        job.copyOffset = golden.copyOffset;
        job.copySize = golden.copySize;
        job.tangentOffset = golden.tangentOffset;
        job.hasNormals = golden.normals;
        job.hasTangents = golden.tangents;
        job.bounds = golden.bounds ? &bounds : nullptr;
        job.vertexCount = golden.count;
        return job;
    }
};

// Every row of the loop-choice table, for 1, 2 and 4 bones: the vector
// kernel (translation first) where the row says so, else the portable loop
// (translation last); bounds from the deformed positions in output space.
TEST(SkinMesh, JobsMatchTheReference)
{
    for (const SkinMeshGolden& golden : kSkinMeshGolden)
    {
        SCOPED_TRACE(golden.name);
        SkinMeshCase c(golden);
        SkinMesh(c.Job());
        EXPECT_EQ(c.out, golden.expected);
        if (golden.bounds)
        {
            EXPECT_EQ(ToWords(&c.bounds, sizeof(AABB)), golden.expectedBounds);
        }

        // Whether a kernel takes the job (bounds aside: SkinMesh never asks then).
        if (!golden.bounds)
        {
            // A fresh case, since the first one's output has already been written.
            SkinMeshCase probe(golden);
            SkinMeshJob job = probe.Job();
            std::vector<Matrix4x4f> skin(job.boneCount);
            // Folds root, bone matrix and bind pose into one matrix per bone, which the loops then
            // use through skinMatrices.
            ComposeMatrixArray4x4(&job.root, job.boneMatrices, job.bindPoses, skin.data(), skin.size());
            job.skinMatrices = skin.data();
            // The second argument counts words, while copySize is in bytes.
            EXPECT_EQ(SkinVerticesVFP(job, job.copySize / 4), golden.vectorPath);
        }
    }
}

// The two kinds of loop agree on everything but positions, which may part in
// the last bit (the translation is added last in one, first in the other).
TEST(SkinMesh, GenericAndVectorLoopsDifferOnlyInPositions)
{
    int positionsThatDiffer = 0;
    for (const SkinMeshGolden& golden : kSkinMeshGolden)
    {
        if (!golden.vectorPath)
            continue;
        SCOPED_TRACE(golden.name);
        SkinMeshCase vector(golden), generic(golden);
        std::vector<Matrix4x4f> skin(vector.boneMatrices.size());
        SkinMeshJob vectorJob = vector.Job(), genericJob = generic.Job();
        ComposeMatrixArray4x4(&vectorJob.root, vectorJob.boneMatrices, vectorJob.bindPoses, skin.data(), skin.size());
        vectorJob.skinMatrices = genericJob.skinMatrices = skin.data();
        // If the kernel refused the job, its output would still be the fill pattern and the
        // comparison below would mean nothing.
        ASSERT_TRUE(SkinVerticesVFP(vectorJob, vectorJob.copySize / 4));
        SkinVerticesGeneric(genericJob);
        const size_t stride = golden.stride / 4;
        for (size_t word = 0; word < vector.out.size(); ++word)
        {
            // The first three words of a vertex are its position. With a stride of 24 bytes, or 6
            // words, words 0 to 2 and 6 to 8 are positions and the rest must match to the bit.
            if (word % stride >= 3)
            {
                EXPECT_EQ(vector.out[word], generic.out[word]) << "word " << word;
                continue;
            }
            const float a = std::bit_cast<float>(vector.out[word]), b = std::bit_cast<float>(generic.out[word]);
            // The tolerance is relative but does not shrink below 1e-5: a coordinate of 200 may
            // differ by 0.002, one of 0.1 by 0.00001.
            EXPECT_NEAR(a, b, 1e-5f * std::max(std::fabs(a), 1.0f)) << "word " << word;
            positionsThatDiffer += a != b;
        }
    }
    // Without one real difference the loops could be using the same order, and the tolerance above
    // would hide it.
    EXPECT_GT(positionsThatDiffer, 0) << "the rig's translations are large enough to show the two orders";
}

TEST(SkinMesh, TwoBonesWeightedOneAndZeroAreTheFirstBone)
{
    const Matrix4x4f root = ToMatrices(kSkinRigGolden.root)[0];
    const std::vector<Matrix4x4f> bones = ToMatrices(kSkinRigGolden.boneMatrices), binds = ToMatrices(kSkinRigGolden.bindPoses);
    // Position and normal; the bounds send both through the portable loop.
    const float vertices[2][6] = { { 1.5f, -2.25f, 0.75f, 0.0f, 0.6f, 0.8f }, { -3, 0.5f, 2, 1, 0, 0 } };
    const int32_t oneBone[3] = { 1, 1, 1 };
    // Mirrors the two-bone influence layout: both weights, then both indices, 16 bytes. The job
    // takes influences as an untyped pointer, so the compiler cannot check the match.
    struct TwoBoneEntry
    {
        float weight[2];
        int32_t boneIndex[2];
    };
    // Bone 1 has the whole weight and bone 0 none, so a loop that paired weights and indices
    // wrongly would follow bone 0.
    const TwoBoneEntry twoBones[3] = { { { 1, 0 }, { 1, 0 } }, { { 1, 0 }, { 1, 0 } }, { { 1, 0 }, { 1, 0 } } };

    float outOne[2][6], outTwo[2][6];
    AABB boundsOne, boundsTwo;
    SkinMeshJob job;
    job.root = root;
    job.boneMatrices = bones.data();
    job.bindPoses = binds.data();
    job.boneCount = 2;
    job.inVertices = vertices;
    job.inStride = job.outStride = 24;
    job.normalOffset = 12;
    // Position and normal fill the 24 bytes, so the copy offset is the end of the vertex and
    // nothing lies behind it to copy.
    job.copyOffset = 24;
    job.hasNormals = true;
    job.vertexCount = 2;

    job.bonesPerVertex = 1;
    job.influences = oneBone;
    job.outVertices = outOne;
    job.bounds = &boundsOne;
    SkinMesh(job);
    // The same job runs again with just the influence format and the two outputs changed, so any
    // difference comes from the blending.
    job.bonesPerVertex = 2;
    job.influences = twoBones;
    job.outVertices = outTwo;
    job.bounds = &boundsTwo;
    SkinMesh(job);
    EXPECT_EQ(ToWords(outOne, sizeof(outOne)), ToWords(outTwo, sizeof(outTwo)));
    EXPECT_EQ(boundsOne, boundsTwo);
}

// Jobs that skin nothing: no vertices, no bones, an unknown bone format.
// Nothing is written and the bounds are zero.
TEST(SkinMesh, JobsThatSkinNothingWriteNothingAndZeroTheBounds)
{
    struct Case
    {
        const char* name;
        int vertexCount, boneCount, bonesPerVertex;
    };
    const Case cases[] = {
        { "no vertices", 0, 1, 1 },
        { "no bones", 2, 0, 1 },
        { "three bones per vertex", 2, 1, 3 },
    };
    const Matrix4x4f bone;
    const float vertices[2][3] = { { 1, 2, 3 }, { 4, 5, 6 } };
    const int32_t influences[3] = {};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Words out(6, kUntouched);
        // Starts as a box that is not zero, so that the job's clearing of it can be seen.
        AABB bounds(Vector3f(1, 1, 1), Vector3f(1, 1, 1));
        SkinMeshJob job;
        job.boneMatrices = job.bindPoses = &bone;
        job.boneCount = c.boneCount;
        job.bonesPerVertex = c.bonesPerVertex;
        job.influences = influences;
        job.inVertices = vertices;
        job.outVertices = out.data();
        job.inStride = job.outStride = 12;
        job.vertexCount = c.vertexCount;
        job.bounds = &bounds;
        SkinMesh(job);
        EXPECT_EQ(out, Words(6, kUntouched));
        EXPECT_EQ(bounds, AABB());
    }
}

// The box grows only on ordered comparisons: a vertex that skins to NaN
// (a NaN coordinate spreads to all three through the matrix) moves nothing.
TEST(SkinMesh, ANaNPositionLeavesTheBoundsAlone)
{
    const Matrix4x4f identity;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The NaN vertex stands between two ordinary ones, and its y of 10 and z of -4 lie outside
    // their box, so they would show if they were counted.
    const float vertices[3][3] = { { 1, 2, 3 }, { nan, 10, -4 }, { -1, 0, 5 } };
    const int32_t influences[3] = {};
    float out[3][3];
    AABB bounds;
    // root and bonesPerVertex keep their defaults. The expected box is that of the input
    // coordinates, so the test relies on default matrices being the identity and on one bone per
    // vertex.
    SkinMeshJob job;
    job.boneMatrices = job.bindPoses = &identity;
    job.boneCount = 1;
    job.influences = influences;
    job.inVertices = vertices;
    job.outVertices = out;
    job.inStride = job.outStride = 12;
    job.vertexCount = 3;
    job.bounds = &bounds;
    SkinMesh(job);
    // From (1, 2, 3) and (-1, 0, 5): the minimum is (-1, 0, 3) and the maximum (1, 2, 5), which
    // gives the centre (0, 1, 4) and the half size (1, 1, 1).
    EXPECT_EQ(bounds, AABB(Vector3f(0, 1, 4), Vector3f(1, 1, 1)));
}

TEST(MatrixProduct, MatchesTheReferenceAlsoInPlace)
{
    for (const ProductGolden& golden : kProductGolden)
    {
        SCOPED_TRACE(golden.name);
        const Matrix4x4f a = ToMatrices(golden.a)[0], b = ToMatrices(golden.b)[0];
        Matrix4x4f out;
        _MultiplyMatrices4x4_VFP(&a, &b, &out);
        EXPECT_EQ(ToWords(&out, 64), golden.out);
        // The output may be either input, which works only while the product does not read an
        // element it has already overwritten.
        Matrix4x4f intoA = a;
        _MultiplyMatrices4x4_VFP(&intoA, &b, &intoA);
        EXPECT_EQ(ToWords(&intoA, 64), golden.out) << "out is a";
        Matrix4x4f intoB = b;
        _MultiplyMatrices4x4_VFP(&a, &intoB, &intoB);
        EXPECT_EQ(ToWords(&intoB, 64), golden.out) << "out is b";
    }

    // The same pairs again as arrays in one call, with the expected words strung together in the
    // same order.
    std::vector<Matrix4x4f> as, bs;
    Words expected;
    for (const ProductGolden& golden : kProductGolden)
    {
        as.push_back(ToMatrices(golden.a)[0]);
        bs.push_back(ToMatrices(golden.b)[0]);
        expected.insert(expected.end(), golden.out.begin(), golden.out.end());
    }
    const int32_t count = static_cast<int32_t>(as.size());
    std::vector<Matrix4x4f> out(as.size()), intoA = as, intoB = bs;
    _MultiplyMatrixArray4x4_VFP(as.data(), bs.data(), out.data(), count);
    _MultiplyMatrixArray4x4_VFP(intoA.data(), bs.data(), intoA.data(), count);
    _MultiplyMatrixArray4x4_VFP(as.data(), intoB.data(), intoB.data(), count);
    EXPECT_EQ(ToWords(out.data(), out.size() * 64), expected);
    EXPECT_EQ(ToWords(intoA.data(), intoA.size() * 64), expected) << "out is the a array";
    EXPECT_EQ(ToWords(intoB.data(), intoB.size() * 64), expected) << "out is the b array";
}

// Under a translation large beside the rotated coordinates the point of
// MultiplyPoint3 (translation last) and the kernels' point (translation
// first) part in the last bit; directions agree.
TEST(MatrixProduct, PointAndDirectionOrders)
{
    const Matrix4x4f matrix = ToMatrices(kPointGolden.matrix)[0];
    std::vector<Vector3f> points;
    for (size_t i = 0; i < kPointGolden.points.size(); i += 3)
        points.emplace_back(std::bit_cast<float>(kPointGolden.points[i]), std::bit_cast<float>(kPointGolden.points[i + 1]),
            std::bit_cast<float>(kPointGolden.points[i + 2]));
    std::vector<Vector3f> last, directions;
    for (const Vector3f& p : points)
    {
        last.push_back(matrix.MultiplyPoint3(p));
        directions.push_back(matrix.MultiplyVector3(p));
    }
    EXPECT_EQ(ToWords(last), kPointGolden.translationLast);
    EXPECT_EQ(ToWords(directions), kPointGolden.directions);
    std::vector<Vector3f> first(points.size());
    // The points lie 12 bytes apart with nothing to copy, hence the null. The order shows when the
    // translation is large: 16777216 + 1 + 1 stays 16777216 in float if added from the left, but 1
    // + 1 first and then the translation gives 16777218.
    _s_TransformVertices_Strided_XYZ_0_VFP(points.data(), points.data() + points.size(), nullptr, &matrix, first.data(), 12);
    EXPECT_EQ(ToWords(first), kPointGolden.translationFirst);
    // Checks the tables themselves: if they were equal, the comparisons above could not tell the
    // two orders apart.
    EXPECT_NE(kPointGolden.translationFirst, kPointGolden.translationLast);
}
}
