#include "Runtime/Serialize/Tests/BinaryReadFuzzEntry.h"
#include "Runtime/Serialize/Tests/SerializedFileFuzzEntry.h"
#include "Runtime/Utilities/File.h"

#include <gtest/gtest.h>

// Every input the fuzzer saved goes through the same entry: none may abort.
TEST(SerializeFuzzCorpus, BinaryReadInputsReadOrFailCleanly)
{
    std::set<std::string> inputs;
    ASSERT_TRUE(ListFolder(QUARN_SOURCE_DIR "/fuzz/corpus/binary_read", inputs));
    ASSERT_FALSE(inputs.empty());
    for (const std::string& path : inputs)
    {
        std::string bytes;
        ASSERT_TRUE(ReadWholeFile(bytes, path)) << path;
        EXPECT_EQ(0, FuzzBinaryReadFixture(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size())) << path;
    }
}

TEST(SerializeFuzzCorpus, SerializedFileInputsLoadOrFailCleanly)
{
    std::set<std::string> inputs;
    ASSERT_TRUE(ListFolder(QUARN_SOURCE_DIR "/fuzz/corpus/serialized_file", inputs));
    ASSERT_FALSE(inputs.empty());
    for (const std::string& path : inputs)
    {
        std::string bytes;
        ASSERT_TRUE(ReadWholeFile(bytes, path)) << path;
        EXPECT_EQ(0, FuzzSerializedFile(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size())) << path;
    }
}

// The seeds made from the built Data folder hold the engine's own assets: they
// load through the engine's classes (the default resources: shaders, fonts,
// textures, materials), so the fuzzer starts from real asset data.
TEST(SerializeFuzzCorpus, TheBuiltDataSeedsLoadTheEnginesAssets)
{
    std::string bytes;
    const std::string seed = QUARN_SOURCE_DIR "/fuzz/corpus/serialized_file/built-data-quarn-default-resources";
    ASSERT_TRUE(ReadWholeFile(bytes, seed)) << seed;
    EXPECT_GT(LoadSerializedFileFuzzInput(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size()), 10);
}
