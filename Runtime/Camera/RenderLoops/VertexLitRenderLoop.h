#pragma once

// The vertex-lit path: for each object of a list it picks the subshader for
// lit or lightmapped objects, chooses which passes apply, sorts all passes so
// that equal set-ups meet, and draws them with as few pass set-ups as
// possible, handing the geometry to the batcher. The render manager's extra
// drawables are drawn between the objects at their render queues.
//
// Each object gets its lights (at most eight, chosen once per object) and,
// when its lightmap index names a lightmap, the lightmapped subshader.
// Main thread.

#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/GrowableByteBuffer.h"

#include <vector>

class Shader;

// Bits of RenderPassEntry::flags above the pass index (bits 0-7).
enum
{
    kPassEntryPassIndexMask = 0xFF,
    // The object's first accepted pass.
    kPassEntryFirstPass = 0x10000,
    // Set on every pass of an object that has two or more accepted passes.
    kPassEntryMultiPass = 0x20000,
};

// A pass light mode (bits 16-23 of a pass's flags): ALWAYS, VERTEX,
// VERTEXLM, VERTEXLMRGBM. A pass requirement (bits 0-15) that the options
// lack refuses the pass, and so does any other light mode.
bool ShouldRenderPass(int options, int requirements, int lightMode, bool lightmapped, bool rgbmLightmaps);

struct RenderPassEntry
{
    int objectIndex;
    int flags;
};

struct ObjectPassInfo
{
    int lightBlockOffset;
    int subShaderIndex;
};

// An entry with what its order reads of its object copied beside it: a
// frame sorts these, one compact array, rather than reaching into the
// object list (and each material) at every comparison.
struct PassSortKey
{
    int queue;
    float distance;
    // Later passes after first ones, then the static batch (signed order).
    UInt64 batch;
    // The material slot (static batches: none), then the material (signed order).
    UInt64 material;
    RenderPassEntry entry;

    static PassSortKey Make(const RenderPassEntry& entry, const RenderObjectData& object);
};

// Strict weak orders over the entries of one object list (not stable; the
// object index makes them total). Opaque: queue, first passes first, static
// batch and slot, material, pass, nearer first. Transparent: queue, farther
// first, then the rest as opaque. Entries and their keys sort alike.
struct CompareOpaquePassEntries
{
    const RenderObjectDataContainer* objects;
    bool operator()(const RenderPassEntry& a, const RenderPassEntry& b) const;
    bool operator()(const PassSortKey& a, const PassSortKey& b) const;
};
struct CompareTransparentPassEntries
{
    const RenderObjectDataContainer* objects;
    bool operator()(const RenderPassEntry& a, const RenderPassEntry& b) const;
    bool operator()(const PassSortKey& a, const PassSortKey& b) const;
};

// Puts entries of one object list (in any order) into the order the
// comparator of the list would give them, without comparing entries: each
// entry's order becomes a pair of integers (the comparator's keys, with the
// static batch, material and pass ranked among the distinct ones of the
// list), sorted by their bytes from the lowest, passing over the bytes that
// no two entries differ in. A frame of sprites in a few materials at one
// depth takes a pass or two over the list. Keeps its buffers' capacity.
class PassEntrySorter
{
public:
    void Sort(std::vector<RenderPassEntry>& entries, const RenderObjectDataContainer& objects, bool opaque);

private:
    struct Record
    {
        UInt64 high, low;
        RenderPassEntry entry;
    };
    // What the ranked part of an order reads (the queue only in the opaque order).
    struct Group
    {
        int queue, pass;
        UInt64 batch, material;
        bool operator==(const Group&) const = default;
    };
    int FindGroup(const Group& group);
    void Grow();

    std::vector<Record> m_Records, m_Spare;
    std::vector<Group> m_Groups;
    std::vector<int> m_GroupOfRecord;
    std::vector<UInt32> m_Ranks;
    std::vector<int> m_ByOrder;
    // The counting pass: where each group's entries go, and where they are dealt.
    std::vector<size_t> m_GroupStarts;
    std::vector<RenderPassEntry> m_Dealt;
    // Open addressing over m_Groups: group index or -1; a power of two in size.
    std::vector<int> m_Table = std::vector<int>(64, -1);
};

// What makes two consecutive passes share one set-up.
struct PassStateKey
{
    const RenderObjectData* object = nullptr;
    int transformType = -1;
    const Quarn::Material* material = nullptr;
    const Shader* shader = nullptr;
    int subShaderIndex = -1;
    int passIndex = -1;
    const void* lightBlock = nullptr; // a light block (LightSelection.h)
    int lightmapIndex = -1;
    Vector4f lightmapTilingOffset { 0.0f, 0.0f, 0.0f, 0.0f };

    void Reset() { *this = PassStateKey(); }
    // Asked once per pass entry: inline, with the light lists compared out
    // of line only when the blocks differ.
    bool Equals(const PassStateKey& other) const
    {
        if (object != nullptr && object == other.object)
            return true;
        if (material != other.material || transformType != other.transformType || shader != other.shader || subShaderIndex != other.subShaderIndex ||
            passIndex != other.passIndex || lightmapIndex != other.lightmapIndex || lightmapTilingOffset != other.lightmapTilingOffset)
            return false;
        return lightBlock == other.lightBlock || SameLights(lightBlock, other.lightBlock);
    }

private:
    static bool SameLights(const void* a, const void* b);
};

class VertexLitRenderLoop
{
public:
    VertexLitRenderLoop();

    // Draws objects (opaque or transparent) for loop's camera.
    void Render(RenderLoop& loop, RenderObjectDataContainer& objects, bool opaque);

    // For tests: the entries of the last Render in drawing order.
    const std::vector<RenderPassEntry>& GetPassEntries() const { return m_Current->entries; }

private:
    // What Render derived from one of the loop's lists (opaque, transparent):
    // each object's pass info and the sorted pass entries. The same build of
    // the list under the same options keeps them, while no lights are there
    // to choose and no object names a lightmap.
    struct ListPasses
    {
        // The list's build count (RenderLoop::GetListBuildCount) they were
        // derived from; 0: not kept.
        UInt64 build = 0;
        const RenderLoop* loop = nullptr;
        int options = 0;
        std::vector<ObjectPassInfo> infos;
        std::vector<RenderPassEntry> entries;
        // Per entry, whether it joined the set-up of the entry before it
        // when the kept entries were first drawn; known only for lists of
        // plain renderers, whose set-ups read nothing but the list and the
        // records' transform kinds, which the list's build count vouches for.
        std::vector<UInt8> joins;
        bool allPlain = false;
        bool joinsKnown = false;
    };
    void RenderPasses();

    RenderLoop* m_Loop = nullptr;
    RenderObjectDataContainer* m_Objects = nullptr;
    ListPasses m_Lists[2];
    // The list being drawn (the last one drawn, between draws).
    ListPasses* m_Current = &m_Lists[0];
    // Light blocks, one per object (LightSelection.h), and the selection's scratch.
    GrowableByteBuffer m_LightBlocks { 8192 };
    GrowableByteBuffer m_LightScratch { 8192 };
    PassEntrySorter m_Sorter;
    BatchRenderer m_Batcher;
};
