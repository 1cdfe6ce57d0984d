#include "Runtime/BaseClasses/Tests/PVSDecodeFuzzEntry.h"
#include "Runtime/Utilities/File.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

// Every input the fuzzer saved goes through the same entry: none may abort.
TEST(VisibilityFuzzCorpus, VisibilityDataInputsDecodeOrFailCleanly)
{
    std::set<std::string> inputs;
    ASSERT_TRUE(ListFolder(QUARN_SOURCE_DIR "/fuzz/corpus/pvs_decode", inputs));
    ASSERT_FALSE(inputs.empty());
    for (const std::string& path : inputs)
    {
        std::string bytes;
        ASSERT_TRUE(ReadWholeFile(bytes, path)) << path;
        EXPECT_EQ(0, FuzzPVSDecode(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size())) << path;
    }
}
