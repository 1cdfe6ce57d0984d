/*
 * Checks the mesh on the CPU side: what its setters accept and refuse, how submeshes share one
 * index buffer, which values fill a resized channel, what users are told, and how copies and skin
 * caches are made. The tests that build a mesh first create a MeshTestObjects, whose constructor
 * registers the classes and whose destructor deletes the objects left at the end. Most meshes then
 * come from the builders, are changed through setters or straight through the channel references,
 * and are read back through getters, serialized bytes, captured log lines or a MeshUserProbe. The
 * strip functions are also tested alone, on plain index arrays.
 */
#include "Runtime/Filters/Mesh/Tests/MeshTestSupport.h"

#include "Runtime/Filters/Mesh/TriangleStrips.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{

typedef std::vector<UInt32> Triangles;

// Reads a submesh through GetTriangles, which gives a triangle list even where the submesh is
// stored as a strip, so expected values hold three indices per triangle in winding order.
Triangles TrianglesOf(const Mesh& mesh, unsigned submesh)
{
    Triangles out;
    mesh.GetTriangles(out, submesh);
    return out;
}

// A mesh of 6 vertices and two submeshes: a list (0 1 2, 2 1 3) and a strip
// (2 3 4 5).
Mesh* NewTwoSubMeshMesh()
{
    Mesh* mesh = NewMeshWithVertices(6);
    // The count has to grow before the indices are set, because a submesh index past the last one
    // is refused. After both calls the list takes 12 bytes of 16-bit indices and the strip starts
    // at byte 12; together they use vertices 0 to 5, so the mesh cannot be cut below 6 vertices.
    mesh->SetSubMeshCount(2);
    const SInt32 list[] = { 0, 1, 2, 2, 1, 3 };
    const SInt32 strip[] = { 2, 3, 4, 5 };
    mesh->SetIndicesInt(list, 6, 0, false);
    mesh->SetIndicesInt(strip, 4, 1, true);
    return mesh;
}

} // namespace

// A new mesh already has one submesh, with no indices, and both dirty flags set. The vertex
// channel counts as available even with no vertices, while the four-bone skin pointer is null
// because there is no skin.
TEST(Mesh, ANewMeshIsEmptyWithOneZeroSubMesh)
{
    MeshTestObjects objects;
    Mesh* mesh = NewMesh();
    EXPECT_EQ(mesh->GetSubMeshCount(), 1);
    EXPECT_EQ(mesh->GetSubMesh(0).indexCount, 0u);
    EXPECT_TRUE(mesh->GetUse16BitIndices());
    EXPECT_TRUE(mesh->AreVerticesDirty());
    EXPECT_TRUE(mesh->AreIndicesDirty());
    EXPECT_EQ(mesh->GetBounds(), AABB());
    EXPECT_EQ(mesh->GetAvailableChannels(), unsigned(Mesh::kChannelVertexMask));
    EXPECT_EQ(mesh->GetSkinInfluences(4), nullptr);
}

// Each setter case starts from the two-submesh mesh; a refused call logs its
// message and leaves every stored byte as it was.
TEST(Mesh, SettersRefuseBadInputWithTheirMessages)
{
    MeshTestObjects objects;
    // One array serves both sides of the limit: the first case passes 65535 of its positions and
    // the next passes all 65536.
    const std::vector<Vector3f> big = RowOfVertices(65536);
    const std::vector<Vector3f> six = RowOfVertices(6);
    const std::vector<Vector2f> fiveUv(5);
    const std::vector<ColorRGBAf> sevenColors(7);
    // A null message means that the call must succeed without logging. The functions take the mesh
    // as an argument because each case gets a new one.
    struct Case
    {
        const char* name;
        std::function<bool(Mesh&)> call;
        bool result;
        const char* message;
    };
    // The numbers depend on the starting mesh: 6 vertices, with index 5 used by the strip. So 5
    // positions are too few, index 6 is the first one out of bounds, and submesh 2 is the first
    // one past the end. A list of 4 indices fails on the multiple of 3, yet the same 4 pass as a
    // strip.
    const Case cases[] = {
        { "65535 positions are taken", [&](Mesh& m) { return m.SetVertices(big.data(), 65535); }, true, nullptr },
        { "65536 positions are too many", [&](Mesh& m) { return m.SetVertices(big.data(), 65536); }, false,
          "Mesh.vertices is too large. A mesh may not have more than 65000 vertices." },
        { "fewer positions than the indices use", [&](Mesh& m) { return m.SetVertices(six.data(), 5); }, false,
          "Mesh.vertices is too small. The supplied vertex array has less vertices than are referenced by the triangles array." },
        { "the same count again", [&](Mesh& m) { return m.SetVertices(six.data(), 6); }, true, nullptr },
        { "normals of another count", [&](Mesh& m) { return m.SetNormals(six.data(), 5); }, false,
          "Mesh.normals is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array." },
        { "uv of another count", [&](Mesh& m) { return m.SetUv(fiveUv.data(), 5); }, false,
          "Mesh.uv is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array." },
        { "colors of another count", [&](Mesh& m) { return m.SetColors(sevenColors.data(), 7); }, false,
          "Mesh.colors is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array." },
        { "null indices", [](Mesh& m) { return m.SetIndicesInt(nullptr, 3, 0, false); }, false,
          "failed setting triangles. triangles is NULL" },
        { "a submesh past the last",
          [](Mesh& m) { const SInt32 i[] = { 0, 1, 2 }; return m.SetIndicesInt(i, 3, 2, false); }, false,
          "Failed setting triangles. Submesh index is out of bounds." },
        { "a list of 4 indices",
          [](Mesh& m) { const SInt32 i[] = { 0, 1, 2, 3 }; return m.SetIndicesInt(i, 4, 0, false); }, false,
          "Failed setting triangles. The number of supplied triangle indices must be a multiple of 3." },
        { "an index past the last vertex",
          [](Mesh& m) { const SInt32 i[] = { 0, 1, 6 }; return m.SetIndicesInt(i, 3, 0, false); }, false,
          "Failed setting triangles. Some indices are referencing out of bounds vertices." },
        { "a negative index is unsigned and too large",
          [](Mesh& m) { const SInt32 i[] = { 0, 1, -1 }; return m.SetIndicesInt(i, 3, 0, false); }, false,
          "Failed setting triangles. Some indices are referencing out of bounds vertices." },
        { "16-bit indices past the last vertex",
          [](Mesh& m) { const UInt16 i[] = { 0, 9, 1 }; return m.SetIndicesUInt16(i, 3, 1, false); }, false,
          "Failed setting triangles. Some indices are referencing out of bounds vertices." },
        { "a strip of 4 indices is no list",
          [](Mesh& m) { const SInt32 i[] = { 0, 1, 2, 3 }; return m.SetIndicesInt(i, 4, 0, true); }, true, nullptr },
        { "whole geometry without indices",
          [&](Mesh& m) { return m.SetGeometry(six.data(), nullptr, sizeof(Vector3f), 6, nullptr, 3, AABB()); }, false,
          "Failed setting geometry. Vertices or triangles are NULL." },
        { "whole geometry of 4 indices",
          [&](Mesh& m) { const UInt16 i[] = { 0, 1, 2, 3 }; return m.SetGeometry(six.data(), nullptr, sizeof(Vector3f), 6, i, 4, AABB()); }, false,
          "Failed setting triangles. The number of supplied triangle indices must be a multiple of 3." },
        { "whole geometry with an index past the last vertex",
          [&](Mesh& m) { const UInt16 i[] = { 0, 1, 6 }; return m.SetGeometry(six.data(), nullptr, sizeof(Vector3f), 6, i, 3, AABB()); }, false,
          "Failed setting triangles. Some indices are referencing out of bounds vertices." },
        { "whole geometry said to reach past the last vertex",
          [&](Mesh& m) { const UInt16 i[] = { 0, 1, 2 }; return m.SetGeometry(six.data(), nullptr, sizeof(Vector3f), 6, i, 3, AABB(), 0, 6, MinMaxAABB()); },
          false, "Failed setting triangles. Some indices are referencing out of bounds vertices." },
        { "whole geometry said to use a range that ends before it starts",
          [&](Mesh& m) { const UInt16 i[] = { 0, 1, 2 }; return m.SetGeometry(six.data(), nullptr, sizeof(Vector3f), 6, i, 3, AABB(), 3, 2, MinMaxAABB()); },
          false, "Failed setting triangles. Some indices are referencing out of bounds vertices." },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new mesh for each case keeps a successful call, such as the one that stores 65535
        // positions, from changing what the next case starts with.
        Mesh* mesh = NewTwoSubMeshMesh();
        const std::vector<UInt8> before = WriteObjectBytes(*mesh);
        // Capturing starts after the mesh is built, so the messages compared below come from the
        // tested call alone.
        LogCapture log;
        EXPECT_EQ(c.call(*mesh), c.result);
        const std::vector<std::string> messages = log.Take();
        if (c.message != nullptr)
        {
            // The comparison is with the whole list, so a refusal that logged a second message
            // would fail as well.
            EXPECT_EQ(messages, std::vector<std::string>{ c.message });
            EXPECT_EQ(WriteObjectBytes(*mesh), before);
        }
        else
            EXPECT_TRUE(messages.empty());
        DeleteObjectLowLevel(mesh);
    }

    Mesh* mesh = NewTwoSubMeshMesh();
    LogCapture log;
    // Reading is checked like writing: submesh 2 of a mesh with two gives an empty list and one
    // message.
    EXPECT_TRUE(TrianglesOf(*mesh, 2).empty());
    EXPECT_EQ(log.Take(), std::vector<std::string>{ "Failed getting triangles. Submesh index is out of bounds." });
}

// Setting the whole geometry at once leaves the stored mesh, its dirty flags
// and what its users last heard as a clear, the arrays, SetBounds and
// SetIndices do; from a mesh with more channels and two submeshes.
TEST(Mesh, WholeGeometryAtOnceEqualsTheSettersInTurn)
{
    MeshTestObjects objects;
    // Positions and texture coordinates alternate in memory, so SetGeometry has to step by the
    // stride it is given; reading them as packed arrays would mix the two and the bytes below
    // would differ.
    struct Interleaved
    {
        Vector3f position;
        Vector2f uv;
    };
    std::vector<Interleaved> source;
    for (const Vector3f& p : RowOfVertices(7))
        source.push_back(Interleaved { p, Vector2f(p.x / 8, p.y / 4) });
    struct Case
    {
        const char* name;
        std::vector<UInt16> indices;
        bool withUv;
    };
    // The second case has lowest index 2 and highest index 5 but never names vertex 3, and its
    // first index is neither the lowest nor the last the highest, so the used range has to come
    // from a scan of the indices.
    const Case cases[] = {
        { "two quads use every vertex", { 0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 5, 4 }, true },
        { "a triangle uses vertices 2 to 5 only, out of order", { 5, 2, 4 }, true },
        { "no texture coordinates", { 1, 2, 3 }, false },
        { "no triangles", {}, true },
    };
    // Deliberately not the bounds of the positions, which have centre (3, 1, -3) and extent (3, 1,
    // 3). If one of the two ways worked out its own bounds instead of storing these, the bytes
    // would differ.
    const AABB given(Vector3f(1, 2, 3), Vector3f(4, 5, 6));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Mesh* inTurn = NewTwoSubMeshMesh();
        const std::vector<ColorRGBAf> colors(6);
        inTurn->SetColors(colors.data(), colors.size());
        inTurn->Clear();
        for (const Interleaved& v : source)
        {
            // Pushing into the vector runs no setter, so SetChannelsDirty has to report the change
            // at the end. The positions must be in place before SetIndices, since indices are
            // checked against the vertex count.
            inTurn->GetVertices().push_back(v.position);
            if (c.withUv)
                inTurn->GetUv().push_back(v.uv);
        }
        inTurn->SetBounds(given);
        inTurn->SetIndices(c.indices.data(), c.indices.size(), 0, Mesh::kIndicesUInt16);
        inTurn->SetChannelsDirty(true, true);

        Mesh* atOnce = NewTwoSubMeshMesh();
        atOnce->SetColors(colors.data(), colors.size());
        // The probe joins after SetColors, so it hears only what SetGeometry sends: one bounds
        // message and one modify message, however many channels and submeshes were replaced.
        MeshUserProbe* user = NewObject<MeshUserProbe>();
        user->Use(*atOnce);
        EXPECT_TRUE(atOnce->SetGeometry(&source[0].position, c.withUv ? &source[0].uv : nullptr, sizeof(Interleaved), source.size(),
                                        c.indices.data(), c.indices.size(), given));
        EXPECT_EQ(WriteObjectBytes(*atOnce), WriteObjectBytes(*inTurn));
        EXPECT_EQ(atOnce->GetCollisionTriangles(), inTurn->GetCollisionTriangles());
        EXPECT_TRUE(atOnce->AreVerticesDirty() && atOnce->AreIndicesDirty());
        EXPECT_EQ(user->TakeMessages(), (std::vector<std::string>{ "OnDidModifyMeshBounds", "OnDidModifyMesh" }));
        // The mesh goes before its user; deleting it takes the probe's node off the user list.
        DeleteObjectLowLevel(atOnce);
        DeleteObjectLowLevel(inTurn);
        DeleteObjectLowLevel(user);
    }
}

// Growing from 2 to 4 vertices fills each channel by its own rule: texture coordinates get zero,
// colours get white, and normals, tangents and skin repeat their last element. Each channel is
// given a distinct last element so that a repeat can be told from a default.
TEST(Mesh, ResizingPositionsPadsOrCutsEveryChannel)
{
    MeshTestObjects objects;
    Mesh* mesh = NewMeshWithVertices(2);
    const Vector3f normals[] = { { 1, 0, 0 }, { 0, 1, 0 } };
    const Vector2f uv[] = { { 0.25f, 0.5f }, { 0.75f, 1 } };
    const ColorRGBAf colors[] = { { 1, 0, 0, 1 }, { 0, 0, 1, 0.5f } };
    mesh->SetNormals(normals, 2);
    mesh->SetUv(uv, 2);
    mesh->SetColors(colors, 2);
    mesh->GetTangents() = { Vector4f(1, 0, 0, 1), Vector4f(0, 0, 1, -1) };
    BoneInfluence last;
    last.weight[0] = 1;
    last.boneIndex[0] = 3;
    mesh->GetSkin() = { BoneInfluence(), last };

    const std::vector<Vector3f> four = RowOfVertices(4);
    ASSERT_TRUE(mesh->SetVertices(four.data(), 4));
    EXPECT_EQ(mesh->GetUv()[3], Vector2f(0, 0));
    // Colours are stored as bytes: alpha 0.5 is 127.5 of 255 and rounds up to 128.
    EXPECT_EQ(mesh->GetColors()[1], ColorRGBA32(0, 0, 255, 128));
    EXPECT_EQ(mesh->GetColors()[3], ColorRGBA32(255, 255, 255, 255));
    EXPECT_EQ(mesh->GetNormals()[3], Vector3f(0, 1, 0));
    EXPECT_EQ(mesh->GetTangents()[2], Vector4f(0, 0, 1, -1));
    EXPECT_EQ(mesh->GetSkin()[3], last);
    EXPECT_TRUE(mesh->GetUv1().empty()); // an empty channel stays empty

    // Cutting to one vertex is accepted because this mesh has no triangles that use the second
    // one.
    ASSERT_TRUE(mesh->SetVertices(four.data(), 1));
    EXPECT_EQ(mesh->GetNormals(), std::vector<Vector3f>{ Vector3f(1, 0, 0) });
    EXPECT_EQ(mesh->GetSkin().size(), 1u);

    // Null or 0 empties a channel; the available channels follow.
    EXPECT_TRUE(mesh->SetNormals(nullptr, 0));
    EXPECT_TRUE(mesh->GetNormals().empty());
    EXPECT_EQ(mesh->GetAvailableChannels(), unsigned(Mesh::kChannelVertexMask | Mesh::kChannelTexCoord0Mask | Mesh::kChannelColorMask));
}

// The first positions give centre (1, 2, 2) and extent (2, 2, 0), the midpoint and half the size
// of the box from (-1, 0, 2) to (3, 4, 2). Later positions leave these bounds alone, so code that
// moves vertices must call RecalculateBounds to get centre 15 and extent 5 on each axis.
TEST(Mesh, BoundsComeWithTheFirstPositionsOnly)
{
    MeshTestObjects objects;
    Mesh* mesh = NewMesh();
    const Vector3f first[] = { { -1, 0, 2 }, { 3, 4, 2 } };
    mesh->SetVertices(first, 2);
    EXPECT_EQ(mesh->GetBounds(), AABB(Vector3f(1, 2, 2), Vector3f(2, 2, 0)));
    const Vector3f moved[] = { { 10, 10, 10 }, { 20, 20, 20 } };
    mesh->SetVertices(moved, 2);
    EXPECT_EQ(mesh->GetBounds(), AABB(Vector3f(1, 2, 2), Vector3f(2, 2, 0)));
    mesh->RecalculateBounds();
    EXPECT_EQ(mesh->GetBounds(), AABB(Vector3f(15, 15, 15), Vector3f(5, 5, 5)));
}

// Submeshes lie one after another in a single index buffer, each found by its firstByte. Growing
// submesh 0 from 3 to 6 indices moves submesh 1 from byte 6 to byte 12, at 2 bytes an index,
// without changing what it reads as.
TEST(Mesh, IndexRunsResizeInPlaceAndLaterRunsMoveWithTheirIndices)
{
    MeshTestObjects objects;
    Mesh* mesh = NewMeshWithVertices(6);
    mesh->SetSubMeshCount(2);
    const SInt32 three[] = { 0, 1, 2 };
    const SInt32 other[] = { 3, 4, 5 };
    mesh->SetIndicesInt(three, 3, 0, false);
    mesh->SetIndicesInt(other, 3, 1, false);
    EXPECT_EQ(mesh->GetSubMesh(1).firstByte, 6u);

    const SInt32 six[] = { 5, 4, 3, 2, 1, 0 };
    ASSERT_TRUE(mesh->SetIndicesInt(six, 6, 0, false));
    EXPECT_EQ(mesh->GetSubMesh(1).firstByte, 12u);
    EXPECT_EQ(TrianglesOf(*mesh, 1), (Triangles{ 3, 4, 5 }));
    EXPECT_EQ(Indices16(*mesh), (std::vector<UInt16>{ 5, 4, 3, 2, 1, 0, 3, 4, 5 }));
    EXPECT_EQ(mesh->GetSubMesh(0).triangleCount, 2u);
    EXPECT_EQ(mesh->GetSubMesh(0).firstVertex, 0u);
    EXPECT_EQ(mesh->GetSubMesh(0).vertexCount, 6u);
    // The vertex range runs from the lowest index to the highest: 3, 4, 5 gives first vertex 3 and
    // a count of 5 - 3 + 1 = 3.
    EXPECT_EQ(mesh->GetSubMesh(1).firstVertex, 3u);
    EXPECT_EQ(mesh->GetSubMesh(1).vertexCount, 3u);

    // A null pointer is accepted when the count is 0 and empties the submesh; with a count of 3 it
    // is refused.
    ASSERT_TRUE(mesh->SetIndicesInt(nullptr, 0, 0, false));
    EXPECT_EQ(mesh->GetSubMesh(1).firstByte, 0u);
    EXPECT_EQ(mesh->GetSubMesh(0).vertexCount, 0u);
    EXPECT_EQ(Indices16(*mesh), (std::vector<UInt16>{ 3, 4, 5 }));
    // The collision triangles follow the indices.
    EXPECT_EQ(mesh->GetCollisionTriangles(), (Triangles{ 3, 4, 5 }));
    // The collision vertex count stays that of the whole mesh, although the remaining triangle
    // uses only three of the six vertices.
    EXPECT_EQ(mesh->GetCollisionVertexCount(), 6);
}

// Added submeshes are empty and start at the end of the buffer, here 6 indices * 2 = byte 12.
// Lowering the count also drops the indices of the removed submeshes: 9 indices go back to 6, and
// a count of 0 leaves an empty buffer.
TEST(Mesh, SubMeshCountCutsOrAppendsAtTheIndexBufferEnd)
{
    MeshTestObjects objects;
    Mesh* mesh = NewMeshWithVertices(6);
    const SInt32 six[] = { 0, 1, 2, 3, 4, 5 };
    mesh->SetIndicesInt(six, 6, 0, false);
    mesh->SetSubMeshCount(3);
    ASSERT_EQ(mesh->GetSubMeshCount(), 3);
    EXPECT_EQ(mesh->GetSubMesh(1).firstByte, 12u);
    EXPECT_EQ(mesh->GetSubMesh(2).firstByte, 12u);
    EXPECT_EQ(mesh->GetSubMesh(2).indexCount, 0u);

    const SInt32 more[] = { 5, 5, 5 };
    mesh->SetIndicesInt(more, 3, 1, false);
    mesh->SetSubMeshCount(1);
    EXPECT_EQ(mesh->GetIndexCount(), 6);
    mesh->SetSubMeshCount(0);
    EXPECT_EQ(mesh->GetSubMeshCount(), 0);
    EXPECT_TRUE(mesh->GetIndexBuffer().empty());
}

// Each strip position forms a triangle from three neighbouring indices, and odd positions swap the
// first two to keep the winding. Positions that repeat an index give no triangle but still count
// for the parity: in 0 1 2 2 3 4, positions 1 and 2 are dropped and position 3 is odd, so 2 3 4 is
// written as 3 2 4.
TEST(TriangleStrips, CountAndExpandWithTheStripsWinding)
{
    struct Case
    {
        const char* name;
        std::vector<UInt32> strip;
        int count;
        Triangles list;
    };
    const Case cases[] = {
        { "two triangles", { 0, 1, 2, 3 }, 2, { 0, 1, 2, 2, 1, 3 } },
        { "degenerate positions keep the parity", { 0, 1, 2, 2, 3, 4 }, 2, { 0, 1, 2, 3, 2, 4 } },
        { "two joined by degenerates", { 0, 1, 2, 2, 3, 3, 4, 5 }, 2, { 0, 1, 2, 4, 3, 5 } },
        { "fewer than 3 indices", { 0, 1 }, 0, {} },
        { "nothing", {}, 0, {} },
        { "a wide index", { 70000, 1, 2 }, 1, { 70000, 1, 2 } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CountStripTriangles(c.strip.data(), c.strip.size()), c.count);
        // The 99 already in the list shows that the function appends and does not clear its
        // output.
        Triangles list{ 99 };
        AppendStripAsTriangles(c.strip.data(), c.strip.size(), list);
        Triangles expected{ 99 };
        expected.insert(expected.end(), c.list.begin(), c.list.end());
        EXPECT_EQ(list, expected);
        // This leaves out the wide case, the one entry with a count of 1, because 70000 does not
        // fit in 16 bits. Another case with exactly one triangle would also miss the 16-bit check.
        if (c.count != 1)
        {
            const std::vector<UInt16> narrow(c.strip.begin(), c.strip.end());
            EXPECT_EQ(CountStripTriangles(narrow.data(), narrow.size()), c.count);
            Triangles fromNarrow;
            AppendStripAsTriangles(narrow.data(), narrow.size(), fromNarrow);
            EXPECT_EQ(fromNarrow, c.list);
        }
    }
}

TEST(Mesh, StripSubMeshesCountRealTrianglesAndReadAsLists)
{
    MeshTestObjects objects;
    Mesh* mesh = NewMeshWithVertices(6);
    const SInt32 strip[] = { 0, 1, 2, 2, 3, 3, 4, 5 };
    ASSERT_TRUE(mesh->SetIndicesInt(strip, 8, 0, true));
    // The field holds 2 here, not 1, so code that asks whether a submesh is a strip should compare
    // it with 0.
    EXPECT_EQ(mesh->GetSubMesh(0).isTriStrip, 2u);
    // Eight indices make 6 strip positions, 4 of them degenerate, and only the 2 real triangles
    // are counted.
    EXPECT_EQ(mesh->GetSubMesh(0).triangleCount, 2u);
    EXPECT_EQ(TrianglesOf(*mesh, 0), (Triangles{ 0, 1, 2, 4, 3, 5 }));
    EXPECT_EQ(mesh->GetCollisionTriangles(), (Triangles{ 0, 1, 2, 4, 3, 5 }));
    // Submesh bounds cover every referenced vertex, strips included.
    EXPECT_EQ(mesh->GetSubMesh(0).localAABB, mesh->GetBounds());
}

TEST(Mesh, UsersHearOfChangesInListOrderAndMayLeaveWhileHearing)
{
    MeshTestObjects objects;
    Mesh* mesh = NewMesh();
    MeshUserProbe* first = NewObject<MeshUserProbe>();
    MeshUserProbe* second = NewObject<MeshUserProbe>();
    first->Use(*mesh);
    second->Use(*mesh);

    const std::vector<Vector3f> vertices = RowOfVertices(3);
    mesh->SetVertices(vertices.data(), 3);
    // The bounds message comes before the modify message. Setting indices sends the same pair, as
    // the checks after the next call show.
    const std::vector<std::string> firstPositions = { "OnDidModifyMeshBounds", "OnDidModifyMesh" };
    EXPECT_EQ(first->TakeMessages(), firstPositions);
    EXPECT_EQ(second->TakeMessages(), firstPositions);

    const SInt32 triangle[] = { 0, 1, 2 };
    // The first probe unlinks its node while the mesh is still going through its users. It has
    // recorded both messages by then, and the second probe, next in the list, must still be
    // reached.
    first->m_LeaveOnModify = true;
    mesh->SetIndicesInt(triangle, 3, 0, false);
    EXPECT_EQ(first->TakeMessages(), firstPositions);
    EXPECT_EQ(second->TakeMessages(), firstPositions);

    // Setting bounds alone sends no modify message, and the first probe, now off the list, hears
    // nothing.
    mesh->SetBounds(AABB());
    EXPECT_TRUE(first->TakeMessages().empty());
    EXPECT_EQ(second->TakeMessages(), std::vector<std::string>{ "OnDidModifyMeshBounds" });

    DeleteObjectLowLevel(mesh);
    EXPECT_EQ(second->TakeMessages(), std::vector<std::string>{ "OnDidModifyMeshDelete" });
    EXPECT_FALSE(second->m_MeshNode.IsInList());
}

// The element type depends on the bone count asked for: 4 gives the skin array itself, 2 gives
// BoneInfluence2 and 1 gives bare bone indices. The two smaller forms are cached with one element
// more than there are vertices, so index 3 is valid for this mesh of 3.
TEST(Mesh, SkinCachesRescaleTwoBonesAndHoldOneExtraElement)
{
    MeshTestObjects objects;
    Mesh* mesh = NewMeshWithVertices(3);
    BoneInfluence a;
    a.weight[0] = 0.5f;
    a.weight[1] = 0.25f;
    a.boneIndex[0] = 4;
    a.boneIndex[1] = 7;
    BoneInfluence zero; // weights all 0
    zero.boneIndex[0] = 2;
    zero.boneIndex[1] = 5;
    BoneInfluence c;
    c.weight[0] = 1.0f;
    c.boneIndex[0] = 9;
    mesh->GetSkin() = { a, zero, c };

    const auto* two = static_cast<const BoneInfluence2*>(mesh->GetSkinInfluences(2));
    ASSERT_NE(two, nullptr);
    // Weights 0.5 and 0.25 add up to 0.75 and are divided by it, giving 2/3 and 1/3.
    EXPECT_FLOAT_EQ(two[0].weight[0], 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(two[0].weight[1], 1.0f / 3.0f);
    // Weights that add up to 0 put everything on the first bone, not NaN.
    EXPECT_EQ(two[1].weight[0], 1.0f);
    EXPECT_EQ(two[1].weight[1], 0.0f);
    EXPECT_EQ(two[1].boneIndex[0], 2);
    // The extra element: no weight, the first influence's bones.
    EXPECT_EQ(two[3].weight[0], 0.0f);
    EXPECT_EQ(two[3].boneIndex[0], 4);
    EXPECT_EQ(two[3].boneIndex[1], 7);

    const auto* one = static_cast<const SInt32*>(mesh->GetSkinInfluences(1));
    // The extra element here repeats 9, the last vertex's bone, whereas the two-bone form takes
    // its extra bones from the first influence.
    EXPECT_EQ((std::vector<SInt32>(one, one + 4)), (std::vector<SInt32>{ 4, 2, 9, 9 }));
    EXPECT_EQ(mesh->GetSkinInfluences(4), mesh->GetSkin().data());

    // The caches stay until Awake.
    mesh->GetSkin()[0].boneIndex[0] = 8;
    EXPECT_EQ(static_cast<const SInt32*>(mesh->GetSkinInfluences(1))[0], 4);
    mesh->Awake(kAwakeCreatedAtRunTime);
    EXPECT_EQ(static_cast<const SInt32*>(mesh->GetSkinInfluences(1))[0], 8);
}

TEST(Mesh, CopyTransformedTakesNormalsThroughTheInverseTranspose)
{
    MeshTestObjects objects;
    Mesh* source = NewTwoSubMeshMesh();
    // A diagonal normal under a scale along x alone tells the two transforms apart: the inverse
    // transpose gives x of about 0.447 after normalising, while the matrix itself would give about
    // 0.894.
    const std::vector<Vector3f> normals(6, NormalizeVector3(Vector3f(1, 1, 0)));
    source->SetNormals(normals.data(), 6);
    source->GetTangents().assign(6, Vector4f(1, 1, 0, -1));
    source->GetBindPose().resize(2);
    const AABB sourceBounds = source->GetBounds();

    Matrix4x4f matrix;
    matrix.SetScale(Vector3f(2, 1, 1));
    matrix.Get(0, 3) = 5; // translation x
    Mesh* copy = NewMesh("Copy");
    Mesh::CopyTransformed(*source, matrix, *copy);

    EXPECT_EQ(copy->GetVertices()[3], Vector3f(2 * 3 + 5, 0, -3));
    // (1, 1, 0) through the inverse transpose (0.5, 1, 1): (0.5, 1, 0) normalised.
    const Vector3f expected = NormalizeVector3(Vector3f(0.5f, 1, 0));
    EXPECT_NEAR(copy->GetNormals()[0].x, expected.x, 1e-6f);
    EXPECT_NEAR(copy->GetNormals()[0].y, expected.y, 1e-6f);
    EXPECT_NEAR(copy->GetTangents()[0].x, expected.x, 1e-6f);
    // The tangent's direction is transformed as the normal is, but its w, the handedness sign, is
    // carried over unchanged.
    EXPECT_EQ(copy->GetTangents()[0].w, -1.0f);
    // The copy keeps the source's bounds although its vertices have been scaled and moved, so a
    // caller that needs them to fit must recalculate them.
    EXPECT_EQ(copy->GetBounds(), sourceBounds); // not recomputed
    EXPECT_EQ(copy->GetIndexBuffer(), source->GetIndexBuffer());
    EXPECT_EQ(TrianglesOf(*copy, 1), TrianglesOf(*source, 1));
    EXPECT_TRUE(copy->GetBindPose().empty());
}

// The owner's instance ID stored in the copy decides the result: passing the copy back with the
// same owner returns it as it is, while another owner gets a new mesh. A null mesh gives an empty
// one that already belongs to the owner.
TEST(Mesh, InstantiatedMeshesAreMadeOncePerOwner)
{
    MeshTestObjects objects;
    Mesh* shared = NewTwoSubMeshMesh();
    shared->SetName("Rock");
    MeshUserProbe* owner = NewObject<MeshUserProbe>();
    MeshUserProbe* other = NewObject<MeshUserProbe>();

    Mesh* copy = GetInstantiatedMesh(shared, *owner);
    ASSERT_NE(copy, shared);
    EXPECT_STREQ(copy->GetName(), "Rock Instance");
    EXPECT_EQ(copy->GetOwnerInstanceID(), owner->GetInstanceID());
    EXPECT_EQ(copy->GetVertices(), shared->GetVertices());
    EXPECT_EQ(TrianglesOf(*copy, 1), TrianglesOf(*shared, 1));
    EXPECT_EQ(GetInstantiatedMesh(copy, *owner), copy);
    EXPECT_NE(GetInstantiatedMesh(copy, *other), copy);

    Mesh* fresh = GetInstantiatedMesh(nullptr, *owner);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->GetVertexCount(), 0u);
    EXPECT_EQ(fresh->GetOwnerInstanceID(), owner->GetInstanceID());
}

// Clear takes the mesh back to one empty submesh, whatever the count was before. Bind poses and
// bounds survive, so code that refills the mesh has to set new bounds itself if the shape changes.
TEST(Mesh, ClearKeepsBindPosesAndBounds)
{
    MeshTestObjects objects;
    Mesh* mesh = NewTwoSubMeshMesh();
    mesh->GetBindPose().resize(1);
    const AABB bounds = mesh->GetBounds();
    mesh->Clear();
    EXPECT_EQ(mesh->GetVertexCount(), 0u);
    EXPECT_EQ(mesh->GetSubMeshCount(), 1);
    EXPECT_TRUE(mesh->GetIndexBuffer().empty());
    EXPECT_TRUE(mesh->GetCollisionTriangles().empty());
    EXPECT_EQ(mesh->GetBindPose().size(), 1u);
    EXPECT_EQ(mesh->GetBounds(), bounds);
}
