// Reading a 60,000-vertex mesh from memory, plain and compressed, beside a
// memcpy of the same stored bytes in the same run. The mesh is read into a
// fresh mesh every time, as the loader does.
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Serialize/MemoryCacher.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

namespace
{

// The stored bytes are made on first use: a grid mesh is built, serialized and deleted, and its
// bytes stay in a static for the rest of the process. ReadMesh times reading them through a
// MemoryCacher, CopyBytes a memcpy of the same buffer, and both report the stored size, so the
// rates compare. The classes are registered while the bytes are made, so these must be requested
// before ReadMesh creates its first mesh.
void RegisterClasses()
{
    RegisterObjectClass<EditorExtension>();
    RegisterObjectClass<Mesh>();
}

// A 250 x 240 grid on a gentle wave: positions, normals, texture coordinates
// and colours, one triangle list.
Mesh* MakeGridMesh(int compression)
{
    static bool done = false;
    SetUpTestClassesOnce(done, &RegisterClasses, kSetUpRegistryOnly);
    const int columns = 250;
    const int rows = 240;
    std::vector<Vector3f> vertices;
    std::vector<Vector3f> normals;
    std::vector<Vector2f> uv;
    std::vector<ColorRGBAf> colors;
    for (int r = 0; r < rows; ++r)
    {
        for (int c = 0; c < columns; ++c)
        {
            const float x = static_cast<float>(c) * 0.1f;
            const float z = static_cast<float>(r) * 0.1f;
            vertices.emplace_back(x, std::sin(x) * std::cos(z), z);
            // The height is sin(x) * cos(z), so the unnormalized normal is (-dy/dx, 1, -dy/dz),
            // which gives the two products here.
            normals.push_back(NormalizeVector3(Vector3f(-std::cos(x) * std::cos(z), 1.0f, std::sin(x) * std::sin(z))));
            uv.emplace_back(static_cast<float>(c) / columns, static_cast<float>(r) / rows);
            colors.emplace_back(static_cast<float>(c) / columns, 0.5f, static_cast<float>(r) / rows, 1.0f);
        }
    }
    std::vector<SInt32> indices;
    // The last row and column start no cell, which leaves 249 x 239 = 59,511 cells and 357,066
    // indices.
    for (int r = 0; r + 1 < rows; ++r)
    {
        for (int c = 0; c + 1 < columns; ++c)
        {
            // Vertices are numbered row by row. For r = 1, c = 2, a is 252 and the triangles are
            // 252, 502, 253 and 253, 502, 503, sharing the diagonal. The highest index is 59,999.
            const SInt32 a = r * columns + c;
            indices.insert(indices.end(), { a, a + columns, a + 1, a + 1, a + columns, a + columns + 1 });
        }
    }
    Mesh* mesh = NewObject<Mesh>();
    mesh->SetVertices(vertices.data(), vertices.size());
    mesh->SetNormals(normals.data(), normals.size());
    mesh->SetUv(uv.data(), uv.size());
    mesh->SetColors(colors.data(), colors.size());
    mesh->SetIndices(indices.data(), indices.size(), 0, 0);
    mesh->SetMeshCompression(compression);
    return mesh;
}

// The bytes are a separate copy, so the mesh can be deleted before they are returned.
std::vector<UInt8> StoredMesh(int compression)
{
    Mesh* mesh = MakeGridMesh(compression);
    std::vector<UInt8> bytes = WriteObjectBytes(*mesh);
    DeleteObjectLowLevel(mesh);
    return bytes;
}

// The static is filled by the first call, which happens before any timed loop starts, and repeated
// runs reuse it.
const std::vector<UInt8>& PlainBytes()
{
    static const std::vector<UInt8> s_Bytes = StoredMesh(0);
    return s_Bytes;
}

const std::vector<UInt8>& CompressedBytes()
{
    static const std::vector<UInt8> s_Bytes = StoredMesh(1);
    return s_Bytes;
}

void ReadMesh(benchmark::State& state, const std::vector<UInt8>& stored)
{
    // A copy of its own, as stored is const and shared between benchmarks. It is declared before
    // the cache and so outlives it.
    std::vector<UInt8> bytes = stored;
    MemoryCacher cache(bytes);
    for (auto _ : state)
    {
        // Creating and deleting the mesh are part of the measured time, as new and delete are in
        // the baseline.
        Mesh* mesh = NewObject<Mesh>();
        BinaryReadTransfer transfer;
        transfer.Init(cache, 0, static_cast<int>(bytes.size()));
        mesh->TransferBinaryRead(transfer);
        transfer.End();
        benchmark::DoNotOptimize(mesh->GetVertices().data());
        DeleteObjectLowLevel(mesh);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

// The baseline: the same bytes into fresh memory.
void CopyBytes(benchmark::State& state, const std::vector<UInt8>& stored)
{
    for (auto _ : state)
    {
        UInt8* copy = new UInt8[stored.size()];
        std::memcpy(copy, stored.data(), stored.size());
        benchmark::DoNotOptimize(copy);
        // Makes the compiler treat the copied bytes as read, so it cannot drop the memcpy into a
        // buffer that is deleted right away.
        benchmark::ClobberMemory();
        delete[] copy;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stored.size()));
}

void BM_MeshReadPlain(benchmark::State& state) { ReadMesh(state, PlainBytes()); }
void BM_MeshReadPlainMemcpyBaseline(benchmark::State& state) { CopyBytes(state, PlainBytes()); }
void BM_MeshReadCompressed(benchmark::State& state) { ReadMesh(state, CompressedBytes()); }
void BM_MeshReadCompressedMemcpyBaseline(benchmark::State& state) { CopyBytes(state, CompressedBytes()); }

// Benchmarks run in the order of registration, so each memcpy runs just before the read it is
// compared with.
BENCHMARK(BM_MeshReadPlainMemcpyBaseline);
BENCHMARK(BM_MeshReadPlain);
BENCHMARK(BM_MeshReadCompressedMemcpyBaseline);
BENCHMARK(BM_MeshReadCompressed);

} // namespace
