// The render loop: which passes draw, the two orders of the passes, the split
// at queue 2500, the drawables at render queues and per-renderer properties.

#include "Runtime/Camera/RenderLoops/VertexLitRenderLoop.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/GfxDevice/opengles/GLESRecorder.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Shaders/MatscriptPass.h"

#include <GLES/gl.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>

namespace
{
const char* const kTwoPassShaderSource = R"(
Shader "Test/TwoPasses" {
    Properties { _Color ("Colour", Color) = (1, 1, 1, 1) }
    SubShader {
        Pass { Lighting Off }
        Pass { Lighting Off }
    }
})";

// Draws mark their turn with a viewport the scene never uses.
struct MarkingRenderable : Renderable
{
    void Render() override { gGfxDevice->SetViewport(1, 2, 3, 4); }
};

// The render queues the draws of a frame came in ("2000", "3000") and the
// marks of the drawables ("mark").
std::vector<std::string> DrawSequence(const GLESRecorder& recorder, const std::vector<std::string>& queueOfDraw)
{
    std::vector<std::string> sequence;
    size_t draw = 0;
    for (const GLESRecorder::Call& call : recorder.GetCalls())
    {
        const std::string name = call.name;
        if (name == "glViewport" && call.arguments == "1, 2, 3, 4")
            sequence.push_back("mark");
        else if (name.rfind("glDraw", 0) == 0)
            sequence.push_back(draw < queueOfDraw.size() ? queueOfDraw[draw++] : "?");
    }
    return sequence;
}

std::vector<std::pair<int, int>> Sorted(std::vector<RenderPassEntry> entries, const RenderObjectDataContainer& objects, bool opaque)
{
    if (opaque)
        std::sort(entries.begin(), entries.end(), CompareOpaquePassEntries { &objects });
    else
        std::sort(entries.begin(), entries.end(), CompareTransparentPassEntries { &objects });
    std::vector<std::pair<int, int>> order;
    for (const RenderPassEntry& entry : entries)
        order.emplace_back(entry.objectIndex, entry.flags & kPassEntryPassIndexMask);
    return order;
}

// The order the render loop draws in (its sorter, not the comparators).
std::vector<std::pair<int, int>> DrawnOrder(std::vector<RenderPassEntry> entries, const RenderObjectDataContainer& objects, bool opaque)
{
    PassEntrySorter sorter;
    sorter.Sort(entries, objects, opaque);
    std::vector<std::pair<int, int>> order;
    for (const RenderPassEntry& entry : entries)
        order.emplace_back(entry.objectIndex, entry.flags & kPassEntryPassIndexMask);
    return order;
}
} // namespace

TEST(ShouldRenderPass, LightModesAndRequirementsChooseThePasses)
{
    struct Case
    {
        int options, requirements, lightMode;
        bool lightmapped, rgbm, drawn;
    };
    const Case cases[] = {
        { 0, 0, Matscript::kLightModeAlways, false, false, true },
        { 0, 0, Matscript::kLightModeAlways, true, true, true },
        { 0, 0, Matscript::kLightModeVertex, false, false, true },
        { 0, 0, Matscript::kLightModeVertex, true, false, false },
        { 0, 0, Matscript::kLightModeVertexLM, true, false, true },
        { 0, 0, Matscript::kLightModeVertexLM, true, true, false },
        { 0, 0, Matscript::kLightModeVertexLM, false, false, false },
        { 0, 0, Matscript::kLightModeVertexLMRGBM, true, true, true },
        { 0, 0, Matscript::kLightModeVertexLMRGBM, true, false, false },
        { 0, 0, Matscript::kLightModeForwardBase, false, false, false },
        { 0, 0, Matscript::kLightModeShadowCaster, false, false, false },
        { 0, 1, Matscript::kLightModeAlways, false, false, false },
        { 1, 1, Matscript::kLightModeAlways, false, false, true },
        { 1, 2, Matscript::kLightModeAlways, false, false, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShouldRenderPass(c.options, c.requirements, c.lightMode, c.lightmapped, c.rgbm), c.drawn)
            << "options " << c.options << " requirements " << c.requirements << " light mode " << c.lightMode << " lightmapped " << c.lightmapped;
}

TEST_F(CameraTest, PassesAreOrderedForSharedSetUpsOpaqueNearFirstTransparentFarFirst)
{
    Shader* shader = NewShaderFromSource(kOpaqueShaderSource);
    Quarn::Material* older = NewMaterial(shader, ColorRGBAf(1, 1, 1, 1));
    Quarn::Material* newer = NewMaterial(shader, ColorRGBAf(1, 1, 1, 1));
    ASSERT_LT(newer->GetInstanceID(), older->GetInstanceID()) << "run-time IDs count down";
    const auto object = [&](int queue, Quarn::Material* material, float distance, int slot = 0, int batch = 0) {
        return RenderObjectData { material, static_cast<SInt16>(queue), 0, slot, batch, distance, 0.0f, nullptr, shader, nullptr, 0, 0 };
    };
    const auto first = [](int index, int pass) { return RenderPassEntry { index, pass | kPassEntryFirstPass }; };
    const auto multi = [](int index, int pass, bool isFirst) {
        return RenderPassEntry { index, pass | kPassEntryMultiPass | (isFirst ? kPassEntryFirstPass : 0) };
    };

    struct Case
    {
        const char* name;
        RenderObjectDataContainer objects;
        std::vector<RenderPassEntry> entries;
        std::vector<std::pair<int, int>> opaque;
        std::vector<std::pair<int, int>> transparent;
    };
    const Case cases[] = {
        { "queue first, then near first (opaque) or far first (transparent)",
          { object(2000, older, -9), object(2000, older, -1), object(1000, older, -20) },
          { first(0, 0), first(1, 0), first(2, 0) },
          { { 2, 0 }, { 1, 0 }, { 0, 0 } },
          { { 2, 0 }, { 0, 0 }, { 1, 0 } } },
        { "every first pass of a queue before any second pass",
          { object(2000, older, -1), object(2000, older, -5), object(2000, older, -9) },
          { multi(0, 0, true), multi(0, 1, false), first(1, 0), first(2, 0) },
          { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 0, 1 } },
          { { 2, 0 }, { 1, 0 }, { 0, 0 }, { 0, 1 } } },
        { "slots, then materials, then distance",
          { object(2000, older, -1, 1), object(2000, older, -9, 0), object(2000, newer, -20, 0) },
          { first(0, 0), first(1, 0), first(2, 0) },
          { { 2, 0 }, { 1, 0 }, { 0, 0 } },
          { { 2, 0 }, { 1, 0 }, { 0, 0 } } },
        { "static batches group before materials, slots ignored within",
          { object(2000, older, -1, 0, 7), object(2000, newer, -9, 3, 7), object(2000, older, -2, 0, 0) },
          { first(0, 0), first(1, 0), first(2, 0) },
          { { 2, 0 }, { 1, 0 }, { 0, 0 } },
          { { 1, 0 }, { 2, 0 }, { 0, 0 } } },
        { "equal objects keep the visible list's order",
          { object(3000, older, -4), object(3000, older, -4), object(3000, older, -4) },
          { first(2, 0), first(0, 0), first(1, 0) },
          { { 0, 0 }, { 1, 0 }, { 2, 0 } },
          { { 0, 0 }, { 1, 0 }, { 2, 0 } } },
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Sorted(c.entries, c.objects, true), c.opaque) << c.name;
        EXPECT_EQ(Sorted(c.entries, c.objects, false), c.transparent) << c.name;
        EXPECT_EQ(DrawnOrder(c.entries, c.objects, true), c.opaque) << c.name;
        EXPECT_EQ(DrawnOrder(c.entries, c.objects, false), c.transparent) << c.name;
    }
}

// The loop's sorter against the comparators over lists full of ties: few
// queues, distances (with both zeros and a negative queue), slots, static
// batches, materials and passes, entries in object order and shuffled, and
// one sorter reused across lists of different sizes. The last rounds put
// every object at one queue and depth, as sprites are, where only the
// groups order the entries.
TEST_F(CameraTest, TheDrawingOrderIsTheComparatorsOrder)
{
    Shader* shader = NewShaderFromSource(kOpaqueShaderSource);
    Quarn::Material* materials[] = { NewMaterial(shader, ColorRGBAf(1, 1, 1, 1)), NewMaterial(shader, ColorRGBAf(1, 1, 1, 1)),
        NewMaterial(shader, ColorRGBAf(1, 1, 1, 1)) };
    const int queues[] = { 2000, 1000, -5, 2000, 3000 };
    const float distances[] = { -1.0f, -0.0f, 0.0f, -5.0f, 2.5f, -1.0f };
    const int batches[] = { 0, 0, 7, -3 };
    std::mt19937 random(74);
    const auto pick = [&random](const auto& values) { return values[random() % std::size(values)]; };
    PassEntrySorter sorter;
    for (int round = 0; round < 56; ++round)
    {
        const int count = 1 + static_cast<int>(random() % (round < 20 ? 12 : 400));
        const bool oneDepth = round >= 40;
        RenderObjectDataContainer objects;
        std::vector<RenderPassEntry> entries;
        for (int i = 0; i < count; ++i)
        {
            const int queue = oneDepth ? 2000 : pick(queues);
            const float distance = oneDepth ? (i % 2 == 0 ? 0.0f : -0.0f) : pick(distances);
            objects.push_back(RenderObjectData { pick(materials), static_cast<SInt16>(queue), 0, static_cast<int>(random() % 2), pick(batches),
                distance, 0.0f, nullptr, shader, nullptr, 0, 0 });
            const bool two = random() % 3 == 0;
            entries.push_back(RenderPassEntry { i, (two ? kPassEntryMultiPass : 0) | kPassEntryFirstPass });
            if (two)
                entries.push_back(RenderPassEntry { i, 1 | kPassEntryMultiPass });
        }
        if (round % 2 == 1)
            std::shuffle(entries.begin(), entries.end(), random);
        for (bool opaque : { true, false })
        {
            std::vector<RenderPassEntry> drawn = entries;
            sorter.Sort(drawn, objects, opaque);
            std::vector<std::pair<int, int>> order;
            for (const RenderPassEntry& entry : drawn)
                order.emplace_back(entry.objectIndex, entry.flags & kPassEntryPassIndexMask);
            EXPECT_EQ(order, Sorted(entries, objects, opaque)) << "round " << round << (opaque ? " opaque" : " transparent");
        }
    }
}

TEST_F(CameraTest, Queue2500IsOpaqueAndDrawablesComeAtTheirQueues)
{
    Camera* camera = NewCamera("camera", Vector3f(0, 0, -10));
    camera->SetClearFlags(Camera::kClearSolidColor);
    Shader* shader = NewShaderFromSource(kOpaqueShaderSource);
    Mesh* cube = NewCubeMesh();
    const auto add = [&](const char* name, int queue, float x) {
        Quarn::Material* material = NewMaterial(shader, ColorRGBAf(1, 1, 1, 1));
        material->SetCustomRenderQueue(queue);
        NewMeshObject(name, cube, { material }, Vector3f(x, 0, 0));
    };
    add("2500", 2500, -2);
    add("2501", 2501, 0);
    add("2999", 2999, 2);
    add("3000", 3000, 3);
    MarkingRenderable halo;
    Manager().AddRenderable(&halo, 3000);
    GLESRecorder recorder;
    RenderFrame();
    EXPECT_EQ(camera->GetRenderLoop().GetOpaqueObjects().size(), 1u);
    EXPECT_EQ(camera->GetRenderLoop().GetOpaqueObjects()[0].queue, 2500);
    EXPECT_EQ(camera->GetRenderLoop().GetTransparentObjects().size(), 3u);
    EXPECT_EQ(DrawSequence(recorder, { "2500", "2501", "2999", "3000" }),
              (std::vector<std::string> { "2500", "2501", "2999", "mark", "3000" }));

    // Without transparent objects at or above its queue, the drawable comes
    // at the end of the transparent list.
    Manager().RemoveRenderable(&halo);
    Manager().AddRenderable(&halo, 4000);
    recorder.Clear();
    RenderFrame();
    EXPECT_EQ(DrawSequence(recorder, { "2500", "2501", "2999", "3000" }),
              (std::vector<std::string> { "2500", "2501", "2999", "3000", "mark" }));
    Manager().RemoveRenderable(&halo);
}

TEST_F(CameraTest, PerRendererPropertiesNeverShareThePreviousSetUp)
{
    Camera* camera = NewCamera("camera", Vector3f(0, 0, -10));
    camera->SetClearFlags(Camera::kClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    Quarn::Material* material = NewMaterial(NewShaderFromSource(kOpaqueShaderSource), ColorRGBAf(1, 0, 0, 1));
    Mesh* cube = NewCubeMesh();
    // Nearer, so drawn first.
    NewMeshObject("plain", cube, { material }, Vector3f(-2, 0, -2));
    MeshRenderer* overridden = NewMeshObject("overridden", cube, { material }, Vector3f(2, 0, 0));
    auto overrides = std::make_unique<PropertyOverrideList>();
    ASSERT_TRUE(overrides->AddVector(FastPropertyName("_Color"), Vector4f(0, 1, 0, 1)));
    overridden->SetPropertyOverrides(std::move(overrides));
    RenderFrame();
    // Had the overridden one shared the plain one's set-up, it would be red.
    EXPECT_EQ(WindowPixel(27, 30), (Rgba { 255, 0, 0, 255 }));
    EXPECT_EQ(WindowPixel(50, 30), (Rgba { 0, 255, 0, 255 }));
}

TEST_F(CameraTest, EachAcceptedPassOfAnObjectDraws)
{
    Camera* camera = NewCamera("camera", Vector3f(0, 0, -10));
    camera->SetClearFlags(Camera::kClearSolidColor);
    Quarn::Material* twoPasses = NewMaterial(NewShaderFromSource(kTwoPassShaderSource), ColorRGBAf(1, 1, 1, 1));
    Quarn::Material* onePass = NewMaterial(NewShaderFromSource(kOpaqueShaderSource), ColorRGBAf(1, 1, 1, 1));
    Mesh* cube = NewCubeMesh();
    NewMeshObject("two", cube, { twoPasses }, Vector3f(-2, 0, 0));
    NewMeshObject("one", cube, { onePass }, Vector3f(2, 0, 0));
    GLESRecorder recorder;
    RenderFrame();
    EXPECT_EQ(recorder.Count("glDrawElements"), 3);
}

// Objects of two shaders in turn, each with a material of its own: every
// object draws its own shader's passes, whichever shader came before it (a
// one-pass object first and last: a second pass asked of its shader would
// not draw, but one of the others' missing would).
TEST_F(CameraTest, ObjectsOfShadersInTurnDrawTheirOwnPasses)
{
    Camera* camera = NewCamera("camera", Vector3f(0, 0, -10));
    camera->SetClearFlags(Camera::kClearSolidColor);
    Shader* twoPasses = NewShaderFromSource(kTwoPassShaderSource);
    Shader* onePass = NewShaderFromSource(kOpaqueShaderSource);
    Mesh* cube = NewCubeMesh();
    Shader* const order[] = { onePass, twoPasses, twoPasses, onePass, twoPasses, onePass };
    int passes = 0;
    for (int i = 0; i < 6; ++i)
    {
        Shader* shader = order[i];
        NewMeshObject("object", cube, { NewMaterial(shader, ColorRGBAf(1, 1, 1, 1)) }, Vector3f(static_cast<float>(i) - 2.5f, 0, 0));
        passes += shader == twoPasses ? 2 : 1;
    }
    GLESRecorder recorder;
    RenderFrame();
    EXPECT_EQ(recorder.Count("glDrawElements"), passes);
}

// The cull record keeps a copy of what drawing reads of its renderer. A
// renderer changed after cameras have seen it must draw as a renderer made
// in its new state does: the same pixels, and the same lightmap data in the
// render list (a lightmap index without lightmaps draws nothing different).
// Each case changes the picture or that data, so a stale copy shows. One
// case changes the material after the camera culled, before it draws. The
// record also keeps the mesh drawn, which batches read: every case runs
// with dynamic batching off and on (the subject then joins its neighbour's
// batch), and the mesh cases swap, destroy and edit the mesh and change the
// scale that picks its scaled copy. A batch that was built is drawn again
// from what it built while its entries stand still: the cases that move
// the subject, change its mesh or its submesh, or take it out of or add it
// to a batch of others show when that is drawn stale.
TEST_F(CameraTest, ARendererChangedBetweenFramesDrawsAsAFreshOne)
{
    GameManager* const previousSettings = GetManagerTable().managers[kBuildSettingsManager];
    BuildSettings* settings = static_cast<BuildSettings*>(CreateDefaultGameManager(BuildSettings::GetClassIDStatic()));
    GetManagerTable().managers[kBuildSettingsManager] = settings;
    Camera* camera = NewCamera("camera", Vector3f(0, 0, -10));
    camera->SetClearFlags(Camera::kClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    camera->SetCullingMask(~(1u << 5));
    Shader* shader = NewShaderFromSource(kOpaqueShaderSource);
    Quarn::Material* red = NewMaterial(shader, ColorRGBAf(1, 0, 0, 1));
    Quarn::Material* green = NewMaterial(shader, ColorRGBAf(0, 1, 0, 1));
    Mesh* cube = NewCubeMesh();
    Mesh* triangle = NewTriangleMesh(1);
    // Two squares side by side facing the camera, one submesh each, with
    // the cube's channels (so that it batches with the cube).
    Mesh* twoSquares = NewObject<Mesh>();
    twoSquares->SetDefaults();
    twoSquares->Awake(kAwakeCreatedAtRunTime);
    {
        std::vector<Vector3f> vertices, normals;
        std::vector<Vector2f> uv;
        for (const float left : { -0.5f, 0.0f })
        {
            for (const Vector2f& corner : { Vector2f(0, -0.5f), Vector2f(0.5f, -0.5f), Vector2f(0.5f, 0.5f), Vector2f(0, 0.5f) })
            {
                vertices.push_back(Vector3f(left + corner.x, corner.y, 0));
                normals.push_back(Vector3f(0, 0, -1));
                uv.push_back(Vector2f(corner.x * 2, corner.y + 0.5f));
            }
        }
        ASSERT_TRUE(twoSquares->SetVertices(vertices.data(), vertices.size()));
        ASSERT_TRUE(twoSquares->SetNormals(normals.data(), normals.size()));
        ASSERT_TRUE(twoSquares->SetUv(uv.data(), uv.size()));
        twoSquares->SetSubMeshCount(2);
        for (unsigned square = 0; square < 2; ++square)
        {
            const UInt16 base = static_cast<UInt16>(square * 4);
            const UInt16 indices[6] = { UInt16(base + 3), UInt16(base + 2), base, UInt16(base + 2), UInt16(base + 1), base };
            ASSERT_TRUE(twoSquares->SetIndicesUInt16(indices, 6, square, false));
        }
        twoSquares->RecalculateBounds();
    }
    // A neighbour of the same material, drawn first, whose set-up the
    // subject shares unless something sets it apart.
    NewMeshObject("neighbour", cube, { red }, Vector3f(-2, 0, -2));

    struct Case
    {
        const char* name;
        std::function<void(MeshRenderer&)> change;
        // Per-renderer properties are written into the material: the
        // subject then has one of its own in each run.
        bool ownMaterial = false;
        // Changed between the camera's cull and its drawing.
        bool whileDrawing = false;
        // The subject draws a cube of its own (the change may destroy or edit it).
        bool ownMesh = false;
        // Done to the subject when it is made, before any frame.
        std::function<void(MeshRenderer&)> setUp = {};
        // A red cube set up as the subject, drawn before it: a scaled
        // subject then still joins a batch.
        bool companion = false;
        // A second red cube beside the neighbour: without the subject the
        // two still batch, so the subject leaves or joins a batch of others.
        bool secondNeighbour = false;
    };
    const auto scale = [](MeshRenderer& r, const Vector3f& s) { r.GetGameObject().QueryComponent<Transform>()->SetLocalScale(s); };
    // Moves the mesh's vertices in place: the same mesh, other contents.
    const auto edit = [](MeshRenderer& r) {
        Mesh& mesh = *r.GetCachedMesh();
        std::vector<Vector3f> vertices = mesh.GetVertices();
        for (Vector3f& v : vertices)
            v = v * 0.5f + Vector3f(0.25f, 0.25f, 0.0f);
        mesh.SetVertices(vertices.data(), vertices.size());
        mesh.RecalculateBounds();
    };
    const Case cases[] = {
        { "material", [&](MeshRenderer& r) { r.SetMaterial(PPtr<Quarn::Material>(green), 0); } },
        { "two slots",
            [&](MeshRenderer& r) {
                r.SetMaterialCount(2);
                r.SetMaterial(PPtr<Quarn::Material>(green), 0);
                r.SetMaterial(PPtr<Quarn::Material>(green), 1);
            } },
        { "per-renderer properties",
            [&](MeshRenderer& r) {
                auto overrides = std::make_unique<PropertyOverrideList>();
                overrides->AddVector(FastPropertyName("_Color"), Vector4f(0, 0, 1, 1));
                r.SetPropertyOverrides(std::move(overrides));
            },
            true },
        { "lightmap index", [&](MeshRenderer& r) { r.SetLightmapIndex(3); } },
        { "lightmap tiling", [&](MeshRenderer& r) { r.SetLightmapTilingOffset(Vector4f(2, 2, 0.5f, 0)); } },
        { "moved", [&](MeshRenderer& r) { r.GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(1, 1, 0)); } },
        { "mesh", [&](MeshRenderer& r) { r.SetSharedMesh(PPtr<Mesh>(triangle)); } },
        { "disabled", [&](MeshRenderer& r) { r.SetEnabled(false); } },
        { "layer", [&](MeshRenderer& r) { r.GetGameObject().SetLayer(5); } },
        { "material after the cull", [&](MeshRenderer& r) { r.SetMaterial(PPtr<Quarn::Material>(green), 0); }, false, true },
        { "mesh after the cull", [&](MeshRenderer& r) { r.SetSharedMesh(PPtr<Mesh>(triangle)); }, false, true },
        { "mesh destroyed", [&](MeshRenderer& r) { DestroyObjectImmediately(r.GetCachedMesh()); }, false, false, true },
        { "mesh edited", edit, false, false, true },
        { "mesh edited under a non-uniform scale", edit, false, false, true, [&](MeshRenderer& r) { scale(r, Vector3f(1.5f, 1, 1)); }, true },
        { "non-uniform scale", [&](MeshRenderer& r) { scale(r, Vector3f(1.5f, 0.5f, 1)); } },
        { "non-uniform scale changed", [&](MeshRenderer& r) { scale(r, Vector3f(0.5f, 1.5f, 1)); }, false, false, false,
            [&](MeshRenderer& r) { scale(r, Vector3f(1.5f, 0.5f, 1)); } },
        { "uniform scale again", [&](MeshRenderer& r) { scale(r, Vector3f(1, 1, 1)); }, false, false, false,
            [&](MeshRenderer& r) { scale(r, Vector3f(1.5f, 0.5f, 1)); } },
        { "disabled beside two", [&](MeshRenderer& r) { r.SetEnabled(false); }, false, false, false, {}, false, true },
        { "enabled beside two", [&](MeshRenderer& r) { r.SetEnabled(true); }, false, false, false, [&](MeshRenderer& r) { r.SetEnabled(false); },
            false, true },
        // The red slot draws the other square: the same mesh and place,
        // another submesh.
        { "red slot's submesh", [&](MeshRenderer& r) {
              r.SetMaterial(PPtr<Quarn::Material>(red), 0);
              r.SetMaterial(PPtr<Quarn::Material>(green), 1);
          },
            false, false, false,
            [&](MeshRenderer& r) {
                r.SetSharedMesh(PPtr<Mesh>(twoSquares));
                r.SetMaterialCount(2);
                r.SetMaterial(PPtr<Quarn::Material>(green), 0);
                r.SetMaterial(PPtr<Quarn::Material>(red), 1);
            } },
    };
    struct Frame
    {
        std::vector<uint8_t> pixels;
        // The subject's lightmap index and whether it counts as plain, -2
        // when it is not in the render list.
        int lightmapIndex = -2;
        bool plain = false;
        // Draw calls: the subject batches as a fresh one would.
        int draws = 0;
        // The subject's record in the render list was brought up to date
        // by the cull, so the render list and the batcher read it rather
        // than the renderer.
        bool recordCurrent = false;
        bool operator==(const Frame&) const = default;
    };
    const auto frame = [&](MeshRenderer* subject, const std::function<void()>& afterCull) {
        BeginFrame();
        camera->Cull();
        if (afterCull)
            afterCull();
        GLESRecorder recorder;
        camera->Render(Camera::kRenderFlagSetRenderTarget, nullptr, std::string());
        Frame result { ReadWindow() };
        result.draws = recorder.Count("glDrawElements") + recorder.Count("glDrawArrays");
        for (const RenderObjectData& object : camera->GetRenderLoop().GetOpaqueObjects())
        {
            if (object.renderer == static_cast<BaseRenderer*>(subject))
            {
                result.lightmapIndex = object.lightmapIndex;
                result.plain = (object.drawFlags & kDrawInfoPlain) != 0;
                result.recordCurrent = (object.cullInfo->m_Flags & (kCullInfoMatrixDirty | kCullInfoBoundsDirty | kCullInfoDrawDirty)) == 0;
            }
        }
        return result;
    };
    for (const bool batching : { false, true })
    {
        settings->SetEnableDynamicBatching(batching);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + (batching ? ", batching" : ""));
            const auto material = [&]() { return c.ownMaterial ? NewMaterial(shader, ColorRGBAf(1, 0, 0, 1)) : red; };
            const auto subject = [&]() {
                MeshRenderer* renderer = NewMeshObject("subject", c.ownMesh ? NewCubeMesh() : cube, { material() }, Vector3f(2, 0, 0));
                if (c.setUp)
                    c.setUp(*renderer);
                return renderer;
            };
            MeshRenderer* companion = nullptr;
            if (c.companion)
            {
                companion = NewMeshObject("companion", cube, { red }, Vector3f(-2, 2, -2));
                c.setUp(*companion);
            }
            MeshRenderer* second = c.secondNeighbour ? NewMeshObject("second neighbour", cube, { red }, Vector3f(0, -2, -2)) : nullptr;
            // Each half starts without batches kept from the other, which
            // would otherwise stand in for either one's.
            MeshRenderer::ForgetBuiltBatches();
            MeshRenderer* seen = subject();
            frame(seen, {});
            const Frame before = frame(seen, {});
            const Frame changed = c.whileDrawing ? frame(seen, [&]() { c.change(*seen); }) : (c.change(*seen), frame(seen, {}));
            DestroyObjectImmediately(&seen->GetGameObject());

            MeshRenderer::ForgetBuiltBatches();
            MeshRenderer* fresh = subject();
            c.change(*fresh);
            frame(fresh, {});
            const Frame expected = frame(fresh, {});
            DestroyObjectImmediately(&fresh->GetGameObject());
            if (companion != nullptr)
                DestroyObjectImmediately(&companion->GetGameObject());
            if (second != nullptr)
                DestroyObjectImmediately(&second->GetGameObject());

            EXPECT_TRUE(changed.pixels == expected.pixels) << "the changed renderer's pixels";
            EXPECT_EQ(changed.lightmapIndex, expected.lightmapIndex);
            EXPECT_EQ(changed.plain, expected.plain);
            EXPECT_EQ(changed.draws, expected.draws);
            // A change after the cull is the next cull's to take up.
            if (!c.whileDrawing)
            {
                EXPECT_EQ(changed.recordCurrent, expected.recordCurrent);
            }
            EXPECT_FALSE(changed == before) << "the change shows";
        }
    }
    GetManagerTable().managers[kBuildSettingsManager] = previousSettings;
    DeleteObjectLowLevel(settings);
}

// A batch whose subject moves every frame is checked and kept less and
// less often, and while it is not, it is built afresh: each frame shows
// where the subject is, however long it has been moving (back and forth
// between two places, so that a batch kept in one matches every other
// frame), and once it stands still again.
TEST_F(CameraTest, ABatchThatKeepsMovingDrawsWhereItsEntriesAreEveryFrame)
{
    GameManager* const previousSettings = GetManagerTable().managers[kBuildSettingsManager];
    BuildSettings* settings = static_cast<BuildSettings*>(CreateDefaultGameManager(BuildSettings::GetClassIDStatic()));
    GetManagerTable().managers[kBuildSettingsManager] = settings;
    settings->SetEnableDynamicBatching(true);
    Camera* camera = NewCamera("camera", Vector3f(0, 0, -10));
    camera->SetClearFlags(Camera::kClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    Quarn::Material* red = NewMaterial(NewShaderFromSource(kOpaqueShaderSource), ColorRGBAf(1, 0, 0, 1));
    Mesh* cube = NewCubeMesh();
    NewMeshObject("neighbour", cube, { red }, Vector3f(-2, 0, -2));
    Transform* subject = NewMeshObject("subject", cube, { red }, Vector3f(2, 0, 0))->GetGameObject().QueryComponent<Transform>();
    const Vector3f places[2] = { Vector3f(2, 0, 0), Vector3f(2, 1.5f, 0) };
    const auto frame = [&]() {
        BeginFrame();
        camera->Cull();
        GLESRecorder recorder;
        camera->Render(Camera::kRenderFlagSetRenderTarget, nullptr, std::string());
        EXPECT_EQ(recorder.Count("glDrawElements"), 1) << "the two cubes batch";
        return ReadWindow();
    };
    std::vector<uint8_t> expected[2];
    for (int place = 0; place < 2; ++place)
    {
        MeshRenderer::ForgetBuiltBatches();
        subject->SetPosition(places[place]);
        expected[place] = frame();
    }
    ASSERT_NE(expected[0], expected[1]);
    MeshRenderer::ForgetBuiltBatches();
    // Past the longest pause twice over, then standing still.
    for (int i = 0; i < 160; ++i)
    {
        const int place = i < 150 ? i % 2 : 0;
        subject->SetPosition(places[place]);
        EXPECT_TRUE(frame() == expected[place]) << "frame " << i;
    }
    GetManagerTable().managers[kBuildSettingsManager] = previousSettings;
    DeleteObjectLowLevel(settings);
}

// A camera whose view, visible records, materials and shaders are what they
// were keeps its lists and their sorted passes from the frame before. Each
// case changes one thing the lists or their order read between a camera's
// frames (two before it, so that the second already kept the first's): the
// frame after draws what a fresh camera's first frame of the changed scene
// does, call for call. Opaque cubes come in two materials in turn. Two
// half-transparent boxes in two colours overlap: the one to the left is in
// front and, at first, the farther from the camera (drawn first); the camera
// moving left or turning orthographic (then only depth counts), or the box
// moving in, makes it the nearer.
TEST_F(CameraTest, AFrameAfterAChangeDrawsWhatAFreshCameraWould)
{
    GameManager* const previousSettings = GetManagerTable().managers[kBuildSettingsManager];
    BuildSettings* settings = static_cast<BuildSettings*>(CreateDefaultGameManager(BuildSettings::GetClassIDStatic()));
    GetManagerTable().managers[kBuildSettingsManager] = settings;
    Mesh* cube = NewCubeMesh();
    struct Setup
    {
        Shader* opaque;
        Shader* transparent;
        Quarn::Material* red;
        Quarn::Material* green;
        Quarn::Material* blue;
        Quarn::Material* glass;
        std::vector<MeshRenderer*> cubes;
        MeshRenderer* left;
        MeshRenderer* ahead;
    };
    const auto move = [](MeshRenderer* r, const Vector3f& to) { r->GetGameObject().QueryComponent<Transform>()->SetPosition(to); };
    struct Case
    {
        const char* name;
        // Done to the scene between the frames.
        std::function<void(Setup&)> change;
        // Done to the camera between the frames, and to the fresh camera.
        std::function<void(Camera&)> changeCamera = {};
        // Done to the scene between the camera's cull and its drawing.
        bool whileDrawing = false;
    };
    const Case cases[] = {
        { "nothing", [](Setup&) {} },
        { "material's shader", [](Setup& s) { s.green->SetShader(s.transparent); } },
        { "material's queue", [](Setup& s) { s.glass->SetCustomRenderQueue(1000); } },
        { "shader's source", [](Setup& s) { s.opaque->SetScript(kTransparentShaderSource); } },
        // The same queue, another pass.
        { "shader's passes", [](Setup& s) { s.opaque->SetScript(kTwoPassShaderSource); } },
        { "material destroyed", [](Setup& s) { DestroyObjectImmediately(s.green); } },
        { "renderer's material", [](Setup& s) { s.cubes[0]->SetMaterial(PPtr<Quarn::Material>(s.green), 0); } },
        { "renderer's material after the cull", [](Setup& s) { s.cubes[0]->SetMaterial(PPtr<Quarn::Material>(s.green), 0); }, {}, true },
        { "renderer disabled", [](Setup& s) { s.cubes[1]->SetEnabled(false); } },
        { "layer left the mask", [](Setup& s) { s.cubes[1]->GetGameObject().SetLayer(5); } },
        { "renderer added", [&](Setup& s) { s.cubes.push_back(NewMeshObject("added", cube, { s.blue }, Vector3f(0, -1.5f, 8))); } },
        { "transparent one moved", [&](Setup& s) { move(s.left, Vector3f(-1, 0, 8)); } },
        // The box ahead is on layer 2.
        { "culling mask", [](Setup&) {}, [](Camera& c) { c.SetCullingMask(~(1u << 2)); } },
        { "camera moved sideways", [](Setup&) {}, [](Camera& c) { c.GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(-3, 0, 0)); } },
        { "camera orthographic", [](Setup&) {}, [](Camera& c) {
             c.SetOrthographic(true);
             c.SetOrthographicSize(4);
         } },
    };
    const auto newCamera = [&](const std::function<void(Camera&)>& change) {
        Camera* camera = NewCamera("camera");
        camera->SetClearFlags(Camera::kClearSolidColor);
        camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
        camera->SetCullingMask(~(1u << 5));
        if (change)
            change(*camera);
        return camera;
    };
    struct Frame
    {
        std::vector<uint8_t> pixels;
        std::vector<std::string> calls;
        bool operator==(const Frame&) const = default;
    };
    // Each frame starts from a device that knows nothing, and draws what it
    // builds: a batch kept from an earlier frame would stand in for either.
    const auto frame = [&](Camera& camera, const std::function<void()>& afterCull) {
        BeginFrame();
        camera.Cull();
        if (afterCull)
            afterCull();
        gGfxDevice->InvalidateState();
        MeshRenderer::ForgetBuiltBatches();
        GLESRecorder recorder;
        camera.Render(Camera::kRenderFlagSetRenderTarget, nullptr, std::string());
        return Frame { ReadWindow(), recorder.GetTexts() };
    };
    for (const bool batching : { false, true })
    {
        settings->SetEnableDynamicBatching(batching);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + (batching ? ", batching" : ""));
            Setup s {};
            s.opaque = NewShaderFromSource(kOpaqueShaderSource);
            s.transparent = NewShaderFromSource(kTransparentShaderSource);
            s.red = NewMaterial(s.opaque, ColorRGBAf(1, 0, 0, 1));
            s.green = NewMaterial(s.opaque, ColorRGBAf(0, 1, 0, 1));
            s.blue = NewMaterial(s.opaque, ColorRGBAf(0, 0, 1, 1));
            s.glass = NewMaterial(s.transparent, ColorRGBAf(1, 1, 0, 0.5f));
            for (int i = 0; i < 4; ++i)
                s.cubes.push_back(NewMeshObject("cube", cube, { i % 2 == 0 ? s.red : s.green }, Vector3f(-3.0f + 2.0f * static_cast<float>(i), 1.5f, 8)));
            s.left = NewMeshObject("left", cube, { s.glass }, Vector3f(-4.5f, 0, 8), Vector3f(3, 3, 1));
            s.ahead = NewMeshObject("ahead", cube, { NewMaterial(s.transparent, ColorRGBAf(0, 1, 1, 0.5f)) }, Vector3f(0, 0, 9), Vector3f(12, 3, 1), 2);

            Camera* camera = newCamera({});
            frame(*camera, {});
            const UInt64 builds = camera->GetRenderLoop().GetListBuildCount();
            const Frame before = frame(*camera, {});
            EXPECT_EQ(camera->GetRenderLoop().GetListBuildCount(), builds) << "an unchanged frame keeps the lists";
            if (c.changeCamera)
                c.changeCamera(*camera);
            const Frame changed = c.whileDrawing ? frame(*camera, [&]() { c.change(s); }) : (c.change(s), frame(*camera, {}));
            DestroyObjectImmediately(&camera->GetGameObject());

            Camera* fresh = newCamera(c.changeCamera);
            const Frame expected = frame(*fresh, {});
            DestroyObjectImmediately(&fresh->GetGameObject());
            for (MeshRenderer* r : s.cubes)
                DestroyObjectImmediately(&r->GetGameObject());
            DestroyObjectImmediately(&s.left->GetGameObject());
            DestroyObjectImmediately(&s.ahead->GetGameObject());

            EXPECT_TRUE(changed.pixels == expected.pixels) << "the changed frame's pixels";
            EXPECT_EQ(changed.calls, expected.calls);
            if (std::string(c.name) != "nothing")
            {
                EXPECT_FALSE(changed == before) << "the change shows";
            }
        }
    }
    GetManagerTable().managers[kBuildSettingsManager] = previousSettings;
    DeleteObjectLowLevel(settings);
}
