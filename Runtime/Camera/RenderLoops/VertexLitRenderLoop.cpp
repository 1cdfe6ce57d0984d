#include "Runtime/Camera/RenderLoops/VertexLitRenderLoop.h"

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/LightSelection.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Misc/Player/QualitySettings.h"
#include "Runtime/Shaders/IntShader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MatscriptPass.h"
#include "Runtime/Shaders/Shader.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace
{
const int kOptionSoftVegetation = 1;
// How many pass entries ahead the drawing loop fetches an object's records.
const size_t kFetchAhead = 8;

int GetRenderOptions()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr && quality->GetCurrent().softVegetation ? kOptionSoftVegetation : 0;
}

UInt64 SignedOrder(int value)
{
    return static_cast<UInt32>(value) ^ 0x80000000u;
}

// The tie-breakers both orders share, after their own first keys: first
// passes first, static batch and slot, material, pass.
int CompareBatchMaterialPass(const PassSortKey& a, const PassSortKey& b)
{
    if (a.batch != b.batch)
        return a.batch < b.batch ? -1 : 1;
    if (a.material != b.material)
        return a.material < b.material ? -1 : 1;
    const int passA = a.entry.flags & kPassEntryPassIndexMask, passB = b.entry.flags & kPassEntryPassIndexMask;
    if (passA != passB)
        return passA < passB ? -1 : 1;
    return 0;
}
} // namespace

bool ShouldRenderPass(int options, int requirements, int lightMode, bool lightmapped, bool rgbmLightmaps)
{
    if ((requirements & ~options) != 0 || lightMode > Matscript::kLightModeVertexLMRGBM)
        return false;
    switch (lightMode)
    {
    case Matscript::kLightModeAlways: return true;
    case Matscript::kLightModeVertex: return !lightmapped;
    case Matscript::kLightModeVertexLM: return lightmapped && !rgbmLightmaps;
    default: return lightmapped && rgbmLightmaps;
    }
}

PassSortKey PassSortKey::Make(const RenderPassEntry& entry, const RenderObjectData& object)
{
    const UInt64 later = (entry.flags & kPassEntryFirstPass) != 0 ? 0 : 1;
    const int slot = object.staticBatchIndex == 0 ? object.materialIndex : 0;
    return PassSortKey { object.queue, object.distance, later << 32 | SignedOrder(object.staticBatchIndex),
        SignedOrder(slot) << 32 | SignedOrder(object.material->GetInstanceID()), entry };
}

bool CompareOpaquePassEntries::operator()(const PassSortKey& a, const PassSortKey& b) const
{
    if (a.queue != b.queue)
        return a.queue < b.queue;
    if (const int rest = CompareBatchMaterialPass(a, b))
        return rest < 0;
    if (a.distance != b.distance)
        return a.distance > b.distance;
    return a.entry.objectIndex < b.entry.objectIndex;
}

bool CompareOpaquePassEntries::operator()(const RenderPassEntry& a, const RenderPassEntry& b) const
{
    return (*this)(PassSortKey::Make(a, (*objects)[static_cast<size_t>(a.objectIndex)]), PassSortKey::Make(b, (*objects)[static_cast<size_t>(b.objectIndex)]));
}

bool CompareTransparentPassEntries::operator()(const PassSortKey& a, const PassSortKey& b) const
{
    if (a.queue != b.queue)
        return a.queue < b.queue;
    if (a.distance != b.distance)
        return a.distance < b.distance;
    if (const int rest = CompareBatchMaterialPass(a, b))
        return rest < 0;
    return a.entry.objectIndex < b.entry.objectIndex;
}

bool CompareTransparentPassEntries::operator()(const RenderPassEntry& a, const RenderPassEntry& b) const
{
    return (*this)(PassSortKey::Make(a, (*objects)[static_cast<size_t>(a.objectIndex)]), PassSortKey::Make(b, (*objects)[static_cast<size_t>(b.objectIndex)]));
}

namespace
{
// A float's order as an unsigned integer's; -0 is +0, as the comparators
// see them.
UInt32 FloatOrder(float value)
{
    value += 0.0f;
    UInt32 bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}

size_t HashGroup(int queue, int pass, UInt64 batch, UInt64 material)
{
    UInt64 h = batch * 0x9E3779B97F4A7C15ull;
    h ^= material * 0xC2B2AE3D27D4EB4Full + (h >> 29);
    h ^= (static_cast<UInt64>(static_cast<UInt32>(queue)) << 8 | static_cast<UInt32>(pass)) * 0x165667B19E3779F9ull;
    return static_cast<size_t>(h ^ (h >> 32));
}

// Stable: records of equal keys keep their order.
template<class Record>
void SortByKeyBytes(std::vector<Record>& records, std::vector<Record>& spare)
{
    const size_t count = records.size();
    if (count < 2)
        return;
    UInt64 highDiffers = 0, lowDiffers = 0;
    const UInt64 high0 = records[0].high, low0 = records[0].low;
    for (const Record& record : records)
    {
        highDiffers |= record.high ^ high0;
        lowDiffers |= record.low ^ low0;
    }
    spare.resize(count);
    for (int digit = 0; digit < 16; ++digit)
    {
        const bool high = digit >= 8;
        const int shift = (digit & 7) * 8;
        if ((((high ? highDiffers : lowDiffers) >> shift) & 0xFF) == 0)
            continue;
        size_t counts[256] = {};
        for (const Record& record : records)
            ++counts[((high ? record.high : record.low) >> shift) & 0xFF];
        size_t at = 0;
        for (size_t& bucket : counts)
        {
            const size_t n = bucket;
            bucket = at;
            at += n;
        }
        for (const Record& record : records)
            spare[counts[((high ? record.high : record.low) >> shift) & 0xFF]++] = record;
        records.swap(spare);
    }
}
} // namespace

int PassEntrySorter::FindGroup(const Group& group)
{
    const size_t mask = m_Table.size() - 1;
    for (size_t slot = HashGroup(group.queue, group.pass, group.batch, group.material) & mask;; slot = (slot + 1) & mask)
    {
        const int found = m_Table[slot];
        if (found < 0)
        {
            m_Table[slot] = static_cast<int>(m_Groups.size());
            m_Groups.push_back(group);
            if (m_Groups.size() * 2 > m_Table.size())
                Grow();
            return static_cast<int>(m_Groups.size()) - 1;
        }
        if (m_Groups[static_cast<size_t>(found)] == group)
            return found;
    }
}

void PassEntrySorter::Grow()
{
    m_Table.assign(m_Table.size() * 2, -1);
    const size_t mask = m_Table.size() - 1;
    for (size_t index = 0; index < m_Groups.size(); ++index)
    {
        const Group& group = m_Groups[index];
        size_t slot = HashGroup(group.queue, group.pass, group.batch, group.material) & mask;
        while (m_Table[slot] >= 0)
            slot = (slot + 1) & mask;
        m_Table[slot] = static_cast<int>(index);
    }
}

void PassEntrySorter::Sort(std::vector<RenderPassEntry>& entries, const RenderObjectDataContainer& objects, bool opaque)
{
    // Also keeps the buffers sized for the next list: an empty list (most
    // frames' transparent one) would otherwise shrink them.
    if (entries.size() < 2)
        return;
    std::fill(m_Table.begin(), m_Table.end(), -1);
    m_Groups.clear();
    // The object index is the comparators' last key: entries that come in
    // its order keep it through the stable sort and need not carry it.
    bool inObjectOrder = true;
    // The groups met last, by the material's low bits above the first
    // (instance IDs step by two): objects given a few materials in turn
    // (sprites) find their group without hashing.
    struct Recent
    {
        Group group { 0, -1, 0, 0 };
        int index = -1;
    };
    Recent recent[8];
    // Every slot is written below: the buffers are only sized, not cleared.
    const size_t count = entries.size();
    m_GroupOfRecord.resize(count);
    m_Records.resize(count);
    // Whether any two entries differ in what the records' first word holds
    // (the queue of a transparent list, the distance).
    UInt64 firstHigh = 0, highDiffers = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const RenderPassEntry& entry = entries[i];
        inObjectOrder = inObjectOrder && (i == 0 || entries[i - 1].objectIndex <= entry.objectIndex);
        const PassSortKey key = PassSortKey::Make(entry, objects[static_cast<size_t>(entry.objectIndex)]);
        const Group group { opaque ? key.queue : 0, entry.flags & kPassEntryPassIndexMask, key.batch, key.material };
        Recent& slot = recent[(key.material >> 1) & 7];
        if (slot.index < 0 || !(group == slot.group))
            slot = Recent { group, FindGroup(group) };
        m_GroupOfRecord[i] = slot.index;
        const UInt64 distance = opaque ? ~FloatOrder(key.distance) : FloatOrder(key.distance);
        const UInt64 high = opaque ? distance : (static_cast<UInt64>(SignedOrder(key.queue)) << 32 | distance);
        firstHigh = i == 0 ? high : firstHigh;
        highDiffers |= high ^ firstHigh;
        m_Records[i] = Record { high, 0, entry };
    }

    // The groups' ranks in the comparators' order of their keys.
    m_ByOrder.resize(m_Groups.size());
    for (size_t i = 0; i < m_ByOrder.size(); ++i)
        m_ByOrder[i] = static_cast<int>(i);
    std::sort(m_ByOrder.begin(), m_ByOrder.end(), [this](int a, int b) {
        const Group& x = m_Groups[static_cast<size_t>(a)];
        const Group& y = m_Groups[static_cast<size_t>(b)];
        if (x.queue != y.queue)
            return x.queue < y.queue;
        if (x.batch != y.batch)
            return x.batch < y.batch;
        if (x.material != y.material)
            return x.material < y.material;
        return x.pass < y.pass;
    });
    m_Ranks.resize(m_Groups.size());
    for (size_t rank = 0; rank < m_ByOrder.size(); ++rank)
        m_Ranks[static_cast<size_t>(m_ByOrder[rank])] = static_cast<UInt32>(rank);

    // Entries in object order at one depth (and, transparent, one queue),
    // as sprites in a few materials come: only the group orders them, so
    // they are dealt out by group, each group's in the order they came.
    if (inObjectOrder && highDiffers == 0)
    {
        m_GroupStarts.assign(m_Groups.size(), 0);
        for (size_t i = 0; i < count; ++i)
            ++m_GroupStarts[static_cast<size_t>(m_GroupOfRecord[i])];
        size_t at = 0;
        for (const int group : m_ByOrder)
        {
            const size_t n = m_GroupStarts[static_cast<size_t>(group)];
            m_GroupStarts[static_cast<size_t>(group)] = at;
            at += n;
        }
        m_Dealt.resize(count);
        for (size_t i = 0; i < count; ++i)
            m_Dealt[m_GroupStarts[static_cast<size_t>(m_GroupOfRecord[i])]++] = entries[i];
        entries.swap(m_Dealt);
        return;
    }

    // Opaque: (rank, nearer first), then the object; transparent: (queue,
    // farther first), then (rank, object).
    for (size_t i = 0; i < m_Records.size(); ++i)
    {
        Record& record = m_Records[i];
        const UInt64 rank = m_Ranks[static_cast<size_t>(m_GroupOfRecord[i])];
        const UInt64 object = inObjectOrder ? 0 : static_cast<UInt32>(record.entry.objectIndex);
        if (opaque)
        {
            record.high |= rank << 32;
            record.low = object;
        }
        else
            record.low = rank << 32 | object;
    }
    SortByKeyBytes(m_Records, m_Spare);
    for (size_t i = 0; i < m_Records.size(); ++i)
        entries[i] = m_Records[i].entry;
}

bool PassStateKey::SameLights(const void* a, const void* b)
{
    if (a == nullptr || b == nullptr)
        return false;
    const size_t count = GetLightBlockCount(a);
    if (count != GetLightBlockCount(b))
        return false;
    const Light* const* lights = GetLightBlockLights(a);
    return std::equal(lights, lights + count, GetLightBlockLights(b));
}

VertexLitRenderLoop::VertexLitRenderLoop()
{
    for (ListPasses& list : m_Lists)
        list.infos.reserve(256);
}

void VertexLitRenderLoop::Render(RenderLoop& loop, RenderObjectDataContainer& objects, bool opaque)
{
    // Without a device (a world run without graphics) nothing is drawn.
    if (gGfxDevice == nullptr)
        return;
    gGfxDevice->InvalidateTexEnvCache();
    m_Loop = &loop;
    m_Objects = &objects;
    ListPasses& list = m_Lists[opaque ? 0 : 1];
    m_Current = &list;
    m_LightBlocks.SetUsed(0);
    m_LightScratch.SetUsed(0);

    const int options = GetRenderOptions();
    const LightManager* lights = GetLightManagerPtr();
    const bool anyLights = lights != nullptr && !lights->GetEntries().empty();
    // Only the loop's own lists have a build count that vouches for them.
    const bool ownList = &objects == (opaque ? &loop.GetOpaqueObjects() : &loop.GetTransparentObjects());
    if (ownList && !anyLights && list.build == loop.GetListBuildCount() && list.loop == &loop && list.options == options)
    {
        // The one empty light block the kept infos point at, where it was.
        *static_cast<size_t*>(m_LightBlocks.Allocate(sizeof(size_t))) = 0;
        RenderPasses();
        return;
    }
    list.build = 0;
    list.joinsKnown = false;
    list.infos.clear();
    list.entries.clear();
    std::vector<ObjectPassInfo>& infos = list.infos;
    std::vector<RenderPassEntry>& entries = list.entries;
    // An object that names a lightmap reads the lightmap settings, which
    // no build count covers.
    bool keepable = ownList && !anyLights;
    bool allPlain = true;

    // This device never decodes RGBM lightmaps.
    const bool rgbm = false;
    const LightmapSettings* lightmaps = GetLightmapSettings();
    // The passes an object draws depend only on its shader and whether it
    // is lightmapped: many objects of one shader (sprites) find them once.
    // Kept for this list only; shaders with more passes than the mask holds
    // are looked at object by object.
    struct ShaderPasses
    {
        const Shader* shader = nullptr;
        bool lightmapped = false;
        int subShader = -1;
        UInt64 accepted = 0;
        int multi = 0;
    };
    ShaderPasses known;
    // Without lights every object's block is empty: they share one, so that
    // the drawing loop sees equal set-ups by the block's address alone.
    int emptyBlock = -1;
    if (!anyLights)
    {
        emptyBlock = static_cast<int>(m_LightBlocks.GetUsed());
        *static_cast<size_t*>(m_LightBlocks.Allocate(sizeof(size_t))) = 0;
    }
    for (size_t k = 0; k < objects.size(); ++k)
    {
        const RenderObjectData& object = objects[k];
        infos.push_back(ObjectPassInfo { 0, -1 });
        const int lightmapIndex = object.lightmapIndex;
        keepable = keepable && lightmapIndex < 0;
        allPlain = allPlain && (object.drawFlags & kDrawInfoPlain) != 0;
        const bool lightmapped = lightmaps != nullptr && lightmapIndex >= 0 && lightmaps->GetLightmapPair(static_cast<unsigned>(lightmapIndex)).lightmap != 0;
        if (known.shader != object.shader || known.lightmapped != lightmapped)
        {
            known = ShaderPasses { object.shader, lightmapped, -1, 0, 0 };
            const Matscript::IntShader& parsed = object.shader->GetParsedShader();
            known.subShader = parsed.GetPathSubShaderIndex(lightmapped ? Matscript::kPathVertexLitLightmaps : Matscript::kPathVertexLit);
            if (known.subShader != -1)
            {
                const Matscript::SubShader& sub = parsed.GetSubShader(known.subShader);
                const int passCount = sub.GetPassCount();
                int accepted = 0;
                for (int pass = 0; pass < passCount; ++pass)
                {
                    const int flags = sub.GetPass(pass).GetFlags();
                    if (!ShouldRenderPass(options, flags & 0xFFFF, (flags >> 16) & 0xFF, lightmapped, rgbm))
                        continue;
                    ++accepted;
                    if (pass < 64)
                        known.accepted |= UInt64(1) << pass;
                    else
                        known.shader = nullptr;
                }
                known.multi = accepted >= 2 ? kPassEntryMultiPass : 0;
            }
        }
        const int subShader = known.subShader;
        if (subShader == -1)
            continue;
        ObjectPassInfo& info = infos.back();
        info.subShaderIndex = subShader;
        if (anyLights)
        {
            info.lightBlockOffset = static_cast<int>(m_LightBlocks.GetUsed());
            FindLightsForObject(lights, *object.cullInfo, object.renderer->GetLayer(), lightmapped, m_LightBlocks, m_LightScratch);
        }
        else
            info.lightBlockOffset = emptyBlock;

        if (known.shader != nullptr)
        {
            int first = kPassEntryFirstPass;
            for (UInt64 passes = known.accepted; passes != 0; passes &= passes - 1)
            {
                entries.push_back(RenderPassEntry { static_cast<int>(k), std::countr_zero(passes) | known.multi | first });
                first = 0;
            }
            continue;
        }
        const Matscript::SubShader& sub = object.shader->GetParsedShader().GetSubShader(subShader);
        bool first = true;
        for (int pass = 0; pass < sub.GetPassCount(); ++pass)
        {
            const int flags = sub.GetPass(pass).GetFlags();
            if (!ShouldRenderPass(options, flags & 0xFFFF, (flags >> 16) & 0xFF, lightmapped, rgbm))
                continue;
            entries.push_back(RenderPassEntry { static_cast<int>(k), pass | known.multi | (first ? kPassEntryFirstPass : 0) });
            first = false;
        }
    }

    m_Sorter.Sort(entries, objects, opaque);
    if (keepable)
    {
        list.build = loop.GetListBuildCount();
        list.loop = &loop;
        list.options = options;
        list.allPlain = allPlain;
    }
    RenderPasses();
}

void VertexLitRenderLoop::RenderPasses()
{
    GfxDevice& device = *gGfxDevice;
    RenderLoop& loop = *m_Loop;
    const RenderObjectDataContainer& objects = *m_Objects;
    ListPasses& list = *m_Current;
    const std::vector<RenderPassEntry>& entries = list.entries;
    const std::vector<ObjectPassInfo>& infos = list.infos;
    // Kept entries of plain renderers join the set-ups they joined the
    // first time: those are handed to the batcher without comparing set-ups.
    const bool useJoins = list.joinsKnown;
    const bool recordJoins = !useJoins && list.build != 0 && list.allPlain;
    if (recordJoins)
        list.joins.assign(entries.size(), 0);
    device.SetViewMatrix(loop.GetViewMatrix().GetPtr());

    PassStateKey previous;
    int currentQueue = loop.GetRenderableQueueStart();
    int batchCount = 0;
    RenderManager* manager = GetRenderManagerPtr();
    RenderManager::Renderables::const_iterator cursor, end;
    if (manager != nullptr)
    {
        cursor = manager->GetRenderables().begin();
        end = manager->GetRenderables().end();
    }
    const bool drawRenderables = manager != nullptr && !loop.GetSkipRenderables();
    const ChannelBindings* channels = nullptr;
    const RenderSettings* settings = GetRenderSettingsPtr();
    const LightmapSettings* lightmaps = GetLightmapSettings();
    device.SetTextureCombinerReuse(true);

    // The sorted order visits the cull records (and, for renderers that are
    // not plain, the renderers) all over the heap: each is fetched a few
    // entries ahead, so that the loop does not wait on memory for every
    // object. A plain renderer's own memory is not read here.
    const size_t entryCount = entries.size();
    for (size_t at = 0; at < entryCount; ++at)
    {
        if (at + kFetchAhead < entryCount)
        {
            const RenderObjectData& ahead = objects[static_cast<size_t>(entries[at + kFetchAhead].objectIndex)];
            const char* record = reinterpret_cast<const char*>(ahead.cullInfo);
            __builtin_prefetch(record);
            __builtin_prefetch(record + 64);
            if ((ahead.drawFlags & kDrawInfoPlain) == 0)
            {
                const char* renderer = reinterpret_cast<const char*>(ahead.renderer);
                __builtin_prefetch(renderer);
                __builtin_prefetch(renderer + 64);
            }
        }
        const RenderPassEntry& entry = entries[at];
        const RenderObjectData& object = objects[static_cast<size_t>(entry.objectIndex)];
        if (useJoins && list.joins[at] != 0)
        {
            if (channels != nullptr)
                m_Batcher.Add(*object.renderer, (object.drawFlags & kDrawInfoMesh) != 0, object.subsetIndex, *channels, *object.cullInfo,
                    object.cullInfo->m_TransformType);
            continue;
        }
        const ObjectPassInfo& info = infos[static_cast<size_t>(entry.objectIndex)];
        const void* lightBlock = m_LightBlocks.GetData() + info.lightBlockOffset;
        BaseRenderer& renderer = *object.renderer;
        const bool plain = (object.drawFlags & kDrawInfoPlain) != 0;

        if (object.queue > currentQueue)
        {
            m_Batcher.Flush();
            device.SetTextureCombinerReuse(false);
            for (; drawRenderables && cursor != end && cursor->first <= object.queue; ++cursor)
            {
                if (cursor->first >= loop.GetRenderableQueueStart())
                    cursor->second->Render();
            }
            device.SetTextureCombinerReuse(true);
            currentQueue = object.queue;
            batchCount = 0;
        }

        PassStateKey key;
        key.object = &object;
        key.transformType = object.cullInfo->m_TransformType;
        key.material = object.material;
        key.shader = object.shader;
        key.subShaderIndex = info.subShaderIndex;
        key.passIndex = entry.flags & kPassEntryPassIndexMask;
        key.lightBlock = lightBlock;
        key.lightmapIndex = object.lightmapIndex;
        key.lightmapTilingOffset = object.staticBatchIndex != 0 || plain ? Vector4f(1, 1, 0, 0) : renderer.GetLightmapTilingOffset();

        if (key.lightmapIndex != previous.lightmapIndex)
            device.InvalidateTexEnvCache();
        if ((object.staticBatchIndex != 0 || (entry.flags & kPassEntryMultiPass) == 0) && key.Equals(previous))
        {
            ++batchCount;
            if (recordJoins)
                list.joins[at] = 1;
        }
        else
        {
            m_Batcher.Flush();
            previous = key;
            batchCount = 0;
        }

        if (!plain && renderer.HasCustomProperties() && renderer.ApplyCustomProperties(object.materialIndex))
        {
            m_Batcher.Flush();
            previous.material = nullptr;
            previous.object = nullptr;
            batchCount = 0;
        }
        // Within a run of equal set-ups nothing draws with the identity or
        // reads the ambient: the batcher places each object itself, so both
        // are set with the pass (lights take the matrix current then).
        if (batchCount == 0)
        {
            device.SetWorldMatrix(Matrix4x4f::identity.GetPtr());
            if (settings != nullptr)
                settings->SetupAmbient();
            SetupLightmaps(lightmaps, key.lightmapIndex, key.lightmapTilingOffset, true);
            SetupObjectLights(GetLightBlockCount(lightBlock), GetLightBlockLights(lightBlock));
            channels = object.material->SetPassWithShader(key.passIndex, object.shader, info.subShaderIndex);
        }
        if (channels != nullptr)
            m_Batcher.Add(renderer, (object.drawFlags & kDrawInfoMesh) != 0, object.subsetIndex, *channels, *object.cullInfo, object.cullInfo->m_TransformType);
    }

    m_Batcher.Flush();
    list.joinsKnown = list.joinsKnown || recordJoins;
    device.SetTextureCombinerReuse(false);
    device.SetViewMatrix(loop.GetViewMatrix().GetPtr());
    for (; drawRenderables && cursor != end && cursor->first < loop.GetRenderableQueueEnd(); ++cursor)
    {
        if (cursor->first >= loop.GetRenderableQueueStart())
            cursor->second->Render();
    }
}
