// Every shader source the fuzzer saved goes through the runtime's whole
// construction: none may abort, leak or touch memory it does not own (see
// make sanitize).

#include "Runtime/Shaders/Tests/ShaderSourceFuzzEntry.h"
#include "Runtime/Utilities/File.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

TEST(ShaderSourceFuzzCorpus, SourcesBuildOrFailCleanly)
{
    std::set<std::string> inputs;
    ASSERT_TRUE(ListFolder(QUARN_SOURCE_DIR "/fuzz/corpus/matscript", inputs));
    ASSERT_FALSE(inputs.empty());
    for (const std::string& path : inputs)
    {
        std::string bytes;
        ASSERT_TRUE(ReadWholeFile(bytes, path)) << path;
        EXPECT_EQ(0, FuzzShaderSource(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())) << path;
    }
}
