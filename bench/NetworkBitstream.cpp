// Network view IDs and state packing beside their plain counterparts:
//  - 1,000 mixed view IDs (every packed form) written and read back, beside
//    the same bit counts written as plain 16- and 32-bit fields;
//  - 1,000 Transform states (position, rotation, scale; one in ten moving)
//    packed as deltas against the last sent state, beside plain packing.
#include "External/NetworkKit/NetworkKit.h"
#include "Runtime/Network/BitstreamPacker.h"
#include "Runtime/Network/NetworkViewID.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
// Signed, to match the int loop counters; it is also the number of items each benchmark here
// reports per iteration, so their items-per-second rates compare directly.
const int kCount = 1000;

// Cycles through four kinds of ID, 250 of each, with the short forms at even indices and the long
// ones at odd indices. PlainFieldsOfTheSameBits picks its field widths by that parity, so a change
// to the order here must be matched there.
std::vector<NetworkViewID> MixedViewIDs()
{
    std::vector<NetworkViewID> ids;
    for (int i = 0; i < kCount; ++i)
    {
        switch (i % 4)
        {
        // Small numbers: i = 20 gives Scene(4, 20). As i stays below 1000, the % 1024 changes
        // nothing at this count.
        case 0: ids.push_back(NetworkViewID::Scene(static_cast<UInt32>(i % 16), static_cast<UInt32>(i % 1024))); break;
        // Both arguments are larger than in the case above: i = 5 gives Scene(100, 2005).
        case 1: ids.push_back(NetworkViewID::Scene(100, static_cast<UInt32>(2000 + i))); break;
        // Ranges from 14 at i = 2 to 6986 at i = 998.
        case 2: ids.push_back(NetworkViewID::Allocated(static_cast<UInt32>(i * 7))); break;
        // Ranges from 100003 at i = 3 to 100999 at i = 999.
        default: ids.push_back(NetworkViewID::Allocated(static_cast<UInt32>(100000 + i))); break;
        }
    }
    return ids;
}

void ViewIDsWrittenAndRead(benchmark::State& state)
{
    const std::vector<NetworkViewID> ids = MixedViewIDs();
    NetKit::BitStream stream;
    for (auto _ : state)
    {
        // Each iteration starts from an empty stream, so the reads below meet just the IDs written
        // in the same iteration.
        stream.Reset();
        for (const NetworkViewID& id : ids)
            id.Write(stream);
        NetworkViewID back;
        // Summing the decoded numbers gives the reads a result that is used, so the compiler
        // cannot drop them; unsigned wrap-around does no harm.
        UInt32 sum = 0;
        for (int i = 0; i < kCount; ++i)
        {
            back.Read(stream);
            sum += back.GetIDNumber();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(ViewIDsWrittenAndRead);

// The same bits as plain fields: 16 bits for the short forms, 32 for the long.
void PlainFieldsOfTheSameBits(benchmark::State& state)
{
    const std::vector<NetworkViewID> ids = MixedViewIDs();
    NetKit::BitStream stream;
    for (auto _ : state)
    {
        stream.Reset();
        for (int i = 0; i < kCount; ++i)
        {
            // The cast keeps the low 16 bits. The width of the field is what is compared here, not
            // the value that comes back.
            if (i % 2 == 0)
                stream.Write(static_cast<std::uint16_t>(ids[static_cast<size_t>(i)].GetIDNumber()));
            else
                stream.Write(static_cast<std::uint32_t>(ids[static_cast<size_t>(i)].GetIDNumber()));
        }
        UInt32 sum = 0;
        for (int i = 0; i < kCount; ++i)
        {
            // Must repeat the parity test of the write loop, so that each read takes as many bits
            // as its write put in.
            if (i % 2 == 0)
            {
                std::uint16_t v = 0;
                stream.Read(v);
                sum += v;
            }
            else
            {
                std::uint32_t v = 0;
                stream.Read(v);
                sum += v;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(PlainFieldsOfTheSameBits);

struct TransformState
{
    Vector3f position;
    Quaternionf rotation;
    Vector3f scale;
};

// Resting states that differ in position.x alone, which equals the index.
std::vector<TransformState> States()
{
    std::vector<TransformState> states(kCount);
    for (int i = 0; i < kCount; ++i)
    {
        states[static_cast<size_t>(i)].position = Vector3f(static_cast<float>(i), 1.0f, -2.0f);
        states[static_cast<size_t>(i)].rotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
        states[static_cast<size_t>(i)].scale = Vector3f(1.0f, 1.0f, 1.0f);
    }
    return states;
}

// Shared by both transform benchmarks so that they pack the same fields in the same order. The
// delta run also relies on that order being fixed, since it compares against bytes recorded by an
// earlier call.
void PackState(BitstreamPacker& packer, TransformState& s)
{
    packer.Serialize(s.position, 0.00001f);
    packer.Serialize(s.rotation, 0.0001f);
    packer.Serialize(s.scale, 0.00001f);
}

void DeltaPackedTransforms(benchmark::State& state)
{
    std::vector<TransformState> states = States();
    // One record per transform of the state last packed, which the next pass compares against.
    std::vector<std::vector<UInt8>> sent(kCount);
    NetKit::BitStream stream;
    // The first pass sends everything; the measured ones find 10% moved.
    for (int i = 0; i < kCount; ++i)
    {
        // Null and 0 mean there is no earlier state to compare with; the packer records this one
        // into sent[i]. It runs outside the timed loop, and the first Reset there discards what it
        // wrote to the stream.
        BitstreamPacker packer(stream, &sent[static_cast<size_t>(i)], nullptr, 0, false);
        PackState(packer, states[static_cast<size_t>(i)]);
    }
    // Scratch record kept outside the loops so that its storage is reused from one transform to
    // the next.
    std::vector<UInt8> next;
    float step = 0.0f;
    for (auto _ : state)
    {
        // A new value each pass, so movers differ from their last sent state: y goes 1.0, 0.5,
        // 1.0, 1.5. Indices 0, 10, up to 990 move, 100 in all.
        step += 0.5f;
        stream.Reset();
        for (int i = 0; i < kCount; ++i)
        {
            TransformState& s = states[static_cast<size_t>(i)];
            if (i % 10 == 0)
                s.position.y = step;
            std::vector<UInt8>& previous = sent[static_cast<size_t>(i)];
            // After the swap below, next holds an older record, which must be emptied before the
            // packer fills it again.
            next.clear();
            BitstreamPacker packer(stream, &next, previous.data(), static_cast<int>(previous.size()), false);
            PackState(packer, s);
            // Makes the new record the one to compare with next pass, without copying. It has to
            // follow PackState, which still reads the old bytes through previous.data().
            previous.swap(next);
        }
        benchmark::DoNotOptimize(stream.GetData());
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(DeltaPackedTransforms);

void PlainPackedTransforms(benchmark::State& state)
{
    std::vector<TransformState> states = States();
    NetKit::BitStream stream;
    float step = 0.0f;
    for (auto _ : state)
    {
        step += 0.5f;
        stream.Reset();
        for (int i = 0; i < kCount; ++i)
        {
            TransformState& s = states[static_cast<size_t>(i)];
            if (i % 10 == 0)
                s.position.y = step;
            // No record to fill or compare with, so every state is packed whole, moved or not. The
            // movement above matches the delta run, which leaves the packing as the difference.
            BitstreamPacker packer(stream, false);
            PackState(packer, s);
        }
        benchmark::DoNotOptimize(stream.GetData());
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(PlainPackedTransforms);
} // namespace
