// Interleaving mesh channels and transforming interleaved vertices, against
// plain per-element copies and a plain loop of the same arithmetic.

#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/GfxDevice/VertexStreams.h"
#include "Runtime/Math/Matrix4x4.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace
{
// Bytes per element by VertexChannel: position, normal, colour, two texture coordinate sets,
// tangent. It is the tests' own copy of the table in VertexStreams.cpp; a size changed in one
// place only makes the comparisons fail.
const int kSizes[kVertexChannelCount] = { 12, 12, 4, 8, 8, 16 };

// Separate channel arrays of `count` vertices with distinct bytes, each
// channel with its own stride (0 = packed).
struct Channels
{
    // Owns the bytes that data.channels points into. A copy of a Channels would still point at the
    // original's arrays, so the tests build each one in place.
    std::vector<uint8_t> storage[kVertexChannelCount];
    VBOVertexData data;

    Channels(uint32_t mask, int count, const int16_t* strides = nullptr)
    {
        data.vertexCount = count;
        for (int channel = 0; channel < kVertexChannelCount; ++channel)
        {
            if (!(mask & (1u << channel)))
                continue;
            const int stride = strides && strides[channel] ? strides[channel] : kSizes[channel];
            storage[channel].resize(static_cast<size_t>(stride) * count);
            // Because 7 is odd, the pattern repeats within a channel only after 256 bytes, and at
            // equal index two channels differ by a multiple of 41, at most 205. The second normal
            // at stride 24 starts with 41 + 24 * 7 = 209.
            for (size_t i = 0; i < storage[channel].size(); ++i)
                storage[channel][i] = static_cast<uint8_t>(channel * 41 + i * 7);
            data.channels[channel] = storage[channel].data();
            data.strides[channel] = strides ? strides[channel] : 0;
        }
    }

    // The interleaved vertices, element by element.
    std::vector<uint8_t> Interleaved() const
    {
        std::vector<uint8_t> out;
        for (int vertex = 0; vertex < data.vertexCount; ++vertex)
        {
            for (int channel = 0; channel < kVertexChannelCount; ++channel)
            {
                if (!data.channels[channel])
                    continue;
                const int stride = data.strides[channel] ? data.strides[channel] : kSizes[channel];
                const uint8_t* element = data.channels[channel] + static_cast<size_t>(vertex) * stride;
                out.insert(out.end(), element, element + kSizes[channel]);
            }
        }
        return out;
    }
};
}

// Every layout that starts with the position or the normal is interleaved,
// except texture coordinates and a tangent (with or without a colour) behind
// it and nothing else; a layout that starts with any other channel is
// refused. Refused layouts leave the destination alone.
TEST(VertexStreamsTest, InterleavesTheSupportedLayouts)
{
    const uint32_t position = 1, normal = 2, color = 4, uv0 = 8, uv1 = 16, tangent = 32;
    int supported = 0;
    for (uint32_t mask = 1; mask < 64; ++mask)
    {
        SCOPED_TRACE(mask);
        const uint32_t lead = mask & position ? position : mask & normal ? normal : 0;
        const uint32_t rest = mask & ~lead;
        const bool expected = lead != 0 && rest != (uv0 | uv1 | tangent) && rest != (color | uv0 | uv1 | tangent);

        const Channels channels(mask, 3);
        // Four guard bytes follow the vertices: a 12-byte element moved as 16 at the very end
        // would overwrite exactly these.
        std::vector<uint8_t> out(GetVertexDataSize(channels.data) + 4, 0xEE);
        const int stride = InterleaveVertexChannels(channels.data, out.data());
        EXPECT_EQ(stride != 0, expected);
        if (stride == 0)
        {
            EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0xEE; }));
            continue;
        }
        ++supported;
        EXPECT_EQ(stride * 3, GetVertexDataSize(channels.data));
        const std::vector<uint8_t> expectedBytes = channels.Interleaved();
        EXPECT_TRUE(std::equal(expectedBytes.begin(), expectedBytes.end(), out.begin()));
        EXPECT_EQ(out.back(), 0xEE) << "nothing written past the vertices";
    }
    // With the position in front there are 2^5 = 32 masks less the two refused ones; with the
    // normal in front and no position, 2^4 = 16 less the same two.
    EXPECT_EQ(supported, 30 + 14);
}

TEST(VertexStreamsTest, InterleavingFollowsEachChannelsStride)
{
    // Positions packed, normals 24 bytes apart, TEXCOORD packed: 32 bytes a vertex.
    const int16_t strides[kVertexChannelCount] = { 0, 24, 0, 0, 0, 0 };
    const Channels channels(1 | 2 | 8, 2, strides);
    std::vector<uint8_t> out(64);
    EXPECT_EQ(InterleaveVertexChannels(channels.data, out.data()), 32);
    EXPECT_EQ(GetVertexDataSize(channels.data), 64);
    // The second vertex starts at byte 32 and its normal 12 bytes later; in the source that normal
    // is 24 bytes in, where a packed reading would look at byte 12.
    EXPECT_EQ(std::memcmp(out.data() + 32 + 12, channels.data.channels[1] + 24, 12), 0) << "the second normal";
    EXPECT_EQ(out, channels.Interleaved());
}

TEST(VertexStreamsTest, ColoursAreSwappedWhenTheGPUWantsThem)
{
    const Channels channels(1 | 4, 2);
    std::vector<uint8_t> out(32);
    // The flag is global, so it goes back to false right after the call; the layout tests above
    // compare unswapped colours.
    gGpuCapabilities.swizzleVertexColors = true;
    InterleaveVertexChannels(channels.data, out.data());
    gGpuCapabilities.swizzleVertexColors = false;
    const uint8_t* color = channels.data.channels[2];
    // The first colour's bytes 82, 89, 96, 103 must arrive as 96, 89, 82, 103, behind the 12 bytes
    // of the position.
    EXPECT_EQ((std::vector<uint8_t>(out.begin() + 12, out.begin() + 16)), (std::vector<uint8_t> { color[2], color[1], color[0], color[3] }));
}

// Every arrangement of parts, through the kernels and the general path,
// gives what a plain loop of the same arithmetic gives, bit for bit: the
// kernels add the translation first, the vertex-by-vertex path (a colour and
// uv1 without uv0, tangents without normals) last.
TEST(VertexStreamsTest, TransformVerticesStridedMatchesAPlainLoop)
{
    // Read four at a time these are the three axis columns and then the translation (10, -20, 30),
    // which is how the loop below indexes them.
    const float elements[16] = { 0.5f, 1.5f, -2, 0, 3, 0.25f, 1, 0, -1, 2, 0.75f, 0, 10, -20, 30, 1 };
    const Matrix4x4f matrix(elements);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> values(-4.0f, 4.0f);
    // No multiple of 2, 4 or 8, so a kernel working in such blocks would be left with a remainder.
    const int count = 37;
    for (uint32_t parts = 0; parts < 32; ++parts)
    {
        const bool normals = parts & 1, colors = parts & 2, uv0 = parts & 4, uv1 = parts & 8, tangents = parts & 16;
        SCOPED_TRACE(::testing::Message() << "normals " << normals << " colours " << colors << " uv0 " << uv0 << " uv1 " << uv1 << " tangents " << tangents);
        // One interleaved source in channel order.
        int offsets[kVertexChannelCount] = { 0 };
        int stride = 12;
        const bool present[kVertexChannelCount] = { true, normals, colors, uv0, uv1, tangents };
        for (int channel = 1; channel < kVertexChannelCount; ++channel)
        {
            // Recorded for absent channels too, where at() returns null and the offset goes
            // unused. With parts = 5 the normal lands at 12, uv0 at 24 and the stride is 32.
            offsets[channel] = stride;
            if (present[channel])
                stride += kSizes[channel];
        }
        std::vector<float> source(static_cast<size_t>(stride) * count / 4);
        for (float& value : source)
            value = values(random);
        const uint8_t* base = reinterpret_cast<const uint8_t*>(source.data());
        auto at = [&](int channel) { return present[channel] ? base + offsets[channel] : nullptr; };

        std::vector<uint8_t> out(static_cast<size_t>(stride) * count + 16, 0xEE);
        TransformVerticesStrided(base, at(1), at(2), at(3), at(4), at(5), out.data(), matrix, count, stride);

        std::vector<uint8_t> expected;
        auto put = [&](float value) {
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
            expected.insert(expected.end(), bytes, bytes + 4);
        };
        const float* m = elements;
        // Repeats the choice PlanStridedTransform makes for a source in channel order; change one
        // and the other must follow. The order of the sum matters because float addition rounds at
        // each step. Parts 10 (colours, uv1) goes vertex by vertex, parts 14 adds uv0 and gets a
        // kernel.
        const bool translationFirst = !(colors && uv1 && !uv0) && !(tangents && !normals);
        for (int vertex = 0; vertex < count; ++vertex)
        {
            const float* v = reinterpret_cast<const float*>(base + vertex * stride);
            // For the x of (1, 2, 3), translation first: 10 + 0.5 = 10.5, plus 3 * 2 = 16.5, minus
            // 3 = 13.5.
            for (int row = 0; row < 3; ++row)
                put(translationFirst ? ((m[12 + row] + m[row] * v[0]) + m[4 + row] * v[1]) + m[8 + row] * v[2]
                                     : ((m[row] * v[0] + m[4 + row] * v[1]) + m[8 + row] * v[2]) + m[12 + row]);
            for (int channel = 1; channel < kVertexChannelCount; ++channel)
            {
                if (!present[channel])
                    continue;
                const float* c = reinterpret_cast<const float*>(base + vertex * stride + offsets[channel]);
                // Normals and tangents are directions: no translation and no normalising
                // afterwards, and the tangent's fourth float is copied.
                if (channel == 1 || channel == 5)
                {
                    put(m[0] * c[0] + m[4] * c[1] + m[8] * c[2]);
                    put(m[1] * c[0] + m[5] * c[1] + m[9] * c[2]);
                    put(m[2] * c[0] + m[6] * c[1] + m[10] * c[2]);
                    if (channel == 5)
                        put(c[3]);
                }
                else
                {
                    for (int word = 0; word < kSizes[channel] / 4; ++word)
                        put(c[word]);
                }
            }
        }
        // Compares bits, so even 0 and -0 differ. The assertion ends the test at the first
        // arrangement that fails.
        ASSERT_EQ(std::memcmp(out.data(), expected.data(), expected.size()), 0);
        EXPECT_EQ(out[expected.size()], 0xEE) << "the destination is packed";
    }
}
