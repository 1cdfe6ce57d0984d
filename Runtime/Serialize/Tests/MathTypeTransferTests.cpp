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

template<class TransferFunction>
void Bounded::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Bounds);
    TRANSFER(m_Parts);
}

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
    EXPECT_EQ(swapped[0], bytes[3]);
    EXPECT_EQ(swapped[3], bytes[0]);
    Bounded fromSwapped;
    ASSERT_TRUE(ReadFromBytes(fromSwapped, swapped, kSwapEndianess));
    EXPECT_EQ(fromSwapped.m_Parts, data.m_Parts);

    TypeTree tree;
    TypeTreeTransfer transfer(tree, 0, &data, sizeof(data));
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
