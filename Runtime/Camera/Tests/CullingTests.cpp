// Culling: the frustum planes, what a cull keeps by layer and distance, when
// renderers hear that they became visible and invisible, and the guards
// against re-entry.

#include "Runtime/Camera/Culler.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Misc/GameObjectUtility.h"

#include <glm/glm.hpp>
#include <glm/gtc/matrix_access.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

namespace
{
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
        ExtractFrustumPlanes(Matrix4x4f(glm::value_ptr(m)), planes);
        const glm::vec4 r0 = glm::row(m, 0), r1 = glm::row(m, 1), r2 = glm::row(m, 2), r3 = glm::row(m, 3);
        const glm::vec4 expected[6] = { r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2 };
        for (int i = 0; i < 6; ++i)
        {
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
    distances[5] = 50;
    camera->SetLayerCullDistances(distances);

    struct Case
    {
        UInt32 mask;
        std::vector<std::string> visible;
    };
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
    EXPECT_EQ(TakeProbeLog(), (std::vector<std::string> { "camera OnPreCull", "first OnBecameVisible", "camera OnPreRender", "camera OnPostRender" }));
}

TEST_F(CameraTest, ACullInsideTheSameCullIsRefusedAndLeavesItsResult)
{
    Camera* camera = NewCamera("camera");
    Mesh* cube = NewCubeMesh();
    Quarn::Material* material = NewMaterial(NewShaderFromSource(kOpaqueShaderSource), ColorRGBAf(1, 1, 1, 1));
    MeshRenderer* renderer = NewMeshObject("cube", cube, { material }, Vector3f(0, 0, 20));
    int depthInside = -1;
    AddProbe(renderer->GetGameObject())->m_Hook = [&](RenderMessageProbe&, const std::string& message) {
        if (message != "OnBecameVisible")
            return;
        depthInside = GetCullAndRenderDepth();
        const float offsets[32] = {};
        VisibleList other;
        camera->GetCuller().Cull(Vector3f(0, 0, 0), camera->GetWorldToClipMatrix(), ~0u, offsets, nullptr, other, false, 1);
        EXPECT_TRUE(other.empty());
    };
    ErrorLog log;
    const int depthBefore = GetCullAndRenderDepth();
    BeginFrame();
    camera->Cull();
    EXPECT_EQ(log.Take(), (std::vector<std::string> { "Recursive culling with the same camera is not possible" }));
    EXPECT_GT(depthInside, 0);
    EXPECT_EQ(GetCullAndRenderDepth(), depthBefore);
    EXPECT_EQ(VisibleNames(*camera), (std::vector<std::string> { "cube" }));
}

TEST_F(CameraTest, FlushingDuringARenderIsReportedAndEmptiesTheList)
{
    Camera* camera = NewCamera("camera");
    Mesh* cube = NewCubeMesh();
    Quarn::Material* material = NewMaterial(NewShaderFromSource(kOpaqueShaderSource), ColorRGBAf(1, 1, 1, 1));
    NewMeshObject("cube", cube, { material }, Vector3f(0, 0, 20));
    AddProbe(camera->GetGameObject())->m_Hook = [](RenderMessageProbe&, const std::string& message) {
        if (message == "OnPreRender")
            Culler::FlushAll();
    };
    ErrorLog log;
    RenderFrame();
    const std::vector<std::string> errors = log.Take();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "Flushing Culler but we havent completed rendering. Are you setting material.shader inside of a Render call?");
    EXPECT_TRUE(camera->GetVisibleList().empty());
    // Outside rendering the flush is quiet.
    BeginFrame();
    camera->Cull();
    EXPECT_FALSE(camera->GetVisibleList().empty());
    Culler::FlushAll();
    EXPECT_TRUE(log.Take().empty());
    EXPECT_TRUE(camera->GetVisibleList().empty());
}

TEST_F(CameraTest, ADestroyedCameraLeavesNoCullerBehind)
{
    const size_t before = Culler::GetLiveCullerCount();
    Camera* camera = NewCamera("camera");
    RenderFrame();
    EXPECT_TRUE(camera->HasCuller());
    EXPECT_EQ(Culler::GetLiveCullerCount(), before + 1);
    DestroyObjectImmediately(&camera->GetGameObject());
    EXPECT_EQ(Culler::GetLiveCullerCount(), before);
}
