/*
 * Pins down how the engine's value types are stored, by sending small holder structs through
 * writing, reading, reference remapping and type-tree building. One Transfer method per holder
 * drives them, so the order of its calls fixes the byte layout that the tests compute offsets
 * from. Boxes get a test of their own; the other types share one typed test that takes its value,
 * expected words and expected tree node from a Sample specialization. Streams are written in both
 * byte orders and must read back to the same values.
 */
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/Tests/SerializeFixture.h"
#include "Runtime/Serialize/TypeTree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
struct Bounded
{
    DECLARE_SERIALIZE_NO_PPTR(Bounded)
    AABB m_Bounds;
    std::vector<AABB> m_Parts;
};

// The order of these calls is the stored order: m_Bounds fills bytes 0 to 23, the count of m_Parts
// bytes 24 to 27, and its first box starts at byte 28.
template<class TransferFunction>
void Bounded::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Bounds);
    TRANSFER(m_Parts);
}

// Copies count floats starting at byte offset first. The copy avoids reading floats through a byte
// pointer; the range is not checked here, so callers must make sure of the size beforehand.
std::vector<float> Floats(const std::vector<UInt8>& bytes, size_t first, size_t count)
{
    std::vector<float> floats(count);
    std::memcpy(floats.data(), bytes.data() + first, count * sizeof(float));
    return floats;
}
} // namespace

TEST(MathTypeTransfer, BoxesAreStoredAsCentreThenExtent)
{
    Bounded data;
    data.m_Bounds = AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6));
    data.m_Parts = { AABB(Vector3f(-1, 0, 1), Vector3f(0.5f, 0.25f, 2)) };
    std::vector<UInt8> bytes = WriteToBytes(data);
    ASSERT_EQ(bytes.size(), 24u + 4u + 24u);
    EXPECT_EQ(Floats(bytes, 0, 6), (std::vector<float>{ 1, 2, 3, 4, 5, 6 }));
    EXPECT_EQ(Floats(bytes, 28, 6), (std::vector<float>{ -1, 0, 1, 0.5f, 0.25f, 2 }));

    Bounded copy;
    ASSERT_TRUE(ReadFromBytes(copy, bytes));
    EXPECT_EQ(copy.m_Bounds, data.m_Bounds);
    EXPECT_EQ(copy.m_Parts, data.m_Parts);
    EXPECT_EQ(WriteToBytes(copy), bytes);

    // A swapped stream swaps each float.
    std::vector<UInt8> swapped = WriteToBytes(data, kSwapEndianess);
    // 1.0f is stored as 00 00 80 3F and swapped as 3F 80 00 00, so the outer bytes trade places.
    EXPECT_EQ(swapped[0], bytes[3]);
    EXPECT_EQ(swapped[3], bytes[0]);
    Bounded fromSwapped;
    ASSERT_TRUE(ReadFromBytes(fromSwapped, swapped, kSwapEndianess));
    EXPECT_EQ(fromSwapped.m_Parts, data.m_Parts);

    TypeTree tree;
    TypeTreeTransfer transfer(tree, 0, &data, sizeof(data));
    // A root node is opened by hand so that the fields have a parent, and closed before the tree
    // is looked at; the paths used below start beneath that root.
    transfer.BeginTransfer("Base", "Bounded", &data, kNoTransferFlags);
    data.Transfer(transfer);
    transfer.EndTransfer();
    const TypeTree* bounds = GetTypeTreeChild(tree, "m_Bounds");
    ASSERT_NE(bounds, nullptr);
    EXPECT_EQ(bounds->m_Type, "AABB");
    EXPECT_EQ(bounds->m_ByteSize, 24);
    ASSERT_NE(GetTypeTreeChild(tree, "m_Bounds.m_Center.x"), nullptr);
    EXPECT_EQ(GetTypeTreeChild(tree, "m_Bounds.m_Extent")->m_Type, "Vector3f");
}

// ---- Every engine value type through the four families ----

namespace
{
// One field of T between two ints, so that an off-by-some write or read shows
// in the fields around it.
template<class T>
struct Holder
{
    DECLARE_SERIALIZE(Holder)
    int m_Before = 0;
    T m_Value{};
    std::vector<T> m_Values;
    int m_After = 0;
};
template<class T>
template<class TransferFunction>
void Holder<T>::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Before);
    TRANSFER(m_Value);
    TRANSFER(m_Values);
    TRANSFER(m_After);
}

// What each type must look like: a sample, its stored 32-bit words (floats by
// their bits) and its type-tree node.
struct ValueTypeCase
{
    const char* typeName;
    int byteSize;
    int version;
    std::vector<std::string> children;
};

// Returns the float's bit pattern, for example 0x3F800000 for 1.0f. Comparing patterns is stricter
// than comparing floats: 0 and -0 differ, and a NaN equals itself.
UInt32 Bits(float f)
{
    UInt32 bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

// Declared without a body, so a type added to ValueTypes without its own specialization fails to
// compile.
template<class T>
struct Sample;
template<>
struct Sample<Vector2f>
{
    static Vector2f Value() { return Vector2f(1.5f, -2.0f); }
    static std::vector<UInt32> Words() { return { Bits(1.5f), Bits(-2.0f) }; }
    static ValueTypeCase Case() { return { "Vector2f", 8, 1, { "x", "y" } }; }
};
template<>
struct Sample<Vector4f>
{
    static Vector4f Value() { return Vector4f(1, 2, 3, 4); }
    static std::vector<UInt32> Words() { return { Bits(1), Bits(2), Bits(3), Bits(4) }; }
    static ValueTypeCase Case() { return { "Vector4f", 16, 1, { "x", "y", "z", "w" } }; }
};
template<>
struct Sample<Rectf>
{
    static Rectf Value() { return Rectf(10, 20, 300, 400); }
    static std::vector<UInt32> Words() { return { Bits(10), Bits(20), Bits(300), Bits(400) }; }
    static ValueTypeCase Case() { return { "Rectf", 16, 2, { "x", "y", "width", "height" } }; }
};
template<>
struct Sample<ColorRGBAf>
{
    static ColorRGBAf Value() { return ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f); }
    static std::vector<UInt32> Words() { return { Bits(0.25f), Bits(0.5f), Bits(0.75f), Bits(1.0f) }; }
    static ValueTypeCase Case() { return { "ColorRGBA", 16, 1, { "r", "g", "b", "a" } }; }
};
template<>
struct Sample<ColorRGBA32>
{
    static ColorRGBA32 Value() { return ColorRGBA32(0x11, 0x22, 0x33, 0x44); }
    // The bytes 11 22 33 44 in memory make this word on a little-endian machine.
    static std::vector<UInt32> Words() { return { 0x44332211u }; }
    // Shares its type name with the float colour above; the size of 4, version 2 and the single
    // field tell the two apart.
    static ValueTypeCase Case() { return { "ColorRGBA", 4, 2, { "rgba" } }; }
};
template<>
struct Sample<BitField>
{
    static BitField Value() { return BitField{ 0x80000005u }; }
    static std::vector<UInt32> Words() { return { 0x80000005u }; }
    static ValueTypeCase Case() { return { "BitField", 4, 2, { "m_Bits" } }; }
};
template<>
struct Sample<GUID>
{
    static GUID Value() { return GUID{ { 0xA, 0xB, 0xC, 0xFFFFFFFFu } }; }
    static std::vector<UInt32> Words() { return { 0xA, 0xB, 0xC, 0xFFFFFFFFu }; }
    static ValueTypeCase Case() { return { "GUID", 16, 1, { "data[0]", "data[1]", "data[2]", "data[3]" } }; }
};
template<>
struct Sample<Matrix4x4f>
{
    // Element (row r, column c) holds 10r + c: the stored order is row by
    // row, the memory order column by column.
    static Matrix4x4f Value()
    {
        Matrix4x4f m;
        // Element (1, 2) holds 12. It is stored as word 1 * 4 + 2 = 6, but sits at index 2 * 4 + 1
        // = 9 in memory, so a plain copy of the matrix would fail the comparison.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                m.Get(r, c) = static_cast<float>(10 * r + c);
        return m;
    }
    static std::vector<UInt32> Words()
    {
        std::vector<UInt32> words;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                words.push_back(Bits(static_cast<float>(10 * r + c)));
        return words;
    }
    static ValueTypeCase Case()
    {
        return { "Matrix4x4f", 64, 1, { "e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13", "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33" } };
    }
};

// Suits types without padding, whose bytes could otherwise differ between equal values.
bool SameBytes(const void* a, const void* b, size_t size)
{
    return std::memcmp(a, b, size) == 0;
}

// Counts the references a remap visits and hands the ID back unchanged, so the remap leaves the
// data as it was.
class CountingFunctor : public GenerateIDFunctor
{
public:
    int ProcessInstanceID(int instanceID, int) override
    {
        ++m_Calls;
        return instanceID;
    }
    int m_Calls = 0;
};

template<class T>
class ValueTypeTransfer : public ::testing::Test
{
};
typedef ::testing::Types<Vector2f, Vector4f, Rectf, ColorRGBAf, ColorRGBA32, Matrix4x4f, BitField, GUID> ValueTypes;
TYPED_TEST_SUITE(ValueTypeTransfer, ValueTypes);
} // namespace

TYPED_TEST(ValueTypeTransfer, RoundTripsThroughEveryFamily)
{
    typedef Sample<TypeParam> S;
    Holder<TypeParam> data;
    data.m_Before = 0x01020304;
    data.m_Value = S::Value();
    // The default value in the middle keeps the two samples apart, so the last element is right
    // only if both before it took their exact size.
    data.m_Values = { S::Value(), TypeParam{}, S::Value() };
    data.m_After = -7;

    // Write: the stored words of the value, then the array's count and elements.
    std::vector<UInt8> bytes = WriteToBytes(data);
    const std::vector<UInt32> words = S::Words();
    const size_t valueBytes = 4 * words.size();
    // For Vector2f this is 4 + 8 + 4 + 24 + 4 = 44 bytes. It has to hold before the copies below,
    // which read at computed offsets without a check.
    ASSERT_EQ(bytes.size(), 4 + valueBytes + 4 + 3 * valueBytes + 4);
    std::vector<UInt32> stored(words.size());
    std::memcpy(stored.data(), bytes.data() + 4, valueBytes);
    EXPECT_EQ(stored, words);
    // Skips m_Before, the value and the array count to reach the first element: offset 16 for
    // Vector2f.
    std::memcpy(stored.data(), bytes.data() + 8 + valueBytes, valueBytes);
    EXPECT_EQ(stored, words);

    // Read, then write again: the same bytes and the same values.
    Holder<TypeParam> copy;
    ASSERT_TRUE(ReadFromBytes(copy, bytes));
    EXPECT_EQ(copy.m_Before, data.m_Before);
    EXPECT_TRUE(SameBytes(&copy.m_Value, &data.m_Value, sizeof(TypeParam)));
    ASSERT_EQ(copy.m_Values.size(), 3u);
    EXPECT_TRUE(SameBytes(&copy.m_Values[2], &data.m_Values[2], sizeof(TypeParam)));
    EXPECT_EQ(copy.m_After, data.m_After);
    EXPECT_EQ(WriteToBytes(copy), bytes);

    // A stream of the other byte order swaps every 4-byte word.
    std::vector<UInt8> swapped = WriteToBytes(data, kSwapEndianess);
    // Byte 4 is the first after m_Before; in the swapped stream it holds the last byte of the
    // value's first word.
    EXPECT_EQ(swapped[4], bytes[7]);
    Holder<TypeParam> fromSwapped;
    ASSERT_TRUE(ReadFromBytes(fromSwapped, swapped, kSwapEndianess));
    EXPECT_TRUE(SameBytes(&fromSwapped.m_Value, &data.m_Value, sizeof(TypeParam)));

    // The remap family never visits them.
    CountingFunctor functor;
    PPtrRemapTransfer remap(functor, true);
    data.Transfer(remap);
    EXPECT_EQ(functor.m_Calls, 0);

    // The type tree: the node's name, size, version and fields.
    const ValueTypeCase expected = S::Case();
    TypeTree tree;
    TypeTreeTransfer typeTree(tree, 0, &data, sizeof(data));
    typeTree.BeginTransfer("Base", "Holder", &data, kNoTransferFlags);
    data.Transfer(typeTree);
    typeTree.EndTransfer();
    const TypeTree* node = GetTypeTreeChild(tree, "m_Value");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->m_Type, expected.typeName);
    EXPECT_EQ(node->m_ByteSize, expected.byteSize);
    EXPECT_EQ(node->m_Version, expected.version);
    std::vector<std::string> children;
    for (const TypeTree& child : node->m_Children)
        children.push_back(child.m_Name);
    EXPECT_EQ(children, expected.children);
    const TypeTree* element = GetTypeTreeChild(tree, "m_Values.Array.data");
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->m_Type, expected.typeName);
}
