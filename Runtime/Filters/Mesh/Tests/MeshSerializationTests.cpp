/*
 * Checks that meshes survive being stored and loaded, both plain and compressed, and that damaged
 * data is turned away. Serialization tests either build a mesh in code or load fixture bytes, pass
 * them through ReadMesh, and compare the fields or the bytes written again. Compression tests skip
 * the file format and call CompressMesh and DecompressMesh directly, with expected bit widths,
 * integers and error bounds. Where a read should pass silently or report damage, a LogCapture is
 * set up before the read so that it sees the messages.
 */
#include "Runtime/Filters/Mesh/Tests/MeshTestSupport.h"

#include "Runtime/Filters/Mesh/MeshCompression.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace
{

// A flat list of vertex indices, three to a triangle.
typedef std::vector<UInt32> Triangles;

// A file that cannot be opened gives an empty vector, not an error. Asserting that the result is
// not empty keeps a missing fixture from passing as a damaged mesh.
std::vector<UInt8> LoadFixture(const std::string& name)
{
    std::ifstream file(std::string(QUARN_SOURCE_DIR) + "/Runtime/Filters/Mesh/Tests/Fixtures/" + name, std::ios::binary);
    return std::vector<UInt8>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

Triangles AllTriangles(const Mesh& mesh)
{
    Triangles out;
    mesh.GetAllTriangles(out);
    return out;
}

// The fixtures' valid mesh: 6 vertices, a list submesh (0 1 2, 2 1 3) and
// a strip submesh (2 3 4 5), skinned to two bones.
const Triangles kFixtureTriangles = { 0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5 };

// Builds a mesh with every channel these tests store: both texture coordinate sets, normals,
// tangents, colours, bind poses and skin. Each vertex is shared half and half by bones 0 and 1,
// which matches the two bind poses.
Mesh* NewSkinnedMesh()
{
    Mesh* mesh = NewMeshWithVertices(4, "Skinned");
    const SInt32 list[] = { 0, 1, 2, 2, 1, 3 };
    mesh->SetIndicesInt(list, 6, 0, false);
    const std::vector<Vector3f> normals(4, Vector3f(0, 0, -1));
    mesh->SetNormals(normals.data(), 4);
    const std::vector<Vector2f> uv = { { 0, 0 }, { 1, 0 }, { 0, 1 }, { 1, 1 } };
    mesh->SetUv(uv.data(), 4);
    mesh->GetUv1() = { { 0, 0.5f }, { 0.5f, 0 }, { 0, 0 }, { 0.5f, 0.5f } };
    const std::vector<ColorRGBAf> colors(4, ColorRGBAf(1, 0.5f, 0, 1));
    mesh->SetColors(colors.data(), 4);
    mesh->GetTangents().assign(4, Vector4f(0.6f, 0.8f, 0, -1));
    Matrix4x4f pose;
    pose.SetTranslate(Vector3f(1, 2, 3));
    mesh->GetBindPose() = { Matrix4x4f::identity, pose };
    BoneInfluence half;
    half.weight[0] = half.weight[1] = 0.5f;
    half.boneIndex[1] = 1;
    mesh->GetSkin().assign(4, half);
    // The second coordinates, tangents, bind poses and skin were written through references,
    // without a setter that could notice the change, so the mesh is told here.
    mesh->SetChannelsDirty(true, false);
    return mesh;
}

// Reads bytes into a new mesh as the loader does; the read's own verdict out.
Mesh* ReadMesh(std::vector<UInt8> bytes, bool* readWhole = nullptr)
{
    Mesh* mesh = NewObject<Mesh>();
    const bool whole = ReadObjectBytes(*mesh, bytes);
    if (readWhole != nullptr)
        *readWhole = whole;
    return mesh;
}

// Copies the bytes out instead of casting the pointer, since an offset into the byte vector need
// not be aligned for a float. The caller must leave 4 bytes after the offset.
float FloatAt(const std::vector<UInt8>& bytes, size_t offset)
{
    float value;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

} // namespace

TEST(MeshSerialization, APlainMeshComesBackByteForByte)
{
    MeshTestObjects objects;
    Mesh* mesh = NewSkinnedMesh();
    const std::vector<UInt8> bytes = WriteObjectBytes(*mesh);
    Mesh* copy = ReadMesh(bytes);
    // Equal bytes would not reveal a field that both the writer and the reader leave out, so
    // single fields are compared below as well.
    EXPECT_EQ(WriteObjectBytes(*copy), bytes);
    // Row 1, column 3 holds the y part of the translation (1, 2, 3).
    EXPECT_EQ(copy->GetBindPose()[1].Get(1, 3), 2.0f);
    EXPECT_EQ(copy->GetCollisionTriangles(), mesh->GetCollisionTriangles());
    EXPECT_EQ(copy->GetCollisionVertexCount(), 4);
    EXPECT_EQ(copy->GetSkin(), mesh->GetSkin());
    EXPECT_EQ(copy->GetUv1(), mesh->GetUv1());
    EXPECT_EQ(copy->GetBounds(), mesh->GetBounds());
}

// The fixtures are written by a writer of their own (mesh_fixtures.py), field
// by field from the stored layout: the engine reads them and writes them again
// to the same bytes.
TEST(MeshSerialization, AnIndependentlyWrittenMeshReadsAndWritesTheSameBytes)
{
    MeshTestObjects objects;
    for (const char* name : { "valid-16bit.mesh", "valid-32bit.mesh" })
    {
        SCOPED_TRACE(name);
        const std::vector<UInt8> bytes = LoadFixture(name);
        ASSERT_FALSE(bytes.empty());
        LogCapture log;
        bool whole = false;
        Mesh* mesh = ReadMesh(bytes, &whole);
        EXPECT_TRUE(whole);
        EXPECT_EQ(log.Total(), 0);
        EXPECT_STREQ(mesh->GetName(), "Valid");
        EXPECT_EQ(WriteObjectBytes(*mesh), bytes);
        // Six indices of the list and four of the strip, counted as stored and not as expanded
        // triangles.
        EXPECT_EQ(mesh->GetIndexCount(), 10);
        // Read at the mesh's index width, 32-bit indices included.
        EXPECT_EQ(AllTriangles(*mesh), kFixtureTriangles);
        EXPECT_EQ(mesh->GetCollisionTriangles(), kFixtureTriangles);
        // A strip of n indices makes n - 2 triangles. 2 3 4 5 gives 2 3 4 and then 4 3 5, the
        // second with its first two corners swapped so that both face the same way.
        EXPECT_EQ(mesh->GetSubMesh(1).triangleCount, 2u);
        EXPECT_EQ(mesh->GetColors()[4], ColorRGBA32(0x80, 0x80, 0x80, 0x80));
    }
}

TEST(MeshSerialization, ThirtyTwoBitMeshesTakeIndicesAtTheirWidth)
{
    MeshTestObjects objects;
    Mesh* mesh = ReadMesh(LoadFixture("valid-32bit.mesh"));
    ASSERT_FALSE(mesh->GetUse16BitIndices());
    const SInt32 triangle[] = { 5, 4, 3 };
    ASSERT_TRUE(mesh->SetIndicesInt(triangle, 3, 0, false));
    // The first submesh shrinks from six indices to three, so the second moves from byte 24 to
    // byte 3 * 4 = 12. The buffer then holds 3 + 4 indices of 4 bytes, 28 in all.
    EXPECT_EQ(mesh->GetSubMesh(1).firstByte, 12u);
    EXPECT_EQ(mesh->GetIndexBuffer().size(), 28u);
    EXPECT_EQ(AllTriangles(*mesh), (Triangles{ 5, 4, 3, 2, 3, 4, 4, 3, 5 }));
    // The lowest index in 5 4 3; the vertex range follows the new indices.
    EXPECT_EQ(mesh->GetSubMesh(0).firstVertex, 3u);
    EXPECT_EQ(mesh->GetCollisionTriangles(), AllTriangles(*mesh));
    // Shrinking the positions checks the 32-bit indices too.
    const std::vector<Vector3f> five = RowOfVertices(5);
    // Five positions allow indices 0 to 4, but both submeshes still use vertex 5, so the call must
    // fail.
    EXPECT_FALSE(mesh->SetVertices(five.data(), 5));
}

TEST(MeshSerialization, StoredLayoutDetails)
{
    MeshTestObjects objects;
    Mesh* mesh = NewMeshWithVertices(3, "ab");
    const UInt16 triangle[] = { 0, 1, 2 };
    mesh->SetIndicesUInt16(triangle, 3, 0, false);
    Matrix4x4f pose;
    pose.SetTranslate(Vector3f(7, 8, 9));
    mesh->GetBindPose() = { pose };
    const std::vector<UInt8> bytes = WriteObjectBytes(*mesh);

    // Name (8), 16-bit flag (4), one submesh (4 + 48), compression level and
    // its alignment (4), then the index buffer: 3 indices in 6 bytes and 2 of
    // alignment.
    const size_t indexBuffer = 8 + 4 + 52 + 4;
    // The stored count is in bytes, not indices: three 16-bit indices give 6.
    SInt32 count;
    std::memcpy(&count, bytes.data() + indexBuffer, 4);
    EXPECT_EQ(count, 6);
    // Bytes 6 and 7 after the count are the padding that brings the 6 bytes of indices up to a
    // multiple of 4, and they are written as zero.
    EXPECT_EQ(bytes[indexBuffer + 4 + 6], 0);
    EXPECT_EQ(bytes[indexBuffer + 4 + 7], 0);
    // Then 3 positions (4 + 36) and no influences (4): bind poses row by row,
    // the translation at e03, e13, e23.
    const size_t bindPose = indexBuffer + 12 + 40 + 4 + 4;
    // Element (row, column) lies at float row * 4 + column, so e03, e13 and e23 are floats 3, 7
    // and 11, and float 15 is the 1 in the last corner.
    EXPECT_EQ(FloatAt(bytes, bindPose + 3 * 4), 7.0f);
    EXPECT_EQ(FloatAt(bytes, bindPose + 7 * 4), 8.0f);
    EXPECT_EQ(FloatAt(bytes, bindPose + 11 * 4), 9.0f);
    EXPECT_EQ(FloatAt(bytes, bindPose + 15 * 4), 1.0f);

    // The type tree describes the same layout by name and type. Its align flags on the compression
    // level and the index buffer correspond to the padding counted above.
    TypeTree tree;
    GenerateObjectTypeTree(*mesh, tree);
    EXPECT_EQ(tree.m_Type, "Mesh");
    EXPECT_EQ(tree.m_Version, 5);
    EXPECT_EQ(GetTypeTreeChild(tree, "m_MeshCompression")->m_MetaFlag & kHideInEditorMask, 0);
    EXPECT_NE(GetTypeTreeChild(tree, "m_MeshCompression")->m_MetaFlag & kAlignBytesFlag, 0);
    EXPECT_NE(GetTypeTreeChild(tree, "m_Vertices")->m_MetaFlag & kHideInEditorMask, 0);
    EXPECT_NE(GetTypeTreeChild(tree, "m_IndexBuffer.Array")->m_MetaFlag & kAlignBytesFlag, 0);
    EXPECT_EQ(GetTypeTreeChild(tree, "m_CompressedMesh")->m_Type, "CompressedMesh");
    EXPECT_EQ(GetTypeTreeChild(tree, "m_CompressedMesh.m_Weights")->m_Type, "PackedBitVector");
    EXPECT_EQ(GetTypeTreeChild(tree, "m_BindPose.Array.data.e23")->m_Type, "float");
    EXPECT_EQ(GetTypeTreeChild(tree, "m_Colors.Array.data")->m_Type, "ColorRGBA");
    EXPECT_EQ(GetTypeTreeChild(tree, "m_Skin.Array.data.boneIndex[3]")->m_Type, "int");
}

TEST(MeshSerialization, ACompressedMeshStoresItsGeometryPacked)
{
    MeshTestObjects objects;
    Mesh* mesh = NewSkinnedMesh();
    mesh->SetMeshCompression(1);
    const std::vector<UInt8> bytes = WriteObjectBytes(*mesh);
    // Writes the same mesh uncompressed for the size comparison. The level is put back to 1 before
    // the lambda returns, so the mesh is left as it was.
    const std::vector<UInt8> plain = [&] {
        mesh->SetMeshCompression(0);
        std::vector<UInt8> b = WriteObjectBytes(*mesh);
        mesh->SetMeshCompression(1);
        return b;
    }();
    EXPECT_LT(bytes.size(), plain.size());

    Mesh* copy = ReadMesh(bytes);
    // Fields 5 to 12 were stored empty, the bind poses excepted.
    std::vector<UInt8> rewritten = WriteObjectBytes(*copy);
    // Only the sizes are compared: the copy holds rounded values, and packing those again need not
    // give the same bits.
    EXPECT_EQ(rewritten.size(), bytes.size());
    ASSERT_EQ(copy->GetBindPose().size(), 2u);
    // Bind poses are stored as plain floats even in a compressed mesh, so they must match bit for
    // bit.
    EXPECT_EQ(std::memcmp(copy->GetBindPose().data(), mesh->GetBindPose().data(), 2 * sizeof(Matrix4x4f)), 0);
    EXPECT_EQ(AllTriangles(*copy), AllTriangles(*mesh));
    EXPECT_EQ(copy->GetColors(), mesh->GetColors());
    EXPECT_EQ(copy->GetSubMesh(0).indexCount, 6u);
    ASSERT_EQ(copy->GetVertexCount(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        // 20 bits over a range of 6.
        EXPECT_NEAR(copy->GetVertices()[i].x, mesh->GetVertices()[i].x, 6.0f / (1 << 20) * 2);
        EXPECT_NEAR(copy->GetVertices()[i].z, mesh->GetVertices()[i].z, 6.0f / (1 << 20) * 2);
        // All normals are equal, so their packed range is zero and no rounding error appears.
        EXPECT_EQ(copy->GetNormals()[i], Vector3f(0, 0, -1));
        // Both coordinate sets lie within 0 to 1, which gets 16 bits, so the error stays below one
        // step.
        EXPECT_NEAR(copy->GetUv1()[i].x, mesh->GetUv1()[i].x, 1.0f / (1 << 16));
        EXPECT_NEAR(copy->GetTangents()[i].y, 0.8f, 2.0f / 255);
        EXPECT_EQ(copy->GetTangents()[i].w, -1.0f);
        // Weights are kept as whole 31sts, and 0.5 * 31 = 15.5 is not whole. The pair becomes 15
        // and 16, which still total 31.
        EXPECT_FLOAT_EQ(copy->GetSkin()[i].weight[0], 15.0f / 31);
        EXPECT_FLOAT_EQ(copy->GetSkin()[i].weight[1], 16.0f / 31);
        EXPECT_EQ(copy->GetSkin()[i].boneIndex[1], 1);
    }
}

TEST(MeshCompression, BitSizesSignsAndWeightsOfTheWorkedExamples)
{
    MeshTestObjects objects;
    struct UvCase
    {
        float span;
        int bits;
    };
    // The width follows the span so that the precision stays about 1/65536: 16 bits for a span of
    // 1, two more for 4, one fewer for 0.5.
    for (const UvCase& c : { UvCase{ 1.0f, 16 }, UvCase{ 4.0f, 18 }, UvCase{ 0.5f, 15 } })
    {
        Mesh* mesh = NewMeshWithVertices(2);
        const Vector2f uv[] = { { 0, 0 }, { c.span, c.span * 0.5f } };
        mesh->SetUv(uv, 2);
        CompressedMesh compressed;
        CompressMesh(compressed, *mesh, 1);
        EXPECT_EQ(compressed.m_UV.m_BitSize, c.bits) << c.span;
        // Two vertices with two floats each; items are single floats, not pairs.
        EXPECT_EQ(compressed.m_UV.m_NumItems, 4u);
    }

    // The influence goes in, weights and bones are the raw integers expected in the packed
    // vectors, and expanded is what decompression must return.
    struct SkinCase
    {
        const char* name;
        BoneInfluence influence;
        std::vector<UInt32> weights;
        std::vector<UInt32> bones;
        float expanded[4];
    };
    // Weights are listed until they total 31. One whole weight needs a single entry and a single
    // bone. In the second case 21 + 6 + 3 = 30, so the fourth weight is left out and read back as
    // the missing 1, while its bone is still stored. Unused bones, such as 5 and 6 in the first
    // case, are dropped.
    const SkinCase skins[] = {
        { "halves", { { 0.5f, 0.5f, 0, 0 }, { 3, 4, 5, 6 } }, { 15, 16 }, { 3, 4 }, { 15.0f / 31, 16.0f / 31, 0, 0 } },
        { "three and an implied fourth", { { 0.7f, 0.2f, 0.1f, 0 }, { 3, 4, 5, 6 } }, { 21, 6, 3 }, { 3, 4, 5, 6 },
          { 21.0f / 31, 6.0f / 31, 3.0f / 31, 1.0f / 31 } },
        { "all zero is all on the first bone", { { 0, 0, 0, 0 }, { 3, 4, 5, 6 } }, { 31 }, { 3 }, { 1, 0, 0, 0 } },
        { "one whole weight", { { 1, 0, 0, 0 }, { 6, 4, 5, 6 } }, { 31 }, { 6 }, { 1, 0, 0, 0 } },
    };
    for (const SkinCase& c : skins)
    {
        SCOPED_TRACE(c.name);
        Mesh* mesh = NewMeshWithVertices(1);
        mesh->GetSkin() = { c.influence };
        CompressedMesh compressed;
        CompressMesh(compressed, *mesh, 2);
        // The output must have room for m_NumItems values before UnpackInts fills it.
        std::vector<UInt32> weights(compressed.m_Weights.m_NumItems);
        UnpackInts(compressed.m_Weights, weights.data());
        std::vector<UInt32> bones(compressed.m_BoneIndices.m_NumItems);
        UnpackInts(compressed.m_BoneIndices, bones.data());
        EXPECT_EQ(weights, c.weights);
        EXPECT_EQ(bones, c.bones);

        Mesh* back = NewMesh();
        DecompressMesh(compressed, *back);
        ASSERT_EQ(back->GetSkin().size(), 1u);
        for (int k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(back->GetSkin()[0].weight[k], c.expanded[k]) << k;
    }

    // A single normal (0, 0, -1): x and y of range 0, sign 0, back exactly.
    Mesh* mesh = NewMeshWithVertices(1);
    const Vector3f down(0, 0, -1);
    mesh->SetNormals(&down, 1);
    CompressedMesh compressed;
    CompressMesh(compressed, *mesh, 3);
    EXPECT_EQ(compressed.m_Normals.m_Range, 0.0f);
    Mesh* back = NewMesh();
    DecompressMesh(compressed, *back);
    EXPECT_EQ(back->GetNormals(), std::vector<Vector3f>{ down });

    // Second texture coordinates without first ones are dropped, with a message.
    Mesh* secondOnly = NewMeshWithVertices(2);
    secondOnly->GetUv1() = { { 0, 0 }, { 1, 1 } };
    LogCapture log;
    CompressedMesh withoutUv;
    CompressMesh(withoutUv, *secondOnly, 1);
    // The whole list is compared, so this must be the only message, and its text must match the
    // engine's letter for letter.
    EXPECT_EQ(log.Take(), std::vector<std::string>{ "Mesh compression doesn't work on Meshes wich only have a UV1 channel but no UV0 channel. UVs will be dropped." });
    EXPECT_EQ(withoutUv.m_UV.m_NumItems, 0u);
}

// Normals are rebuilt in blocks: each must come back with its own x, y and
// sign across block ends and a tail of fewer than four, and pairs that
// quantise outside the unit circle (z near 0) come back of unit length.
TEST(MeshCompression, ManyNormalsComeBackWithTheirOwnSigns)
{
    MeshTestObjects objects;
    // 1203 is 4 * 300 + 3, which leaves a tail of three after the last full group of four.
    const int count = 1203;
    std::vector<Vector3f> normals;
    for (int i = 0; i < count; ++i)
    {
        const float a = static_cast<float>(i) * 0.37f;
        // Every fifth normal lies flat with z = 0, the case where rounding can push x and y
        // outside the unit circle.
        const float z = i % 5 == 0 ? 0.0f : std::cos(static_cast<float>(i) * 0.11f);
        // The radius that gives the normal unit length for this z. The max keeps a slightly
        // negative rounding result out of the square root.
        const float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
        normals.emplace_back(r * std::cos(a), r * std::sin(a), i % 3 == 0 ? -z : z);
    }
    Mesh* mesh = NewMeshWithVertices(count);
    mesh->SetNormals(normals.data(), normals.size());
    CompressedMesh compressed;
    CompressMesh(compressed, *mesh, 1);
    Mesh* back = NewMesh();
    DecompressMesh(compressed, *back);
    ASSERT_EQ(back->GetNormals().size(), static_cast<size_t>(count));
    // One step of an 8-bit value over the range -1 to 1. Two steps are allowed below, because
    // scaling a pair back onto the circle moves x and y a little further.
    const float step = 2.0f / 255;
    for (int i = 0; i < count; ++i)
    {
        SCOPED_TRACE(i);
        const Vector3f& n = back->GetNormals()[i];
        EXPECT_NEAR(Magnitude(n), 1.0f, 1e-5f);
        EXPECT_NEAR(n.x, normals[i].x, 2 * step);
        EXPECT_NEAR(n.y, normals[i].y, 2 * step);
        // Near z = 0 the rebuilt z is coarse: moving x and y by half a step, about 0.004 each, can
        // change 1 - x * x - y * y by about 0.011, which is a z of about 0.1. The sign is
        // therefore compared only for clearly tilted normals.
        if (std::fabs(normals[i].z) > 0.2f)
            EXPECT_EQ(n.z > 0.0f, normals[i].z > 0.0f);
        else
            EXPECT_NEAR(n.z, normals[i].z, 0.2f);
    }
}

// Normals rebuilt four at a time are bit for bit the ones rebuilt one at a
// time: z from the unit circle with its stored sign, pairs outside the
// circle scaled onto it; signs read from their bytes or, with a damaged
// width, item by item; positions and texture coordinates the unpacked values.
TEST(MeshCompression, DecodedChannelsAreTheUnpackedValues)
{
    MeshTestObjects objects;
    const size_t count = 1203;
    // A fixed seed makes each run use the same bytes, so a failure can be repeated. The generator
    // relies on unsigned wraparound, and its top byte is used because the low bits of such a
    // generator vary least.
    UInt32 seed = 99;
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<UInt8>(seed >> 24);
    };
    auto randomVector = [&](auto& vector, UInt32 items, int bits) {
        vector.m_NumItems = items;
        vector.m_BitSize = static_cast<UInt8>(bits);
        vector.m_Data.resize(PackedByteCount(items, bits));
        for (UInt8& byte : vector.m_Data)
            byte = next();
    };
    // Signs are normally one bit. With two bits the values run from 0 to 3, and anything but 0
    // counts as positive.
    for (int signBits : { 1, 2 })
    {
        SCOPED_TRACE(std::to_string(signBits) + "-bit signs");
        CompressedMesh compressed;
        randomVector(compressed.m_Vertices, count * 3, 20);
        compressed.m_Vertices.m_Range = 24.5f;
        compressed.m_Vertices.m_Start = -3.0f;
        randomVector(compressed.m_UV, count * 2, 11);
        compressed.m_UV.m_Range = 1.0f;
        randomVector(compressed.m_Normals, count * 2, 8);
        // Start -1 and range 2 spread x and y over the whole square from -1 to 1. Its corners lie
        // outside the unit circle, so random pairs also reach the scaling case.
        compressed.m_Normals.m_Range = 2.0f;
        compressed.m_Normals.m_Start = -1.0f;
        randomVector(compressed.m_NormalSigns, count, signBits);
        Mesh* mesh = NewMesh();
        DecompressMesh(compressed, *mesh);

        std::vector<float> positions(count * 3), uv(count * 2), pairs(count * 2);
        UnpackFloats(compressed.m_Vertices, positions.data());
        UnpackFloats(compressed.m_UV, uv.data());
        UnpackFloats(compressed.m_Normals, pairs.data());
        ASSERT_EQ(mesh->GetVertices().size(), count);
        ASSERT_EQ(mesh->GetUv().size(), count);
        ASSERT_EQ(mesh->GetNormals().size(), count);
        // Comparing raw memory treats the vectors as one run of floats, x, y, z after each other,
        // in the order they were packed.
        EXPECT_EQ(std::memcmp(mesh->GetVertices().data(), positions.data(), positions.size() * sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(mesh->GetUv().data(), uv.data(), uv.size() * sizeof(float)), 0);
        size_t outside = 0;
        for (size_t i = 0; i < count; ++i)
        {
            const float x = pairs[2 * i];
            const float y = pairs[2 * i + 1];
            const bool positive = UnpackIntAt(compressed.m_NormalSigns, i) != 0;
            // Keep this order of operations: another grouping may round differently in the last
            // bit, and the comparison below is bit for bit.
            const float rest = 1.0f - x * x - y * y;
            Vector3f expected(x, y, rest >= 0.0f ? std::sqrt(rest) : 0.0f);
            // Outside the circle z is 0, so the length comes from x and y alone. For (0.9, 0.9)
            // the rest is -0.62, and both are divided by about 1.27.
            if (!(rest >= 0.0f))
            {
                expected = expected / Magnitude(expected);
                ++outside;
            }
            // The sign is applied even when z is 0. That gives -0.0, which equals 0.0 as a float
            // but differs in the memory comparison, so the decoder must do the same.
            if (!positive)
                expected.z = -expected.z;
            const Vector3f& n = mesh->GetNormals()[i];
            ASSERT_EQ(std::memcmp(&n, &expected, sizeof(Vector3f)), 0) << "normal " << i;
        }
        // Makes sure the data really contained pairs outside the circle; otherwise the scaling
        // would go untested.
        EXPECT_GT(outside, 0u);
        DeleteObjectLowLevel(mesh);
    }
}

TEST(MeshCompression, AConstantChannelComesBackExactlyAtAnyLevel)
{
    MeshTestObjects objects;
    for (int level : { 1, 7 })
    {
        SCOPED_TRACE(level);
        Mesh* mesh = NewMeshWithVertices(3);
        const std::vector<Vector2f> uv(3, Vector2f(0.25f, 0.25f));
        mesh->SetUv(uv.data(), 3);
        CompressedMesh compressed;
        CompressMesh(compressed, *mesh, level);
        // A constant channel has a range of zero, yet each item still takes at least one bit.
        EXPECT_GE(compressed.m_UV.m_BitSize, 1);
        EXPECT_GE(compressed.m_Vertices.m_BitSize, 1);
        Mesh* back = NewMesh();
        DecompressMesh(compressed, *back);
        EXPECT_EQ(back->GetUv(), uv);
        // Dividing by a zero range or width would show up here as an infinity or NaN.
        for (const Vector3f& v : back->GetVertices())
            EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
    }
}

// Each fixture breaks one rule of the stored mesh; the reader refuses the mesh
// with an error naming it and leaves it empty, so nothing reads or draws
// outside its arrays.
TEST(MeshSerialization, DamagedMeshesAreRefusedAndLeftEmpty)
{
    MeshTestObjects objects;
    const char* const damaged[] = {
        "normals-shorter-than-positions.mesh",
        "colors-longer-than-positions.mesh",
        "skin-shorter-than-positions.mesh",
        "submesh-run-past-index-buffer.mesh",
        "submesh-run-misaligned.mesh",
        "submesh-vertices-past-last.mesh",
        "index-past-last-vertex.mesh",
        "collision-index-past-last-vertex.mesh",
        "collision-vertex-count-past-last.mesh",
        "bone-index-past-bind-poses.mesh",
        "negative-bone-index.mesh",
        "truncated-in-positions.mesh",
        "compressed-index-past-last-vertex.mesh",
    };
    for (const char* name : damaged)
    {
        SCOPED_TRACE(name);
        const std::vector<UInt8> bytes = LoadFixture(name);
        ASSERT_FALSE(bytes.empty());
        LogCapture log;
        Mesh* mesh = ReadMesh(bytes);
        // Exactly one message must name the mesh, which shows that its name was read before the
        // refusal. On failure the first logged message is printed, if there is one.
        EXPECT_EQ(log.Count("Mesh \"Valid\" is damaged"), 1) << (log.Total() ? log.Take()[0] : "");
        EXPECT_EQ(mesh->GetVertexCount(), 0u);
        EXPECT_TRUE(mesh->GetIndexBuffer().empty());
        // An emptied mesh still has one submesh, with no triangles in it.
        EXPECT_EQ(mesh->GetSubMeshCount(), 1);
        EXPECT_TRUE(AllTriangles(*mesh).empty());
        EXPECT_TRUE(mesh->GetCollisionTriangles().empty());
        EXPECT_EQ(mesh->GetSkinInfluences(2), nullptr);
        // Nothing is checked after this call; it only has to get through a mesh without vertices.
        mesh->RecalculateBounds();
    }
}

TEST(MeshSerialization, CompressedVectorsWhoseCountsDisagreeExpandOnlyAsFarAsTheyReach)
{
    MeshTestObjects objects;
    LogCapture log;
    Mesh* valid = ReadMesh(LoadFixture("valid-compressed.mesh"));
    EXPECT_EQ(log.Total(), 0);
    EXPECT_EQ(AllTriangles(*valid), kFixtureTriangles);
    ASSERT_EQ(valid->GetVertexCount(), 6u);
    EXPECT_NEAR(valid->GetVertices()[5].y, 2.0f, 1e-5f);
    EXPECT_EQ(valid->GetNormals()[2], Vector3f(0, 0, -1));

    Mesh* mesh = ReadMesh(LoadFixture("compressed-counts-disagree.mesh"));
    // Counts that disagree are not treated as damage: the mesh is kept, and nothing is logged.
    EXPECT_EQ(log.Total(), 0);
    ASSERT_EQ(mesh->GetVertexCount(), 6u);
    // Two normals stored of the 500 claimed; signs 1 then 0.
    ASSERT_EQ(mesh->GetNormals().size(), 6u);
    // Both stored pairs are x = y = 0, so z has length 1 and only the sign tells them apart: 1
    // gives +1 and 0 gives -1. Vertices beyond the stored normals get a zero vector.
    EXPECT_EQ(mesh->GetNormals()[0], Vector3f(0, 0, 1));
    EXPECT_EQ(mesh->GetNormals()[1], Vector3f(0, 0, -1));
    EXPECT_EQ(mesh->GetNormals()[5], Vector3f(0, 0, 0));
    // Three texture coordinates for six vertices: the first pair and a half.
    ASSERT_EQ(mesh->GetUv().size(), 6u);
    EXPECT_EQ(mesh->GetUv()[0], Vector2f(0, 1));
    EXPECT_TRUE(mesh->GetUv1().empty());
    // Forty whole weights for six vertices, three bone indices for them.
    ASSERT_EQ(mesh->GetSkin().size(), 6u);
    // A whole weight completes its vertex, so the first six of the forty serve the six vertices
    // and the rest go unused.
    EXPECT_EQ(mesh->GetSkin()[5].weight[0], 1.0f);
    // The three bone indices have run out before the sixth vertex, which falls back to bone 0.
    EXPECT_EQ(mesh->GetSkin()[5].boneIndex[0], 0);
}
