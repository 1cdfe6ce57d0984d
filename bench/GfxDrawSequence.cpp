// A steady frame of two objects with different materials through the
// device (state objects, texture stages, matrices, vertex buffer draws),
// beside exactly the GL calls that frame needs issued by hand (with the
// model-view products they load). Twice: through the recording layer whose
// draw calls do nothing (the other calls reach Mesa), and to a driver whose
// every function does nothing, which leaves the device's own work against
// the bare calls.

#include "bench/BenchDevice.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/GfxDevice/opengles/GLESFunctions.h"
#include "Runtime/GfxDevice/opengles/GLESRecorder.h"
#include "Runtime/Shaders/TextureStage.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace
{
template<class Result>
Result Nothing()
{
    if constexpr (!std::is_void_v<Result>)
        return Result {};
}
#define QUARN_NULL_FUNCTION(Result, Name, Parameters, Arguments, Kind) \
    Result GL_APIENTRY Null_##Name Parameters { return Nothing<Result>(); }
QUARN_GLES_FUNCTIONS(QUARN_NULL_FUNCTION)
#undef QUARN_NULL_FUNCTION
#define QUARN_NULL_ENTRY(Result, Name, Parameters, Arguments, Kind) &Null_##Name,
const GLESFunctions kNullDriver = { QUARN_GLES_FUNCTIONS(QUARN_NULL_ENTRY) };
#undef QUARN_NULL_ENTRY

// The recording layer over Mesa, its draws doing nothing.
struct RecordingWithoutDraws
{
    GLESRecorder recorder;
    RecordingWithoutDraws()
    {
        recorder.Next().glDrawElements = kNullDriver.glDrawElements;
        recorder.Next().glDrawArrays = kNullDriver.glDrawArrays;
    }
};

// Two objects: an opaque textured one and an alpha-blended one with another
// texture and combiner, each with its own world matrix, from one buffer.
struct Scene
{
    const BlendStateObject* blend[2];
    const DepthStateObject* depth;
    const RasterStateObject* raster;
    Matscript::PropertyTable properties[2];
    Matscript::TextureStage stages[2];
    TextureCombinerSet* combiners[2];
    float view[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -5, 1 };
    float world[2][16] = { { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, 0, 0, 1 }, { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1 } };
    std::vector<float> vertices = std::vector<float>(4 * 5, 0.5f);
    std::vector<uint16_t> indices = { 0, 1, 2, 0, 2, 3 };
    VBO* vbo;
    ChannelBindings bindings;

    explicit Scene(GfxDevice& device)
    {
        BlendStateDesc opaque, alpha;
        alpha.srcBlend = alpha.srcBlendAlpha = kBlendSrcAlpha;
        alpha.dstBlend = alpha.dstBlendAlpha = kBlendOneMinusSrcAlpha;
        blend[0] = device.CreateBlendState(opaque);
        blend[1] = device.CreateBlendState(alpha);
        depth = device.CreateDepthState(DepthStateDesc());
        raster = device.CreateRasterState(RasterStateDesc());
        const FastPropertyName mainTex("_MainTex");
        for (int i = 0; i < 2; ++i)
        {
            properties[i].GetOrAddTexEnv(mainTex).texEnv->AssignTexture(100 + i, kTexDim2D, nullptr);
            stages[i].textureProperty = mainTex;
        }
        stages[1].colorCombiner = MakeCombinerWord(kCombinerAdd, kCombinerTexture, kCombinerSrcColor, kCombinerPrevious, kCombinerSrcColor);
        combiners[0] = device.CreateTextureCombiners(1, &stages[0], &properties[0]);
        combiners[1] = device.CreateTextureCombiners(1, &stages[1], &properties[1]);
        vbo = device.CreateVBO();
        VBOVertexData data;
        data.channels[kVertexChannelVertex] = reinterpret_cast<uint8_t*>(vertices.data());
        data.channels[kVertexChannelTexCoord0] = reinterpret_cast<uint8_t*>(vertices.data() + 12);
        data.vertexCount = 4;
        data.indices = indices.data();
        data.indexCount = 6;
        vbo->UpdateVertexData(data);
        vbo->UpdateIndexData(data);
        bindings.Bind(kVertexChannelVertex, kVertexTargetPosition);
        bindings.Bind(kVertexChannelTexCoord0, kVertexTargetTexCoord0);
    }

    void Frame(GfxDevice& device)
    {
        device.SetViewMatrix(view);
        for (int i = 0; i < 2; ++i)
        {
            device.ApplyBlendState(blend[i], 0.0f);
            device.ApplyDepthState(depth);
            device.ApplyRasterState(raster);
            device.SetTextureCombiners(combiners[i], &properties[i]);
            device.SetWorldMatrix(world[i]);
            vbo->DrawIndexed(bindings, 0, 6, false, 2, 0, 4, 0);
        }
    }
};

// The calls of one steady frame, written out, with the model-view matrices
// they load.
void HandWrittenFrame(Scene& scene)
{
    const float* vertices = nullptr; // offsets into the array buffer
    const Matrix4x4f view(scene.view);
    Matrix4x4f modelView[2];
    for (int i = 0; i < 2; ++i)
    {
        const Matrix4x4f world(scene.world[i]);
        MultiplyMatrices4x4(&view, &world, &modelView[i]);
    }
    gGL.glLoadMatrixf(scene.view);
    // Object 0: opaque, texture 100 alone (the default stage).
    gGL.glDisable(GL_BLEND);
    gGL.glBindTexture(GL_TEXTURE_2D, 100);
    gGL.glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_REPLACE);
    gGL.glLoadMatrixf(modelView[0].GetPtr());
    gGL.glVertexPointer(3, GL_FLOAT, 20, vertices);
    gGL.glTexCoordPointer(2, GL_FLOAT, 20, vertices + 3);
    gGL.glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, scene.indices.data());
    // Object 1: blended, texture 101, add.
    gGL.glEnable(GL_BLEND);
    gGL.glBindTexture(GL_TEXTURE_2D, 101);
    gGL.glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_ADD);
    gGL.glLoadMatrixf(modelView[1].GetPtr());
    gGL.glVertexPointer(3, GL_FLOAT, 20, vertices);
    gGL.glTexCoordPointer(2, GL_FLOAT, 20, vertices + 3);
    gGL.glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, scene.indices.data());
}

std::vector<std::string> CallNames(const GLESRecorder& recorder)
{
    std::vector<std::string> names;
    for (const GLESRecorder::Call& call : recorder.GetCalls())
        names.push_back(call.Text());
    return names;
}

// The device's steady frame and the hand-written one, as call lists; equal
// when the comparison is fair.
bool SameCalls(Scene& scene, GfxDevice& device, std::string& difference)
{
    std::vector<std::string> fromDevice, byHand;
    {
        GLESRecorder recorder;
        recorder.Next() = kNullDriver;
        scene.Frame(device);
        scene.Frame(device);
        recorder.Clear();
        scene.Frame(device);
        fromDevice = CallNames(recorder);
        recorder.Clear();
        HandWrittenFrame(scene);
        byHand = CallNames(recorder);
    }
    if (fromDevice == byHand)
        return true;
    for (const std::string& call : fromDevice)
        difference += call + " ";
    return false;
}

// Steady frames through the device or written out by hand, recorded (the
// draws doing nothing) or to the null driver. The two kinds of frame are
// checked to make the same calls first.
void RunFrames(benchmark::State& state, bool throughDevice, bool recorded)
{
    BenchDevice bench;
    if (!bench.Get())
    {
        state.SkipWithError("no OpenGL ES 1.1 context");
        return;
    }
    GfxDevice& device = *bench.Get();
    Scene scene(device);
    std::string difference;
    if (!SameCalls(scene, device, difference))
    {
        state.SkipWithError(("the hand-written frame is not the device's: " + difference).c_str());
        return;
    }
    auto frame = [&] {
        if (throughDevice)
            scene.Frame(device);
        else
            HandWrittenFrame(scene);
    };
    if (recorded)
    {
        RecordingWithoutDraws recording;
        for (auto _ : state)
        {
            frame();
            // The record would grow without end; what it costs to write stays.
            recording.recorder.Clear();
        }
    }
    else
    {
        const GLESFunctions driver = gGL;
        gGL = kNullDriver;
        for (auto _ : state)
            frame();
        gGL = driver;
    }
    device.DeleteVBO(scene.vbo);
}
}

static void BM_DrawSequenceThroughDeviceRecorded(benchmark::State& state)
{
    RunFrames(state, true, true);
}
BENCHMARK(BM_DrawSequenceThroughDeviceRecorded);

// The baseline: exactly the same calls, issued directly.
static void BM_DrawSequenceBaselineDirectCallsRecorded(benchmark::State& state)
{
    RunFrames(state, false, true);
}
BENCHMARK(BM_DrawSequenceBaselineDirectCallsRecorded);

static void BM_DrawSequenceThroughDevice(benchmark::State& state)
{
    RunFrames(state, true, false);
}
BENCHMARK(BM_DrawSequenceThroughDevice);

static void BM_DrawSequenceBaselineDirectCalls(benchmark::State& state)
{
    RunFrames(state, false, false);
}
BENCHMARK(BM_DrawSequenceBaselineDirectCalls);
