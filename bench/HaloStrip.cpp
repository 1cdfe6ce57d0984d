// 3,120 halos, the most one camera draws, through the halo manager: each
// halo taken to camera space, faded and laid out as 21 strip vertices in the
// device's dynamic buffer, then one draw; beside a hand-written OpenGL ES 1.1
// loop that computes the same strip into a client array each frame and draws
// it with one glDrawArrays, with the same blending. Both end with glFinish.
// The target is at most 1.5 times the hand-written loop.

#include "bench/BenchDevice.h"
#include "Platform/GLContext/GLES.h"
#include "Runtime/BaseClasses/Scene.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/RuntimeHooks.h"
#include "Runtime/Misc/ClassRegistration.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Threads/Thread.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
// At 21 vertices each this makes 65,520 vertices, which 16-bit indices can still address; one more
// halo would give 65,541 and pass 65,536.
const int kHalos = 3120;
// The pass adds colour without writing depth, the same blending and depth mask the hand-written
// loop sets. It binds only position and colour, which are also the two arrays that loop supplies.
const char* const kHaloBenchShader = R"(
Shader "Bench/Halo" {
    SubShader {
        Pass {
            Lighting Off
            Cull Off
            ZWrite Off
            Fog { Mode Off }
            Blend One One
            BindChannels {
                Bind "Vertex", vertex
                Bind "Color", color
            }
        }
    }
})";

// Lays the halos out in rows of 80 with seven depths from 3 to 6. Index 85 is column 5, row 1,
// depth step 1, which gives (-8.75, -4.75, 3.5).
Vector3f HaloPosition(int index)
{
    return Vector3f((index % 80 - 40) * 0.25f, (index / 80 - 20) * 0.25f, 3.0f + (index % 7) * 0.5f);
}

// The scene both benchmarks share, so they draw the same halos through the same camera. The
// pointers are usable only when ready is true.
struct HaloWorld
{
    BenchDevice device;
    RenderManager* renderManager = nullptr;
    HaloManager* halos = nullptr;
    Camera* camera = nullptr;
    bool ready = false;

    HaloWorld()
    {
        // Without a device the engine is not started and ready stays false, which makes both
        // benchmarks skip.
        if (device.Get() == nullptr)
            return;
        SetMainThreadID(CurrentThreadID());
        InstallRuntimeHooks();
        InitializeEngine();
        InitializeEngineGraphics();
        ManagerTable& table = GetManagerTable();
        renderManager = static_cast<RenderManager*>(CreateDefaultGameManager(RenderManager::GetClassIDStatic()));
        // The managers are entered in the table by hand, before the halos, the shader and the
        // camera are made.
        table.managers[kRenderManager] = renderManager;
        table.managers[kTimeManager] = CreateDefaultGameManager(TimeManager::GetClassIDStatic());
        table.managers[kSceneManager] = CreateDefaultGameManager(Quarn::Scene::GetClassIDStatic());
        renderManager->SetWindowRect(Rectf(0, 0, 32, 32));
        halos = static_cast<HaloManager*>(CreateDefaultGameManager(HaloManager::GetClassIDStatic()));
        table.managers[kHaloManager] = halos;
        halos->Awake(kAwakeCreatedAtRunTime);
        for (int i = 0; i < kHalos; ++i)
            halos->UpdateHalo(halos->AddHalo(), HaloPosition(i), ColorRGBA32(40, 30, 20, 255), 0.6f, 1);

        Shader* shader = static_cast<Shader*>(Object::Produce(Shader::GetClassIDStatic()));
        shader->SetDefaults();
        shader->SetScript(kHaloBenchShader);
        SetHaloMaterial(Quarn::Material::CreateMaterial(shader, 0));

        std::string error;
        Quarn::GameObject* eye = CreateGameObjectWithComponents("Camera", { "Transform" });
        camera = static_cast<Camera*>(AddComponent(*eye, Camera::GetClassIDStatic(), nullptr, error));
        renderManager->SetCurrentCamera(camera);
        // Set last, so true means that the whole setup ran and a camera was made.
        ready = camera != nullptr;
    }
};

// Built on first use and never deleted, so no engine teardown runs from a static destructor at
// exit.
HaloWorld& GetHaloWorld()
{
    static HaloWorld* world = new HaloWorld();
    return *world;
}

void BM_HaloManagerRender(benchmark::State& state)
{
    HaloWorld& world = GetHaloWorld();
    if (!world.ready)
    {
        state.SkipWithError("no graphics device");
        return;
    }
    RenderTexture::SetActive(nullptr);
    // The other benchmark changes GL state directly, so what the device remembers of that state
    // may no longer match.
    gGfxDevice->InvalidateState();
    gGfxDevice->SetProjectionMatrix(world.camera->GetProjectionMatrix().GetPtr());
    for (auto _ : state)
    {
        world.halos->Render();
        // Blocks until GL has completed the work, so the iteration includes the drawing and not
        // just its submission.
        glFinish();
    }
}
BENCHMARK(BM_HaloManagerRender)->Unit(benchmark::kMicrosecond);

// Interleaved layout read by glVertexPointer and glColorPointer: three floats, then four colour
// bytes, with the struct's size as the stride.
struct HaloBenchVertex
{
    float x, y, z;
    ColorRGBA32 color;
};

// Baseline: the same strip, computed and drawn by hand.
void BM_HandWrittenHaloStrip(benchmark::State& state)
{
    HaloWorld& world = GetHaloWorld();
    if (!world.ready)
    {
        state.SkipWithError("no graphics device");
        return;
    }
    const Matrix4x4f projection = world.camera->GetProjectionMatrix();
    const Matrix4x4f view = world.camera->GetWorldToCameraMatrix();
    // Sized for the case where no halo is skipped and reused by each frame, so the loop itself
    // allocates nothing.
    std::vector<HaloBenchVertex> strip(static_cast<size_t>(kHalos) * 21);
    RenderTexture::SetActive(nullptr);
    gGfxDevice->InvalidateState();
    for (auto _ : state)
    {
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(projection.GetPtr());
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_LIGHTING);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        glDepthMask(GL_FALSE);
        size_t n = 0;
        for (const HaloEntry& entry : world.halos->GetHalos())
        {
            const Vector3f v = view.MultiplyPoint3(entry.position);
            const float s = entry.size;
            // The camera looks down negative z. A halo whose centre is nearer than its own size,
            // or behind the camera, is dropped: with size 0.6, a z of -0.5 is skipped.
            if (v.z > -s)
                continue;
            ColorRGBA32 c = entry.color;
            // Fades between two sizes and one size of distance. For size 1 and z -1.5 the factor
            // is floor(382.5 - 255 + 0.5) = 128; it reaches 255 at z -2 and 0 at z -1.
            if (v.z > -2.0f * s)
                c = ScaleColorRGBA32(c, static_cast<int>(std::floor(-255.0f * v.z / s - 255.0f + 0.5f)));
            const float zc = v.z + s * 0.333f;
            const HaloBenchVertex centre { v.x, v.y, zc, c };
            // Eight points around a square, with the first repeated as the ninth to close the
            // ring.
            const HaloBenchVertex ring[9] = { { v.x - s, v.y, v.z, c }, { v.x - s, v.y - s, v.z, c }, { v.x, v.y - s, v.z, c },
                                              { v.x + s, v.y - s, v.z, c }, { v.x + s, v.y, v.z, c }, { v.x + s, v.y + s, v.z, c },
                                              { v.x, v.y + s, v.z, c }, { v.x - s, v.y + s, v.z, c }, { v.x - s, v.y, v.z, c } };
            // One centre, nine centre and corner pairs and two more centres make 21. Each corner,
            // centre, next corner run is a visible triangle. The doubled centres at both ends give
            // only zero-area triangles between one halo and the next; with a single one, a sliver
            // would join them.
            strip[n++] = centre;
            for (const HaloBenchVertex& corner : ring)
            {
                strip[n++] = centre;
                strip[n++] = corner;
            }
            strip[n++] = centre;
            strip[n++] = centre;
        }
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glVertexPointer(3, GL_FLOAT, sizeof(HaloBenchVertex), &strip[0].x);
        glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(HaloBenchVertex), &strip[0].color);
        // Uses n and not the vector's size, because skipped halos leave the tail holding old
        // vertices.
        glDrawArrays(GL_TRIANGLE_STRIP, 0, static_cast<GLsizei>(n));
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
        glFinish();
    }
    gGfxDevice->InvalidateState();
}
BENCHMARK(BM_HandWrittenHaloStrip)->Unit(benchmark::kMicrosecond);
} // namespace
