/*
 * Packs separate mesh channels into one interleaved vertex and transforms vertices that are
 * already interleaved. Interleaving drops the absent channels, looks up the remaining sizes in a
 * table of layouts and runs the copy function generated for that list, with or without swapped
 * colours as gGpuCapabilities asks; a list missing from the table writes nothing and returns 0.
 * Transforming first asks for a plan that names a ready kernel for the source's arrangement and
 * runs it, and otherwise works vertex by vertex. Both write packed vertices in VertexChannel order
 * and keep no state between calls.
 */
#include "Runtime/GfxDevice/VertexStreams.h"

#include "Runtime/Filters/Deformation/TransformVertices.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/Math/Matrix4x4.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <utility>

namespace
{
const int kChannelSizes[kVertexChannelCount] = { 12, 12, 4, 8, 8, 16 };

struct ChannelSource
{
    const uint8_t* data;
    int stride;
};

// One element; the colour (the only 4-byte channel) swapped when asked.
// Wide: a 12-byte element moves as 16 (one load and one store in place of
// two each); the 4 bytes past it are read from the source's next element and
// written where the next channel or vertex is stored afterwards.
template<int Size, bool Swizzle, bool Wide>
inline void CopyElement(uint8_t* destination, const uint8_t* source)
{
    std::memcpy(destination, source, Wide && Size == 12 ? 16 : Size);
    if constexpr (Size == 4 && Swizzle)
    {
        // Both reads come from the source, so the order of the two stores does not matter; bytes 1
        // and 3 are already in place.
        destination[0] = source[2];
        destination[2] = source[0];
    }
}

template<bool Swizzle, int... Sizes, size_t... I>
void CopyChannels(const ChannelSource* sources, uint8_t* destination, int count, std::index_sequence<I...>)
{
    constexpr int sizes[] = { Sizes... };
    constexpr int stride = (Sizes + ...);
    // Byte offset of each channel inside the interleaved vertex.
    constexpr auto offsets = [&] {
        std::array<int, sizeof...(Sizes)> result {};
        int offset = 0;
        for (size_t i = 0; i < sizeof...(Sizes); ++i)
        {
            result[i] = offset;
            offset += sizes[i];
        }
        return result;
    }();
    const uint8_t* data[] = { sources[I].data... };
    const ptrdiff_t strides[] = { sources[I].stride... };
    // Must come before the loop: the closing copy below it moves one vertex unconditionally.
    if (count <= 0)
        return;
    // Every vertex but the last has a following source element to read into
    // and a following vertex to write over; the last moves exactly its bytes.
    for (uint8_t* const last = destination + static_cast<size_t>(count - 1) * stride; destination < last; destination += stride)
    {
        (CopyElement<Sizes, Swizzle, true>(destination + offsets[I], data[I]), ...);
        ((data[I] += strides[I]), ...);
    }
    (CopyElement<Sizes, Swizzle, false>(destination + offsets[I], data[I]), ...);
}

typedef void (*CopyFunction)(const ChannelSource* sources, uint8_t* destination, int count);

template<bool Swizzle, int... Sizes>
void Copy(const ChannelSource* sources, uint8_t* destination, int count)
{
    CopyChannels<Swizzle, Sizes...>(sources, destination, count, std::make_index_sequence<sizeof...(Sizes)>());
}

struct Layout
{
    int count;
    int sizes[kVertexChannelCount];
    CopyFunction copy[2]; // plain, colours swapped
};

#define QUARN_LAYOUT(...) { static_cast<int>(std::initializer_list<int> { __VA_ARGS__ }.size()), { __VA_ARGS__ }, { &Copy<false, __VA_ARGS__>, &Copy<true, __VA_ARGS__> } }
// Rows are told apart by sizes alone, so { 12, 8 } serves position or normal with either uv set.
// Whatever has no row is refused, such as 12, 8, 8, 16.
const Layout kLayouts[] = {
    QUARN_LAYOUT(12),
    QUARN_LAYOUT(12, 16), QUARN_LAYOUT(12, 12), QUARN_LAYOUT(12, 8), QUARN_LAYOUT(12, 4),
    QUARN_LAYOUT(12, 12, 16), QUARN_LAYOUT(12, 12, 8), QUARN_LAYOUT(12, 12, 4), QUARN_LAYOUT(12, 8, 16), QUARN_LAYOUT(12, 8, 8),
    QUARN_LAYOUT(12, 4, 16), QUARN_LAYOUT(12, 4, 8),
    QUARN_LAYOUT(12, 12, 8, 16), QUARN_LAYOUT(12, 12, 8, 8), QUARN_LAYOUT(12, 12, 4, 8), QUARN_LAYOUT(12, 12, 4, 16),
    QUARN_LAYOUT(12, 4, 8, 16), QUARN_LAYOUT(12, 4, 8, 8),
    QUARN_LAYOUT(12, 12, 8, 8, 16), QUARN_LAYOUT(12, 12, 4, 8, 16), QUARN_LAYOUT(12, 12, 4, 8, 8),
    QUARN_LAYOUT(12, 12, 4, 8, 8, 16),
};
#undef QUARN_LAYOUT
static_assert(sizeof(kLayouts) / sizeof(kLayouts[0]) == 22, "one copy function per supported layout");
}

int GetVertexChannelSize(int channel)
{
    return channel >= 0 && channel < kVertexChannelCount ? kChannelSizes[channel] : 0;
}

int GetVertexDataSize(const VBOVertexData& data)
{
    int size = 0;
    for (int channel = 0; channel < kVertexChannelCount; ++channel)
    {
        if (data.channels[channel])
            size += kChannelSizes[channel];
    }
    return size * data.vertexCount;
}

// The destination needs GetVertexDataSize bytes and must not overlap the sources. With vertexCount
// 0 a supported layout still returns its stride.
int InterleaveVertexChannels(const VBOVertexData& source, uint8_t* destination)
{
    ChannelSource sources[kVertexChannelCount];
    int sizes[kVertexChannelCount];
    int count = 0;
    int stride = 0;
    for (int channel = 0; channel < kVertexChannelCount; ++channel)
    {
        if (!source.channels[channel])
            continue;
        const int size = kChannelSizes[channel];
        sources[count] = ChannelSource { source.channels[channel], source.strides[channel] ? source.strides[channel] : size };
        sizes[count++] = size;
        stride += size;
    }
    for (const Layout& layout : kLayouts)
    {
        // Comparing the count keeps { 12, 12 } from matching the front of { 12, 12, 8 }; with no
        // channels at all no row matches.
        if (layout.count == count && std::equal(sizes, sizes + count, layout.sizes))
        {
            layout.copy[gGpuCapabilities.swizzleVertexColors ? 1 : 0](sources, destination, source.vertexCount);
            return stride;
        }
    }
    return 0;
}

bool PlanStridedTransform(const uint8_t* positions, const uint8_t* normals, const uint8_t* colors, const uint8_t* uv0, const uint8_t* uv1,
    const uint8_t* tangents, int count, int stride, StridedTransformPlan& plan)
{
    plan = StridedTransformPlan();
    if (count <= 0 || positions == nullptr)
        return false;
    // The kernels read the normal 12 bytes behind the position and the
    // copied words as one run from the first copied channel; a source laid
    // out otherwise (or a colour and uv1 without uv0, or tangents without
    // normals, which no kernel copies) goes vertex by vertex.
    const uint8_t* copied = colors ? colors : uv0 ? uv0 : uv1;
    // Index into the kernel tables, in 4-byte words: 1 for a colour, 2 for each uv set, so 0 to 5.
    const int words = (colors ? 1 : 0) + (uv0 ? 2 : 0) + (uv1 ? 2 : 0);
    // With the colour at byte 24, uv0 has to be at 28 and uv1 at 36.
    const bool copiedInOneRun = (!colors || !uv0 || uv0 == colors + 4) && (!uv0 || !uv1 || uv1 == uv0 + 8) && !(colors && uv1 && !uv0);
    // Where the tangents lie is not checked; the plan carries their own pointer.
    const bool kernelFits = copiedInOneRun && (normals == nullptr || normals == positions + 12) && (tangents == nullptr || normals != nullptr);
    if (!kernelFits)
        return false;
    plan.positions = positions;
    // The plan gets this end address in place of a count: 37 vertices of 32 bytes end 1184 bytes
    // behind the first position.
    plan.end = positions + static_cast<ptrdiff_t>(count) * stride;
    plan.copied = copied;
    plan.tangents = tangents;
    plan.stride = stride;
    if (tangents)
        plan.tangentKernel = kStridedTransformXYZNT[words];
    else
        plan.kernel = normals ? kStridedTransformXYZN[words] : kStridedTransformXYZ[words];
    return true;
}

void TransformVerticesStrided(const uint8_t* positions, const uint8_t* normals, const uint8_t* colors, const uint8_t* uv0, const uint8_t* uv1,
    const uint8_t* tangents, uint8_t* destination, const Matrix4x4f& matrix, int count, int stride)
{
    // Needed although the plan checks it too: its false also means that no kernel fits, and null
    // positions would then be read in the loop below.
    if (count <= 0 || positions == nullptr)
        return;
    StridedTransformPlan plan;
    if (PlanStridedTransform(positions, normals, colors, uv0, uv1, tangents, count, stride, plan))
    {
        plan.Run(destination, matrix);
        return;
    }

    auto loadVector = [](const uint8_t* at) {
        Vector3f v;
        std::memcpy(&v, at, sizeof(v));
        return v;
    };
    // Advances the shared destination, so the order of the calls below is the order of the
    // channels in the packed vertex.
    auto store = [&](const void* data, size_t bytes) {
        std::memcpy(destination, data, bytes);
        destination += bytes;
    };
    for (int vertex = 0; vertex < count; ++vertex)
    {
        const ptrdiff_t offset = static_cast<ptrdiff_t>(vertex) * stride;
        const Vector3f position = matrix.MultiplyPoint3(loadVector(positions + offset));
        store(&position, 12);
        if (normals)
        {
            const Vector3f normal = matrix.MultiplyVector3(loadVector(normals + offset));
            store(&normal, 12);
        }
        if (colors)
            store(colors + offset, 4);
        if (uv0)
            store(uv0 + offset, 8);
        if (uv1)
            store(uv1 + offset, 8);
        if (tangents)
        {
            // Only the first three floats turn with the matrix; the fourth is stored as it came.
            const Vector3f tangent = matrix.MultiplyVector3(loadVector(tangents + offset));
            store(&tangent, 12);
            store(tangents + offset + 12, 4);
        }
    }
}
