// Loading a 10,000-object serialized file from disk: objects per second and
// bytes per second, the way a level load reads it (the whole file read and
// then integrated at once) and the way references load it (one object at a
// time, on demand), against a plain memcpy of the same bytes.
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/File.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>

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
const char* const kFileName = "level0";

// The data folder with the file, written once per process.
struct BenchFile
{
    BenchFile()
    {
        SetUpTestClasses([] { RegisterObjectClass<BenchAsset>(); }, kSetUpRegistryOnly);

        char pattern[] = "/tmp/quarn-bench-XXXXXX";
        folder = mkdtemp(pattern);
        SetBasePath(folder);
        PathNamePersistentManager manager(0, 2);
        std::vector<BenchAsset*> assets;
        for (int i = 0; i < kObjectCount; ++i)
        {
            BenchAsset* asset = static_cast<BenchAsset*>(Object::Produce(BenchAsset::GetClassIDStatic()));
            asset->m_Name = "asset number " + std::to_string(i);
            asset->m_Weights.assign(12, 0.25f * static_cast<float>(i));
            asset->m_Layer = i % 32;
            asset->m_Visible = (i % 3) != 0;
            if (i > 0)
                asset->m_Parent = assets[static_cast<size_t>(i / 2)];
            assets.push_back(asset);
            manager.MakeObjectPersistent(asset->GetInstanceID(), kFileName, i + 1);
        }
        manager.WriteFile(kFileName);
        DeleteAllObjectsKeepingFiles();
        size = GetFileLength(PathToAbsolutePath(kFileName));
    }
    ~BenchFile() { DeletePathRecursive(folder); }

    std::string folder;
    int size = 0;
};

BenchFile& TheBenchFile()
{
    static BenchFile s_File;
    return s_File;
}

void Report(benchmark::State& state)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * TheBenchFile().size);
    state.counters["objects"] = benchmark::Counter(kObjectCount, benchmark::Counter::kIsIterationInvariantRate);
}

// A level load without the thread: read every object, then integrate all.
void BM_ReadFileAndIntegrateAll(benchmark::State& state)
{
    TheBenchFile();
    for (auto _ : state)
    {
        state.PauseTiming();
        auto manager = std::make_unique<PathNamePersistentManager>(0, 2);
        state.ResumeTiming();
        manager->ReadFileThreaded(kFileName, nullptr, nullptr, -1, true);
        manager->IntegrateAllThreadedObjects();
        state.PauseTiming();
        DeleteAllObjectsKeepingFiles();
        manager.reset();
        state.ResumeTiming();
    }
    Report(state);
}
BENCHMARK(BM_ReadFileAndIntegrateAll)->Unit(benchmark::kMillisecond);

// Every object loaded on demand by instance ID on the main thread.
void BM_LoadObjectsOnDemand(benchmark::State& state)
{
    TheBenchFile();
    for (auto _ : state)
    {
        state.PauseTiming();
        auto manager = std::make_unique<PathNamePersistentManager>(0, 2);
        std::vector<int> ids(kObjectCount);
        for (int i = 0; i < kObjectCount; ++i)
            ids[static_cast<size_t>(i)] = manager->InstanceIDFromPathAndLocalID(kFileName, i + 1);
        state.ResumeTiming();
        for (int id : ids)
            benchmark::DoNotOptimize(manager->LoadObject(id));
        state.PauseTiming();
        DeleteAllObjectsKeepingFiles();
        manager.reset();
        state.ResumeTiming();
    }
    Report(state);
}
BENCHMARK(BM_LoadObjectsOnDemand)->Unit(benchmark::kMillisecond);

void BM_MemcpyFileBytes(benchmark::State& state)
{
    std::string bytes;
    ReadWholeFile(bytes, TheBenchFile().folder + "/" + kFileName);
    std::vector<char> copy(bytes.size());
    for (auto _ : state)
    {
        memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    Report(state);
}
BENCHMARK(BM_MemcpyFileBytes);
} // namespace
