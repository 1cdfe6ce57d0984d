// Culling: the frustum planes, what a cull keeps by layer and distance, when
// renderers hear that they became visible and invisible, and the guards
// against re-entry.

#include "Runtime/BaseClasses/Scene.h"
#include "Runtime/Camera/Culler.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Misc/GameObjectUtility.h"

#include <glm/glm.hpp>
#include <glm/gtc/matrix_access.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

namespace
{
// Sorts the names so that tests don't depend on the order the cull found them in. The cast to
// Renderer holds only for scene renderers, so lists with one-frame renderers need the type check
// made further down, and the records must still be live because their nodes are followed.
std::vector<std::string> VisibleNames(const Camera& camera)
{
    std::vector<std::string> names;
    for (const RendererCullInfo* info : camera.GetVisibleList())
        names.push_back(static_cast<Renderer*>(info->m_Node->m_Renderer)->GetName());
    std::sort(names.begin(), names.end());
    return names;
}
} // namespace

TEST(FrustumPlanes, MatchTheRowsOfTheMatrixNormalised)
{
    // The reference takes GLM's rows of the same matrix: r3 + r0, r3 - r0,
    // r3 + r1, r3 - r1, r3 + r2, r3 - r2, each divided by its normal's length.
    const glm::mat4 matrices[] = {
        glm::perspective(glm::radians(60.0f), 1.5f, 0.3f, 1000.0f) *
            glm::lookAt(glm::vec3(1, 2, -10), glm::vec3(0, 0, 0), glm::vec3(0, 1, 0)),
        glm::ortho(-7.5f, 7.5f, -5.0f, 5.0f, 1.0f, 11.0f),
        glm::perspective(glm::radians(20.0f), 0.5f, 2.0f, 30.0f) *
            glm::rotate(glm::mat4(1.0f), 1.2f, glm::normalize(glm::vec3(1, -2, 0.5f))),
    };
    for (const glm::mat4& m : matrices)
    {
        Plane planes[6];
        // GLM stores columns one after another and the matrix is built straight from that memory,
        // so both sides use the same layout. The planes come in the order left, right, bottom,
        // top, near, far.
        ExtractFrustumPlanes(Matrix4x4f(glm::value_ptr(m)), planes);
        const glm::vec4 r0 = glm::row(m, 0), r1 = glm::row(m, 1), r2 = glm::row(m, 2), r3 = glm::row(m, 3);
        const glm::vec4 expected[6] = { r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2 };
        for (int i = 0; i < 6; ++i)
        {
            // All four components are divided by the length of the normal alone, which makes the
            // distance a real length. For the orthographic matrix the right plane r3 - r0 is
            // (-1/7.5, 0, 0, 1) and becomes normal (-1, 0, 0) with distance 7.5, positive on the
            // inside.
            const glm::vec4 plane = expected[i] / glm::length(glm::vec3(expected[i]));
            EXPECT_EQ(planes[i].m_Normal, Vector3f(plane.x, plane.y, plane.z)) << "plane " << i;
            EXPECT_EQ(planes[i].m_Distance, plane.w) << "plane " << i;
        }
    }
}

TEST_F(CameraTest, CullingKeepsTheMasksLayersWithinTheirDistances)
{
    Camera* camera = NewCamera("camera");
    camera->SetFar(1000);
    Mesh* cube = NewCubeMesh();
    Quarn::Material* material = NewMaterial(NewShaderFromSource(kOpaqueShaderSource), ColorRGBAf(1, 1, 1, 1));
    NewMeshObject("near on 0", cube, { material }, Vector3f(0, 0, 20));
    NewMeshObject("far on 0", cube, { material }, Vector3f(0, 0, 500));
    NewMeshObject("near on 5", cube, { material }, Vector3f(0, 0, 40), Vector3f(1, 1, 1), 5);
    NewMeshObject("far on 5", cube, { material }, Vector3f(0, 0, 60), Vector3f(1, 1, 1), 5);
    NewMeshObject("far on 6", cube, { material }, Vector3f(0, 0, 600), Vector3f(1, 1, 1), 6);
    NewMeshObject("behind", cube, { material }, Vector3f(0, 0, -5));
    NewMeshObject("beside", cube, { material }, Vector3f(400, 0, 20));
    float distances[32] = {};
    // Layer 5 now ends at 50, which keeps its cube at 40 and drops the one at 60. The layers left
    // at 0 have no limit of their own, so cubes at 500 and 600 stay visible up to the far plane at
    // 1000.
    distances[5] = 50;
    camera->SetLayerCullDistances(distances);

    struct Case
    {
        UInt32 mask;
        std::vector<std::string> visible;
    };
    // The cubes behind and beside the camera appear in no case: at depth 20 the view is only about
    // 15 wide to either side, far short of x 400. The third mask joins layers 6 and 0, and the
    // empty mask finds nothing.
    const Case cases[] = {
        { 0xFFFFFFFFu, { "far on 0", "far on 6", "near on 0", "near on 5" } },
        { 1u << 5, { "near on 5" } },
        { (1u << 6) | 1u, { "far on 0", "far on 6", "near on 0" } },
        { 0, {} },
    };
    for (const Case& c : cases)
    {
        camera->SetCullingMask(c.mask);
        BeginFrame();
        camera->Cull();
        EXPECT_EQ(VisibleNames(*camera), c.visible) << "mask " << c.mask;
    }
}

// Follows two renderers over three frames, using the message log and the count of live records
// together. A record is made when a camera first finds a renderer and is shared by the cameras of
// that frame; it is released at the start of a frame if the frame before did not find the
// renderer, or at once when the renderer is disabled.
TEST_F(CameraTest, VisibilityBeginsAtTheFirstCullAndEndsAtTheNextFramesStart)
{
    Camera* left = NewCamera("left", Vector3f(-10, 0, 0));
    Camera* right = NewCamera("right", Vector3f(10, 0, 0));
    Mesh* cube = NewCubeMesh();
    Quarn::Material* material = NewMaterial(NewShaderFromSource(kOpaqueShaderSource), ColorRGBAf(1, 1, 1, 1));
    MeshRenderer* shared = NewMeshObject("shared", cube, { material }, Vector3f(0, 0, 50));
    AddProbe(shared->GetGameObject());
    MeshRenderer* moving = NewMeshObject("moving", cube, { material }, Vector3f(-10, 0, 20));
    AddProbe(moving->GetGameObject());
    // The count covers the whole process, so the checks compare against this starting value
    // instead of fixed numbers.
    const int records = Culler::GetLiveCullInfoCount();

    // Both cameras see "shared": one record, one message. Only the left one
    // sees "moving".
    RenderFrame();
    std::vector<std::string> log = TakeProbeLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), "shared OnBecameVisible"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "moving OnBecameVisible"), 1);
    EXPECT_EQ(Culler::GetLiveCullInfoCount(), records + 2);

    // Moved out of view: a frame in which no camera finds it, which ends with
    // it still visible; it becomes invisible when the next frame starts.
    moving->GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(-10, 0, -20));
    left->SetEnabled(false);
    // This start still keeps "moving", because the frame just rendered found it. The cull below
    // then misses it, and only the second start may release its record; the silence between the
    // two is what the test checks.
    BeginFrame();
    right->Cull();
    EXPECT_TRUE(TakeProbeLog().empty());
    EXPECT_NE(moving->GetCullInfo(), nullptr);
    BeginFrame();
    EXPECT_EQ(TakeProbeLog(), (std::vector<std::string> { "moving OnBecameInvisible" }));
    EXPECT_EQ(moving->GetCullInfo(), nullptr);
    EXPECT_EQ(Culler::GetLiveCullInfoCount(), records + 1);

    // Disabling a seen renderer tells it at once.
    right->Cull();
    shared->SetEnabled(false);
    EXPECT_EQ(TakeProbeLog(), (std::vector<std::string> { "shared OnBecameInvisible" }));
    EXPECT_EQ(Culler::GetLiveCullInfoCount(), records);
}

// A camera that culls the same view again over a scene that did not change
// finds what it found before without walking the scene. Each case changes
// one thing a cull reads between a camera's culls (two before it, so that
// the second already had the first's answer to reuse): the next cull finds
// what a first cull of the changed scene would, with records that are live
// and current.
TEST_F(CameraTest, ACullAfterAChangeFindsWhatAFreshCullWould)
{
    Mesh* cube = NewCubeMesh();
    Shader* shader = NewShaderFromSource(kOpaqueShaderSource);
    Quarn::Material* white = NewMaterial(shader, ColorRGBAf(1, 1, 1, 1));
    Quarn::Material* red = NewMaterial(shader, ColorRGBAf(1, 0, 0, 1));
    // What one case works on, built anew for each so that a change can't reach the next case. The
    // record count is taken before the case's first cull and serves as the base for its checks.
    struct Setup
    {
        Camera* camera;
        MeshRenderer* a;
        MeshRenderer* b;
        MeshRenderer* outside;
        int records;
        // Made by the change, destroyed after the case.
        MeshRenderer* added = nullptr;
        Quarn::Scene* otherScene = nullptr;
    };
    // Created before the cases, so that switching to it brings in no newly made scene at that
    // moment. It stays outside the manager table until its case swaps it in, and is deleted by
    // hand at the end.
    Quarn::Scene* const otherScene = static_cast<Quarn::Scene*>(CreateDefaultGameManager(Quarn::Scene::GetClassIDStatic()));
    const auto move = [](MeshRenderer* r, const Vector3f& to) { r->GetGameObject().QueryComponent<Transform>()->SetPosition(to); };
    // Names of the visible list's records; "released" for a record whose
    // renderer no longer holds it.
    const auto found = [](const Camera& camera) {
        std::vector<std::string> names;
        for (const RendererCullInfo* info : camera.GetVisibleList())
        {
            // The null test comes first, since a record without a node has nothing to follow. A
            // node that points to a different record means that this one was replaced, so its
            // renderer must not be read through it.
            if (info->m_Node == nullptr || info->m_Node->m_CullInfo != info)
                names.push_back("released");
            else if (info->m_Node->m_Renderer->GetRendererType() == kRendererIntermediate)
                names.push_back("one-frame");
            else
                names.push_back(static_cast<Renderer*>(info->m_Node->m_Renderer)->GetName());
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    struct Case
    {
        const char* name;
        std::function<void(Setup&)> change;
        std::vector<std::string> visible;
        // What else the cull after the change must have left.
        std::function<void(Setup&)> check = {};
    };
    // With the camera at the origin, "a" at (0, 0, 20) and "b" at (2, 0, 20) are in view and
    // "outside" at x 400 is not. The camera's mask leaves out layer 5, so moving "a" there hides
    // it. Expected names must be listed sorted, as the lambda above returns them.
    const Case cases[] = {
        // No renderer comes or goes: "a" hears nothing.
        { "nothing", [](Setup&) {}, { "a", "b" }, [](Setup&) { EXPECT_TRUE(TakeProbeLog().empty()); } },
        { "moved out of view", [&](Setup& s) { move(s.a, Vector3f(400, 0, 20)); }, { "b" } },
        { "moved into view", [&](Setup& s) { move(s.outside, Vector3f(0, 3, 20)); }, { "a", "b", "outside" } },
        { "moved within view", [&](Setup& s) { move(s.a, Vector3f(0, -3, 20)); }, { "a", "b" },
            [](Setup& s) { EXPECT_EQ(s.a->GetCullInfo()->m_Center, Vector3f(0, -3, 20)); } },
        { "layer left the mask", [](Setup& s) { s.a->GetGameObject().SetLayer(5); }, { "b" } },
        { "culling mask", [](Setup& s) { s.camera->SetCullingMask(1u << 5); }, {} },
        { "layer distance",
            [](Setup& s) {
                float distances[32] = {};
                // Both visible cubes are on layer 0 at distance 20, beyond the new limit of 10, so
                // the list must come back empty although neither cube moved.
                distances[0] = 10;
                s.camera->SetLayerCullDistances(distances);
            },
            {} },
        { "camera moved", [](Setup& s) { s.camera->GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(400, 0, 0)); }, { "outside" } },
        { "disabled", [](Setup& s) { s.a->SetEnabled(false); }, { "b" } },
        { "added in view", [&](Setup& s) { s.added = NewMeshObject("added", cube, { white }, Vector3f(-2, 0, 20)); }, { "a", "added", "b" } },
        // A scene made before the culls, holding no renderers.
        { "another scene",
            [&](Setup& s) {
                s.otherScene = otherScene;
                // Exchanges the table's scene with the empty one, so the case's pointer then holds
                // the original scene. Running the same swap again after the case puts it back.
                std::swap(GetManagerTable().managers[kSceneManager], reinterpret_cast<GameManager*&>(s.otherScene));
            },
            {} },
        { "records released", [](Setup&) { Culler::FlushAll(); }, { "a", "b" },
            [](Setup& s) { EXPECT_EQ(Culler::GetLiveCullInfoCount(), s.records + 2); } },
        { "one record released", [](Setup& s) { Culler::ReleaseCullInfo(s.a->GetSceneNode()); }, { "a", "b" },
            [](Setup& s) {
                EXPECT_EQ(Culler::GetLiveCullInfoCount(), s.records + 2);
                // Releasing the record tells "a" that it became invisible, and the next cull makes
                // a new one and tells it the opposite. Both messages in this order show that the
                // cull did not reuse the released record.
                EXPECT_EQ(TakeProbeLog(), (std::vector<std::string> { "a OnBecameInvisible", "a OnBecameVisible" }));
            } },
        { "asks for its will-render message", [](Setup& s) { s.a->SetSupportedMessages(16); }, { "a", "b" },
            // And at every cull after.
            [&](Setup& s) {
                // "a" was visible before the change and stays so, which is why no OnBecameVisible
                // appears beside it.
                EXPECT_EQ(TakeProbeLog(), (std::vector<std::string> { "a OnWillRenderObject" }));
                // Nothing changes between the previous cull and this one, so the camera could
                // reuse its last answer; the message must be sent even then.
                BeginFrame();
                s.camera->Cull();
                EXPECT_EQ(TakeProbeLog(), (std::vector<std::string> { "a OnWillRenderObject" }));
            } },
        { "material", [&](Setup& s) { s.a->SetMaterial(PPtr<Quarn::Material>(red), 0); }, { "a", "b" },
            [&](Setup& s) {
                // The record's copy is current again, not left for the
                // render list to work around every frame.
                EXPECT_EQ(s.a->GetCullInfo()->m_Flags & kCullInfoDrawDirty, 0);
                // The record keeps its own copy of the material's ID. Finding the renderer again
                // is not enough; the copy has to follow the new material.
                EXPECT_EQ(s.a->GetCullInfo()->m_MaterialID, red->GetInstanceID());
            } },
        { "one-frame renderer",
            [&](Setup& s) {
                Matrix4x4f place;
                place.SetTranslate(Vector3f(0, 0, 20));
                // The camera's list takes ownership of the one-frame renderer. It is no scene
                // renderer, so the cull has to notice it even though the scene itself is
                // unchanged.
                s.camera->GetIntermediateRenderers().Add(std::make_unique<MeshIntermediateRenderer>(place, cube, PPtr<Quarn::Material>(white), 0, 0));
            },
            { "a", "b", "one-frame" } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Setup s { NewCamera("camera"), nullptr, nullptr, nullptr, 0 };
        s.camera->SetCullingMask(~(1u << 5));
        s.records = Culler::GetLiveCullInfoCount();
        s.a = NewMeshObject("a", cube, { white }, Vector3f(0, 0, 20));
        s.b = NewMeshObject("b", cube, { white }, Vector3f(2, 0, 20));
        s.outside = NewMeshObject("outside", cube, { white }, Vector3f(400, 0, 20));
        AddProbe(s.a->GetGameObject());
        for (int i = 0; i < 2; ++i)
        {
            BeginFrame();
            s.camera->Cull();
        }
        // Drops the OnBecameVisible that "a" got from the first cull, so that the case's check
        // sees only what the change and the cull after it caused.
        TakeProbeLog();
        c.change(s);
        BeginFrame();
        s.camera->Cull();
        EXPECT_EQ(found(*s.camera), c.visible);
        if (c.check)
            c.check(s);
        s.camera->ClearIntermediateRenderers();
        // The original scene must be back in its slot before the renderers are destroyed, as they
        // were added to that scene and not to the empty one.
        if (s.otherScene != nullptr)
            std::swap(GetManagerTable().managers[kSceneManager], reinterpret_cast<GameManager*&>(s.otherScene));
        for (MeshRenderer* r : { s.a, s.b, s.outside, s.added })
        {
            if (r != nullptr)
                DestroyObjectImmediately(&r->GetGameObject());
        }
        DestroyObjectImmediately(&s.camera->GetGameObject());
        // Empties the log of messages sent while the case's objects were destroyed, so that they
        // can't show up in the next case.
        TakeProbeLog();
    }
    DeleteObjectLowLevel(otherScene);
}

TEST_F(CameraTest, TheCameraAndItsRenderersHearOfAFrameInOrder)
{
    Camera* camera = NewCamera("camera");
    AddProbe(camera->GetGameObject());
    Mesh* cube = NewCubeMesh();
    Quarn::Material* material = NewMaterial(NewShaderFromSource(kOpaqueShaderSource), ColorRGBAf(1, 1, 1, 1));
    MeshRenderer* first = NewMeshObject("first", cube, { material }, Vector3f(0, 0, 20));
    AddProbe(first->GetGameObject());
    // "OnWillRenderObject" goes only to game objects whose scripts have it.
    RenderFrame();
    // The cull runs between OnPreCull and OnPreRender, so the renderer's OnBecameVisible must fall
    // between them. A script may therefore still move the camera in OnPreCull, but by OnPreRender
    // the visible list is made.
    EXPECT_EQ(TakeProbeLog(), (std::vector<std::string> { "camera OnPreCull", "first OnBecameVisible", "camera OnPreRender", "camera OnPostRender" }));
}

TEST_F(CameraTest, ACullInsideTheSameCullIsRefusedAndLeavesItsResult)
{
    Camera* camera = NewCamera("camera");
    Mesh* cube = NewCubeMesh();
    Quarn::Material* material = NewMaterial(NewShaderFromSource(kOpaqueShaderSource), ColorRGBAf(1, 1, 1, 1));
    MeshRenderer* renderer = NewMeshObject("cube", cube, { material }, Vector3f(0, 0, 20));
    // Stays -1 if the hook never runs, so the later check for a depth above 0 also proves that the
    // inner cull was tried.
    int depthInside = -1;
    AddProbe(renderer->GetGameObject())->m_Hook = [&](RenderMessageProbe&, const std::string& message) {
        // Lets only the message sent from within the cull go on. A later one, such as
        // OnBecameInvisible, returns before it touches the locals that the hook captured by
        // reference.
        if (message != "OnBecameVisible")
            return;
        depthInside = GetCullAndRenderDepth();
        const float offsets[32] = {};
        VisibleList other;
        // Uses the camera's own culler with a separate result list. The refused call must leave
        // that list empty and log its error, without disturbing the outer cull that is still
        // filling the camera's list.
        camera->GetCuller().Cull(Vector3f(0, 0, 0), camera->GetWorldToClipMatrix(), ~0u, offsets, nullptr, other, false, 1);
        EXPECT_TRUE(other.empty());
    };
    ErrorLog log;
    const int depthBefore = GetCullAndRenderDepth();
    BeginFrame();
    camera->Cull();
    EXPECT_EQ(log.Take(), (std::vector<std::string> { "Recursive culling with the same camera is not possible" }));
    EXPECT_GT(depthInside, 0);
    // The refused cull must leave the depth counter balanced; if it stayed raised, later code
    // would believe a render was still under way.
    EXPECT_EQ(GetCullAndRenderDepth(), depthBefore);
    EXPECT_EQ(VisibleNames(*camera), (std::vector<std::string> { "cube" }));
}

TEST_F(CameraTest, FlushingDuringARenderIsReportedAndEmptiesTheList)
{
    Camera* camera = NewCamera("camera");
    Mesh* cube = NewCubeMesh();
    Quarn::Material* material = NewMaterial(NewShaderFromSource(kOpaqueShaderSource), ColorRGBAf(1, 1, 1, 1));
    NewMeshObject("cube", cube, { material }, Vector3f(0, 0, 20));
    // OnPreRender comes after the cull and before drawing, so the flush takes away records that
    // the camera's list already points to. The list has to be emptied with them, or drawing would
    // follow released records.
    AddProbe(camera->GetGameObject())->m_Hook = [](RenderMessageProbe&, const std::string& message) {
        if (message == "OnPreRender")
            Culler::FlushAll();
    };
    ErrorLog log;
    RenderFrame();
    const std::vector<std::string> errors = log.Take();
    // Stops the test here if the count is wrong, since the next line reads the first error. Only
    // that one's text is compared.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "Flushing Culler but we havent completed rendering. Are you setting material.shader inside of a Render call?");
    EXPECT_TRUE(camera->GetVisibleList().empty());
    // Outside rendering the flush is quiet.
    BeginFrame();
    camera->Cull();
    EXPECT_FALSE(camera->GetVisibleList().empty());
    Culler::FlushAll();
    // The errors of the render were taken above, so an empty log means that this flush added none.
    // It still has to empty the visible list, as the flush during the render did.
    EXPECT_TRUE(log.Take().empty());
    EXPECT_TRUE(camera->GetVisibleList().empty());
}

TEST_F(CameraTest, ADestroyedCameraLeavesNoCullerBehind)
{
    // Taken before the camera exists, because the count covers the whole process. After one frame
    // it must be one higher, and destroying the game object, which takes the camera with it, must
    // bring it back.
    const size_t before = Culler::GetLiveCullerCount();
    Camera* camera = NewCamera("camera");
    RenderFrame();
    EXPECT_TRUE(camera->HasCuller());
    EXPECT_EQ(Culler::GetLiveCullerCount(), before + 1);
    DestroyObjectImmediately(&camera->GetGameObject());
    EXPECT_EQ(Culler::GetLiveCullerCount(), before);
}
