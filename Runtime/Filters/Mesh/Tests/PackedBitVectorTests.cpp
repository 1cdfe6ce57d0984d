/*
 * Checks the packed vectors for floats, integers and quaternions, and the rotation curve
 * compressed with them, against golden tables and against results worked out in the tests. Each
 * table test packs an input, compares the stored fields and bytes, then unpacks and compares
 * again. Floats travel through the tables as bit patterns, so rounding differences, signed zeros
 * and NaNs stay visible. Other tests build or damage the stored fields by hand, to pin what
 * unpacking does with codes and counts that packing would not produce. The curve tests use the
 * same packers through one key type and the Expand helper.
 */
#include "Runtime/Filters/Mesh/CompressedAnimationCurve.h"
#include "Runtime/Filters/Mesh/PackedBitVector.h"
#include "Runtime/Serialize/Tests/SerializeFixture.h"
#include "Runtime/Serialize/TypeTree.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{

float FromBits(UInt32 bits)
{
    return std::bit_cast<float>(bits);
}

std::vector<float> FromBits(const std::vector<UInt32>& bits)
{
    std::vector<float> values;
    for (UInt32 b : bits)
        values.push_back(FromBits(b));
    return values;
}

std::vector<UInt32> ToBits(const float* values, size_t count)
{
    std::vector<UInt32> bits;
    for (size_t i = 0; i < count; ++i)
        bits.push_back(std::bit_cast<UInt32>(values[i]));
    return bits;
}

// Reads the quaternions as one run of floats starting at the first x, which relies on x, y, z and
// w lying next to each other without padding. The vector must hold at least one element, since
// element 0 is taken unconditionally.
std::vector<UInt32> ToBits(const std::vector<Quaternionf>& quaternions)
{
    return ToBits(&quaternions[0].x, quaternions.size() * 4);
}

// Groups the components by four in x, y, z, w order. The i + 3 bound drops an incomplete last
// group, so 6 floats give one quaternion.
std::vector<Quaternionf> Quaternions(const std::vector<float>& components)
{
    std::vector<Quaternionf> out;
    for (size_t i = 0; i + 3 < components.size(); i += 4)
        out.emplace_back(components[i], components[i + 1], components[i + 2], components[i + 3]);
    return out;
}

// One float packing case. The requested bitSize and adjust go into PackFloats, while packedBits is
// the width expected in the vector afterwards. firstItem and count choose the run to unpack, and
// unpacked holds just that run, not the whole input.
struct FloatPackGolden
{
    const char* name;
    int bitSize;
    bool adjust;
    size_t firstItem;
    long long count;
    std::vector<UInt32> input;
    UInt32 range;
    UInt32 start;
    int packedBits;
    std::vector<UInt8> data;
    std::vector<UInt32> unpacked;
};

// One integer case. PackInts takes no width, so bitSize here is an expected result rather than an
// input.
struct IntPackGolden
{
    const char* name;
    std::vector<UInt32> input;
    int bitSize;
    std::vector<UInt8> data;
};

// Both input and unpacked hold four words per quaternion. They are kept apart because packing
// loses precision, so the values do not come back exactly.
struct QuaternionPackGolden
{
    const char* name;
    std::vector<UInt32> input;
    std::vector<UInt8> data;
    std::vector<UInt32> unpacked;
};

// One curve case with all keys' times, values and slopes in parallel arrays. Values and slopes
// take four words per key, so three keys need 3 times and 12 words in each of the others.
struct RotationCurveGolden
{
    const char* name;
    std::vector<UInt32> times;
    std::vector<UInt32> values;
    std::vector<UInt32> inSlopes;
    std::vector<UInt32> outSlopes;
    int timeBits;
    std::vector<UInt8> timeData;
    std::vector<UInt32> expandedTimes;
    std::vector<UInt8> valueData;
    UInt32 slopeRange;
    UInt32 slopeStart;
    int slopeBits;
    std::vector<UInt8> slopeData;
    // In slopes of all keys come first, followed by all out slopes if the curve stores both sets.
    // The length is therefore 4 or 8 words per key.
    std::vector<UInt32> expandedSlopes;
};

#include "Runtime/Filters/Mesh/Tests/PackedBitVectorGolden.inc"

// A key as the animation curves hold them.
struct TestRotationKey
{
    float time = 0.0f;
    Quaternionf value;
    Quaternionf inSlope;
    Quaternionf outSlope;
};

// The number of times decides the number of keys. The other three vectors are indexed without a
// check and must be at least as long.
std::vector<TestRotationKey> MakeKeys(const std::vector<float>& times, const std::vector<Quaternionf>& values,
                                      const std::vector<Quaternionf>& inSlopes, const std::vector<Quaternionf>& outSlopes)
{
    std::vector<TestRotationKey> keys(times.size());
    for (size_t i = 0; i < keys.size(); ++i)
        keys[i] = { times[i], values[i], inSlopes[i], outSlopes[i] };
    return keys;
}

// Decompresses for tests that look only at the keys, discarding the wrap modes and path. The
// returned flag tells whether the stored counts agreed; keys may come back even when it is false.
std::vector<TestRotationKey> Expand(const CompressedAnimationCurve& compressed, bool* countsAgree = nullptr)
{
    std::vector<TestRotationKey> keys;
    int pre = -1;
    int post = -1;
    std::string path;
    const bool agree = DecompressRotationCurve(compressed, keys, pre, post, path);
    if (countsAgree != nullptr)
        *countsAgree = agree;
    return keys;
}

} // namespace

TEST(PackedBitVector, FloatsMatchTheReferenceBitForBit)
{
    for (const FloatPackGolden& golden : kFloatPackGolden)
    {
        SCOPED_TRACE(golden.name);
        const std::vector<float> input = FromBits(golden.input);
        PackedFloatVector vector;
        // The length is the input's, but width and range adjustment come from the case, so the
        // checks below cover the choices PackFloats makes from them.
        PackFloats(vector, input.data(), input.size(), golden.bitSize, golden.adjust);
        EXPECT_EQ(vector.m_NumItems, input.size());
        EXPECT_EQ(std::bit_cast<UInt32>(vector.m_Range), golden.range);
        EXPECT_EQ(std::bit_cast<UInt32>(vector.m_Start), golden.start);
        EXPECT_EQ(vector.m_BitSize, golden.packedBits);
        EXPECT_EQ(vector.m_Data, golden.data);

        // The buffer is sized from the expected run, and the returned count must equal it. A run
        // cut short or read too long therefore fails on the count as well as on the values.
        std::vector<float> out(golden.unpacked.size());
        EXPECT_EQ(UnpackFloats(vector, out.data(), golden.firstItem, golden.count), out.size());
        EXPECT_EQ(ToBits(out.data(), out.size()), golden.unpacked);
    }
}

// The unpacked value is the stored formula's float division, for every
// code a width holds: unpacking must not trade it for a nearby product.
TEST(PackedBitVector, EveryCodeUnpacksToTheFloatDivision)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        int bits;
        float range;
        float start;
        UInt32 codeStride; // every code, or every stride-th for the widest
    };
    // The ranges steer the divisor through its special cases. A zero range makes 1 / range
    // infinite, so each code gives the start. An infinite range makes the divisor 0, so code 0
    // becomes 0 / 0, a NaN, and the rest infinity. The reciprocal of 1e-41 overflows a float and
    // again yields the start.
    const Case cases[] = {
        { "normals", 8, 2.0f, -1.0f, 1 },
        { "odd range", 8, 0.3f, 0.1f, 1 },
        { "texture coordinates", 16, 1.0f, 0.0f, 1 },
        { "awkward range", 16, 7.13e-3f, -123.5f, 1 },
        { "positions", 20, 24.9f, -0.7f, 1 },
        { "large range", 20, 3.4e30f, 5.0f, 1 },
        { "small range", 20, 1.1e-20f, 0.0f, 1 },
        { "zero range", 20, 0.0f, 2.5f, 1 },
        { "infinite range", 12, inf, 1.0f, 1 },
        { "negative range", 12, -3.0f, 1.0f, 1 },
        { "below the normal floats", 12, 1e-41f, 0.0f, 1 },
        { "quotients below the normal floats", 20, 1e-32f, 0.0f, 1 },
        { "codes past float precision", 32, 1e6f, 0.0f, 65521 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PackedFloatVector vector;
        vector.m_BitSize = static_cast<UInt8>(c.bits);
        vector.m_Range = c.range;
        vector.m_Start = c.start;
        std::vector<UInt32> codes;
        // The largest code of the width, such as 255 for 8 bits. It maps to the far end of the
        // range.
        const UInt64 top = c.bits == 32 ? 0xFFFFFFFFull : (UInt64(1) << c.bits) - 1;
        // The counter is 64 bits wide because the 32-bit case steps past the largest 32-bit value
        // before the loop ends; a 32-bit counter would wrap and go on.
        for (UInt64 code = 0; code <= top; code += c.codeStride)
            codes.push_back(static_cast<UInt32>(code));
        // A stride of 65521 last lands on 4294967071, 224 short of the top, so the top code is
        // added by hand. With stride 1 it is merely tested twice.
        codes.push_back(static_cast<UInt32>(top));
        vector.m_NumItems = static_cast<UInt32>(codes.size());
        // The bytes must start at zero because the loop below only sets bits and does not clear
        // them.
        vector.m_Data.assign(PackedByteCount(codes.size(), c.bits), 0);
        for (size_t i = 0; i < codes.size(); ++i)
        {
            for (int b = 0; b < c.bits; ++b)
            {
                // Items lie back to back with the lowest bit first, also within each byte. For
                // 20-bit codes, bit 0 of item 1 is stream bit 20, which is bit 4 of byte 2.
                const UInt64 bit = UInt64(i) * c.bits + b;
                if ((codes[i] >> b) & 1u)
                    vector.m_Data[bit / 8] |= static_cast<UInt8>(1u << (bit % 8));
            }
        }
        std::vector<float> out(codes.size());
        ASSERT_EQ(UnpackFloats(vector, out.data()), codes.size());
        // The reciprocal is rounded to float before the multiplication, and that rounding belongs
        // to the expected result. With 8 bits and range 2 the divisor is 255 * 0.5 = 127.5, so
        // code 255 gives 2 plus the start of -1, which is 1.
        const float divisor = static_cast<float>(top) * (1.0f / c.range);
        size_t wrong = 0;
        for (size_t i = 0; i < codes.size(); ++i)
        {
            const float expected = static_cast<float>(codes[i]) / divisor + c.start;
            // Comparing bits tells 0 from -0 and catches an error in the last place. Two NaNs
            // count as equal whatever their payload.
            if (std::bit_cast<UInt32>(out[i]) != std::bit_cast<UInt32>(expected) && !(std::isnan(out[i]) && std::isnan(expected)))
            {
                // Only the first mismatch is printed, as a 20-bit case could otherwise report over
                // a million; the total is checked after the loop.
                if (wrong++ == 0)
                    ADD_FAILURE() << "code " << codes[i] << " gives " << out[i] << ", the division " << expected;
            }
        }
        EXPECT_EQ(wrong, 0u);
    }
}

// Unpacking a run that starts at any item, of any width, near the data's
// end or not, gives the division of the codes the stream bits spell.
TEST(PackedBitVector, EveryWidthAndStartUnpacksTheStreamBits)
{
    // A fixed seed gives the same bytes on each run, so a failure can be repeated. The shift
    // discards the low bits, which repeat quickly in a generator of this kind.
    UInt32 seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    // The wide vector form (where the processor has it) and the plain one.
    for (bool plainOnly : { false, true })
    {
        // The choice stays in force for the UnpackFloats calls that follow, so both passes run the
        // same widths and starts over different code.
        SetPackedFloatsPlainUnpackOnly(plainOnly);
        SCOPED_TRACE(plainOnly ? "plain unpacking" : "fastest unpacking");
        for (int bits = 1; bits <= 32; ++bits)
        {
            PackedFloatVector vector;
            vector.m_BitSize = static_cast<UInt8>(bits);
            vector.m_Range = 3.75f;
            vector.m_Start = -1.25f;
            // With 203 items, the last two starts leave runs of 13 and 1, which reach the end of
            // the bytes. Starts such as 13 also fall inside a byte: at 5 bits, item 13 begins at
            // stream bit 65, bit 1 of byte 8.
            vector.m_NumItems = 203;
            vector.m_Data.resize(PackedByteCount(vector.m_NumItems, bits));
            for (UInt8& byte : vector.m_Data)
                byte = static_cast<UInt8>(next());
            const double top = bits == 32 ? 4294967295.0 : static_cast<double>((UInt64(1) << bits) - 1);
            const float divisor = static_cast<float>(top) * (1.0f / vector.m_Range);
            for (size_t first : { 0, 1, 7, 8, 13, 64, 190, 202 })
            {
                SCOPED_TRACE(std::to_string(bits) + " bits from item " + std::to_string(first));
                std::vector<float> out(vector.m_NumItems - first);
                ASSERT_EQ(UnpackFloats(vector, out.data(), first), out.size());
                size_t wrong = 0;
                for (size_t i = 0; i < out.size(); ++i)
                {
                    // The code is gathered one bit at a time straight from the bytes,
                    // independently of how the unpacker loads them, so it serves as the yardstick
                    // for both forms.
                    UInt32 code = 0;
                    for (int b = 0; b < bits; ++b)
                    {
                        const UInt64 bit = UInt64(first + i) * static_cast<UInt64>(bits) + static_cast<UInt64>(b);
                        code |= static_cast<UInt32>((vector.m_Data[bit / 8] >> (bit % 8)) & 1u) << b;
                    }
                    const float expected = static_cast<float>(code) / divisor + vector.m_Start;
                    // No NaN exemption is needed here: the range is finite and not zero, so the
                    // divisor is too.
                    if (std::bit_cast<UInt32>(out[i]) != std::bit_cast<UInt32>(expected) && wrong++ == 0)
                        ADD_FAILURE() << "item " << first + i << " (code " << code << ") gives " << out[i] << ", expected " << expected;
                }
                EXPECT_EQ(wrong, 0u);
            }
        }
    }
    // Gives later tests the default unpacking again, since the switch outlives this test.
    SetPackedFloatsPlainUnpackOnly(false);
}

TEST(PackedBitVector, IntegersMatchTheReferenceAndComeBack)
{
    for (const IntPackGolden& golden : kIntPackGolden)
    {
        SCOPED_TRACE(golden.name);
        PackedIntVector vector;
        PackInts(vector, golden.input.data(), golden.input.size());
        EXPECT_EQ(vector.m_BitSize, golden.bitSize);
        EXPECT_EQ(vector.m_Data, golden.data);
        // The filler makes a slot that unpacking failed to write stand out from the expected
        // values.
        std::vector<UInt32> out(golden.input.size(), 0xDEADBEEF);
        EXPECT_EQ(UnpackInts(vector, out.data()), out.size());
        EXPECT_EQ(out, golden.input);

        // Wider inputs would lose their high bits in the UInt16 copy, so the narrow forms are
        // tried only where the values fit.
        if (golden.bitSize <= 16)
        {
            // The 16-bit forms store and give the same.
            std::vector<UInt16> narrow(golden.input.begin(), golden.input.end());
            PackedIntVector fromNarrow;
            PackInts(fromNarrow, narrow.data(), narrow.size());
            EXPECT_EQ(fromNarrow.m_Data, golden.data);
            std::vector<UInt16> narrowOut(narrow.size());
            UnpackInts(fromNarrow, narrowOut.data());
            EXPECT_EQ(narrowOut, narrow);
        }
    }
}

TEST(PackedBitVector, QuaternionsMatchTheReference)
{
    for (const QuaternionPackGolden& golden : kQuaternionPackGolden)
    {
        SCOPED_TRACE(golden.name);
        // Unlike the float test, there is no width to choose: each quaternion takes a fixed 32
        // bits, laid out as the identity test below spells out.
        const std::vector<Quaternionf> input = Quaternions(FromBits(golden.input));
        PackedQuatVector vector;
        PackQuaternions(vector, input.data(), input.size());
        EXPECT_EQ(vector.m_NumItems, input.size());
        EXPECT_EQ(vector.m_Data, golden.data);
        std::vector<Quaternionf> out(input.size());
        EXPECT_EQ(UnpackQuaternions(vector, out.data()), out.size());
        EXPECT_EQ(ToBits(out), golden.unpacked);
    }
}

TEST(PackedBitVector, IdentityRotationDropsWAndStoresTheMiddleCodes)
{
    PackedQuatVector vector;
    const Quaternionf identity(0, 0, 0, 1);
    PackQuaternions(vector, &identity, 1);
    ASSERT_EQ(vector.m_Data.size(), 4u);
    // Joins the four bytes with the lowest first. The last one is widened to UInt32 before the
    // shift, because shifting by 24 could reach the sign bit of an int.
    const UInt32 word = vector.m_Data[0] | (vector.m_Data[1] << 8) | (vector.m_Data[2] << 16) | (UInt32(vector.m_Data[3]) << 24);
    EXPECT_EQ(word & 7u, 3u);             // w dropped, positive
    // Zero lies halfway between two codes, 255.5 of 511, and is stored as the lower one. Unpacking
    // gives 255 / 511 * 2 - 1 = -0.00196, hence the small offsets below; the 10-bit fields halve
    // it.
    EXPECT_EQ((word >> 3) & 511u, 255u);  // x: 9 bits
    EXPECT_EQ((word >> 12) & 1023u, 511u); // y: 10 bits
    EXPECT_EQ((word >> 22) & 1023u, 511u); // z: 10 bits

    Quaternionf out;
    UnpackQuaternions(vector, &out);
    EXPECT_NEAR(out.x, -0.00196, 1e-5);
    EXPECT_NEAR(out.y, -0.00098, 1e-5);
    EXPECT_NEAR(out.z, -0.00098, 1e-5);
    // The dropped w is rebuilt from the other three as the square root of 1 minus their squares,
    // so their small errors pull it just under 1.
    EXPECT_NEAR(out.w, 0.999997, 1e-6);
}

TEST(PackedBitVector, DamagedVectorsUnpackOnlyWhatTheirBytesHold)
{
    // Items claimed beyond the byte array are not read.
    PackedIntVector ints;
    const UInt32 values[] = { 5, 6, 7, 1 };
    PackInts(ints, values, 4); // 3 bits each: 2 bytes
    ints.m_NumItems = 1000;
    // Two bytes are 16 bits, enough for five whole 3-bit items. The count follows the bytes rather
    // than the claimed 1000.
    EXPECT_EQ(PackedItemsAvailable(ints.m_NumItems, ints.m_BitSize, ints.m_Data.size()), 5u);
    std::vector<UInt32> out(5);
    EXPECT_EQ(UnpackInts(ints, out.data()), 5u);
    // Only four items were packed. The fifth is read from the padding bits, so its value is not
    // compared.
    EXPECT_EQ(std::vector<UInt32>(out.begin(), out.begin() + 4), std::vector<UInt32>(values, values + 4));

    // A bit size above 32 holds nothing.
    ints.m_BitSize = 40;
    EXPECT_EQ(UnpackInts(ints, out.data()), 0u);

    // A float vector with no bits gives its start, never NaN.
    PackedFloatVector floats;
    floats.m_NumItems = 3;
    floats.m_Range = 2.0f;
    floats.m_Start = -1.5f;
    floats.m_BitSize = 0;
    float decoded[3] = {};
    // A count of -1 asks for all items from the first on. At width 0 they need no bytes, so all
    // three claimed items are given.
    EXPECT_EQ(UnpackFloats(floats, decoded, 0, -1), 3u);
    EXPECT_EQ(decoded[2], -1.5f);
    // Reading from past the end gives nothing.
    floats.m_BitSize = 8;
    floats.m_Data = { 1, 2 };
    // Two bytes at 8 bits hold items 0 and 1, so item 2 is out of reach although m_NumItems says
    // 3.
    EXPECT_EQ(UnpackFloats(floats, decoded, 2, 1), 0u);

    // Codes no packing makes (every stored component at +1) give a finite
    // dropped component.
    PackedQuatVector quaternions;
    quaternions.m_NumItems = 2;
    // Four bytes hold one quaternion, so only one of the two claimed is unpacked. Its three
    // components of 1 have squares adding up to 3, and 1 - 3 is negative, which would make the
    // square root NaN without the clamp.
    quaternions.m_Data.assign(4, 0xFF);
    Quaternionf q[2];
    EXPECT_EQ(UnpackQuaternions(quaternions, q), 1u);
    EXPECT_EQ(q[0].w, -0.0f); // sign bit set, rest clamped to 0
    EXPECT_TRUE(std::isfinite(q[0].x) && std::isfinite(q[0].w));
}

TEST(PackedBitVector, NonFiniteValuesPackWithoutUndefinedConversions)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float values[] = { 1.0f, nan, 3.0f };
    PackedFloatVector vector;
    PackFloats(vector, values, 3, 16, true);
    // The NaN takes no part in finding the bounds: the minimum is 1 and the maximum 3, which makes
    // the range 2.
    EXPECT_EQ(vector.m_Start, 1.0f);
    EXPECT_EQ(vector.m_Range, 2.0f);
    float out[3];
    UnpackFloats(vector, out);
    EXPECT_EQ(out[1], 1.0f); // NaN stores code 0

    // Mixes a NaN with components outside -1 to 1. Only finiteness is asked of the result, since
    // such an input has no meaningful rotation to return.
    const Quaternionf odd(nan, 2.0f, -3.0f, 0.0f);
    PackedQuatVector quaternions;
    PackQuaternions(quaternions, &odd, 1);
    Quaternionf back;
    UnpackQuaternions(quaternions, &back);
    EXPECT_TRUE(std::isfinite(back.x) && std::isfinite(back.y) && std::isfinite(back.z) && std::isfinite(back.w));
}

TEST(CompressedRotationCurve, MatchesTheReference)
{
    for (const RotationCurveGolden& golden : kRotationCurveGolden)
    {
        SCOPED_TRACE(golden.name);
        const std::vector<float> times = FromBits(golden.times);
        const std::vector<TestRotationKey> keys = MakeKeys(times, Quaternions(FromBits(golden.values)),
                                                           Quaternions(FromBits(golden.inSlopes)), Quaternions(FromBits(golden.outSlopes)));
        CompressedAnimationCurve compressed;
        // The two wrap modes differ so that swapping them would be noticed.
        CompressRotationCurve(compressed, keys.data(), keys.size(), 1, 2, "Root/Arm");
        EXPECT_EQ(compressed.m_Path, "Root/Arm");
        EXPECT_EQ(compressed.m_PreInfinity, 1);
        EXPECT_EQ(compressed.m_PostInfinity, 2);
        EXPECT_EQ(compressed.m_Times.m_NumItems, keys.size());
        EXPECT_EQ(compressed.m_Times.m_BitSize, golden.timeBits);
        EXPECT_EQ(compressed.m_Times.m_Data, golden.timeData);
        EXPECT_EQ(compressed.m_Values.m_Data, golden.valueData);
        EXPECT_EQ(std::bit_cast<UInt32>(compressed.m_Slopes.m_Range), golden.slopeRange);
        EXPECT_EQ(std::bit_cast<UInt32>(compressed.m_Slopes.m_Start), golden.slopeStart);
        EXPECT_EQ(compressed.m_Slopes.m_BitSize, golden.slopeBits);
        EXPECT_EQ(compressed.m_Slopes.m_Data, golden.slopeData);

        bool agree = false;
        const std::vector<TestRotationKey> back = Expand(compressed, &agree);
        EXPECT_TRUE(agree);
        ASSERT_EQ(back.size(), keys.size());
        std::vector<Quaternionf> values(keys.size());
        // The expected values come from unpacking the same packed vector directly, so this checks
        // that the curve hands them to the right keys; their bytes were compared above.
        UnpackQuaternions(compressed.m_Values, values.data());
        const std::vector<float> slopes = FromBits(golden.expandedSlopes);
        const bool storesOut = slopes.size() == keys.size() * 8;
        for (size_t i = 0; i < back.size(); ++i)
        {
            EXPECT_EQ(std::bit_cast<UInt32>(back[i].time), golden.expandedTimes[i]);
            EXPECT_EQ(back[i].value, values[i]);
            const float* in = &slopes[i * 4];
            // With three keys the in slopes fill floats 0 to 11 and the out slopes 12 to 23, so
            // key 1 has its out slope at 12 + 4 = 16. Without a second set both sides share the in
            // slopes.
            const float* out = storesOut ? &slopes[keys.size() * 4 + i * 4] : in;
            EXPECT_EQ(back[i].inSlope, Quaternionf(in[0], in[1], in[2], in[3]));
            EXPECT_EQ(back[i].outSlope, Quaternionf(out[0], out[1], out[2], out[3]));
        }
    }
}

TEST(CompressedRotationCurve, TimesAndSlopesOfTheWorkedExamples)
{
    const Quaternionf q(0, 0, 0, 1);
    const Quaternionf s(0.25f, -0.5f, 0.0f, 1.0f);
    struct Case
    {
        const char* name;
        std::vector<float> times;
        std::vector<UInt32> deltas;
        std::vector<float> expanded;
    };
    // Times become whole hundredths and each key stores its distance from the one before: 0, 50
    // and 125 give 0, 50 and 75. The first delta is 0 even when the curve starts at -0.5, so that
    // start is lost on expansion and later keys move by the same half second.
    const Case cases[] = {
        { "hundredths, delta-coded", { 0.0f, 0.5f, 1.25f }, { 0, 50, 75 }, { 0.0f, 0.5f, 1.25f } },
        { "a negative start shifts every key", { -0.5f, 0.0f, 0.25f }, { 0, 50, 25 }, { 0.0f, 0.5f, 0.75f } },
        { "truncated to hundredths", { 0.123f }, { 12 }, { 0.12f } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<TestRotationKey> keys;
        for (float t : c.times)
            keys.push_back({ t, q, s, s });
        CompressedAnimationCurve compressed;
        CompressRotationCurve(compressed, keys.data(), keys.size(), 2, 2, "");
        std::vector<UInt32> deltas(c.deltas.size());
        UnpackInts(compressed.m_Times, deltas.data());
        EXPECT_EQ(deltas, c.deltas);
        const std::vector<TestRotationKey> back = Expand(compressed);
        ASSERT_EQ(back.size(), c.expanded.size());
        for (size_t i = 0; i < back.size(); ++i)
            EXPECT_FLOAT_EQ(back[i].time, c.expanded[i]);
    }

    // Equal slopes are stored once; one differing slope stores both sets.
    std::vector<TestRotationKey> keys = { { 0.0f, q, s, s } };
    CompressedAnimationCurve compressed;
    CompressRotationCurve(compressed, keys.data(), 1, 2, 2, "");
    EXPECT_EQ(compressed.m_Slopes.m_NumItems, 4u);
    EXPECT_EQ(Expand(compressed)[0].outSlope, Expand(compressed)[0].inSlope);
    keys[0].outSlope.y = 0.75f;
    // Compresses into the object used above; the expected count of 8 also shows that the old
    // slopes are replaced, not added to.
    CompressRotationCurve(compressed, keys.data(), 1, 2, 2, "");
    EXPECT_EQ(compressed.m_Slopes.m_NumItems, 8u);
    const TestRotationKey back = Expand(compressed)[0];
    // The slopes run from -0.5 to 1, a range of 1.5, and 6 bits give 63 steps. The tolerance is
    // one step, about 0.024.
    EXPECT_NEAR(back.outSlope.y, 0.75f, 1.5f / 63);
    EXPECT_NEAR(back.inSlope.y, -0.5f, 1.5f / 63);
}

TEST(CompressedRotationCurve, DisagreeingCountsExpandOnlyWhatTheArraysHold)
{
    const Quaternionf q(0, 0, 0, 1);
    std::vector<TestRotationKey> keys = { { 0.0f, q, q, q }, { 0.5f, q, q, q }, { 1.0f, q, q, q } };
    CompressedAnimationCurve good;
    CompressRotationCurve(good, keys.data(), keys.size(), 2, 2, "");

    struct Case
    {
        const char* name;
        void (*damage)(CompressedAnimationCurve&);
        size_t keys;
    };
    // The number of keys is the smaller of the times and values that can be read. Damaged slopes
    // clear the agreement flag but cost no keys: 5 slope items fit neither 12 nor 24 for three
    // keys, yet three come back.
    const Case cases[] = {
        { "more times than values", [](CompressedAnimationCurve& c) { c.m_Times.m_NumItems = 7; }, 3 },
        { "values claimed beyond their bytes", [](CompressedAnimationCurve& c) { c.m_Values.m_NumItems = 9; }, 3 },
        { "fewer values than times", [](CompressedAnimationCurve& c) { c.m_Values.m_Data.resize(8); c.m_Values.m_NumItems = 2; }, 2 },
        { "slopes for fewer keys", [](CompressedAnimationCurve& c) { c.m_Slopes.m_NumItems = 5; }, 3 },
        { "slope bytes cut short", [](CompressedAnimationCurve& c) { c.m_Slopes.m_Data.resize(2); }, 3 },
        { "time bits above 32", [](CompressedAnimationCurve& c) { c.m_Times.m_BitSize = 33; }, 0 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case damages a fresh copy, so one case's changes do not leak into the next.
        CompressedAnimationCurve damaged = good;
        c.damage(damaged);
        bool agree = true;
        const std::vector<TestRotationKey> back = Expand(damaged, &agree);
        EXPECT_FALSE(agree);
        EXPECT_EQ(back.size(), c.keys);
    }
}

TEST(CompressedRotationCurve, StoredFieldByFieldAndRoundTrips)
{
    const Quaternionf q(0.5f, -0.5f, 0.5f, 0.5f);
    const Quaternionf s(0.1f, 0.2f, 0.3f, 0.4f);
    std::vector<TestRotationKey> keys = { { 0.0f, q, s, s }, { 0.25f, q, s, s } };
    CompressedAnimationCurve compressed;
    CompressRotationCurve(compressed, keys.data(), keys.size(), 0, 1, "ab");

    // Each array is preceded by its own four-byte length, which the sums below include. The total
    // is 76 bytes.
    std::vector<UInt8> bytes = WriteToBytes(compressed);
    // "ab" aligned (8), times: count, 1 data byte aligned, bit size aligned
    // (16), values: count and 8 bytes (16), slopes: count, range, start, 6
    // bytes aligned, bit size aligned (28), two wrap modes (8).
    EXPECT_EQ(bytes.size(), 8u + 16u + 16u + 28u + 8u);
    CompressedAnimationCurve copy;
    ASSERT_TRUE(ReadFromBytes(copy, bytes));
    // Writing the copy again compares all stored fields at once, including the path and wrap
    // modes.
    EXPECT_EQ(WriteToBytes(copy), bytes);
    EXPECT_EQ(copy.m_Slopes.m_Data, compressed.m_Slopes.m_Data);

    TypeTree tree;
    TypeTreeTransfer transfer(tree, 0, &compressed, sizeof(compressed));
    // Opens the root node, so the fields transferred before EndTransfer become its children and
    // can be looked up by their path from there.
    transfer.BeginTransfer("Base", "CompressedAnimationCurve", &compressed, kNoTransferFlags);
    compressed.Transfer(transfer);
    transfer.EndTransfer();
    // All three kinds share one type name but not the same fields: only the float form has a
    // range, and the quaternion form needs no bit size because its width is fixed.
    for (const char* vector : { "m_Times", "m_Values", "m_Slopes" })
        EXPECT_EQ(GetTypeTreeChild(tree, vector)->m_Type, "PackedBitVector") << vector;
    EXPECT_NE(GetTypeTreeChild(tree, "m_Slopes.m_Range"), nullptr);
    EXPECT_EQ(GetTypeTreeChild(tree, "m_Times.m_Range"), nullptr);
    EXPECT_NE(GetTypeTreeChild(tree, "m_Times.m_BitSize"), nullptr);
    EXPECT_EQ(GetTypeTreeChild(tree, "m_Values.m_BitSize"), nullptr);
}
