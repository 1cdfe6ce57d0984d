#include "Runtime/GfxDevice/VertexStreams.h"

#include "Runtime/Filters/Deformation/TransformVertices.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"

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
template<int Size, bool Swizzle>
inline void CopyElement(uint8_t* destination, const uint8_t* source)
{
    std::memcpy(destination, source, Size);
    if constexpr (Size == 4 && Swizzle)
    {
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
    for (uint8_t* const end = destination + static_cast<size_t>(count) * stride; destination < end; destination += stride)
    {
        (CopyElement<Sizes, Swizzle>(destination + offsets[I], data[I]), ...);
        ((data[I] += strides[I]), ...);
    }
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
        if (layout.count == count && std::equal(sizes, sizes + count, layout.sizes))
        {
            layout.copy[gGpuCapabilities.swizzleVertexColors ? 1 : 0](sources, destination, source.vertexCount);
            return stride;
        }
    }
    return 0;
}

void TransformVerticesStrided(const uint8_t* positions, const uint8_t* normals, const uint8_t* colors, const uint8_t* uv0, const uint8_t* uv1,
    const uint8_t* tangents, uint8_t* destination, const float* matrix, int count, int stride)
{
    if (count <= 0 || positions == nullptr)
        return;
    // Words copied unchanged after the transformed part; -1 where the
    // kernels have no arrangement (a colour and uv1 without uv0).
    const int words = (colors ? 1 : 0) + (uv0 ? 2 : 0) + (uv1 ? 2 : 0);
    const bool kernelWords = !(colors && uv1 && !uv0);
    if (kernelWords && (tangents == nullptr || normals != nullptr))
    {
        const int family = tangents ? kTransformXYZNT : normals ? kTransformXYZN : kTransformXYZ;
        const uint8_t* copied = colors ? colors : uv0 ? uv0 : uv1;
        const StridedVertexLayout layout {
            normals ? static_cast<int>(normals - positions) : 0,
            copied ? static_cast<int>(copied - positions) : 0,
            tangents ? static_cast<int>(tangents - positions) : 0,
            stride,
        };
        GetTransformVerticesKernel(family, words)(positions, positions + static_cast<size_t>(count) * stride, layout, matrix, destination);
        return;
    }

    // The arrangements without a kernel, part by part.
    const float* m = matrix;
    auto load = [](const uint8_t* at, int i) {
        float value;
        std::memcpy(&value, at + i * 4, 4);
        return value;
    };
    auto store = [&](float value) {
        std::memcpy(destination, &value, 4);
        destination += 4;
    };
    auto copy = [&](const uint8_t* at, int bytes) {
        std::memcpy(destination, at, bytes);
        destination += bytes;
    };
    // matrix * (x, y, z, w) of the three floats at `at`: w 1 for a point, 0 for a direction.
    auto transform = [&](const uint8_t* at, bool point) {
        const float x = load(at, 0), y = load(at, 1), z = load(at, 2);
        for (int row = 0; row < 3; ++row)
        {
            const float sum = m[row] * x + m[4 + row] * y + m[8 + row] * z;
            store(point ? sum + m[12 + row] : sum);
        }
    };
    for (int vertex = 0; vertex < count; ++vertex)
    {
        const size_t offset = static_cast<size_t>(vertex) * stride;
        transform(positions + offset, true);
        if (normals)
            transform(normals + offset, false);
        if (colors)
            copy(colors + offset, 4);
        if (uv0)
            copy(uv0 + offset, 8);
        if (uv1)
            copy(uv1 + offset, 8);
        if (tangents)
        {
            transform(tangents + offset, false);
            copy(tangents + offset + 12, 4);
        }
    }
}
