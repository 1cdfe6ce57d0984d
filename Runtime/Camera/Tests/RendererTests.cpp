// Renderers and mesh renderers: scene membership and its queue, materials and
// subsets, lightmap indices, the pre-scaled copy, the draw helpers and the
// one-frame renderers.

#include "Runtime/Camera/DrawUtil.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/GfxDevice/opengles/GLESRecorder.h"
#include "Runtime/Misc/GameObjectUtility.h"

#include <GLES/gl.h>

#include <cmath>

namespace
{
// Unlit, and with the white default texture, a pixel comes out as exactly the material's _Color,
// so the tests can compare whole pixel values. "Cull Off" lets a triangle show whichever way it is
// wound.
const char* const kDoubleSidedShaderSource = R"(
Shader "Test/DoubleSided" {
    Properties {
        _Color ("Colour", Color) = (1, 1, 1, 1)
        _MainTex ("Texture", 2D) = "white" {}
    }
    SubShader {
        Pass {
            Lighting Off
            Cull Off
            SetTexture [_MainTex] { constantColor [_Color] combine texture * constant }
        }
    }
})";

std::vector<std::string> DrawCalls(const GLESRecorder& recorder)
{
    std::vector<std::string> draws;
    for (const GLESRecorder::Call& call : recorder.GetCalls())
    {
        // Searching backwards from position 0 can match only at the start of the name:
        // "glDrawElements" passes, "glColorPointer" does not.
        if (std::string(call.name).rfind("glDraw", 0) == 0)
            draws.push_back(call.Text());
    }
    return draws;
}
} // namespace

TEST_F(CameraTest, RenderersEnterTheSceneOnceAFrameTheLastQueuedFirst)
{
    Mesh* cube = NewCubeMesh();
    MeshRenderer* a = NewMeshObject("a", cube, {});
    MeshRenderer* b = NewMeshObject("b", cube, {});
    MeshRenderer* c = NewMeshObject("c", cube, {});
    // Enabling only queues a renderer. The scene does not hold it until the queued updates are
    // applied, which a frame does before its cameras render.
    EXPECT_TRUE(a->IsQueuedForSceneUpdate());
    EXPECT_FALSE(a->IsInScene()) << "entering waits for the pass";
    Renderer::ApplyAllQueuedSceneUpdates();
    for (MeshRenderer* renderer : { a, b, c })
        EXPECT_TRUE(renderer->IsInScene());

    // The dynamic list shows the order of the pass: c, b, a.
    for (MeshRenderer* renderer : { a, b, c })
        renderer->SetEnabled(false);
    // The requests come as a, b, a, c, b. A repeated one keeps its first place, so the queue is a,
    // b, c and the pass runs c, b, a. If a repeat moved its renderer to the end, the result would
    // be b, c, a.
    a->SetEnabled(true);
    b->SetEnabled(true);
    a->SetEnabled(true);
    c->SetEnabled(true);
    b->SetQueuedForSceneUpdate(true);
    Renderer::ApplyAllQueuedSceneUpdates();
    // Planes that hold everything.
    Plane planes[6];
    // With a zero normal, the distance of a point to the plane is the constant 1 wherever the
    // point lies, so no bounds can fall outside.
    for (Plane& plane : planes)
        plane = Plane(Vector3f(0, 0, 0), 1);
    float farDistances[32];
    for (float& distance : farDistances)
        distance = 1;
    std::vector<std::string> order;
    // The lambda captures nothing, so the vector reaches it through the callback's first pointer.
    // The cast of the node's renderer holds because the nodes here come from the mesh renderers
    // made above.
    GetTestScene().VisitRenderers(Vector3f(0, 0, 0), [](void* out, SceneNode& node, const Plane*, void*, bool) {
        static_cast<std::vector<std::string>*>(out)->push_back(static_cast<Renderer*>(node.m_Renderer)->GetName());
    }, &order, planes, ~0u, farDistances, nullptr, false, nullptr);
    EXPECT_EQ(order, (std::vector<std::string> { "c", "b", "a" }));
}

TEST_F(CameraTest, RenderersOfInactiveGameObjectsNeverEnterTheScene)
{
    Mesh* cube = NewCubeMesh();
    Quarn::GameObject* gameObject = NewGameObject("asleep");
    // Deactivated before the component is added, so the renderer starts its life on an inactive
    // object.
    gameObject->Deactivate(kNormalDeactivate);
    std::string error;
    MeshRenderer* renderer = static_cast<MeshRenderer*>(AddComponent(*gameObject, MeshRenderer::GetClassIDStatic(), nullptr, error));
    ASSERT_NE(renderer, nullptr) << error;
    renderer->SetSharedMesh(PPtr<Mesh>(cube));
    renderer->SetVisible(true);
    renderer->SetEnabled(true);
    // Being visible and enabled is not enough to be queued: the game object has to be active too.
    // Activating it below supplies the missing condition, but the entry itself still waits for the
    // pass.
    EXPECT_FALSE(renderer->IsQueuedForSceneUpdate());
    Renderer::ApplyAllQueuedSceneUpdates();
    EXPECT_FALSE(renderer->IsInScene());
    gameObject->Activate();
    EXPECT_TRUE(renderer->IsQueuedForSceneUpdate());
    Renderer::ApplyAllQueuedSceneUpdates();
    EXPECT_TRUE(renderer->IsInScene());
    renderer->SetVisible(false);
    EXPECT_FALSE(renderer->IsInScene()) << "leaving is at once";
}

TEST_F(CameraTest, TransformChangesMoveTheNodeAtOnceOrWhenItEnters)
{
    Mesh* cube = NewCubeMesh();
    MeshRenderer* renderer = NewMeshObject("cube", cube, {}, Vector3f(1, 2, 3));
    Renderer::ApplyAllQueuedSceneUpdates();
    Transform* transform = renderer->GetGameObject().QueryComponent<Transform>();
    // While the renderer is in the scene its node must follow at once, or culling would work with
    // bounds at the old place. The cube is centred on its origin, so the centre equals the
    // position.
    transform->SetPosition(Vector3f(5, 0, 0));
    EXPECT_EQ(renderer->GetSceneNode().m_WorldAABB.m_Center, Vector3f(5, 0, 0));
    renderer->SetEnabled(false);
    // Out of the scene the node is left stale at 5. Entering again computes the bounds anew, which
    // is where the 7 is picked up.
    transform->SetPosition(Vector3f(7, 0, 0));
    EXPECT_EQ(renderer->GetSceneNode().m_WorldAABB.m_Center, Vector3f(5, 0, 0));
    renderer->SetEnabled(true);
    Renderer::ApplyAllQueuedSceneUpdates();
    EXPECT_EQ(renderer->GetSceneNode().m_WorldAABB.m_Center, Vector3f(7, 0, 0));
    renderer->GetGameObject().SetLayer(9);
    EXPECT_EQ(renderer->GetSceneNode().m_Layer, 9);
}

TEST_F(CameraTest, MaterialSlotsAndSubsetsFollowTheCount)
{
    Quarn::Material* red = NewMaterial(NewShaderFromSource(kOpaqueShaderSource), ColorRGBAf(1, 0, 0, 1));
    MeshRenderer* renderer = NewMeshObject("cube", NewCubeMesh(), {});
    EXPECT_EQ(renderer->GetMaterialCount(), 1) << "a new renderer has one empty slot";
    // The slots added are empty, so slot 2 holds a null reference until a material is set.
    renderer->SetMaterialCount(3);
    renderer->SetMaterial(PPtr<Quarn::Material>(red), 0);
    EXPECT_EQ(renderer->GetMaterial(0).Resolve(), red);
    EXPECT_TRUE(renderer->GetMaterial(2).IsNull());
    EXPECT_TRUE(renderer->GetSubsetIndices().empty());
    renderer->SetMaterialCount(3);
    EXPECT_TRUE(renderer->GetSubsetIndices().empty()) << "left alone while empty";
    // Without a list of subsets a slot draws the submesh of its own number.
    EXPECT_EQ(renderer->GetSubsetIndex(2), 2);

    renderer->SetMaterialCount(2);
    // Once filled, the list has to stay as long as the slots. Growing from 2 to 3 gives the new
    // slot its own number, so { 4, 5 } becomes { 4, 5, 2 }; shrinking to 1 cuts from the end and
    // leaves { 4 }.
    renderer->SetSubsetIndices({ 4, 5 });
    renderer->SetMaterialCount(3);
    EXPECT_EQ(renderer->GetSubsetIndices(), (std::vector<UInt32> { 4, 5, 2 }));
    EXPECT_EQ(renderer->GetSubsetIndex(1), 5);
    renderer->SetMaterialCount(1);
    EXPECT_EQ(renderer->GetSubsetIndices(), (std::vector<UInt32> { 4 }));

    // The renderer's own copy: made once, kept in the slot.
    renderer->SetSubsetIndices({});
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(PPtr<Quarn::Material>(red), 0);
    // The copy takes the shared material's place in the slot and carries the renderer's ID as its
    // owner. The next call therefore gets the same copy back, not a copy of the copy, and the
    // shared material stays unchanged.
    Quarn::Material* instance = renderer->GetMaterialInstance(0, false);
    ASSERT_NE(instance, nullptr);
    EXPECT_NE(instance, red);
    EXPECT_EQ(instance->GetOwner(), renderer->GetInstanceID());
    EXPECT_EQ(renderer->GetMaterial(0).Resolve(), instance);
    EXPECT_EQ(renderer->GetMaterialInstance(0, false), instance);
    // An index past the list grows it.
    Quarn::Material* third = renderer->GetMaterialInstance(2, false);
    // Slot 2 did not exist and there was no material to copy, yet the caller gets a usable one.
    // The count goes from 1 to 3, which leaves slot 1 between them.
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(renderer->GetMaterialCount(), 3);
    EXPECT_EQ(renderer->GetMaterial(2).Resolve(), third);
}

TEST_F(CameraTest, LightmapIndicesReadAndStoreAsTheyAreMeant)
{
    struct Case
    {
        // An index can be read back and still not mean a lightmap: 254 reads as 254 but is not
        // lightmapped. 255 is accepted as another way of saying -1, while 256 and -2 also end as
        // -1 but log an error.
        int set;
        int read;
        bool lightmapped;
        bool error;
    };
    const Case cases[] = {
        { -1, -1, false, false }, { 0, 0, true, false }, { 253, 253, true, false }, { 254, 254, false, false },
        { 255, -1, false, false }, { 256, -1, false, true }, { -2, -1, false, true },
    };
    MeshRenderer* renderer = NewMeshObject("cube", NewCubeMesh(), {});
    for (const Case& c : cases)
    {
        // A new log for each case, so an error counts only against the value that caused it. The
        // renderer is shared, so each value must fully replace the one before it.
        ErrorLog log;
        renderer->SetLightmapIndex(c.set);
        EXPECT_EQ(renderer->GetLightmapIndex(), c.read) << c.set;
        EXPECT_EQ(renderer->IsLightmapped(), c.lightmapped) << c.set;
        EXPECT_EQ(log.Take().size(), c.error ? 1u : 0u) << c.set;
    }
}

TEST_F(CameraTest, StaticallyBatchedRenderersArePlacedByTheirRootOrNothing)
{
    MeshRenderer* renderer = NewMeshObject("cube", NewCubeMesh(), {}, Vector3f(3, 0, 0));
    EXPECT_EQ(renderer->GetTransform(), renderer->GetGameObject().QueryComponent<Transform>());
    // A list of subsets is what marks the renderer as statically batched. From then on its own
    // position of 3, 0, 0 no longer counts, since the vertices of a batch are already placed
    // relative to the root.
    renderer->SetSubsetIndices({ 0 });
    EXPECT_EQ(renderer->GetTransform(), Renderer::GetIdentityTransform()) << "a missing root";
    Quarn::GameObject* root = NewGameObject("root", Vector3f(0, 9, 0));
    renderer->SetStaticBatchRoot(PPtr<Transform>(root->QueryComponent<Transform>()));
    EXPECT_EQ(renderer->GetTransform(), root->QueryComponent<Transform>());
    EXPECT_EQ(renderer->GetStaticBatchMesh(), renderer->GetCachedMesh()->GetInstanceID());
}

TEST_F(CameraTest, SlotsBeyondTheSubmeshesDrawTheLastOneAgain)
{
    // Two triangles side by side, one submesh each; slot 2 paints over slot 1.
    Camera* camera = NewCamera("camera", Vector3f(1, 0.5f, -5));
    camera->SetClearFlags(Camera::kClearSolidColor);
    // Black belongs to none of the three materials, so a black pixel below means that nothing was
    // drawn there.
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    Shader* shader = NewShaderFromSource(kDoubleSidedShaderSource);
    Quarn::Material* red = NewMaterial(shader, ColorRGBAf(1, 0, 0, 1));
    Quarn::Material* green = NewMaterial(shader, ColorRGBAf(0, 1, 0, 1));
    Quarn::Material* blue = NewMaterial(shader, ColorRGBAf(0, 0, 1, 1));
    Mesh* mesh = NewTriangleMesh(2);
    MeshRenderer* renderer = NewMeshObject("two submeshes", mesh, { red, green, blue });
    // Made before the frame, because it can only record the calls issued while it exists.
    GLESRecorder recorder;
    RenderFrame();
    // Slot 0 draws submesh 0, slot 1 submesh 1, and slot 2, past the last submesh, draws submesh 1
    // again: three draws from two submeshes.
    EXPECT_EQ(DrawCalls(recorder).size(), 3u);
    // The first pixel lies inside the left triangle and the second inside the right one. The right
    // one ends up blue because the last slot draws over the green at equal depth.
    const Rgba first = WindowPixel(33, 28), second = WindowPixel(43, 28);
    EXPECT_EQ(first, (Rgba { 255, 0, 0, 255 }));
    EXPECT_EQ(second, (Rgba { 0, 0, 255, 255 }));

    // One slot: the second triangle is not drawn.
    renderer->SetMaterialCount(1);
    RenderFrame();
    EXPECT_EQ(WindowPixel(33, 28), (Rgba { 255, 0, 0, 255 }));
    EXPECT_EQ(WindowPixel(43, 28), (Rgba { 0, 0, 0, 255 }));

    // Subset 5 of a mesh of two submeshes draws submesh 1.
    renderer->SetSubsetIndices({ 5 });
    // With subsets set, the placement comes from the batch root. Naming the renderer's own
    // transform keeps the triangles under the two pixels read below.
    renderer->SetStaticBatchRoot(PPtr<Transform>(renderer->GetGameObject().QueryComponent<Transform>()));
    RenderFrame();
    // 5 is cut down to the last submesh, 1, so the red moves from the left triangle to the right
    // one.
    EXPECT_EQ(WindowPixel(33, 28), (Rgba { 0, 0, 0, 255 }));
    EXPECT_EQ(WindowPixel(43, 28), (Rgba { 255, 0, 0, 255 }));

    // A mesh without submeshes draws nothing.
    Mesh* empty = NewObject<Mesh>();
    empty->SetDefaults();
    // With a count of zero there is no last submesh to fall back on, so the draw has to stop
    // before it picks one.
    empty->SetSubMeshCount(0);
    // Forgets the frames above, so that a recorded draw could only come from the call below.
    recorder.Clear();
    DrawUtil::DrawMesh(*red->SetPass(0), *empty, 0);
    EXPECT_TRUE(DrawCalls(recorder).empty());
}

TEST_F(CameraTest, ObjectTransformsSetNormalisationAndWinding)
{
    struct Case
    {
        // One factor puts the normals right after a uniform scale, which is what GL_RESCALE_NORMAL
        // applies. A non-uniform scale changes each normal's length differently and needs
        // GL_NORMALIZE. A mirrored transform turns the winding round, whichever of the two is
        // used.
        int kind;
        bool rescale, normalize, clockwise;
    };
    // Front faces are clockwise unless mirrored (the device's convention).
    // The normals are scaled back for lighting alone: unlit, GL keeps none of
    // it (another vertex program in the driver for nothing).
    const Case cases[] = {
        { kNoScaleTransform, false, false, true },
        { kUniformScaleTransform, true, false, true },
        { kNonUniformScaleTransform, false, true, true },
        { kUniformScaleTransform | kOddNegativeScaleTransform, true, false, false },
        { kNonUniformScaleTransform | kOddNegativeScaleTransform, false, true, false },
    };
    for (const bool lit : { true, false })
    {
        // Set before the transform, so that the transform finds the lighting state already in
        // place.
        gGfxDevice->SetLighting(lit, kColorMaterialDisabled);
        for (const Case& c : cases)
        {
            // The matrix is the identity throughout, so the differences in GL state come from the
            // kind alone.
            ApplyObjectTransform(Matrix4x4f::identity, c.kind);
            GLint frontFace = 0;
            glGetIntegerv(GL_FRONT_FACE, &frontFace);
            EXPECT_EQ(glIsEnabled(GL_RESCALE_NORMAL) != 0, lit && c.rescale) << "kind " << c.kind << " lit " << lit;
            EXPECT_EQ(glIsEnabled(GL_NORMALIZE) != 0, lit && c.normalize) << "kind " << c.kind << " lit " << lit;
            EXPECT_EQ(frontFace == GL_CW, c.clockwise) << "kind " << c.kind << " lit " << lit;
        }
    }
    // Lighting switched on after the transform: the scaled normals are put
    // right before the lit draw.
    ApplyObjectTransform(Matrix4x4f::identity, kNonUniformScaleTransform);
    // The device has to remember the kind of the last transform: no new transform arrives between
    // the two lighting changes, yet normalisation goes on and off with them.
    gGfxDevice->SetLighting(true, kColorMaterialDisabled);
    EXPECT_TRUE(glIsEnabled(GL_NORMALIZE));
    gGfxDevice->SetLighting(false, kColorMaterialDisabled);
    EXPECT_FALSE(glIsEnabled(GL_NORMALIZE));
    // Leaves the device with a plain transform, so the non-uniform kind does not outlast the test.
    ApplyObjectTransform(Matrix4x4f::identity, 0);
}

TEST_F(CameraTest, ANonUniformlyScaledRendererDrawsAPreScaledCopy)
{
    Camera* camera = NewCamera("camera", Vector3f(0, 0, -10));
    Quarn::Material* material = NewMaterial(NewShaderFromSource(kOpaqueShaderSource), ColorRGBAf(1, 1, 1, 1));
    Mesh* cube = NewCubeMesh();
    MeshRenderer* renderer = NewMeshObject("stretched", cube, { material }, Vector3f(0, 0, 0), Vector3f(2, 1, 1));
    RenderFrame();
    Mesh* copy = renderer->GetScaledMesh();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetHideFlags(), kHideFlagsHideAndDontSave);
    // The largest distance from the origin on each axis. The cube reaches 0.5, so an x scale of 2
    // gives 1, which shows that the scale went into the vertices and not just into the matrix.
    const auto widest = [](const Mesh& mesh) {
        Vector3f extent(0, 0, 0);
        for (const Vector3f& v : mesh.GetVertices())
            extent = Max(extent, Vector3f(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)));
        return extent;
    };
    EXPECT_EQ(widest(*copy), Vector3f(1, 0.5f, 0.5f));
    // The type is a set of bits, so the test masks out the one it asks about instead of comparing
    // the whole value.
    EXPECT_EQ(renderer->GetCullInfo()->m_TransformType & kNonUniformScaleTransform, kNonUniformScaleTransform);

    // Moving and turning keep the copy; scaling remakes it at the next draw.
    Transform* transform = renderer->GetGameObject().QueryComponent<Transform>();
    transform->SetPosition(Vector3f(1, 0, 0));
    RenderFrame();
    EXPECT_EQ(renderer->GetScaledMesh(), copy);
    EXPECT_EQ(widest(*copy), Vector3f(1, 0.5f, 0.5f));
    // The copy is filled from the shared cube, not from its own earlier vertices: x becomes 0.5 *
    // 1 = 0.5 and y 0.5 * 3 = 1.5. Scaling the old copy would have left x at 1.
    transform->SetLocalScale(Vector3f(1, 3, 1));
    RenderFrame();
    EXPECT_EQ(renderer->GetScaledMesh(), copy) << "the copy is refilled in place";
    EXPECT_EQ(widest(*copy), Vector3f(0.5f, 1.5f, 0.5f));
    // Uniform scale needs no copy.
    transform->SetLocalScale(Vector3f(2, 2, 2));
    // The draw lets go of the copy, so the pointer held above must not be used after this frame.
    RenderFrame();
    EXPECT_EQ(renderer->GetScaledMesh(), nullptr);
    (void)camera;
}

TEST_F(CameraTest, ARendererWhoseMeshIsDeletedDrawsNothing)
{
    Camera* camera = NewCamera("camera", Vector3f(0, 0, -10));
    // With no clearing asked for, a draw recorded below could only belong to the renderer.
    camera->SetClearFlags(Camera::kClearNothing);
    Quarn::Material* material = NewMaterial(NewShaderFromSource(kOpaqueShaderSource), ColorRGBAf(1, 1, 1, 1));
    Mesh* cube = NewCubeMesh();
    // Read while the mesh exists, since the pointer is dead after the deletion.
    const int meshID = cube->GetInstanceID();
    MeshRenderer* renderer = NewMeshObject("cube", cube, { material });
    // A frame with the mesh alive puts the renderer into the scene first, so the deletion meets a
    // renderer that is already being drawn.
    RenderFrame();
    DeleteObjectLowLevel(cube);
    // The cached pointer has to be cleared, or the next frame would read freed memory. The shared
    // reference keeps its ID, so it still tells which mesh was meant.
    EXPECT_EQ(renderer->GetCachedMesh(), nullptr);
    EXPECT_EQ(renderer->GetSharedMesh().GetInstanceID(), meshID);
    GLESRecorder recorder;
    RenderFrame();
    EXPECT_TRUE(DrawCalls(recorder).empty());
    AABB bounds;
    renderer->GetLocalAABB(bounds);
    EXPECT_EQ(bounds, AABB());
}

TEST_F(CameraTest, OneFrameRenderersAreClearedFromAnIndexAndLetGoOfTheirMesh)
{
    Mesh* cube = NewCubeMesh();
    IntermediateRendererList list;
    for (int i = 0; i < 5; ++i)
        list.Add(std::make_unique<MeshIntermediateRenderer>(Matrix4x4f::identity, cube, PPtr<Quarn::Material>(), 0, 0));
    // A null entry takes up a place like the others, giving 5 + 1 = 6, and clearing has to cope
    // with it.
    list.Add(nullptr);
    EXPECT_EQ(list.Size(), 6u);
    // The argument is the first index to go: 3, 4 and the null at 5 are dropped, while 0 to 2 stay
    // valid with their mesh.
    list.ClearFrom(3);
    EXPECT_EQ(list.Size(), 3u);
    auto* renderer = static_cast<MeshIntermediateRenderer*>(list.Get(0));
    EXPECT_EQ(renderer->GetMesh(), cube);
    // Under the identity matrix the world bounds are the mesh's own.
    EXPECT_EQ(renderer->GetSceneNode().m_WorldAABB, cube->GetBounds());
    // The list owns its renderers but not the mesh, which may go first. They must forget it at
    // that point, because they are destroyed only afterwards, in the last clearing.
    DeleteObjectLowLevel(cube);
    EXPECT_EQ(renderer->GetMesh(), nullptr);
    list.ClearFrom(0);
    EXPECT_EQ(list.Size(), 0u);
}
