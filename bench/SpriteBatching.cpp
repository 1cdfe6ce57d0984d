// A sprite scene through the whole engine beside the least a hand-written
// OpenGL ES 1.1 program needs to draw it, on the same headless surface, each
// iteration one finished frame (glFinish).
//
// The scene: N textured, vertex-coloured 3 x 3 pixel quads on a grid of the
// 400 x 256 pixel window, each its own game object with a mesh renderer of
// one shared quad mesh, in M materials (one shader, another texture and tint
// each) given out in turn. An orthographic camera maps one unit to one
// pixel. The engine culls, sorts by material, batches the quads into vertex
// buffers transformed on the processor, and draws them.
//
// The limit: the same quads already in pixel coordinates, in client arrays
// grouped by material, one glDrawElements per material.
//
// Counters: draw calls and GL calls of one frame (the engine's counted on
// the GL recorder in an untimed frame), and whether the two frames are
// equal pixel for pixel.

#include "PlatformDependent/iPhonePlayer/Tests/HeadlessGfxWindow.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Scene.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/Tests/VertexColourShader.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/GLESRecorder.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/RuntimeHooks.h"
#include "Runtime/Misc/ClassRegistration.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Threads/Thread.h"

#include <GLES/gl.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
const int kWidth = 400, kHeight = 256;
const int kCell = 4, kQuadSize = 3;
const int kMaxMaterials = 4;

// Each material's texture colour and tint (tints are exact in 8 bits, so
// both programs compute the same bytes).
const ColorRGBAf kTextureColours[kMaxMaterials] = { { 1, 0.5f, 0.25f, 1 }, { 0.25f, 1, 0.5f, 1 }, { 0.5f, 0.25f, 1, 1 }, { 1, 1, 0.5f, 1 } };
const ColorRGBAf kTints[kMaxMaterials] = { { 1, 1, 1, 1 }, { 1, 0, 1, 1 }, { 0, 1, 1, 1 }, { 1, 1, 0, 1 } };
const ColorRGBA32 kCornerColours[4] = { { 255, 255, 255, 255 }, { 255, 0, 0, 255 }, { 0, 255, 0, 255 }, { 0, 0, 255, 255 } };
const Vector2f kCornerUv[4] = { { 0, 0 }, { 1, 0 }, { 0, 1 }, { 1, 1 } };
const UInt16 kQuadIndices[6] = { 0, 1, 2, 2, 1, 3 };

Vector3f QuadOrigin(int index)
{
    const int columns = kWidth / kCell;
    return Vector3f(static_cast<float>((index % columns) * kCell), static_cast<float>((index / columns) * kCell), 0.0f);
}

Vector3f QuadCorner(int corner)
{
    return Vector3f(static_cast<float>((corner & 1) * kQuadSize), static_cast<float>((corner >> 1) * kQuadSize), 0.0f);
}

// The engine on a headless window of the scene's size, with the frame's
// managers in their slots and dynamic batching on.
class Engine
{
public:
    Engine()
    {
        SetMainThreadID(CurrentThreadID());
        m_Window = std::make_unique<HeadlessGfxWindow>(Size { kWidth / 2.0f, kHeight / 2.0f }, 2.0f);
        std::fflush(stdout);
        const int saved = ::dup(1);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        InstallRuntimeHooks();
        m_Ready = m_Window->HasHost() && m_Window->Start() && InitializeEngine() && InitializeEngineGraphics();
        std::fflush(stdout);
        ::dup2(saved, 1);
        ::close(null);
        ::close(saved);
        if (!m_Ready)
            return;
        m_Render = Make<RenderManager>(kRenderManager);
        m_Time = Make<TimeManager>(kTimeManager);
        m_Scene = Make<Quarn::Scene>(kSceneManager);
        Make<BuildSettings>(kBuildSettingsManager)->SetEnableDynamicBatching(true);
        m_Render->SetWindowRect(Rectf(0, 0, kWidth, kHeight));
        GetScreenManager().ScreenManager::SetScreenOrientation(kPortrait);
    }
    ~Engine()
    {
        if (m_Ready)
            CleanupEngine();
    }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    bool IsReady() const { return m_Ready; }

    // One frame as the player loop renders it, finished.
    void Frame()
    {
        m_Scene->ReleaseUnusedCullInfo(static_cast<UInt16>(m_Time->GetPlayerLoopFrameCount()));
        m_Time->AdvancePlayerLoopFrameCount();
        Renderer::ApplyAllQueuedSceneUpdates();
        m_Render->RenderCameras();
        glFinish();
    }

private:
    template<class T>
    static T* Make(int slot)
    {
        T* manager = static_cast<T*>(CreateDefaultGameManager(T::GetClassIDStatic()));
        GetManagerTable().managers[slot] = manager;
        return manager;
    }

    std::unique_ptr<HeadlessGfxWindow> m_Window;
    bool m_Ready = false;
    RenderManager* m_Render = nullptr;
    TimeManager* m_Time = nullptr;
    Quarn::Scene* m_Scene = nullptr;
};

Engine& TheEngine()
{
    static Engine s_Engine;
    return s_Engine;
}

// The scene's objects in the engine: made for one benchmark, destroyed after.
class SpriteScene
{
public:
    SpriteScene(int quads, int materials)
    {
        m_Shader = NewObject<Shader>();
        m_Shader->SetDefaults();
        m_Shader->SetScript(kVertexColourShaderSource);
        for (int i = 0; i < materials; ++i)
        {
            Texture2D* texture = NewObject<Texture2D>();
            texture->SetDefaults();
            texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1);
            for (int y = 0; y < 4; ++y)
            {
                for (int x = 0; x < 4; ++x)
                    texture->SetPixel(0, x, y, kTextureColours[i]);
            }
            texture->UpdateImageData();
            Quarn::Material* material = Quarn::Material::CreateMaterial(m_Shader, 0);
            material->SetTexture(FastPropertyName("_MainTex"), texture);
            material->SetColor(FastPropertyName("_Color"), kTints[i]);
            m_Textures.push_back(texture);
            m_Materials.push_back(material);
        }

        m_Mesh = NewObject<Mesh>();
        m_Mesh->SetDefaults();
        m_Mesh->Awake(kAwakeCreatedAtRunTime);
        Vector3f corners[4];
        ColorRGBAf colours[4];
        for (int corner = 0; corner < 4; ++corner)
        {
            corners[corner] = QuadCorner(corner);
            const ColorRGBA32& c = kCornerColours[corner];
            colours[corner] = ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
        }
        m_Mesh->SetVertices(corners, 4);
        m_Mesh->SetColors(colours, 4);
        m_Mesh->SetUv(kCornerUv, 4);
        m_Mesh->SetIndicesUInt16(kQuadIndices, 6, 0, false);
        m_Mesh->RecalculateBounds();

        Quarn::GameObject* camera = CreateGameObjectWithComponents("Camera", { "Transform", "Camera" });
        camera->QueryComponent<Transform>()->SetPosition(Vector3f(kWidth / 2.0f, kHeight / 2.0f, -10.0f));
        Camera* lens = camera->QueryComponent<Camera>();
        lens->SetOrthographic(true);
        lens->SetOrthographicSize(kHeight / 2.0f);
        lens->SetClearFlags(2);
        lens->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
        m_Objects.push_back(camera);

        for (int i = 0; i < quads; ++i)
        {
            Quarn::GameObject* sprite = CreateGameObjectWithComponents("Sprite", { "Transform", "MeshRenderer" });
            sprite->QueryComponent<Transform>()->SetPosition(QuadOrigin(i));
            MeshRenderer* renderer = sprite->QueryComponent<MeshRenderer>();
            renderer->SetMaterial(PPtr<Quarn::Material>(m_Materials[static_cast<size_t>(i % materials)]), 0);
            renderer->SetSharedMesh(PPtr<Mesh>(m_Mesh));
            m_Objects.push_back(sprite);
        }
    }
    ~SpriteScene()
    {
        for (Quarn::GameObject* object : m_Objects)
            DestroyGameObjectHierarchy(*object);
        Renderer::ApplyAllQueuedSceneUpdates();
        for (Quarn::Material* material : m_Materials)
            DeleteObjectLowLevel(material);
        for (Texture2D* texture : m_Textures)
            DeleteObjectLowLevel(texture);
        DeleteObjectLowLevel(m_Mesh);
        DeleteObjectLowLevel(m_Shader);
    }
    SpriteScene(const SpriteScene&) = delete;
    SpriteScene& operator=(const SpriteScene&) = delete;

private:
    Shader* m_Shader = nullptr;
    Mesh* m_Mesh = nullptr;
    std::vector<Texture2D*> m_Textures;
    std::vector<Quarn::Material*> m_Materials;
    std::vector<Quarn::GameObject*> m_Objects;
};

// The hand-written program's data: per material, the quads' vertices in
// pixel coordinates and their indices, and a texture.
class HandDrawnSprites
{
public:
    HandDrawnSprites(int quads, int materials) : m_Groups(static_cast<size_t>(materials))
    {
        for (int i = 0; i < quads; ++i)
        {
            Group& group = m_Groups[static_cast<size_t>(i % materials)];
            const UInt16 base = static_cast<UInt16>(group.positions.size());
            for (int corner = 0; corner < 4; ++corner)
            {
                group.positions.push_back(QuadOrigin(i) + QuadCorner(corner));
                group.colours.push_back(kCornerColours[corner]);
                group.uv.push_back(kCornerUv[corner]);
            }
            for (UInt16 index : kQuadIndices)
                group.indices.push_back(static_cast<UInt16>(base + index));
        }
        for (int i = 0; i < materials; ++i)
        {
            Group& group = m_Groups[static_cast<size_t>(i)];
            const ColorRGBA32 texel = PackColorRGBA(kTextureColours[i]);
            const std::vector<ColorRGBA32> texels(16, texel);
            glGenTextures(1, &group.texture);
            glBindTexture(GL_TEXTURE_2D, group.texture);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
            group.tint = PackColorRGBA(kTints[i]);
        }
    }
    ~HandDrawnSprites()
    {
        for (Group& group : m_Groups)
            glDeleteTextures(1, &group.texture);
    }
    HandDrawnSprites(const HandDrawnSprites&) = delete;
    HandDrawnSprites& operator=(const HandDrawnSprites&) = delete;

    // One finished frame; the GL calls it made. quadsPerDraw: at most that
    // many quads per glDrawElements (0: a material's quads in one).
    int Frame(int quadsPerDraw = 0)
    {
        int calls = 0;
        auto gl = [&calls](auto function, auto... arguments) {
            ++calls;
            function(arguments...);
        };
        gl(glViewport, 0, 0, kWidth, kHeight);
        gl(glClearColor, 0.0f, 0.0f, 0.0f, 1.0f);
        gl(glClear, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl(glDisable, GL_CULL_FACE);
        gl(glDisable, GL_LIGHTING);
        gl(glDisable, GL_FOG);
        gl(glDisable, GL_BLEND);
        gl(glEnable, GL_DEPTH_TEST);
        gl(glDepthFunc, GL_LEQUAL);
        gl(glMatrixMode, GL_PROJECTION);
        gl(glLoadIdentity);
        gl(glOrthof, 0.0f, static_cast<float>(kWidth), 0.0f, static_cast<float>(kHeight), -1.0f, 1.0f);
        gl(glMatrixMode, GL_MODELVIEW);
        gl(glLoadIdentity);
        gl(glEnableClientState, GL_VERTEX_ARRAY);
        gl(glEnableClientState, GL_COLOR_ARRAY);
        gl(glEnableClientState, GL_TEXTURE_COORD_ARRAY);
        gl(glClientActiveTexture, GL_TEXTURE1);
        gl(glEnableClientState, GL_TEXTURE_COORD_ARRAY);
        // Unit 0: texture times vertex colour; unit 1: times the tint.
        gl(glActiveTexture, GL_TEXTURE1);
        gl(glEnable, GL_TEXTURE_2D);
        gl(glTexEnvi, GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        gl(glTexEnvi, GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
        gl(glTexEnvi, GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
        gl(glTexEnvi, GL_TEXTURE_ENV, GL_SRC0_RGB, GL_PREVIOUS);
        gl(glTexEnvi, GL_TEXTURE_ENV, GL_SRC0_ALPHA, GL_PREVIOUS);
        gl(glTexEnvi, GL_TEXTURE_ENV, GL_SRC1_RGB, GL_CONSTANT);
        gl(glTexEnvi, GL_TEXTURE_ENV, GL_SRC1_ALPHA, GL_CONSTANT);
        gl(glActiveTexture, GL_TEXTURE0);
        gl(glEnable, GL_TEXTURE_2D);
        gl(glTexEnvi, GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        for (Group& group : m_Groups)
        {
            const float tint[4] = { group.tint.r / 255.0f, group.tint.g / 255.0f, group.tint.b / 255.0f, group.tint.a / 255.0f };
            gl(glActiveTexture, GL_TEXTURE1);
            gl(glBindTexture, GL_TEXTURE_2D, group.texture);
            gl(glTexEnvfv, GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, tint);
            gl(glActiveTexture, GL_TEXTURE0);
            gl(glBindTexture, GL_TEXTURE_2D, group.texture);
            gl(glVertexPointer, 3, GL_FLOAT, 0, group.positions.data());
            gl(glColorPointer, 4, GL_UNSIGNED_BYTE, 0, group.colours.data());
            // Both units sample the texture at the sprite's coordinates.
            gl(glClientActiveTexture, GL_TEXTURE1);
            gl(glTexCoordPointer, 2, GL_FLOAT, 0, group.uv.data());
            gl(glClientActiveTexture, GL_TEXTURE0);
            gl(glTexCoordPointer, 2, GL_FLOAT, 0, group.uv.data());
            const size_t step = quadsPerDraw > 0 ? static_cast<size_t>(quadsPerDraw) * 6 : group.indices.size();
            for (size_t first = 0; first < group.indices.size(); first += step)
            {
                const size_t count = std::min(step, group.indices.size() - first);
                gl(glDrawElements, GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_SHORT, group.indices.data() + first);
            }
        }
        gl(glFinish);
        return calls;
    }

    int DrawCalls(int quadsPerDraw = 0) const
    {
        int draws = 0;
        for (const Group& group : m_Groups)
        {
            const int quads = static_cast<int>(group.indices.size() / 6);
            draws += quadsPerDraw > 0 ? (quads + quadsPerDraw - 1) / quadsPerDraw : 1;
        }
        return draws;
    }

private:
    struct Group
    {
        std::vector<Vector3f> positions;
        std::vector<ColorRGBA32> colours;
        std::vector<Vector2f> uv;
        std::vector<UInt16> indices;
        GLuint texture = 0;
        ColorRGBA32 tint;
    };
    std::vector<Group> m_Groups;
};

std::vector<uint8_t> ReadFrame()
{
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// The hand-written program's frame of the scene, drawn before the engine's
// scene is made, for the engine's frame to be compared against.
std::vector<uint8_t>& LimitFrame()
{
    static std::vector<uint8_t> s_Frame;
    return s_Frame;
}

void BM_SpriteSceneEngine(benchmark::State& state)
{
    if (!TheEngine().IsReady())
    {
        state.SkipWithError("no graphics device");
        return;
    }
    const int quads = static_cast<int>(state.range(0)), materials = static_cast<int>(state.range(1));
    {
        HandDrawnSprites limit(quads, materials);
        limit.Frame();
        LimitFrame() = ReadFrame();
    }
    // The hand-written frame left GL as it wanted it.
    gGfxDevice->InvalidateState();
    SpriteScene scene(quads, materials);
    // Two untimed frames: the first finds every sprite visible; the second
    // is counted and compared.
    TheEngine().Frame();
    int drawCalls = 0, glCalls = 0;
    {
        GLESRecorder recorder;
        TheEngine().Frame();
        drawCalls = recorder.Count("glDrawElements") + recorder.Count("glDrawArrays");
        glCalls = static_cast<int>(recorder.GetCalls().size());
    }
    const std::vector<uint8_t> frame = ReadFrame();
    for (auto _ : state)
        TheEngine().Frame();
    state.counters["draw_calls"] = drawCalls;
    state.counters["gl_calls"] = glCalls;
    state.counters["equal_to_limit"] = frame == LimitFrame() ? 1 : 0;
    state.counters["quads_per_second"] = benchmark::Counter(static_cast<double>(quads), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_SpriteSceneHandWritten(benchmark::State& state)
{
    if (!TheEngine().IsReady())
    {
        state.SkipWithError("no graphics device");
        return;
    }
    const int quads = static_cast<int>(state.range(0)), materials = static_cast<int>(state.range(1));
    HandDrawnSprites limit(quads, materials);
    int glCalls = 0;
    for (auto _ : state)
        glCalls = limit.Frame();
    state.counters["draw_calls"] = limit.DrawCalls();
    state.counters["gl_calls"] = glCalls;
    state.counters["quads_per_second"] = benchmark::Counter(static_cast<double>(quads), benchmark::Counter::kIsIterationInvariantRate);
}

// The hand-written program drawing at most as many quads per call as one
// dynamic batch of the engine holds (900 indices, 3 more for each quad
// joined: 100 quads), with the same pointers per material. Not the limit:
// it shows what the engine's batch size costs the driver by itself, so that
// the engine's own work is the difference to this one.
void BM_SpriteSceneHandWrittenInBatches(benchmark::State& state)
{
    if (!TheEngine().IsReady())
    {
        state.SkipWithError("no graphics device");
        return;
    }
    const int quads = static_cast<int>(state.range(0)), materials = static_cast<int>(state.range(1));
    const int quadsPerDraw = 900 / (6 + 3);
    HandDrawnSprites limit(quads, materials);
    int glCalls = 0;
    for (auto _ : state)
        glCalls = limit.Frame(quadsPerDraw);
    state.counters["draw_calls"] = limit.DrawCalls(quadsPerDraw);
    state.counters["gl_calls"] = glCalls;
    state.counters["quads_per_second"] = benchmark::Counter(static_cast<double>(quads), benchmark::Counter::kIsIterationInvariantRate);
}

void SceneSizes(benchmark::internal::Benchmark* benchmark)
{
    for (int quads : { 1000, 5000 })
    {
        for (int materials : { 2, 4 })
            benchmark->Args({ quads, materials });
    }
    benchmark->ArgNames({ "quads", "materials" })->Unit(benchmark::kMicrosecond);
}

} // namespace

BENCHMARK(BM_SpriteSceneEngine)->Apply(SceneSizes);
BENCHMARK(BM_SpriteSceneHandWritten)->Apply(SceneSizes);
BENCHMARK(BM_SpriteSceneHandWrittenInBatches)->Apply(SceneSizes);
