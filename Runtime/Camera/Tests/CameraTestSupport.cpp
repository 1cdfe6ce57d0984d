/*
 * Gives camera tests a headless window, a running engine and builders for small scenes. One
 * CameraTestEnvironment starts the window and engine for the whole process, while CameraTest makes
 * new render, time and scene managers for each test and deletes them afterwards, after the test's
 * game objects. A test builds its objects, calls RenderFrame, then reads pixels back or takes the
 * probe and error logs. Both logs are process-wide lists that taking empties, and a new renderer
 * can be drawn only once BeginFrame has run the queued scene updates.
 */
#include "Runtime/Camera/Tests/CameraTestSupport.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/RuntimeHooks.h"
#include "Runtime/Misc/ClassRegistration.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Threads/Thread.h"

#include <GLES/gl.h>
#include <GLES/glext.h>

// Unlit, so a pixel is texture times _Color and nothing else: a white texture with _Color (1, 0,
// 1, 1) reads back as magenta.
const char* const kOpaqueShaderSource = R"(
Shader "Test/Opaque" {
    Properties {
        _Color ("Colour", Color) = (1, 1, 1, 1)
        _MainTex ("Texture", 2D) = "white" {}
    }
    SubShader {
        Pass {
            Lighting Off
            SetTexture [_MainTex] { constantColor [_Color] combine texture * constant }
        }
    }
})";

const char* const kTransparentShaderSource = R"(
Shader "Test/Transparent" {
    Properties {
        _Color ("Colour", Color) = (1, 1, 1, 0.5)
        _MainTex ("Texture", 2D) = "white" {}
    }
    SubShader {
        Tags { "Queue" = "Transparent" }
        Pass {
            Lighting Off
            ZWrite Off
            Cull Off
            Blend SrcAlpha OneMinusSrcAlpha
            SetTexture [_MainTex] { constantColor [_Color] combine texture * constant }
        }
    }
})";

namespace
{
// The window and the engine, made once per process and taken down at its end.
class CameraTestEnvironment : public ::testing::Environment
{
public:
    // An early return leaves m_Ready false; CameraTest::SetUp then fails each test with the
    // window's own error text.
    void SetUp() override
    {
        SetMainThreadID(CurrentThreadID());
        m_Window = new HeadlessGfxWindow();
        if (!m_Window->HasHost() || !m_Window->Start())
            return;
        RegisterObjectClass<RenderMessageProbe>(&RenderMessageProbe::InitializeClass);
        InstallRuntimeHooks();
        InitializeEngine();
        InitializeEngineGraphics();
        m_Ready = true;
    }
    void TearDown() override
    {
        // The engine is cleaned up only if its start ran to the end, and while the window still
        // exists; the window is deleted in either case.
        if (m_Ready)
            CleanupEngine();
        delete m_Window;
        m_Window = nullptr;
    }

    // Owned here and valid from SetUp to TearDown.
    HeadlessGfxWindow* m_Window = nullptr;
    bool m_Ready = false;
};

// Registered during static initialization, ahead of the test run. GoogleTest takes ownership of
// the environment, so this pointer must not be deleted.
CameraTestEnvironment* gEnvironment = static_cast<CameraTestEnvironment*>(::testing::AddGlobalTestEnvironment(new CameraTestEnvironment()));

// A function-local static is built on first use, so the log does not depend on the order in which
// globals are initialized.
std::vector<std::string>& LoggedErrors()
{
    static std::vector<std::string> errors;
    return errors;
}

// Other log types, such as warnings, are dropped, so a test that expects an empty list still
// passes when they occur.
void CollectErrors(const std::string& message, const std::string&, LogType type)
{
    if (type == kLogTypeError || type == kLogTypeAssert || type == kLogTypeException)
        LoggedErrors().push_back(message);
}

// Creates a manager of class T and puts it in the given slot of the manager table. Nothing checks
// that the slot suits T, and the pointer held there before is overwritten, not deleted.
template<class T>
T* MakeManager(int slot)
{
    T* manager = static_cast<T*>(CreateDefaultGameManager(T::GetClassIDStatic()));
    GetManagerTable().managers[slot] = manager;
    return manager;
}
} // namespace

// One list for all probes, so it also shows the order of messages between different objects.
std::vector<std::string>& ProbeLog()
{
    static std::vector<std::string> log;
    return log;
}

void RenderMessageProbe::InitializeClass()
{
    REGISTER_MESSAGE_VOID(RenderMessageProbe, kPreCull, PreCull);
    REGISTER_MESSAGE_VOID(RenderMessageProbe, kPreRender, PreRender);
    REGISTER_MESSAGE_VOID(RenderMessageProbe, kPostRender, PostRender);
    REGISTER_MESSAGE_VOID(RenderMessageProbe, kWillRenderObject, WillRenderObject);
    REGISTER_MESSAGE_VOID(RenderMessageProbe, kBecameVisible, BecameVisible);
    REGISTER_MESSAGE_VOID(RenderMessageProbe, kBecameInvisible, BecameInvisible);
}

// The entry is added before the hook runs, so a hook that reads the log finds its own message as
// the last one.
void RenderMessageProbe::Record(const char* message)
{
    ProbeLog().push_back(std::string(GetName()) + " " + message);
    if (m_Hook)
        m_Hook(*this, message);
}

IMPLEMENT_OBJECT_CLASS(RenderMessageProbe)

std::vector<std::string> TakeProbeLog()
{
    std::vector<std::string> taken;
    // Swapping with an empty vector hands over the entries and clears the shared log in one step.
    taken.swap(ProbeLog());
    return taken;
}

// Must not be called before the environment's SetUp or after its TearDown, as the window pointer
// is dereferenced unchecked.
HeadlessGfxWindow& CameraTestWindow()
{
    return *gEnvironment->m_Window;
}

// Errors left from earlier are cleared before collecting starts. The list and the callback are
// global, so keep one ErrorLog alive at a time: the first to be destroyed stops collecting for the
// others.
ErrorLog::ErrorLog()
{
    LoggedErrors().clear();
    SetLogCallback(&CollectErrors, false);
}

ErrorLog::~ErrorLog()
{
    SetLogCallback(nullptr, false);
}

// Returns the errors since construction or the last Take; collecting goes on afterwards.
std::vector<std::string> ErrorLog::Take()
{
    std::vector<std::string> taken;
    taken.swap(LoggedErrors());
    return taken;
}

void CameraTest::SetUpTestSuite()
{
}

void CameraTest::SetUp()
{
    // A fatal failure returns from this function only, so a derived fixture has to check
    // HasFatalFailure before it goes on with its own set-up.
    ASSERT_TRUE(gEnvironment->m_Ready) << (gEnvironment->m_Window ? gEnvironment->m_Window->GetError() : std::string("no window"));
    m_RenderManager = MakeManager<RenderManager>(kRenderManager);
    m_Time = MakeManager<TimeManager>(kTimeManager);
    m_Scene = MakeManager<Quarn::Scene>(kSceneManager);
    // The same 80 x 60 that ReadWindow reads; change both together.
    m_RenderManager->SetWindowRect(Rectf(0, 0, 80, 60));
    // The qualified name calls ScreenManager's own version, bypassing any override in a derived
    // class. TearDown repeats the call so that a test's orientation does not carry over to the
    // next.
    GetScreenManager().ScreenManager::SetScreenOrientation(kPortrait);
    RenderTexture::SetActive(nullptr);
}

void CameraTest::TearDown()
{
    TakeProbeLog();
    // Users go before what they use: game objects and components first, then materials, meshes and
    // finally shaders.
    DeleteAllGameObjectsAndComponents();
    for (int classID : { Quarn::Material::GetClassIDStatic(), Mesh::GetClassIDStatic(), Shader::GetClassIDStatic() })
    {
        std::vector<Object*> objects;
        Object::FindAllDerivedObjects(classID, &objects);
        for (Object* object : objects)
        {
            // The default shader and objects flagged as not saved outlive the test, because the
            // engine keeps running for the next one.
            if (object != Shader::GetDefault() && (object->GetHideFlags() & kHideFlagsDontSave) == 0)
                DeleteObjectLowLevel(object);
        }
    }
    // Works off updates still queued while the scene manager exists; it is deleted just below.
    Renderer::ApplyAllQueuedSceneUpdates();
    // The reverse of the order in which SetUp made them. GoogleTest calls TearDown even after a
    // failed SetUp, hence the null check.
    for (Object* manager : std::initializer_list<Object*> { m_Scene, m_Time, m_RenderManager })
    {
        if (manager != nullptr)
            DeleteObjectLowLevel(manager);
    }
    GetScreenManager().ScreenManager::SetScreenOrientation(kPortrait);
}

// A Transform that cannot be added is recorded as a test failure, yet the game object is still
// returned, without a position.
Quarn::GameObject* CameraTest::NewGameObject(const std::string& name, const Vector3f& position, int layer)
{
    Quarn::GameObject* gameObject = NewRunTimeGameObject(name.c_str());
    gameObject->SetLayer(layer);
    std::string error;
    Transform* transform = static_cast<Transform*>(AddComponent(*gameObject, Transform::GetClassIDStatic(), nullptr, error));
    EXPECT_NE(transform, nullptr) << error;
    if (transform != nullptr)
        transform->SetPosition(position);
    return gameObject;
}

// A failure is recorded but does not stop the test: the caller then gets null.
Camera* CameraTest::AddCamera(Quarn::GameObject& gameObject)
{
    std::string error;
    Camera* camera = static_cast<Camera*>(AddComponent(gameObject, Camera::GetClassIDStatic(), nullptr, error));
    EXPECT_NE(camera, nullptr) << error;
    return camera;
}

RenderMessageProbe* CameraTest::AddProbe(Quarn::GameObject& gameObject)
{
    std::string error;
    RenderMessageProbe* probe = static_cast<RenderMessageProbe*>(AddComponent(gameObject, RenderMessageProbe::GetClassIDStatic(), nullptr, error));
    EXPECT_NE(probe, nullptr) << error;
    return probe;
}

Camera* CameraTest::NewCamera(const std::string& name, const Vector3f& position)
{
    return AddCamera(*NewGameObject(name, position));
}

// Builds a cube of side 1 about the origin. Each face has four vertices of its own, so that
// normals and texture coordinates do not blend across edges: 24 vertices and 36 indices in all.
Mesh* CameraTest::NewCubeMesh()
{
    Mesh* mesh = NewObject<Mesh>();
    mesh->SetDefaults();
    mesh->Awake(kAwakeCreatedAtRunTime);
    std::vector<Vector3f> vertices, normals;
    std::vector<Vector2f> uv;
    std::vector<UInt16> indices;
    const Vector3f axes[3] = { Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1) };
    for (int axis = 0; axis < 3; ++axis)
    {
        for (float sign : { -1.0f, 1.0f })
        {
            const Vector3f n = axes[axis] * sign;
            // Taking the next two axes in cyclic order makes u x v point along the positive axis.
            // For axis 0 and sign 1, corner (-1, -1) becomes (0.5, -0.5, -0.5) with uv (0, 0).
            const Vector3f u = axes[(axis + 1) % 3] * 0.5f, v = axes[(axis + 2) % 3] * 0.5f;
            // Read before the face's vertices are added, so it is the index of the first of them:
            // 0, 4, 8 and so on up to 20.
            const UInt16 base = static_cast<UInt16>(vertices.size());
            for (const Vector2f& corner : { Vector2f(-1, -1), Vector2f(1, -1), Vector2f(1, 1), Vector2f(-1, 1) })
            {
                vertices.push_back(n * 0.5f + u * corner.x + v * corner.y);
                normals.push_back(n);
                uv.push_back(Vector2f((corner.x + 1) * 0.5f, (corner.y + 1) * 0.5f));
            }
            // Counter-clockwise seen from outside.
            const bool flip = sign < 0;
            // This order faces outward on the positive sides only. Negative sides read it
            // backwards, as base + 3, + 2, + 0, + 2, + 1, + 0, which turns both triangles round.
            const UInt16 quad[6] = { base, UInt16(base + 1), UInt16(base + 2), base, UInt16(base + 2), UInt16(base + 3) };
            for (int i = 0; i < 6; ++i)
                indices.push_back(flip ? quad[5 - i] : quad[i]);
        }
    }
    EXPECT_TRUE(mesh->SetVertices(vertices.data(), vertices.size()));
    EXPECT_TRUE(mesh->SetNormals(normals.data(), normals.size()));
    EXPECT_TRUE(mesh->SetUv(uv.data(), uv.size()));
    EXPECT_TRUE(mesh->SetIndicesUInt16(indices.data(), indices.size(), 0, false));
    mesh->RecalculateBounds();
    return mesh;
}

// Gives each submesh one right triangle with its own three vertices, set side by side along x.
// With two submeshes, submesh 1 covers x from 1 to 2 and uses indices 3, 4 and 5.
Mesh* CameraTest::NewTriangleMesh(int submeshes)
{
    Mesh* mesh = NewObject<Mesh>();
    mesh->SetDefaults();
    mesh->Awake(kAwakeCreatedAtRunTime);
    std::vector<Vector3f> vertices;
    for (int i = 0; i < submeshes; ++i)
    {
        const float x = static_cast<float>(i);
        vertices.insert(vertices.end(), { Vector3f(x, 0, 0), Vector3f(x + 1, 0, 0), Vector3f(x, 1, 0) });
    }
    EXPECT_TRUE(mesh->SetVertices(vertices.data(), vertices.size()));
    // The submeshes must exist before the loop below fills them by number.
    mesh->SetSubMeshCount(static_cast<unsigned>(submeshes));
    for (int i = 0; i < submeshes; ++i)
    {
        const UInt16 triangle[3] = { UInt16(i * 3), UInt16(i * 3 + 1), UInt16(i * 3 + 2) };
        EXPECT_TRUE(mesh->SetIndicesUInt16(triangle, 3, static_cast<unsigned>(i), false));
    }
    mesh->RecalculateBounds();
    return mesh;
}

// A source that does not compile fails the test without ending it, and the shader is returned all
// the same.
Shader* CameraTest::NewShaderFromSource(const char* source)
{
    Shader* shader = NewObject<Shader>();
    shader->SetDefaults();
    EXPECT_TRUE(shader->SetScript(source));
    return shader;
}

Quarn::Material* CameraTest::NewMaterial(Shader* shader, const ColorRGBAf& color)
{
    Quarn::Material* material = Quarn::Material::CreateMaterial(shader, 0);
    material->SetColor(FastPropertyName("_Color"), color);
    return material;
}

// Builds a game object with a Transform and a MeshRenderer, and returns null if the renderer
// cannot be added. Materials fill the slots in list order, slot i serving as the i-th material.
MeshRenderer* CameraTest::NewMeshObject(const std::string& name, Mesh* mesh, std::initializer_list<Quarn::Material*> materials,
                                        const Vector3f& position, const Vector3f& scale, int layer)
{
    Quarn::GameObject* gameObject = NewGameObject(name, position, layer);
    gameObject->QueryComponent<Transform>()->SetLocalScale(scale);
    std::string error;
    MeshRenderer* renderer = static_cast<MeshRenderer*>(AddComponent(*gameObject, MeshRenderer::GetClassIDStatic(), nullptr, error));
    EXPECT_NE(renderer, nullptr) << error;
    if (renderer == nullptr)
        return nullptr;
    // SetMaterial expects a list that is already long enough. An empty list of materials leaves
    // the renderer's slots as they were created.
    if (materials.size() != 0)
        renderer->SetMaterialCount(static_cast<int>(materials.size()));
    int slot = 0;
    for (Quarn::Material* material : materials)
        renderer->SetMaterial(PPtr<Quarn::Material>(material), slot++);
    renderer->SetSharedMesh(PPtr<Mesh>(mesh));
    return renderer;
}

void CameraTest::BeginFrame()
{
    // Takes the frame count before it advances, that of the frame just ended, cut to 16 bits:
    // 65537 is passed as 1.
    m_Scene->ReleaseUnusedCullInfo(static_cast<UInt16>(m_Time->GetPlayerLoopFrameCount()));
    m_Time->AdvancePlayerLoopFrameCount();
    // Last, so that renderers made or moved since the previous frame are up to date in the scene
    // before any camera culls it.
    Renderer::ApplyAllQueuedSceneUpdates();
}

// Offscreen cameras render first, so what they draw is ready for the cameras rendered after them.
void CameraTest::RenderFrame()
{
    BeginFrame();
    m_RenderManager->RenderOffscreenCameras();
    m_RenderManager->RenderCameras();
}

std::vector<uint8_t> CameraTest::ReadWindow()
{
    // glReadPixels reads the bound framebuffer, so a render texture left active by a test would be
    // read instead of the window.
    RenderTexture::SetActive(nullptr);
    // Four bytes a pixel, bottom row first as in OpenGL: pixel (x, y) starts at (y * 80 + x) * 4,
    // so (2, 1) is at byte 328.
    std::vector<uint8_t> pixels(80 * 60 * 4);
    glReadPixels(0, 0, 80, 60, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// Counts y from the bottom. x must stay within 0 to 79 and y within 0 to 59, since OpenGL leaves
// pixels outside the window undefined.
Rgba CameraTest::WindowPixel(int x, int y)
{
    RenderTexture::SetActive(nullptr);
    Rgba pixel;
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    return pixel;
}
