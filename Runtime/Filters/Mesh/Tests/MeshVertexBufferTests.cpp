// The mesh's vertex buffer on the headless device: what it is filled with,
// when it is filled again, and the pixels of a mesh drawn through it against
// a hand-written OpenGL ES drawing of the same arrays.

#include "Runtime/Filters/Mesh/Tests/MeshTestSupport.h"
#include "Runtime/GfxDevice/Tests/PixelTestSupport.h"
#include "Runtime/Camera/DrawUtil.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <fstream>
#include <iterator>

namespace
{

ChannelBindings PositionAndColor()
{
    ChannelBindings bindings;
    bindings.Bind(kVertexChannelVertex, kVertexTargetPosition);
    bindings.Bind(kVertexChannelColor, kVertexTargetColor);
    return bindings;
}

class MeshVertexBufferTest : public PixelTest
{
protected:
    // The buffer's layout: which channels it holds.
    static unsigned StoredChannels(VBO& buffer)
    {
        VBOVertexData streams;
        buffer.GetVertexStreamInfo(streams);
        unsigned channels = 0;
        for (int c = 0; c < kVertexChannelCount; ++c)
        {
            if (streams.channels[c] != nullptr || (c == kVertexChannelVertex && streams.vertexCount != 0))
                channels |= 1u << c;
        }
        return channels;
    }

    // A quad of two triangles over the left of the target, beside a strip
    // over the right with a degenerate step in it.
    Mesh* NewTwoPartMesh()
    {
        const std::vector<Vector3f> vertices = {
            { -0.9f, -0.9f, 0 }, { -0.1f, -0.9f, 0 }, { -0.9f, 0.9f, 0 }, { -0.1f, 0.8f, 0 },
            { 0.1f, -0.9f, 0 }, { 0.9f, -0.7f, 0 }, { 0.1f, 0.0f, 0 }, { 0.9f, 0.1f, 0 }, { 0.2f, 0.9f, 0 }, { 0.8f, 0.9f, 0 },
        };
        std::vector<ColorRGBAf> colors;
        for (size_t i = 0; i < vertices.size(); ++i)
            colors.emplace_back(0.1f * static_cast<float>(i), 1.0f - 0.08f * static_cast<float>(i), 0.5f, 1.0f);
        Mesh* mesh = NewMesh("Two parts");
        mesh->SetVertices(vertices.data(), vertices.size());
        mesh->SetColors(colors.data(), colors.size());
        mesh->SetSubMeshCount(2);
        mesh->SetIndicesUInt16(kList, 6, 0, false);
        mesh->SetIndicesUInt16(kStrip, 8, 1, true);
        return mesh;
    }

    static constexpr UInt16 kList[6] = { 0, 1, 2, 2, 1, 3 };
    static constexpr UInt16 kStrip[8] = { 4, 5, 6, 7, 7, 7, 8, 9 };

    MeshTestObjects m_Objects;
};

} // namespace

TEST_F(MeshVertexBufferTest, TwoSubMeshesOneAStripDrawAsAHandWrittenDrawing)
{
    Mesh* mesh = NewTwoPartMesh();

    ResetGL();
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, mesh->GetVertices().data());
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, mesh->GetColors().data());
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, kList);
    glDrawElements(GL_TRIANGLE_STRIP, 8, GL_UNSIGNED_SHORT, kStrip);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    const std::vector<uint8_t> expected = Read();
    // Both parts are in the picture: the quad on the left, the strip on the right.
    auto lit = [&](int x, int y) { return expected[(y * kSize + x) * 4 + 1] != 0; };
    ASSERT_TRUE(lit(3, 8) && lit(12, 4) && lit(13, 13));

    ResetDevice();
    unsigned missing = ~0u;
    VBO* buffer = mesh->GetVertexBuffer(Mesh::kChannelVertexMask | Mesh::kChannelColorMask, missing);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(missing, 0u);
    for (int i = 0; i < mesh->GetSubMeshCount(); ++i)
    {
        const SubMesh& sub = mesh->GetSubMesh(i);
        buffer->DrawIndexed(PositionAndColor(), static_cast<int>(sub.firstByte), static_cast<int>(sub.indexCount), sub.isTriStrip != 0,
            static_cast<int>(sub.triangleCount), static_cast<int>(sub.firstVertex), static_cast<int>(sub.vertexCount), missing);
    }
    EXPECT_TRUE(SamePicture(expected, Read()));
}

TEST_F(MeshVertexBufferTest, TheBufferIsFilledOnlyWhenSomethingChanged)
{
    Mesh* mesh = NewTwoPartMesh();
    unsigned missing = 0;
    VBO* buffer = mesh->GetVertexBuffer(Mesh::kChannelVertexMask, missing);
    ASSERT_NE(buffer, nullptr);
    EXPECT_FALSE(mesh->AreVerticesDirty());
    EXPECT_FALSE(mesh->AreIndicesDirty());

    {
        GLESRecorder recorder;
        EXPECT_EQ(mesh->GetVertexBuffer(Mesh::kChannelVertexMask, missing), buffer);
        EXPECT_EQ(recorder.Count("glBufferData"), 0);
        // New vertices: one upload; new indices alone: none (they stay in the mesh).
        mesh->SetVertices(mesh->GetVertices().data(), mesh->GetVertexCount());
        mesh->GetVertexBuffer(Mesh::kChannelVertexMask, missing);
        EXPECT_EQ(recorder.Count("glBufferData"), 1);
        mesh->SetIndicesUInt16(kList, 3, 0, false);
        mesh->GetVertexBuffer(Mesh::kChannelVertexMask, missing);
        EXPECT_EQ(recorder.Count("glBufferData"), 1);
    }
    VBOVertexData streams;
    buffer->GetVertexStreamInfo(streams);
    EXPECT_EQ(reinterpret_cast<const UInt8*>(streams.indices), mesh->GetIndexBuffer().data());
    EXPECT_EQ(streams.indexCount, 11);

    // The channel set only grows: asking for less keeps what was asked before.
    mesh->GetVertexBuffer(Mesh::kChannelVertexMask | Mesh::kChannelColorMask, missing);
    mesh->GetVertexBuffer(Mesh::kChannelVertexMask, missing);
    EXPECT_EQ(StoredChannels(*buffer), unsigned(Mesh::kChannelVertexMask | Mesh::kChannelColorMask));
}

TEST_F(MeshVertexBufferTest, MissingChannelsAreReportedOrStoodInFor)
{
    Mesh* mesh = NewMeshWithVertices(3);
    const UInt16 triangle[] = { 0, 1, 2 };
    mesh->SetIndicesUInt16(triangle, 3, 0, false);
    const Vector2f uv[] = { { 0, 0 }, { 1, 0 }, { 0, 1 } };
    mesh->SetUv(uv, 3);
    const std::vector<Vector3f> normals(3, Vector3f(0, 0, 1));
    mesh->SetNormals(normals.data(), 3);

    // Colours the mesh lacks become white ones, kept; second texture
    // coordinates it lacks are the first ones.
    unsigned missing = ~0u;
    VBO* buffer = mesh->GetVertexBuffer(Mesh::kChannelVertexMask | Mesh::kChannelColorMask | Mesh::kChannelTexCoord1Mask, missing);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(missing, 0u);
    EXPECT_EQ(mesh->GetColors(), std::vector<ColorRGBA32>(3, ColorRGBA32(255, 255, 255, 255)));
    EXPECT_NE(StoredChannels(*buffer) & Mesh::kChannelTexCoord1Mask, 0u);

    // Normals taken away are missing from then on.
    mesh->SetNormals(nullptr, 0);
    mesh->GetVertexBuffer(Mesh::kChannelVertexMask | Mesh::kChannelNormalMask, missing);
    EXPECT_EQ(missing, unsigned(Mesh::kChannelNormalMask));
    mesh->GetVertexBuffer(Mesh::kChannelVertexMask | Mesh::kChannelNormalMask, missing);
    EXPECT_EQ(missing, unsigned(Mesh::kChannelNormalMask));
    mesh->GetVertexBuffer(Mesh::kChannelVertexMask, missing);
    EXPECT_EQ(missing, 0u);

    // A mesh without indices has nothing to draw.
    Mesh* bare = NewMeshWithVertices(3);
    EXPECT_EQ(bare->GetVertexBuffer(Mesh::kChannelVertexMask, missing), nullptr);
    unsigned ignored = 0;
    EXPECT_FALSE(bare->UploadToVBO(Mesh::kChannelVertexMask, ignored, *buffer));
}

TEST_F(MeshVertexBufferTest, AwakeUploadsEveryAvailableChannelAndOtherBuffersLeaveTheFlags)
{
    Mesh* mesh = NewTwoPartMesh();
    const std::vector<Vector3f> normals(mesh->GetVertexCount(), Vector3f(0, 0, 1));
    mesh->SetNormals(normals.data(), normals.size());
    mesh->Awake(kAwakeLoadedFromFile);
    EXPECT_FALSE(mesh->AreVerticesDirty());
    unsigned missing = 0;
    VBO* own = mesh->GetVertexBuffer(0, missing);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(StoredChannels(*own), mesh->GetAvailableChannels());

    mesh->SetChannelsDirty(true, false);
    VBO* other = Device().CreateVBO();
    EXPECT_TRUE(mesh->UploadToVBO(Mesh::kChannelVertexMask, missing, *other));
    EXPECT_EQ(StoredChannels(*other), unsigned(Mesh::kChannelVertexMask));
    EXPECT_TRUE(mesh->AreVerticesDirty());
    Device().DeleteVBO(other);
}

namespace
{
Mesh* ReadMeshFixture(const std::string& name)
{
    std::ifstream file(std::string(QUARN_SOURCE_DIR) + "/Runtime/Filters/Mesh/Tests/Fixtures/" + name, std::ios::binary);
    std::vector<UInt8> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(bytes.empty()) << name;
    Mesh* mesh = NewObject<Mesh>();
    EXPECT_TRUE(ReadObjectBytes(*mesh, bytes)) << name;
    return mesh;
}
} // namespace

// The fixtures hold one mesh twice, with 16-bit and with 32-bit indices: a
// triangle list and a strip in two submeshes. The device takes 16-bit
// indices only, so the 32-bit mesh must arrive converted, submesh offsets
// included, and draw the same picture.
TEST_F(MeshVertexBufferTest, ThirtyTwoBitIndicesDrawAsTheirSixteenBitTwin)
{
    std::vector<uint8_t> pictures[2];
    const char* names[2] = { "valid-16bit.mesh", "valid-32bit.mesh" };
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(names[i]);
        Mesh* mesh = ReadMeshFixture(names[i]);
        ASSERT_EQ(mesh->GetUse16BitIndices(), i == 0);
        ResetDevice();
        const float clear[4] = { 0, 0, 0, 0 };
        ClearGL(clear);
        // The mesh spans x 0..1, y 0..2, z 0..1: fit it to the target.
        Matrix4x4f fit;
        fit.SetIdentity();
        fit.Get(0, 0) = 2.0f;
        fit.Get(0, 3) = -1.0f;
        fit.Get(1, 3) = -1.0f;
        fit.Get(2, 2) = 0.5f;
        Device().SetProjectionMatrix(Matrix4x4f::identity.GetPtr());
        Device().SetViewMatrix(Matrix4x4f::identity.GetPtr());
        Device().SetWorldMatrix(fit.GetPtr());
        for (int sub = 0; sub < mesh->GetSubMeshCount(); ++sub)
            DrawUtil::DrawMesh(PositionAndColor(), *mesh, sub);
        pictures[i] = Read();
    }
    // Both parts are in the picture: the list below, the strip above.
    auto lit = [&](int x, int y) { return pictures[0][(y * kSize + x) * 4] != 0 || pictures[0][(y * kSize + x) * 4 + 2] != 0; };
    ASSERT_TRUE(lit(2, 2) && lit(13, 6) && lit(3, 10));
    EXPECT_TRUE(SamePicture(pictures[0], pictures[1]));
}

// An index above 65535 cannot reach the device: no buffer, one error that
// names the mesh, and no repeat of it each frame.
TEST_F(MeshVertexBufferTest, IndicesBeyondSixteenBitsAreRefusedByName)
{
    Mesh* mesh = ReadMeshFixture("valid-32bit.mesh");
    mesh->GetVertices().resize(70000);
    mesh->SetChannelsDirty(true, false);
    const SInt32 far[3] = { 0, 1, 65536 };
    ASSERT_TRUE(mesh->SetIndicesInt(far, 3, 0, false));
    LogCapture log;
    unsigned missing = 0;
    EXPECT_EQ(mesh->GetVertexBuffer(Mesh::kChannelVertexMask, missing), nullptr);
    EXPECT_EQ(mesh->GetVertexBuffer(Mesh::kChannelVertexMask, missing), nullptr);
    const std::vector<std::string> messages = log.Take();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("Mesh 'Valid' has indices above 65535"), std::string::npos) << messages[0];

    // Indices that fit again are drawn again.
    const SInt32 near[3] = { 0, 1, 2 };
    ASSERT_TRUE(mesh->SetIndicesInt(near, 3, 0, false));
    EXPECT_NE(mesh->GetVertexBuffer(Mesh::kChannelVertexMask, missing), nullptr);
}
