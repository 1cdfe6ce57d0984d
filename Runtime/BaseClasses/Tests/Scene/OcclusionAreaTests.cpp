/*
 * Takes one OcclusionArea through its defaults, its binary form and its type tree. The object is
 * reset, changed and written; the bytes are checked by offset, read into a second object and
 * written again for comparison. The type tree must then name the fields in the order in which they
 * are stored.
 */
#include "Runtime/BaseClasses/OcclusionArea.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/BaseClasses/Tests/Scene/SceneTestSupport.h"
#include "Runtime/Serialize/TypeTree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

TEST(OcclusionArea, DefaultsStoredFormAndTypeTree)
{
    EnsureSceneClassesInitialized();
    OcclusionArea* area = NewObject<OcclusionArea>();
    // Moved off the expected defaults first, so SetDefaults has to write these fields to pass.
    area->m_Size = Vector3f(5, 5, 5);
    area->m_IsTargetVolume = false;
    area->m_TargetResolution = 9;
    area->SetDefaults();
    EXPECT_EQ(area->m_Size, Vector3f(1, 1, 1));
    EXPECT_EQ(area->m_Center, Vector3f(0, 0, 0));
    EXPECT_TRUE(area->m_IsViewVolume);
    EXPECT_TRUE(area->m_IsTargetVolume);
    EXPECT_EQ(area->m_TargetResolution, 0);

    area->m_Center = Vector3f(1, 2, 3);
    area->m_IsViewVolume = false;
    area->m_TargetResolution = 64;
    const std::vector<UInt8> bytes = WriteObjectBytes(*area);
    // The game-object reference, size, centre, two flags, two bytes of padding, resolution.
    const size_t start = bytes.size() - 32;
    // The start is counted back from the end, 24 + 2 + 2 + 4 = 32 bytes, so the size of the
    // leading reference does not matter. Floats 0 to 2 are the size and 3 to 5 the centre.
    float floats[6];
    std::memcpy(floats, bytes.data() + start, sizeof(floats));
    EXPECT_EQ(floats[0], 1.0f);
    EXPECT_EQ(floats[3], 1.0f);
    EXPECT_EQ(floats[5], 3.0f);
    EXPECT_EQ(bytes[start + 24], 0); // view volume
    EXPECT_EQ(bytes[start + 25], 1); // target volume
    // The two zero bytes bring the resolution to offset 28, a multiple of four.
    EXPECT_EQ(bytes[start + 26], 0);
    EXPECT_EQ(bytes[start + 27], 0);
    SInt32 resolution;
    std::memcpy(&resolution, bytes.data() + start + 28, 4);
    EXPECT_EQ(resolution, 64);

    OcclusionArea* copy = NewObject<OcclusionArea>();
    {
        std::vector<UInt8> input = bytes;
        MemoryCacher cache(input);
        BinaryReadTransfer transfer;
        transfer.Init(cache, 0, static_cast<int>(input.size()));
        copy->TransferBinaryRead(transfer);
        // The reader must stop exactly at the end, having consumed as many bytes as were written.
        EXPECT_EQ(transfer.End(), static_cast<int>(input.size()));
        EXPECT_FALSE(transfer.DidReadFail());
    }
    EXPECT_EQ(copy->m_Center, Vector3f(1, 2, 3));
    EXPECT_FALSE(copy->m_IsViewVolume);
    EXPECT_EQ(copy->m_TargetResolution, 64);
    // Writing the copy again also covers the size and the target flag, which are not compared one
    // by one.
    EXPECT_EQ(WriteObjectBytes(*copy), bytes);

    TypeTree tree;
    GenerateObjectTypeTree(*area, tree);
    EXPECT_EQ(tree.m_Type, "OcclusionArea");
    EXPECT_EQ(tree.m_Version, 2);
    std::vector<std::string> names;
    for (const TypeTree& child : tree.m_Children)
        names.push_back(child.m_Name);
    EXPECT_EQ(names, (std::vector<std::string>{ "m_GameObject", "m_Size", "m_Center", "m_IsViewVolume", "m_IsTargetVolume", "m_TargetResolution" }));

    // This test has no fixture to clean up after it, so it deletes both objects itself.
    DeleteObjectLowLevel(area);
    DeleteObjectLowLevel(copy);
}
