#include "Runtime/Misc/Tests/WebStream/WebStreamFuzzEntry.h"
#include "Runtime/Utilities/File.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

// Every input the fuzzer saved goes through the same entry: none may abort.
TEST(WebStreamFuzzCorpus, WebStreamInputsDecodeOrFailCleanly)
{
    std::set<std::string> inputs;
    ASSERT_TRUE(ListFolder(QUARN_SOURCE_DIR "/fuzz/corpus/web_stream", inputs));
    ASSERT_FALSE(inputs.empty());
    for (const std::string& path : inputs)
    {
        std::string bytes;
        ASSERT_TRUE(ReadWholeFile(bytes, path)) << path;
        EXPECT_EQ(0, FuzzWebStream(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size())) << path;
    }
}
