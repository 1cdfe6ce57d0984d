// Script components and the cameras in the embedded runtime: the order of the
// rendering messages they receive, and scripts that disable, enable or
// destroy cameras while the cameras are being rendered. The frames run
// without a graphics device: everything happens but the drawing.

#include "Runtime/BaseClasses/Scene.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderLayer.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/Tests/ScriptingTestEnvironment.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

#include <gtest/gtest.h>

#include <mono/metadata/appdomain.h>
#include <mono/metadata/object.h>

namespace
{
// The rendering classes, which the environment registers with its own at
// every engine start.
const ScriptingTest::ExtraClasses gRenderingClasses([] {
    RegisterObjectClass<Quarn::Scene>();
    RegisterObjectClass<RenderManager>();
    RegisterObjectClass<Camera>(&Camera::InitializeClass);
    RegisterObjectClass<Renderer>(&Renderer::InitializeClass);
    RegisterObjectClass<Mesh>();
    RegisterObjectClass<MeshRenderer>(&MeshRenderer::InitializeClass);
    RegisterObjectClass<Shader>();
    RegisterObjectClass<Quarn::Material>();
});

template<class T>
T* AddTo(Quarn::GameObject& gameObject)
{
    std::string error;
    T* component = static_cast<T*>(AddComponent(gameObject, T::GetClassIDStatic(), nullptr, error));
    EXPECT_NE(component, nullptr) << error;
    return component;
}

class CameraScriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Manager = static_cast<RenderManager*>(Object::Produce(RenderManager::GetClassIDStatic()));
        GetManagerTable().managers[kRenderManager] = m_Manager;
        m_Scene = static_cast<Quarn::Scene*>(Object::Produce(Quarn::Scene::GetClassIDStatic()));
        GetManagerTable().managers[kSceneManager] = m_Scene;
        m_Manager->SetWindowRect(Rectf(0, 0, 80, 60));
        ScriptingTest::TakeTrace();
    }

    void TearDown() override
    {
        ScriptingTest::DestroyAllObjects();
        Renderer::ApplyAllQueuedSceneUpdates();
        DeleteObjectLowLevel(m_Scene);
        DeleteObjectLowLevel(m_Manager);
        SetCameraAction("");
    }

    static void SetCameraAction(const char* action)
    {
        MonoClass* klass = ScriptingTest::ScriptClass("CameraMessages");
        ASSERT_NE(klass, nullptr);
        MonoClassField* field = mono_class_get_field_from_name(klass, "preCullAction");
        ASSERT_NE(field, nullptr);
        MonoVTable* vtable = mono_class_vtable(mono_domain_get(), klass);
        MonoString* text = mono_string_new(mono_domain_get(), action);
        mono_field_static_set_value(vtable, field, text);
    }

    // A game object with a script camera at position.
    Camera* NewScriptedCamera(const char* name, float depth)
    {
        MonoBehaviour* script = ScriptingTest::AddScriptedGameObject(name, "CameraMessages");
        Quarn::GameObject& gameObject = script->GetGameObject();
        gameObject.QueryComponent<Transform>()->SetPosition(Vector3f(0, 0, -10));
        Camera* camera = AddTo<Camera>(gameObject);
        camera->SetEnabled(false);
        camera->SetDepth(depth);
        camera->SetEnabled(true);
        return camera;
    }

    // A scripted game object with a mesh renderer of a small triangle.
    MeshRenderer* NewScriptedRenderer(const char* name, const Vector3f& position)
    {
        MonoBehaviour* script = ScriptingTest::AddScriptedGameObject(name, "RendererMessages");
        Quarn::GameObject& gameObject = script->GetGameObject();
        gameObject.QueryComponent<Transform>()->SetPosition(position);
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(Mesh::GetClassIDStatic()));
        mesh->SetDefaults();
        const Vector3f vertices[3] = { Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0) };
        const UInt16 triangle[3] = { 0, 1, 2 };
        mesh->SetVertices(vertices, 3);
        mesh->SetIndicesUInt16(triangle, 3, 0, false);
        mesh->RecalculateBounds();
        MeshRenderer* renderer = AddTo<MeshRenderer>(gameObject);
        // No material: nothing to draw, and no material to make.
        renderer->SetMaterialCount(0);
        renderer->SetSharedMesh(PPtr<Mesh>(mesh));
        return renderer;
    }

    void RenderFrame()
    {
        TimeManager& time = GetTimeManager();
        m_Scene->ReleaseUnusedCullInfo(static_cast<UInt16>(time.GetPlayerLoopFrameCount()));
        time.AdvancePlayerLoopFrameCount();
        Renderer::ApplyAllQueuedSceneUpdates();
        m_Manager->RenderOffscreenCameras();
        m_Manager->RenderCameras();
    }

    RenderManager* m_Manager = nullptr;
    Quarn::Scene* m_Scene = nullptr;
};
} // namespace

TEST_F(CameraScriptTest, ScriptsHearTheRenderingMessagesInTheirOrder)
{
    NewScriptedCamera("Camera", 0);
    MeshRenderer* renderer = NewScriptedRenderer("Thing", Vector3f(0, 0, 0));
    ScriptingTest::TakeTrace();

    RenderFrame();
    EXPECT_EQ(ScriptingTest::TakeTrace(), (std::vector<std::string> { "Camera OnPreCull", "Thing OnBecameVisible", "Thing OnWillRenderObject",
                                                                      "Camera OnPreRender", "Camera OnPostRender", "Camera OnRenderObject",
                                                                      "Thing OnRenderObject" }));
    RenderFrame();
    EXPECT_EQ(ScriptingTest::TakeTrace(), (std::vector<std::string> { "Camera OnPreCull", "Thing OnWillRenderObject", "Camera OnPreRender",
                                                                      "Camera OnPostRender", "Camera OnRenderObject", "Thing OnRenderObject" }));

    // Out of sight: invisible when the frame after the last sight starts.
    renderer->GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(0, 0, -50));
    RenderFrame();
    EXPECT_EQ(ScriptingTest::TakeTrace(), (std::vector<std::string> { "Camera OnPreCull", "Camera OnPreRender", "Camera OnPostRender",
                                                                      "Camera OnRenderObject", "Thing OnRenderObject" }));
    RenderFrame();
    EXPECT_EQ(ScriptingTest::TakeTrace(), (std::vector<std::string> { "Thing OnBecameInvisible", "Camera OnPreCull", "Camera OnPreRender",
                                                                      "Camera OnPostRender", "Camera OnRenderObject", "Thing OnRenderObject" }));

    // A disabled script leaves the "OnRenderObject" list.
    renderer->GetGameObject().QueryComponent<MonoBehaviour>()->SetEnabled(false);
    RenderFrame();
    EXPECT_EQ(ScriptingTest::TakeTrace(), (std::vector<std::string> { "Camera OnPreCull", "Camera OnPreRender", "Camera OnPostRender",
                                                                      "Camera OnRenderObject" }));
}

TEST_F(CameraScriptTest, ScriptsChangingCamerasDuringAPassChangeTheNextPass)
{
    Camera* first = NewScriptedCamera("First", 0);
    Camera* second = NewScriptedCamera("Second", 1);
    Camera* third = NewScriptedCamera("Third", -1);
    third->SetEnabled(false);
    ScriptingTest::TakeTrace();
    const auto preCulls = [] {
        std::vector<std::string> cameras;
        for (const std::string& entry : ScriptingTest::TakeTrace())
        {
            if (entry.size() > 10 && entry.compare(entry.size() - 10, 10, " OnPreCull") == 0)
                cameras.push_back(entry.substr(0, entry.size() - 10));
        }
        return cameras;
    };

    // Disabled during the pass: not rendered; enabled: rendered from the next
    // pass on, in its place by depth.
    SetCameraAction("disable Second");
    RenderFrame();
    EXPECT_EQ(preCulls(), (std::vector<std::string> { "First" }));
    SetCameraAction("enable Third");
    RenderFrame();
    EXPECT_EQ(preCulls(), (std::vector<std::string> { "First" }));
    RenderFrame();
    EXPECT_EQ(preCulls(), (std::vector<std::string> { "Third", "First" }));

    // Destroyed during the pass: skipped, and gone from the list after it.
    second->SetEnabled(true);
    SetCameraAction("destroy Second");
    RenderFrame();
    EXPECT_EQ(preCulls(), (std::vector<std::string> { "Third", "First" }));
    EXPECT_EQ(m_Manager->GetOnscreenCameras().size(), 2u);
    RenderFrame();
    EXPECT_EQ(preCulls(), (std::vector<std::string> { "Third", "First" }));
    (void)first;
}

// Script filters join their camera's filters in the order of their
// components, run with the textures they are handed, and leave when disabled.
TEST_F(CameraScriptTest, ScriptFiltersJoinTheirCamerasFiltersInComponentOrder)
{
    MonoBehaviour* first = ScriptingTest::AddScriptedGameObject("Filtered", "ImageFilterTrace");
    Quarn::GameObject& gameObject = first->GetGameObject();
    Camera* camera = AddTo<Camera>(gameObject);
    std::string error;
    auto* second = static_cast<MonoBehaviour*>(AddComponent(gameObject, MonoBehaviour::GetClassIDStatic(), ScriptingTest::Script("ImageFilterTrace"), error));
    ASSERT_NE(second, nullptr) << error;
    // The camera came after the first filter: re-enabling the first puts it
    // back, still ahead of the second by its place among the components.
    first->SetEnabled(false);
    first->SetEnabled(true);
    const auto filters = [&] {
        std::vector<Object*> objects;
        for (const ImageFilterEntry& entry : camera->GetImageFilters().GetFilters())
            objects.push_back(entry.object);
        return objects;
    };
    EXPECT_EQ(filters(), (std::vector<Object*> { first, second }));
    ScriptingTest::TakeTrace();
    for (const ImageFilterEntry& entry : camera->GetImageFilters().GetFilters())
        entry.render(entry.object, nullptr, nullptr);
    EXPECT_EQ(ScriptingTest::TakeTrace(),
              (std::vector<std::string> { "Filtered OnRenderImage none to window", "Filtered OnRenderImage none to window" }));

    second->SetEnabled(false);
    EXPECT_EQ(filters(), (std::vector<Object*> { first }));
    DestroyObjectImmediately(first);
    EXPECT_TRUE(filters().empty());
}
