// Batched drawing of mesh renderers on the headless device: where runs split
// and how many draw calls they take (counted on the GL recorder), the
// indices that joining writes, and frames drawn batched against the same
// entries drawn one by one.

#include "Runtime/Filters/Mesh/MeshBatching.h"
#include "Runtime/Filters/Mesh/Tests/MeshTestSupport.h"
#include "Runtime/GfxDevice/Tests/PixelTestSupport.h"
#include "Runtime/GfxDevice/VBO.h"

#include <cmath>

namespace
{

constexpr unsigned kPosition = 1u << kVertexChannelVertex;
constexpr unsigned kNormal = 1u << kVertexChannelNormal;
constexpr unsigned kColor = 1u << kVertexChannelColor;
constexpr unsigned kUv = 1u << kVertexChannelTexCoord0;

ChannelBindings Bindings(unsigned channels)
{
    ChannelBindings bindings;
    if (channels & kPosition)
        bindings.Bind(kVertexChannelVertex, kVertexTargetPosition);
    if (channels & kNormal)
        bindings.Bind(kVertexChannelNormal, kVertexTargetNormal);
    if (channels & kColor)
        bindings.Bind(kVertexChannelColor, kVertexTargetColor);
    if (channels & kUv)
        bindings.Bind(kVertexChannelTexCoord0, kVertexTargetTexCoord0);
    return bindings;
}

Matrix4x4f Translation(float x, float y)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(x, y, 0));
    return m;
}

class MeshBatchingTest : public PixelTest
{
protected:
    void SetUp() override
    {
        PixelTest::SetUp();
        if (HasFatalFailure())
            return;
        m_Settings = NewObject<BuildSettings>();
        m_PreviousSettings = GetManagerTable().managers[kBuildSettingsManager];
        GetManagerTable().managers[kBuildSettingsManager] = m_Settings;
        ResetDevice();
        Device().SetProjectionMatrix(Matrix4x4f::identity.GetPtr());
        Device().SetViewMatrix(Matrix4x4f::identity.GetPtr());
    }
    void TearDown() override
    {
        GetManagerTable().managers[kBuildSettingsManager] = m_PreviousSettings;
        PixelTest::TearDown();
    }

    // A mesh of vertexCount vertices (a row in clip space, white, uv 0) and
    // one submesh of indexCount indices that uses the first and the last
    // vertex, so the submesh spans them all.
    Mesh* NewSpanMesh(int vertexCount, int indexCount, bool strip)
    {
        Mesh* mesh = NewMesh("Span");
        std::vector<Vector3f> vertices;
        for (int i = 0; i < vertexCount; ++i)
            vertices.emplace_back(-0.5f + 0.001f * static_cast<float>(i), -0.5f + 0.002f * static_cast<float>(i % 7), 0.0f);
        mesh->SetVertices(vertices.data(), vertices.size());
        const std::vector<ColorRGBAf> colors(vertices.size(), ColorRGBAf(1, 1, 1, 1));
        mesh->SetColors(colors.data(), colors.size());
        const std::vector<Vector2f> uv(vertices.size(), Vector2f(0, 0));
        mesh->SetUv(uv.data(), uv.size());
        std::vector<UInt16> indices;
        for (int i = 0; i < indexCount; ++i)
            indices.push_back(static_cast<UInt16>(i % vertexCount));
        indices.back() = static_cast<UInt16>(vertexCount - 1);
        EXPECT_TRUE(mesh->SetIndicesUInt16(indices.data(), indices.size(), 0, strip));
        return mesh;
    }

    MeshRenderer* NewRenderer(Mesh* mesh)
    {
        Quarn::GameObject* gameObject = NewRunTimeGameObject("Batched");
        Add<Transform>(*gameObject);
        MeshRenderer* renderer = Add<MeshRenderer>(*gameObject);
        renderer->SetSharedMesh(mesh);
        return renderer;
    }

    static MeshBatchEntry Entry(MeshRenderer* renderer, const Matrix4x4f& matrix = Matrix4x4f::identity, int transformType = kNoScaleTransform,
        int subset = 0)
    {
        return MeshBatchEntry { matrix, renderer, subset, transformType };
    }

    // The draw calls that drawing the entries takes.
    int DrawCalls(const std::vector<MeshBatchEntry>& entries, const ChannelBindings& bindings)
    {
        GLESRecorder recorder;
        MeshRenderer::RenderMultiple(entries.data(), static_cast<int>(entries.size()), bindings);
        return recorder.Count("glDrawElements") + recorder.Count("glDrawArrays");
    }

    // The entries drawn together and then each by itself (a run of one is
    // never batched), each on a cleared target: both pictures.
    std::pair<std::vector<uint8_t>, std::vector<uint8_t>> BatchedAndOneByOne(const std::vector<MeshBatchEntry>& entries, const ChannelBindings& bindings)
    {
        std::vector<uint8_t> pictures[2];
        for (int oneByOne = 0; oneByOne < 2; ++oneByOne)
        {
            ResetDevice();
            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT);
            Device().SetViewMatrix(Matrix4x4f::identity.GetPtr());
            if (oneByOne)
            {
                for (const MeshBatchEntry& entry : entries)
                    MeshRenderer::RenderMultiple(&entry, 1, bindings);
            }
            else
                MeshRenderer::RenderMultiple(entries.data(), static_cast<int>(entries.size()), bindings);
            pictures[oneByOne] = Read();
        }
        return { pictures[0], pictures[1] };
    }

    MeshTestObjects m_Objects;
    BuildSettings* m_Settings = nullptr;
    GameManager* m_PreviousSettings = nullptr;
};

} // namespace

// The run limits: vertex-channel elements per mesh (900) and indices per
// batch (900, counting 1 for the first mesh and 3 for each joined one).
TEST_F(MeshBatchingTest, RunsSplitAtTheMeshAndIndexLimits)
{
    struct Case
    {
        const char* name;
        unsigned channels;
        int vertices;
        int indicesA, indicesB;
        bool strip;
        int drawCalls;
    };
    const Case cases[] = {
        { "300 vertices in three channels join (900 elements)", kPosition | kColor | kUv, 300, 300, 300, false, 1 },
        { "301 vertices in three channels do not (903)", kPosition | kColor | kUv, 301, 303, 303, false, 2 },
        { "301 vertices in two channels join (602)", kPosition | kColor, 301, 303, 303, false, 1 },
        { "two strips of 448 indices join (449 + 451)", kPosition, 100, 448, 448, true, 1 },
        { "two strips of 450 indices do not (451 + 453)", kPosition, 100, 450, 450, true, 2 },
        { "lists of 447 indices join (448 + 450)", kPosition, 100, 447, 447, false, 1 },
        { "lists of 447 and 450 indices do not (448 + 453)", kPosition, 100, 447, 450, false, 2 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MeshRenderer* a = NewRenderer(NewSpanMesh(c.vertices, c.indicesA, c.strip));
        MeshRenderer* b = NewRenderer(NewSpanMesh(c.vertices, c.indicesB, c.strip));
        const int batchesBefore = Device().GetFrameStats().batches;
        EXPECT_EQ(DrawCalls({ Entry(a), Entry(b, Translation(0.25f, 0)) }, Bindings(c.channels)), c.drawCalls);
        EXPECT_EQ(Device().GetFrameStats().batches - batchesBefore, c.drawCalls == 1 ? 1 : 0);
    }
}

TEST_F(MeshBatchingTest, WhatEndsOrPreventsARun)
{
    Mesh* small = NewSpanMesh(4, 6, false);
    Mesh* normals = NewSpanMesh(4, 6, false);
    const std::vector<Vector3f> up(4, Vector3f(0, 0, 1));
    normals->SetNormals(up.data(), up.size());
    MeshRenderer* r[4] = { NewRenderer(small), NewRenderer(small), NewRenderer(small), NewRenderer(small) };
    MeshRenderer* lit = NewRenderer(normals);
    const ChannelBindings positions = Bindings(kPosition);

    // A single entry is drawn by itself, as is every entry without dynamic batching.
    EXPECT_EQ(DrawCalls({ Entry(r[0]) }, positions), 1);
    m_Settings->SetEnableDynamicBatching(false);
    EXPECT_EQ(DrawCalls({ Entry(r[0]), Entry(r[1]), Entry(r[2]) }, positions), 3);
    m_Settings->SetEnableDynamicBatching(true);
    EXPECT_EQ(DrawCalls({ Entry(r[0]), Entry(r[1]), Entry(r[2]) }, positions), 1);

    // A mirrored entry among others splits the run there: two joined, then
    // the mirrored one and the last by themselves.
    EXPECT_EQ(DrawCalls({ Entry(r[0]), Entry(r[1]), Entry(r[2], Translation(0, 0), kOddNegativeScaleTransform), Entry(r[3]) }, positions), 3);

    // A mesh that lacks a channel the pass takes is never joined; the others
    // around it are.
    const ChannelBindings withNormals = Bindings(kPosition | kNormal);
    EXPECT_EQ(DrawCalls({ Entry(lit), Entry(lit), Entry(r[0]) }, withNormals), 2);
    EXPECT_EQ(DrawCalls({ Entry(r[0]), Entry(r[1]) }, withNormals), 2);
}

// Statically batched renderers of one combined mesh draw their subsets in one
// call over gathered indices.
TEST_F(MeshBatchingTest, StaticBatchesGatherIndicesIntoOneDraw)
{
    Mesh* combined = NewMesh("Combined");
    const std::vector<Vector3f> vertices = { { -0.75f, -0.75f, 0 }, { -0.25f, -0.75f, 0 }, { -0.75f, -0.25f, 0 }, { 0.25f, 0.25f, 0 },
        { 0.75f, 0.25f, 0 }, { 0.25f, 0.75f, 0 }, { 0.75f, 0.75f, 0 } };
    combined->SetVertices(vertices.data(), vertices.size());
    combined->SetSubMeshCount(2);
    const UInt16 first[] = { 0, 1, 2 };
    const UInt16 second[] = { 3, 4, 5, 6 };
    combined->SetIndicesUInt16(first, 3, 0, true);
    combined->SetIndicesUInt16(second, 4, 1, true);
    MeshRenderer* a = NewRenderer(combined);
    MeshRenderer* b = NewRenderer(combined);
    a->SetSubsetIndices({ 0 });
    b->SetSubsetIndices({ 1 });
    ASSERT_EQ(a->GetStaticBatchMesh(), combined->GetInstanceID());

    const std::vector<MeshBatchEntry> entries = { Entry(a, Matrix4x4f::identity, kNoScaleTransform, 0),
        Entry(b, Matrix4x4f::identity, kNoScaleTransform, 1) };
    EXPECT_EQ(DrawCalls(entries, Bindings(kPosition)), 1);
    // The odd strip is padded and the next joined through degenerate triangles.
    EXPECT_EQ(MeshBatching::ReserveIndexBuffer(), (std::vector<uint16_t> { 0, 1, 2, 2, 2, 3, 3, 4, 5, 6 }));
    const auto [batched, oneByOne] = BatchedAndOneByOne(entries, Bindings(kPosition));
    EXPECT_TRUE(SamePicture(oneByOne, batched));
}

TEST(BatchIndices, AppendIndicesJoinsStripsAndLeavesListsAlone)
{
    struct Case
    {
        const char* name;
        std::vector<uint16_t> list;
        std::vector<UInt16> indices;
        bool strip;
        std::vector<uint16_t> expected;
    };
    const Case cases[] = {
        { "a list onto a list", { 0, 1, 2 }, { 3, 4, 5 }, false, { 0, 1, 2, 3, 4, 5 } },
        { "an odd strip onto nothing", {}, { 3, 4, 5 }, true, { 3, 4, 5, 5 } },
        { "an even strip onto a strip", { 0, 1, 2, 2 }, { 3, 4, 5, 6 }, true, { 0, 1, 2, 2, 2, 3, 3, 4, 5, 6 } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The submesh sits behind two other indices in the index buffer.
        std::vector<UInt16> buffer = { 90, 91 };
        buffer.insert(buffer.end(), c.indices.begin(), c.indices.end());
        SubMesh submesh;
        submesh.firstByte = 4;
        submesh.indexCount = static_cast<UInt32>(c.indices.size());
        submesh.isTriStrip = c.strip;
        submesh.vertexCount = 17;
        std::vector<uint16_t> list = c.list;
        EXPECT_EQ(MeshBatching::AppendIndices(list, submesh, reinterpret_cast<const uint8_t*>(buffer.data())), 17);
        EXPECT_EQ(list, c.expected);
    }
}

// A 5-index strip appended to a strip batch whose last index is 7, at vertex
// total 10: 7, 10, the five indices + 10, the last again.
TEST_F(MeshBatchingTest, AppendMeshToBatchJoinsAStripAndMovesItsVertices)
{
    Mesh* mesh = NewMesh("Strip");
    const std::vector<Vector3f> vertices = { { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { 1, 1, 0 }, { 0, 2, 0 } };
    mesh->SetVertices(vertices.data(), vertices.size());
    const UInt16 strip[] = { 0, 1, 2, 3, 4 };
    mesh->SetIndicesUInt16(strip, 5, 0, true);

    std::vector<uint16_t> indices = { 5, 6, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    std::vector<Vector3f> out(5);
    uint8_t* vertexAt = reinterpret_cast<uint8_t*>(out.data());
    uint16_t* indexAt = indices.data() + 3;
    int vertexTotal = 10, indexTotal = 3;
    MeshBatching::AppendMeshToBatch(vertexAt, indexAt, vertexTotal, indexTotal, Translation(2, 3), *mesh, mesh->GetSubMesh(0),
        Bindings(kPosition), 12);
    EXPECT_EQ(indices, (std::vector<uint16_t> { 5, 6, 7, 7, 10, 10, 11, 12, 13, 14, 14, 0 }));
    EXPECT_EQ(indexTotal, 11);
    EXPECT_EQ(vertexTotal, 15);
    EXPECT_EQ(indexAt, indices.data() + 11);
    EXPECT_EQ(vertexAt, reinterpret_cast<uint8_t*>(out.data() + 5));
    for (size_t i = 0; i < vertices.size(); ++i)
        EXPECT_EQ(out[i], vertices[i] + Vector3f(2, 3, 0));
}

// Small coloured quads and strips, moved and scaled, drawn batched (their
// vertices transformed on the processor) and one by one (by the device):
// the same picture.
TEST_F(MeshBatchingTest, ABatchedFrameEqualsTheOneByOneFrame)
{
    Mesh* quad = NewMesh("Quad");
    const std::vector<Vector3f> corners = { { 0, 0, 0 }, { 0.25f, 0, 0 }, { 0, 0.25f, 0 }, { 0.25f, 0.25f, 0 } };
    quad->SetVertices(corners.data(), corners.size());
    const std::vector<ColorRGBAf> colors = { { 1, 0, 0, 1 }, { 0, 1, 0, 1 }, { 0, 0, 1, 1 }, { 1, 1, 1, 1 } };
    quad->SetColors(colors.data(), colors.size());
    const UInt16 list[] = { 0, 1, 2, 2, 1, 3 };
    quad->SetIndicesUInt16(list, 6, 0, false);
    Mesh* strip = NewMesh("Strip");
    strip->SetVertices(corners.data(), corners.size());
    strip->SetColors(colors.data(), colors.size());
    const UInt16 zigzag[] = { 0, 1, 2, 3 };
    strip->SetIndicesUInt16(zigzag, 4, 0, true);

    std::vector<MeshBatchEntry> lists, strips;
    for (int i = 0; i < 6; ++i)
    {
        Matrix4x4f place = Translation(-0.875f + 0.375f * static_cast<float>(i % 3), -0.875f + 0.5f * static_cast<float>(i / 3));
        if (i == 4)
            place.Scale(Vector3f(2, 2, 2));
        lists.push_back(Entry(NewRenderer(quad), place, i == 4 ? kUniformScaleTransform : kNoScaleTransform));
        strips.push_back(Entry(NewRenderer(strip), Translation(0.125f + 0.25f * static_cast<float>(i % 3), 0.25f * static_cast<float>(i / 3))));
    }
    const ChannelBindings bindings = Bindings(kPosition | kColor);
    // The scaled quad has its own transform kind: two runs of lists, one of strips.
    EXPECT_EQ(DrawCalls(lists, bindings), 3);
    EXPECT_EQ(DrawCalls(strips, bindings), 1);
    for (const std::vector<MeshBatchEntry>* entries : { &lists, &strips })
    {
        const auto [batched, oneByOne] = BatchedAndOneByOne(*entries, bindings);
        EXPECT_TRUE(SamePicture(oneByOne, batched));
    }
}

// Many meshes of many vertices and few triangles: 150 meshes of 900
// positions with the one triangle 0, 1, 899 each fit the index limit in one
// run (4 + 149 x 6 = 898), but their 135,000 vertices cannot all be named by
// 16-bit indices. Runs end before 65,536 vertices (72 meshes), so the frame
// is the one the meshes make one by one.
TEST_F(MeshBatchingTest, RunsEndBeforeTheirVerticesOutgrowSixteenBitIndices)
{
    const int kMeshes = 150, kVertices = 900;
    std::vector<MeshBatchEntry> entries;
    for (int i = 0; i < kMeshes; ++i)
    {
        // A triangle over pixel (i % 15, i / 15) of the 16 x 16 target, its
        // third corner the mesh's last vertex; the other vertices lie on the first.
        const float x = static_cast<float>(i % 15), y = static_cast<float>(i / 15);
        auto clip = [](float pixel) { return pixel / 8.0f - 1.0f; };
        std::vector<Vector3f> vertices(kVertices, Vector3f(clip(x - 0.25f), clip(y - 0.25f), 0));
        vertices[1] = Vector3f(clip(x + 1.5f), clip(y - 0.25f), 0);
        vertices[kVertices - 1] = Vector3f(clip(x - 0.25f), clip(y + 1.5f), 0);
        Mesh* mesh = NewMesh("Sparse");
        mesh->SetVertices(vertices.data(), vertices.size());
        const UInt16 triangle[] = { 0, 1, static_cast<UInt16>(kVertices - 1) };
        mesh->SetIndicesUInt16(triangle, 3, 0, false);
        entries.push_back(Entry(NewRenderer(mesh)));
    }
    const ChannelBindings positions = Bindings(kPosition);
    EXPECT_EQ(DrawCalls(entries, positions), 3);
    const auto [batched, oneByOne] = BatchedAndOneByOne(entries, positions);
    EXPECT_TRUE(SamePicture(oneByOne, batched));
}
