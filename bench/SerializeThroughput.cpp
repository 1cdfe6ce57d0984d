// Read and write throughput of the binary transfers against a plain memcpy of
// the same bytes: the cost of field-by-field serialization over raw copying.
#include "Runtime/Serialize/Tests/SerializeFixture.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace
{
// Many small fields (waypoints, strings, maps) and long runs of plain values.
SerializeFixtureData& Sample()
{
    // Built on first use and shared, so the write, read and memcpy benchmarks all work on the same
    // data.
    static SerializeFixtureData s_Sample = MakeSampleFixture(200);
    return s_Sample;
}

void BM_SerializeWrite(benchmark::State& state)
{
    SerializeFixtureData& data = Sample();
    std::vector<UInt8> bytes;
    for (auto _ : state)
    {
        // Each write starts from an empty vector, but clear keeps the capacity, so later
        // iterations can reuse the storage grown by the first.
        bytes.clear();
        MemoryCacher cache(bytes);
        BinaryWriteTransfer transfer;
        transfer.Begin(cache);
        data.Transfer(transfer);
        transfer.End();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_SerializeWrite);

void BM_SerializeRead(benchmark::State& state)
{
    std::vector<UInt8> bytes = WriteToBytes(Sample());
    MemoryCacher cache(bytes);
    // Lives outside the loop: the first read fills it from its defaults, later ones read over
    // contents that are already there.
    SerializeFixtureData data;
    for (auto _ : state)
    {
        BinaryReadTransfer transfer;
        transfer.Init(cache, 0, static_cast<int>(bytes.size()));
        data.Transfer(transfer);
        transfer.End();
        benchmark::DoNotOptimize(data.m_Count);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_SerializeRead);

// One long run of plain values: the reader's whole-block direct reads.
struct FloatRun
{
    DECLARE_SERIALIZE_NO_PPTR(FloatRun)
    std::vector<float> m_Values;
};
template<class TransferFunction>
void FloatRun::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Values);
}

void BM_SerializeReadLargeArray(benchmark::State& state)
{
    FloatRun run;
    // 1 << 18 is 262,144 floats, or 1,048,576 bytes of values at four bytes each, so per-call
    // overhead hardly shows in the result.
    run.m_Values.assign(1 << 18, 1.5f);
    std::vector<UInt8> bytes = WriteToBytes(run);
    MemoryCacher cache(bytes);
    for (auto _ : state)
    {
        BinaryReadTransfer transfer;
        transfer.Init(cache, 0, static_cast<int>(bytes.size()));
        // Reads back into the run that was written. It already holds that many values, so the
        // vector has no need to grow while timed.
        run.Transfer(transfer);
        transfer.End();
        benchmark::DoNotOptimize(run.m_Values.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_SerializeReadLargeArray);

// Copies the serialized form of the sample, not its objects in memory, so its bytes per second
// compare directly with those of the write and read benchmarks. The destination is allocated
// before timing.
void BM_MemcpySameBytes(benchmark::State& state)
{
    const std::vector<UInt8> bytes = WriteToBytes(Sample());
    std::vector<UInt8> copy(bytes.size());
    for (auto _ : state)
    {
        memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
        // Makes the compiler assume the copied bytes are observed, so it cannot drop the memcpy as
        // a dead store.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_MemcpySameBytes);
} // namespace
