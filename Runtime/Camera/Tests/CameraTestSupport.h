#pragma once

// What the camera, culling, renderer and render-loop tests share: the
// engine's classes started as the player starts them, once per process, on a
// small headless window with the graphics device; the frame's managers in
// their table slots for each test; and small builders for cameras, meshes,
// shaders, materials and mesh renderers.

#include "PlatformDependent/iPhonePlayer/Tests/HeadlessGfxWindow.h"
#include "Runtime/BaseClasses/Scene.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/LogAssert.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// A component that writes the rendering messages its game object receives
// into one log ("Cube OnBecameVisible"), then runs its hook, if any.
class RenderMessageProbe : public Quarn::Component
{
    DECLARE_OBJECT_CLASS(RenderMessageProbe, Quarn::Component, 197)
public:
    RenderMessageProbe(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}
    static void InitializeClass();

    std::function<void(RenderMessageProbe& probe, const std::string& message)> m_Hook;

protected:
    ~RenderMessageProbe() override = default;

private:
    void Record(const char* message);
    void PreCull() { Record("OnPreCull"); }
    void PreRender() { Record("OnPreRender"); }
    void PostRender() { Record("OnPostRender"); }
    void WillRenderObject() { Record("OnWillRenderObject"); }
    void BecameVisible() { Record("OnBecameVisible"); }
    void BecameInvisible() { Record("OnBecameInvisible"); }
};

// The probes' log since the last call, and a fresh start.
std::vector<std::string> TakeProbeLog();

// The window the tests draw into: 80 x 60 pixels.
HeadlessGfxWindow& CameraTestWindow();

// Shader sources the tests draw with: lit by nothing, the colour "_Color".
extern const char* const kOpaqueShaderSource;
extern const char* const kTransparentShaderSource;

class CameraTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // ---- Builders ----

    // An active game object with a Transform at position (and layer).
    Quarn::GameObject* NewGameObject(const std::string& name, const Vector3f& position = Vector3f(0, 0, 0), int layer = 0);
    Camera* AddCamera(Quarn::GameObject& gameObject);
    RenderMessageProbe* AddProbe(Quarn::GameObject& gameObject);
    // A game object with a camera at position looking down +z.
    Camera* NewCamera(const std::string& name, const Vector3f& position = Vector3f(0, 0, 0));
    // A unit cube (corners at +-0.5) with normals and texture coordinates.
    Mesh* NewCubeMesh();
    // A mesh with submeshes of one triangle each.
    Mesh* NewTriangleMesh(int submeshes);
    Shader* NewShaderFromSource(const char* source);
    Quarn::Material* NewMaterial(Shader* shader, const ColorRGBAf& color);
    // A game object with a mesh renderer drawing mesh with materials (none:
    // the new renderer's one empty slot).
    MeshRenderer* NewMeshObject(const std::string& name, Mesh* mesh, std::initializer_list<Quarn::Material*> materials,
                                const Vector3f& position = Vector3f(0, 0, 0), const Vector3f& scale = Vector3f(1, 1, 1), int layer = 0);

    // ---- Frames ----

    // The frame's start of culling records (release of what no camera found,
    // frame count), the scene updates, then every camera as the player loop
    // renders them.
    void RenderFrame();
    // Only the start: records released, frame count advanced, scene updates.
    void BeginFrame();

    // ---- Pixels ----

    // RGBA bytes of the window framebuffer, bottom row first.
    std::vector<uint8_t> ReadWindow();
    Rgba WindowPixel(int x, int y);

    RenderManager& Manager() { return *m_RenderManager; }
    Quarn::Scene& GetTestScene() { return *m_Scene; }

    RenderManager* m_RenderManager = nullptr;
    Quarn::Scene* m_Scene = nullptr;
    TimeManager* m_Time = nullptr;
};

// Collects error messages while it lives.
class ErrorLog
{
public:
    ErrorLog();
    ~ErrorLog();
    ErrorLog(const ErrorLog&) = delete;
    ErrorLog& operator=(const ErrorLog&) = delete;
    std::vector<std::string> Take();
};
