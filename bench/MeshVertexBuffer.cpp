// Refreshing a 60,000-vertex mesh's vertex buffer after its vertices changed
// (Mesh::GetVertexBuffer interleaving positions, normals, colours and both
// texture coordinate sets), beside a memcpy of the interleaved bytes it
// produces, in the same run. The buffer is kept in client memory, so the
// driver's own copy into a GL buffer is not part of either.
#include "PlatformDependent/iPhonePlayer/Tests/HeadlessGfxWindow.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/GfxDevice/VBO.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace
{

const unsigned kAllChannels = Mesh::kChannelVertexMask | Mesh::kChannelNormalMask | Mesh::kChannelColorMask | Mesh::kChannelTexCoord0Mask |
                              Mesh::kChannelTexCoord1Mask;

void RegisterClasses()
{
    RegisterObjectClass<EditorExtension>();
    RegisterObjectClass<Mesh>();
}

// The device on a headless window, with the capability report kept off the
// benchmark's output.
std::unique_ptr<HeadlessGfxWindow> StartDevice()
{
    auto window = std::make_unique<HeadlessGfxWindow>();
    std::fflush(stdout);
    const int saved = ::dup(1);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    const bool started = window->HasHost() && window->Start();
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(null);
    ::close(saved);
    return started ? std::move(window) : nullptr;
}

Mesh* MakeMesh(size_t vertexCount)
{
    static bool done = false;
    SetUpTestClassesOnce(done, &RegisterClasses, kSetUpRegistryOnly);
    std::vector<Vector3f> vertices(vertexCount);
    std::vector<Vector3f> normals(vertexCount);
    std::vector<Vector2f> uv(vertexCount);
    std::vector<ColorRGBAf> colors(vertexCount);
    for (size_t i = 0; i < vertexCount; ++i)
    {
        const float t = static_cast<float>(i) * 0.001f;
        vertices[i] = Vector3f(t, -t, 2 * t);
        normals[i] = NormalizeVector3(Vector3f(1, t, 1));
        uv[i] = Vector2f(t, 1 - t);
        colors[i] = ColorRGBAf(0.5f, t, 0.25f, 1);
    }
    Mesh* mesh = NewObject<Mesh>();
    mesh->SetVertices(vertices.data(), vertexCount);
    mesh->SetNormals(normals.data(), vertexCount);
    mesh->SetUv(uv.data(), vertexCount);
    mesh->SetColors(colors.data(), vertexCount);
    mesh->GetUv1() = mesh->GetUv();
    const UInt16 triangle[] = { 0, 1, 2 };
    mesh->SetIndicesUInt16(triangle, 3, 0, false);
    return mesh;
}

void BM_MeshGetVertexBufferInterleave(benchmark::State& state)
{
    std::unique_ptr<HeadlessGfxWindow> window = StartDevice();
    if (!window)
    {
        state.SkipWithError("no OpenGL ES device");
        return;
    }
    Mesh* mesh = MakeMesh(60000);
    unsigned missing = 0;
    VBO* buffer = mesh->GetVertexBuffer(kAllChannels, missing);
    buffer->m_MemoryMode = VBO::kMemoryClientOnly;
    for (auto _ : state)
    {
        mesh->SetChannelsDirty(true, false);
        benchmark::DoNotOptimize(mesh->GetVertexBuffer(kAllChannels, missing));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * buffer->GetRuntimeMemorySize());
    DeleteObjectLowLevel(mesh);
}
BENCHMARK(BM_MeshGetVertexBufferInterleave);

// The baseline: the interleaved bytes copied into a buffer of the same size.
void BM_MeshGetVertexBufferMemcpyBaseline(benchmark::State& state)
{
    const size_t bytes = 60000 * (12 + 12 + 4 + 8 + 8);
    std::vector<UInt8> source(bytes, 1);
    std::vector<UInt8> destination(bytes);
    for (auto _ : state)
    {
        std::memcpy(destination.data(), source.data(), bytes);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_MeshGetVertexBufferMemcpyBaseline);

} // namespace
