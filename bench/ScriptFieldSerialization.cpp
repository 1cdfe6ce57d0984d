// Script fields through the byte transfers, beside the same values in a
// native record written and read by the engine's own transfers:
// - a script of 64 fields (16 int, 16 float, 8 bool, 8 Vector3, 8 string,
//   8 Color), items = fields;
// - a list of 1,000 nested elements (int, float, Vector3, string each),
//   items = elements.
// The script side reads and writes through the managed runtime's objects,
// with each class's stored fields learnt from the runtime once and kept; the
// ratio of the two is what going through the runtime costs.

#include "bench/ScriptingBenchSupport.h"

#include "Runtime/Math/Color.h"
#include "Runtime/Mono/MonoBehaviourSerialization.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/SerializeTransfer.h"

#include <benchmark/benchmark.h>

#include <mono/metadata/appdomain.h>

#include <string>
#include <vector>

namespace
{
using namespace ScriptingBench;

// Counted once per iteration as the items of the 64-field runs. Nothing derives it from the arrays
// below, so it has to follow them by hand: 16 + 16 + 8 + 8 + 8 + 8 = 64.
const int kFields = 64;
const int kElements = 1000;

// The 64 fields of ScriptingTests.SixtyFourFields, natively.
struct NativeSixtyFour
{
    DECLARE_SERIALIZE_NO_PPTR(NativeSixtyFour)
    int ints[16] = {};
    float floats[16] = {};
    UInt8 bools[8] = {};
    Vector3f vectors[8];
    std::string strings[8] = { "zero", "one", "two", "three", "four", "five", "six", "seven" };
    ColorRGBAf colors[8];
};

// One walk serves both writing and reading, so the order of these loops is the byte layout.
// Elements of an array share one name, which leaves position alone to tell them apart.
template<class TransferFunction>
void NativeSixtyFour::Transfer(TransferFunction& transfer)
{
    for (int& value : ints)
        transfer.Transfer(value, "i", kScriptFieldFlags);
    for (float& value : floats)
        transfer.Transfer(value, "f", kScriptFieldFlags);
    for (UInt8& value : bools)
    {
        // Bools are held as single bytes and carry flags of their own. Each is followed by its own
        // Align, so padding is applied eight times here, not once after the whole array.
        transfer.Transfer(value, "b", kScriptBoolFieldFlags);
        transfer.Align();
    }
    for (Vector3f& value : vectors)
        transfer.Transfer(value, "v", kScriptFieldFlags);
    for (std::string& value : strings)
        transfer.Transfer(value, "s", kScriptFieldFlags);
    for (ColorRGBAf& value : colors)
        transfer.Transfer(value, "c", kScriptFieldFlags);
}

// ScriptingTests.BenchElement, natively.
struct NativeElement
{
    DECLARE_SERIALIZE_NO_PPTR(NativeElement)
    int id = 0;
    float weight = 0.0f;
    Vector3f position;
    std::string name = "element";
};

template<class TransferFunction>
void NativeElement::Transfer(TransferFunction& transfer)
{
    TRANSFER(id);
    TRANSFER(weight);
    TRANSFER(position);
    TRANSFER(name);
}

// Gives the bare vector a Transfer of its own, so that Write and BenchRead can take it as a record
// like the others.
struct NativeList
{
    DECLARE_SERIALIZE_NO_PPTR(NativeList)
    std::vector<NativeElement> elements;
};

template<class TransferFunction>
void NativeList::Transfer(TransferFunction& transfer)
{
    TRANSFER(elements);
}

// The walk of one script class on an object of it.
struct ScriptRecord
{
    // Holds plain pointers to the managed instance, its class and the manager's common classes.
    // The record owns none of them, so they must outlive it.
    ScriptTransferContext context;

    // Has the same shape as the native records' Transfer, which lets one set of templates time
    // both sides. A reading transfer stores into the very object that was written.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferScriptClass(context, transfer);
    }
};

// Makes one behaviour, which also runs its first update, and borrows its instance and class. The
// behaviour is deliberately left undestroyed here, since the returned record goes on pointing at
// its instance.
ScriptRecord ScriptOfClass(const char* className)
{
    MonoBehaviour* behaviour = MakeBehaviours(className, 1)[0];
    ScriptRecord record;
    record.context.instance = behaviour->GetInstance();
    record.context.klass = behaviour->GetClass();
    record.context.commonClasses = &InitializeOnce().GetCommonClasses();
    return record;
}

ScriptRecord& SixtyFourScript()
{
    static ScriptRecord record = ScriptOfClass("SixtyFourFields");
    return record;
}

// Filled inside the static's initializer, so the list is built once, before any timing, and then
// shared by the write and the read benchmark.
ScriptRecord& NestedListScript()
{
    static ScriptRecord record = [] {
        ScriptRecord made = ScriptOfClass("NestedList");
        MonoMethod* fill = mono_class_get_method_from_name(made.context.klass, "Fill", 1);
        int count = kElements;
        // The runtime's invoke takes value-type arguments by address, hence the pointer to a local
        // count.
        void* args[] = { &count };
        MonoObject* exception = nullptr;
        mono_runtime_invoke(fill, made.context.instance, args, &exception);
        return made;
    }();
    return record;
}

// Element i gets values derived from i: for i = 4 the id is 4, the weight 2.0 and the position (4,
// -4, 1). The name keeps its default.
NativeList& NativeElements()
{
    static NativeList list = [] {
        NativeList made;
        made.elements.resize(kElements);
        for (int i = 0; i < kElements; ++i)
        {
            made.elements[static_cast<size_t>(i)].id = i;
            made.elements[static_cast<size_t>(i)].weight = 0.5f * static_cast<float>(i);
            made.elements[static_cast<size_t>(i)].position = Vector3f(static_cast<float>(i), static_cast<float>(-i), 0.25f * static_cast<float>(i));
        }
        return made;
    }();
    return list;
}

template<class Record>
void Write(Record& record, std::vector<UInt8>& bytes)
{
    MemoryCacher cache(bytes);
    BinaryWriteTransfer transfer;
    transfer.Begin(cache);
    record.Transfer(transfer);
    transfer.End();
}

template<class Record>
void BenchWrite(benchmark::State& state, Record& record, int items)
{
    // Kept across iterations, so that growing a vector from nothing is not charged to each write.
    std::vector<UInt8> bytes;
    for (auto _ : state)
    {
        Write(record, bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetItemsProcessed(state.iterations() * items);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

// The bytes are produced once, untimed, by the record's own Write, then read back into that same
// record. Its values therefore stay what they were, and benchmarks sharing a record can run in any
// order.
template<class Record>
void BenchRead(benchmark::State& state, Record& record, int items)
{
    std::vector<UInt8> bytes;
    Write(record, bytes);
    MemoryCacher cache(bytes);
    for (auto _ : state)
    {
        // A fresh transfer per iteration starts again at offset 0, while the cache over the bytes
        // is shared by all iterations.
        BinaryReadTransfer transfer;
        transfer.Init(cache, 0, static_cast<int>(bytes.size()));
        record.Transfer(transfer);
        benchmark::DoNotOptimize(transfer.End());
    }
    state.SetItemsProcessed(state.iterations() * items);
}

void BM_ScriptFieldsWrite(benchmark::State& state)
{
    BenchWrite(state, SixtyFourScript(), kFields);
}

void BM_NativeFieldsWrite(benchmark::State& state)
{
    NativeSixtyFour record;
    BenchWrite(state, record, kFields);
}

void BM_ScriptFieldsRead(benchmark::State& state)
{
    BenchRead(state, SixtyFourScript(), kFields);
}

void BM_NativeFieldsRead(benchmark::State& state)
{
    NativeSixtyFour record;
    BenchRead(state, record, kFields);
}

void BM_ScriptNestedListWrite(benchmark::State& state)
{
    BenchWrite(state, NestedListScript(), kElements);
}

void BM_NativeNestedListWrite(benchmark::State& state)
{
    BenchWrite(state, NativeElements(), kElements);
}

// The argument is evaluated before BenchRead begins, so starting the runtime and filling the list
// fall outside the timed loop, even when this benchmark runs alone.
void BM_ScriptNestedListRead(benchmark::State& state)
{
    BenchRead(state, NestedListScript(), kElements);
}

void BM_NativeNestedListRead(benchmark::State& state)
{
    BenchRead(state, NativeElements(), kElements);
}
} // namespace

BENCHMARK(BM_ScriptFieldsWrite);
BENCHMARK(BM_NativeFieldsWrite);
BENCHMARK(BM_ScriptFieldsRead);
BENCHMARK(BM_NativeFieldsRead);
BENCHMARK(BM_ScriptNestedListWrite);
BENCHMARK(BM_NativeNestedListWrite);
BENCHMARK(BM_ScriptNestedListRead);
BENCHMARK(BM_NativeNestedListRead);
