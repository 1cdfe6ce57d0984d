// Every shader source the fuzzer saved goes through the same entry: none may
// abort, leak or touch memory it does not own (see make sanitize).

#include "External/matscript/Library/Tests/MatscriptFuzzEntry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

TEST(ShaderFuzzCorpus, ShaderSourcesParseOrFailCleanly)
{
    std::set<std::filesystem::path> inputs;
    for (const auto& entry : std::filesystem::directory_iterator(QUARN_SOURCE_DIR "/fuzz/corpus/matscript"))
    {
        if (entry.is_regular_file())
            inputs.insert(entry.path());
    }
    ASSERT_FALSE(inputs.empty());
    for (const std::filesystem::path& path : inputs)
    {
        std::ifstream file(path, std::ios::binary);
        ASSERT_TRUE(file) << path;
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_EQ(0, FuzzMatscriptSource(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())) << path;
    }
}
