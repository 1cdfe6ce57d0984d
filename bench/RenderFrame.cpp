// One camera's frame of 2,000 mesh renderers (small cubes in a 50 x 40 wall,
// four materials taking turns) through the render manager: cull, build the
// render objects, sort the passes, set them up and draw each cube; beside a
// hand-written OpenGL ES 1.1 loop drawing the same cubes from one buffer, one
// draw call each, grouped by colour, with the same texture stage (a white
// texture times the colour). Both end with glFinish, so each counts
// the driver's drawing too. The target is at most 1.5 times the hand-written
// loop. The lit pair draws the same wall under four point lights and linear
// fog, the engine choosing each cube's lights, the hand-written loop setting
// the four lights again before every cube.

#include "bench/BenchDevice.h"
#include "Platform/GLContext/GLES.h"
#include "Runtime/BaseClasses/Scene.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/RuntimeHooks.h"
#include "Runtime/Misc/ClassRegistration.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Threads/Thread.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace RenderFrameBench
{
// The wall holds 50 * 40 = 2,000 cubes. Cube i takes colour i % 4, so each colour gets 500, and
// the hand-written loops step through the same product by fours.
const int kColumns = 50;
const int kRows = 40;
// The default texture is white, so texture times constant leaves _Color as it is. The first
// hand-written loop sets up the same product with GL_COMBINE, so a change to this pass has to be
// made there too.
const char* const kShaderSource = R"(
Shader "Bench/Solid" {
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
// Diffuse and ambient both take _Color, matching the two glMaterialfv calls in the lit
// hand-written loop. There is no texture stage here, so the lit mesh needs positions and normals
// but no texture coordinates.
const char* const kLitShaderSource = R"(
Shader "Bench/Lit" {
    Properties {
        _Color ("Colour", Color) = (1, 1, 1, 1)
    }
    SubShader {
        Pass {
            Tags { "LightMode" = "Vertex" }
            Lighting On
            Material { Diffuse [_Color] Ambient [_Color] }
        }
    }
})";
// Indexed by i % 4 for the materials and by the colour loop in the baselines. The baselines pass
// the address of r to GL calls that read four floats, so the components must stay floats lying
// next to each other in the order r, g, b, a.
const ColorRGBAf kColors[4] = { ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 1, 0, 1), ColorRGBAf(0, 0, 1, 1), ColorRGBAf(1, 1, 0, 1) };

// The lit wall's lights: four points in front of the wall's corners, each
// reaching every cube.
struct BenchLight
{
    Vector3f position;
    ColorRGBAf color;
};
const BenchLight kLights[4] = { { Vector3f(-8, 6, 14), ColorRGBAf(1, 0.8f, 0.6f, 1) },
                                { Vector3f(8, 6, 14), ColorRGBAf(0.6f, 0.8f, 1, 1) },
                                { Vector3f(-8, -6, 14), ColorRGBAf(0.7f, 1, 0.7f, 1) },
                                { Vector3f(8, -6, 14), ColorRGBAf(1, 1, 1, 1) } };
// The farthest cube from the light at (8, 6, 14) is the one at (-12.5, -10, 20), about 26.7 away,
// so a range of 40 covers the whole wall. The lit baseline derives its attenuation from this
// number too.
const float kLightRange = 40.0f;
const ColorRGBAf kAmbient(0.3f, 0.3f, 0.35f, 1);
const ColorRGBAf kFogColor(0.5f, 0.55f, 0.6f, 1);
// With linear fog a fragment keeps (end - d) / (end - start) of its own colour: at distance 20
// that is (40 - 20) / (40 - 15) = 0.8, so the fog changes the picture without hiding it.
const float kFogStart = 15.0f, kFogEnd = 40.0f;

// A cube of 24 vertices, four a face with the face's normal, wound
// counter-clockwise seen from outside.
struct LitCube
{
    // Each of the cube's eight corners appears three times, once per adjoining face, because a
    // vertex carries a single normal and flat faces can't share it. Six faces give 6 * 4 vertices
    // and 6 * 6 indices.
    Vector3f positions[24], normals[24];
    UInt16 indices[36];
    LitCube()
    {
        const float corners[4][2] = { { -1, -1 }, { 1, -1 }, { 1, 1 }, { -1, 1 } };
        const Vector3f axes[3] = { Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1) };
        int v = 0, i = 0;
        for (int axis = 0; axis < 3; ++axis)
            for (float side : { -1.0f, 1.0f })
            {
                // Taking the other two axes in cyclic order makes u cross w point along the
                // positive axis, for example y cross z gives x. Only n changes sign with side; u
                // and w stay, which is why the winding has to be turned round below for the
                // negative faces.
                const Vector3f n = axes[axis] * side, u = axes[(axis + 1) % 3], w = axes[(axis + 2) % 3];
                const UInt16 base = static_cast<UInt16>(v);
                for (const auto& c : corners)
                {
                    // For the first axis, side 1 and corner (-1, -1) this gives (0.1, -0.1, -0.1).
                    // The scale applies to the position alone, so the stored normal keeps length
                    // one, as lighting needs.
                    positions[v] = (n + u * c[0] + w * c[1]) * 0.1f;
                    normals[v++] = n;
                }
                // On a negative face the six indices are read backwards, 3 2 0 and 2 1 0, which
                // reverses both triangles. Without that, three of the six faces would be wound the
                // other way and back-face culling would treat them unlike the rest.
                const UInt16 order[6] = { 0, 1, 2, 0, 2, 3 };
                for (int k = 0; k < 6; ++k)
                    indices[i++] = static_cast<UInt16>(base + (side < 0 ? order[5 - k] : order[k]));
            }
    }
};

// Rows fill first. Index 0 lands at (-12.5, -10, 20) and index 1999, column 49 and row 39, at (12,
// 9.5, 20). Cubes are 0.2 wide at a spacing of 0.5, so they don't overlap. The engine's transforms
// and both baselines go through here, which keeps their walls identical.
Vector3f CubePosition(int index)
{
    return Vector3f((index % kColumns - kColumns / 2) * 0.5f, (index / kColumns - kRows / 2) * 0.5f, 20.0f);
}

// Engine state shared by all four benchmarks: the engine pair renders it, and the baselines borrow
// its device and camera matrices. It is built unlit, and anyone who switches it with SetLit has to
// switch it back.
struct World
{
    BenchDevice device;
    RenderManager* renderManager = nullptr;
    Quarn::Scene* scene = nullptr;
    TimeManager* time = nullptr;
    Camera* camera = nullptr;
    Mesh* cube = nullptr;
    Mesh* litCube = nullptr;
    RenderSettings* settings = nullptr;
    Quarn::Material* materials[4] = {};
    Quarn::Material* litMaterials[4] = {};
    std::vector<MeshRenderer*> renderers;
    std::vector<Light*> lights;
    // Stays false when the constructor leaves early for want of a device. The pointers are then
    // still null, so each benchmark checks this before touching anything else.
    bool ready = false;

    World()
    {
        if (device.Get() == nullptr)
            return;
        SetMainThreadID(CurrentThreadID());
        InstallRuntimeHooks();
        InitializeEngine();
        InitializeEngineGraphics();
        // The managers are created and entered by hand, so engine code that looks in the table
        // finds the same instances that World keeps for the benchmarks. This comes before the
        // meshes, shaders and components are made.
        ManagerTable& table = GetManagerTable();
        renderManager = static_cast<RenderManager*>(CreateDefaultGameManager(RenderManager::GetClassIDStatic()));
        time = static_cast<TimeManager*>(CreateDefaultGameManager(TimeManager::GetClassIDStatic()));
        scene = static_cast<Quarn::Scene*>(CreateDefaultGameManager(Quarn::Scene::GetClassIDStatic()));
        table.managers[kRenderManager] = renderManager;
        table.managers[kTimeManager] = time;
        table.managers[kSceneManager] = scene;
        settings = static_cast<RenderSettings*>(CreateDefaultGameManager(RenderSettings::GetClassIDStatic()));
        table.managers[kRenderSettingsManager] = settings;
        // The same 32 x 32 pixels as the glViewport calls in the baselines, so both sides fill
        // equally much. The small target keeps pixel work low beside the cost of 2,000 draws.
        renderManager->SetWindowRect(Rectf(0, 0, 32, 32));

        cube = static_cast<Mesh*>(Object::Produce(Mesh::GetClassIDStatic()));
        cube->SetDefaults();
        cube->Awake(kAwakeCreatedAtRunTime);
        // Eight shared corners without normals are enough for the unlit shader. The first baseline
        // repeats this vertex order and the index list below; they have to change together or the
        // two stop drawing the same cube.
        const Vector3f vertices[8] = { { -0.1f, -0.1f, -0.1f }, { 0.1f, -0.1f, -0.1f }, { 0.1f, 0.1f, -0.1f }, { -0.1f, 0.1f, -0.1f },
                                       { -0.1f, -0.1f, 0.1f }, { 0.1f, -0.1f, 0.1f }, { 0.1f, 0.1f, 0.1f }, { -0.1f, 0.1f, 0.1f } };
        // Triangles run counter-clockwise seen from outside: 0, 2, 1 has its normal along -z, for
        // the face at z = -0.1.
        const UInt16 indices[36] = { 0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4, 3, 6, 2, 3, 7, 6, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5 };
        cube->SetVertices(vertices, 8);
        cube->SetIndicesUInt16(indices, 36, 0, false);
        // Bounds are worked out from the vertices, so this follows SetVertices. Culling depends on
        // them.
        cube->RecalculateBounds();

        Shader* shader = static_cast<Shader*>(Object::Produce(Shader::GetClassIDStatic()));
        shader->SetDefaults();
        shader->SetScript(kShaderSource);
        Shader* litShader = static_cast<Shader*>(Object::Produce(Shader::GetClassIDStatic()));
        litShader->SetDefaults();
        litShader->SetScript(kLitShaderSource);
        // Both sets of materials are made up front, with equal colours at equal indices, so SetLit
        // merely swaps pointers and creates nothing between runs.
        for (int i = 0; i < 4; ++i)
        {
            materials[i] = Quarn::Material::CreateMaterial(shader, 0);
            materials[i]->SetColor(FastPropertyName("_Color"), kColors[i]);
            litMaterials[i] = Quarn::Material::CreateMaterial(litShader, 0);
            litMaterials[i]->SetColor(FastPropertyName("_Color"), kColors[i]);
        }
        const LitCube lit;
        litCube = static_cast<Mesh*>(Object::Produce(Mesh::GetClassIDStatic()));
        litCube->SetDefaults();
        litCube->Awake(kAwakeCreatedAtRunTime);
        litCube->SetVertices(lit.positions, 24);
        litCube->SetNormals(lit.normals, 24);
        litCube->SetIndicesUInt16(lit.indices, 36, 0, false);
        litCube->RecalculateBounds();
        std::string error;
        // Renderers are pushed in cube order, so renderers[i] is the cube at CubePosition(i).
        // SetLit relies on this when it picks a material by i % 4.
        for (int i = 0; i < kColumns * kRows; ++i)
        {
            Quarn::GameObject* gameObject = CreateGameObjectWithComponents("Cube", { "Transform" });
            gameObject->QueryComponent<Transform>()->SetPosition(CubePosition(i));
            MeshRenderer* renderer = static_cast<MeshRenderer*>(AddComponent(*gameObject, MeshRenderer::GetClassIDStatic(), nullptr, error));
            renderer->SetMaterial(PPtr<Quarn::Material>(materials[i % 4]), 0);
            renderer->SetSharedMesh(PPtr<Mesh>(cube));
            renderers.push_back(renderer);
        }
        for (const BenchLight& l : kLights)
        {
            Quarn::GameObject* gameObject = CreateGameObjectWithComponents("Light", { "Transform" });
            gameObject->QueryComponent<Transform>()->SetPosition(l.position);
            Light* light = static_cast<Light*>(AddComponent(*gameObject, Light::GetClassIDStatic(), nullptr, error));
            light->SetType(kLightPoint);
            light->SetColor(l.color);
            light->SetRange(kLightRange);
            // The transform got its position before the light component was added, so the light is
            // told of the change by hand.
            light->TransformChanged(0);
            // Lights start disabled because the wall starts unlit; SetLit turns them on for the
            // lit frame.
            light->SetEnabled(false);
            lights.push_back(light);
        }
        Quarn::GameObject* eye = CreateGameObjectWithComponents("Camera", { "Transform" });
        camera = static_cast<Camera*>(AddComponent(*eye, Camera::GetClassIDStatic(), nullptr, error));
        camera->SetClearFlags(Camera::kClearSolidColor);
        // Changes to renderers are queued, so they are applied here before anything renders the
        // scene.
        Renderer::ApplyAllQueuedSceneUpdates();
        ready = camera != nullptr;
    }

    // The wall lit, under fog, or as it was.
    void SetLit(bool on)
    {
        // Material and mesh change together, since the lit shader needs the normals that only
        // litCube carries. Restoring the plain cube also gives the unlit benchmark back the
        // eight-vertex mesh its baseline draws.
        for (size_t i = 0; i < renderers.size(); ++i)
        {
            renderers[i]->SetMaterial(PPtr<Quarn::Material>(on ? litMaterials[i % 4] : materials[i % 4]), 0);
            renderers[i]->SetSharedMesh(PPtr<Mesh>(on ? litCube : cube));
        }
        for (Light* light : lights)
            light->SetEnabled(on);
        // Switching off puts the ambient light back to black. Fog mode, range and colour are set
        // either way, as they have no effect while fog is off.
        settings->SetAmbientLight(on ? kAmbient : ColorRGBAf(0, 0, 0, 1));
        settings->SetUseFog(on);
        settings->SetFogMode(kFogLinear);
        settings->SetLinearFog(kFogStart, kFogEnd);
        settings->SetFogColor(kFogColor);
        // Awake runs after the setters so that it works from the final values.
        settings->Awake(kAwakeCreatedAtRunTime);
        Renderer::ApplyAllQueuedSceneUpdates();
    }
};

// Built on the first call, outside any timed loop, and kept until the process ends. A failed start
// is kept as well: later calls return the same world with ready still false rather than trying
// again.
World& GetWorld()
{
    static World* world = new World();
    return *world;
}

void RunEngineFrames(benchmark::State& state, bool lit)
{
    World& world = GetWorld();
    if (!world.ready)
    {
        state.SkipWithError("no graphics device");
        return;
    }
    // Switching the wall touches every renderer, so it happens before timing starts. The matching
    // call after the loop leaves the shared world unlit for whichever benchmark runs next.
    world.SetLit(lit);
    for (auto _ : state)
    {
        // Each iteration stands for one player frame: cull data is released against the current
        // count, then the count moves on, so that successive renders don't pass for the same
        // frame. The cast keeps the low 16 bits, so the number wraps after 65,535.
        world.scene->ReleaseUnusedCullInfo(static_cast<UInt16>(world.time->GetPlayerLoopFrameCount()));
        world.time->AdvancePlayerLoopFrameCount();
        // Queued renderer changes have to reach the scene before the cameras cull it. Offscreen
        // cameras then go ahead of the ordinary ones.
        Renderer::ApplyAllQueuedSceneUpdates();
        world.renderManager->RenderOffscreenCameras();
        world.renderManager->RenderCameras();
        glFinish();
    }
    // Taken from the last frame's culling. The baselines draw all 2,000 cubes without culling, so
    // the times compare like with like only when this counter shows the same number.
    state.counters["visible"] = static_cast<double>(world.camera->GetVisibleList().size());
    world.SetLit(false);
}

void BM_RenderManagerFrame(benchmark::State& state)
{
    RunEngineFrames(state, false);
}
BENCHMARK(BM_RenderManagerFrame)->Unit(benchmark::kMicrosecond);

void BM_RenderManagerLitFrame(benchmark::State& state)
{
    RunEngineFrames(state, true);
}
BENCHMARK(BM_RenderManagerLitFrame)->Unit(benchmark::kMicrosecond);

// Baseline: the same cubes, one glDrawElements each, by hand.
void BM_HandWrittenGLESLoop(benchmark::State& state)
{
    World& world = GetWorld();
    if (!world.ready)
    {
        state.SkipWithError("no graphics device");
        return;
    }
    // The same projection, view and cubes as the camera's.
    const Matrix4x4f projection = world.camera->GetProjectionMatrix();
    const Matrix4x4f view = world.camera->GetWorldToCameraMatrix();
    std::vector<Matrix4x4f> modelViews;
    // Matrices are stored colour by colour: cubes 0, 4, 8 up to 1996, then 1, 5, 9 and so on. The
    // draw loop walks the same nesting with a running index, so the two loops must keep the same
    // order. Doing it here keeps the multiplications out of the measured time.
    for (int colour = 0; colour < 4; ++colour)
    {
        for (int i = colour; i < kColumns * kRows; i += 4)
        {
            Matrix4x4f model, modelView;
            model.SetTranslate(CubePosition(i));
            MultiplyMatrices4x4(&view, &model, &modelView);
            modelViews.push_back(modelView);
        }
    }
    const GLfloat vertices[24] = { -0.1f, -0.1f, -0.1f, 0.1f, -0.1f, -0.1f, 0.1f, 0.1f, -0.1f, -0.1f, 0.1f, -0.1f,
                                   -0.1f, -0.1f, 0.1f, 0.1f, -0.1f, 0.1f, 0.1f, 0.1f, 0.1f, -0.1f, 0.1f, 0.1f };
    const GLushort indices[36] = { 0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4, 3, 6, 2, 3, 7, 6, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5 };
    GLuint buffers[2];
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, sizeof(vertices), vertices, GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(indices), indices, GL_STATIC_DRAW);
    GLuint white = 0;
    glGenTextures(1, &white);
    glBindTexture(GL_TEXTURE_2D, white);
    // Sixteen texels of four bytes, all 255: opaque white, so the modulate stage yields the
    // constant colour unchanged.
    const std::vector<GLubyte> texels(4 * 4 * 4, 255);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    // The default minifying filter reads mipmaps, and only level 0 is uploaded. Without this the
    // texture would be incomplete and the stage would act as if texturing were off.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    // Drawing has to go to the window's target, whatever the engine rendered to last. The device
    // is then told that its record of GL state no longer holds, because the calls above went
    // straight to GL.
    RenderTexture::SetActive(nullptr);
    gGfxDevice->InvalidateState();

    for (auto _ : state)
    {
        // State is set again in every iteration, so the baseline pays for its per-frame setup as
        // well as for its draws.
        glViewport(0, 0, 32, 32);
        glClearColor(0.2f, 0.3f, 0.5f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(projection.GetPtr());
        glMatrixMode(GL_MODELVIEW);
        glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
        glEnableClientState(GL_VERTEX_ARRAY);
        // With a buffer bound, the null pointer means offset 0 into it, so the bind must come
        // first. No texture coordinates are supplied: every texel is white, so any coordinate
        // gives the same result.
        glVertexPointer(3, GL_FLOAT, 0, nullptr);
        glActiveTexture(GL_TEXTURE0);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, white);
        // Colour and alpha are each set to texture times constant. The constant is the environment
        // colour loaded once per colour below, so a change of colour costs one call per 500 cubes.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
        glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_RGB, GL_TEXTURE);
        glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_RGB, GL_CONSTANT);
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
        glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_ALPHA, GL_TEXTURE);
        glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_ALPHA, GL_CONSTANT);
        size_t next = 0;
        for (int colour = 0; colour < 4; ++colour)
        {
            glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, &kColors[colour].r);
            for (int i = colour; i < kColumns * kRows; i += 4)
            {
                glLoadMatrixf(modelViews[next++].GetPtr());
                glDrawElements(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, nullptr);
            }
        }
        glDisableClientState(GL_VERTEX_ARRAY);
        glFinish();
    }
    glDeleteTextures(1, &white);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glDeleteBuffers(2, buffers);
    // The raw calls changed bindings, enables and matrices without the device knowing. Its cached
    // state has to be dropped, or the next engine benchmark could skip calls it needs.
    gGfxDevice->InvalidateState();
}
BENCHMARK(BM_HandWrittenGLESLoop)->Unit(benchmark::kMicrosecond);

// Baseline of the lit frame: the lit cubes by hand, the material once a
// colour, the four lights set again before every cube (in view space, as
// the engine sets them), ambient and linear fog once a frame.
void BM_HandWrittenGLESLitLoop(benchmark::State& state)
{
    World& world = GetWorld();
    if (!world.ready)
    {
        state.SkipWithError("no graphics device");
        return;
    }
    const Matrix4x4f projection = world.camera->GetProjectionMatrix();
    const Matrix4x4f view = world.camera->GetWorldToCameraMatrix();
    std::vector<Matrix4x4f> modelViews;
    for (int colour = 0; colour < 4; ++colour)
    {
        for (int i = colour; i < kColumns * kRows; i += 4)
        {
            Matrix4x4f model, modelView;
            model.SetTranslate(CubePosition(i));
            MultiplyMatrices4x4(&view, &model, &modelView);
            modelViews.push_back(modelView);
        }
    }
    // The same constructor fills the engine's litCube, so both sides draw identical vertices,
    // normals and indices.
    const LitCube cube;
    GLuint buffers[3];
    glGenBuffers(3, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, sizeof(cube.positions), cube.positions, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
    // The cubes are moved but not scaled, so their normals stay at unit length and GL_NORMALIZE
    // isn't needed.
    glBufferData(GL_ARRAY_BUFFER, sizeof(cube.normals), cube.normals, GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[2]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(cube.indices), cube.indices, GL_STATIC_DRAW);
    RenderTexture::SetActive(nullptr);
    gGfxDevice->InvalidateState();
    // 25 / 1600 = 0.015625. The light falls to 1 / (1 + 0.015625 * 64) = 0.5 at distance 8 and to
    // 1 / 26, about 0.04, at the full range of 40.
    const float quadratic = 25.0f / (kLightRange * kLightRange);
    // Gives (0.15, 0.15, 0.175, 0.5). It is multiplied by the material's ambient colour, so a red
    // cube gets 0.15 of red from it before any light is added.
    const float halfAmbient[4] = { kAmbient.r * 0.5f, kAmbient.g * 0.5f, kAmbient.b * 0.5f, kAmbient.a * 0.5f };
    const float black[4] = { 0, 0, 0, 1 };

    for (auto _ : state)
    {
        glViewport(0, 0, 32, 32);
        glClearColor(0.2f, 0.3f, 0.5f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(projection.GetPtr());
        glMatrixMode(GL_MODELVIEW);
        glEnable(GL_LIGHTING);
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, halfAmbient);
        glEnable(GL_FOG);
        // The fixed-point call is used for the mode because it takes an integer; enum values are
        // passed as they are, without 16.16 scaling.
        glFogx(GL_FOG_MODE, GL_LINEAR);
        glFogf(GL_FOG_START, kFogStart);
        glFogf(GL_FOG_END, kFogEnd);
        glFogfv(GL_FOG_COLOR, &kFogColor.r);
        glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        glEnableClientState(GL_VERTEX_ARRAY);
        // The pointer call records the buffer bound at that moment, so rebinding GL_ARRAY_BUFFER
        // for the normals afterwards leaves the positions attached to the first buffer.
        glVertexPointer(3, GL_FLOAT, 0, nullptr);
        glBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, 0, nullptr);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[2]);
        size_t next = 0;
        for (int colour = 0; colour < 4; ++colour)
        {
            glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, &kColors[colour].r);
            glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, &kColors[colour].r);
            for (int i = colour; i < kColumns * kRows; i += 4)
            {
                // GL multiplies a light's position by the modelview matrix current at the
                // glLightfv call. Loading the view alone puts the lights at their world positions;
                // setting them after the cube's matrix would shift them along with each cube.
                glLoadMatrixf(view.GetPtr());
                for (int l = 0; l < 4; ++l)
                {
                    const GLenum name = GL_LIGHT0 + static_cast<GLenum>(l);
                    // The fourth component of 1 makes this a point light. With 0 it would be
                    // directional and the attenuation would be ignored.
                    const float position[4] = { kLights[l].position.x, kLights[l].position.y, kLights[l].position.z, 1 };
                    glEnable(name);
                    glLightfv(name, GL_POSITION, position);
                    glLightfv(name, GL_DIFFUSE, &kLights[l].color.r);
                    glLightfv(name, GL_SPECULAR, &kLights[l].color.r);
                    // Lights add no ambient of their own, so ambient light comes from the light
                    // model alone and isn't counted four times over.
                    glLightfv(name, GL_AMBIENT, black);
                    glLightf(name, GL_CONSTANT_ATTENUATION, 1.0f);
                    glLightf(name, GL_QUADRATIC_ATTENUATION, quadratic);
                }
                // Replaces the view matrix for the draw. The light positions are already stored in
                // view space and don't move with it.
                glLoadMatrixf(modelViews[next++].GetPtr());
                glDrawElements(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, nullptr);
            }
        }
        // The normal array, lights, lighting and fog are switched off within the frame, so an
        // unlit baseline run afterwards doesn't inherit them.
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        for (int l = 0; l < 4; ++l)
            glDisable(GL_LIGHT0 + static_cast<GLenum>(l));
        glDisable(GL_LIGHTING);
        glDisable(GL_FOG);
        glFinish();
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glDeleteBuffers(3, buffers);
    gGfxDevice->InvalidateState();
}
BENCHMARK(BM_HandWrittenGLESLitLoop)->Unit(benchmark::kMicrosecond);
} // namespace RenderFrameBench
