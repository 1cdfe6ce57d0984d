// Loading a serialized file from disk: objects per second, bytes per second
// and the cost per object, the way a level load reads it (the whole file read
// and then integrated at once, at 2,500, 10,000 and 40,000 objects) and the
// way references load it (one object at a time, on demand), beside two
// baselines measured in the same run: producing, registering and awaking the
// same objects from memory with no file, and a plain memcpy of the bytes.
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/File.h"
#include "cmake/ScratchFolder.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
// A mid-sized asset: a name, a few numbers and a reference within the file.
class BenchAsset : public Object
{
    DECLARE_OBJECT_CLASS(BenchAsset, Object, 190)
public:
    BenchAsset(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        TRANSFER(m_Name);
        TRANSFER(m_Weights);
        TRANSFER(m_Layer);
        TRANSFER(m_Visible);
        transfer.Align();
        TRANSFER(m_Parent);
    }

    std::string m_Name;
    std::vector<float> m_Weights;
    int m_Layer = 0;
    bool m_Visible = false;
    PPtr<Object> m_Parent;

protected:
    ~BenchAsset() override = default;
};
} // namespace

IMPLEMENT_OBJECT_CLASS(BenchAsset)

namespace
{
const int kObjectCount = 10000;

std::string FileNameFor(int count)
{
    return "level" + std::to_string(count);
}

// What asset i holds; the file stores it and the in-memory baseline sets it.
void FillAsset(BenchAsset& asset, int i, const std::vector<BenchAsset*>& earlier)
{
    asset.m_Name = "asset number " + std::to_string(i);
    asset.m_Weights.assign(12, 0.25f * static_cast<float>(i));
    asset.m_Layer = i % 32;
    asset.m_Visible = (i % 3) != 0;
    if (i > 0)
        asset.m_Parent = earlier[static_cast<size_t>(i / 2)];
}

// The data folder with one file per object count, written once per process.
struct BenchFiles
{
    BenchFiles()
    {
        SetUpTestClasses([] { RegisterObjectClass<BenchAsset>(); }, kSetUpRegistryOnly);

        SetBasePath(folder.Path());
        PathNamePersistentManager manager(0, 2);
        for (int count : { 2500, 10000, 40000 })
        {
            const std::string name = FileNameFor(count);
            std::vector<BenchAsset*> assets;
            for (int i = 0; i < count; ++i)
            {
                BenchAsset* asset = static_cast<BenchAsset*>(Object::Produce(BenchAsset::GetClassIDStatic()));
                FillAsset(*asset, i, assets);
                assets.push_back(asset);
                manager.MakeObjectPersistent(asset->GetInstanceID(), name, i + 1);
            }
            manager.WriteFile(name);
            DeleteAllObjectsKeepingFiles();
            sizes[count] = GetFileLength(PathToAbsolutePath(name));
        }
    }

    ScratchFolder folder { "bench" };
    std::map<int, int64_t> sizes;
};

// Deletes every object, and has the heap merge the blocks just freed (the
// allocator defers that to the next large request), so that this work of
// the deletion is not charged to whatever is timed next.
void DeleteAllObjectsAndSettleHeap()
{
    DeleteAllObjectsKeepingFiles();
    std::free(std::malloc(64 * 1024));
}

BenchFiles& TheBenchFiles()
{
    static BenchFiles s_Files;
    return s_Files;
}

void Report(benchmark::State& state, int count)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * TheBenchFiles().sizes[count]);
    state.counters["objects"] = benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate);
    // Seconds per object; shown in ns by the rate's inverse.
    state.counters["per_object"] = benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A level load without the thread: read every object, then integrate all.
// Aim: within 3 times the in-memory baseline below, and the same cost per
// object at every count.
void BM_ReadFileAndIntegrateAll(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    TheBenchFiles();
    for (auto _ : state)
    {
        state.PauseTiming();
        auto manager = std::make_unique<PathNamePersistentManager>(0, 2);
        state.ResumeTiming();
        manager->ReadFileThreaded(FileNameFor(count), nullptr, nullptr, -1, true);
        manager->IntegrateAllThreadedObjects();
        state.PauseTiming();
        manager.reset();
        DeleteAllObjectsAndSettleHeap();
        state.ResumeTiming();
    }
    Report(state, count);
}
BENCHMARK(BM_ReadFileAndIntegrateAll)->Unit(benchmark::kMillisecond)->Arg(2500)->Arg(10000)->Arg(40000);

// The baseline: the same objects with the same values produced, registered
// and awoken from memory, with no file.
void BM_ProduceRegisterAndAwakeFromMemory(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    TheBenchFiles();
    std::vector<BenchAsset*> assets;
    assets.reserve(static_cast<size_t>(count));
    for (auto _ : state)
    {
        assets.clear();
        for (int i = 0; i < count; ++i)
        {
            BenchAsset* asset = static_cast<BenchAsset*>(Object::Produce(BenchAsset::GetClassIDStatic()));
            FillAsset(*asset, i, assets);
            asset->Awake(kAwakeLoadedFromFile);
            assets.push_back(asset);
        }
        state.PauseTiming();
        DeleteAllObjectsAndSettleHeap();
        state.ResumeTiming();
    }
    Report(state, count);
}
BENCHMARK(BM_ProduceRegisterAndAwakeFromMemory)->Unit(benchmark::kMillisecond)->Arg(2500)->Arg(10000)->Arg(40000);

// Every object loaded on demand by instance ID on the main thread.
void BM_LoadObjectsOnDemand(benchmark::State& state)
{
    TheBenchFiles();
    const std::string name = FileNameFor(kObjectCount);
    for (auto _ : state)
    {
        state.PauseTiming();
        auto manager = std::make_unique<PathNamePersistentManager>(0, 2);
        std::vector<int> ids(kObjectCount);
        for (int i = 0; i < kObjectCount; ++i)
            ids[static_cast<size_t>(i)] = manager->InstanceIDFromPathAndLocalID(name, i + 1);
        state.ResumeTiming();
        for (int id : ids)
            benchmark::DoNotOptimize(manager->LoadObject(id));
        state.PauseTiming();
        manager.reset();
        DeleteAllObjectsAndSettleHeap();
        state.ResumeTiming();
    }
    Report(state, kObjectCount);
}
BENCHMARK(BM_LoadObjectsOnDemand)->Unit(benchmark::kMillisecond);

// The file's bytes copied in memory: the speed of light.
void BM_MemcpyFileBytes(benchmark::State& state)
{
    std::string bytes;
    ReadWholeFile(bytes, TheBenchFiles().folder / FileNameFor(kObjectCount));
    std::vector<char> copy(bytes.size());
    for (auto _ : state)
    {
        memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    Report(state, kObjectCount);
}
BENCHMARK(BM_MemcpyFileBytes);
} // namespace
