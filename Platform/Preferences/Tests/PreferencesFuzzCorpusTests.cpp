/*
 * Replays each file of the saved corpus, byte for byte, through FuzzPreferencesFile in this one
 * process, so an abort ends the run at that input.
 */
#include "Platform/Preferences/Tests/PreferencesFuzzEntry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// Every input the fuzzer saved goes through the same entry: none may abort.
TEST(PreferencesFuzzCorpus, PreferencesInputsLoadOrAreMovedAside)
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QUARN_SOURCE_DIR "/fuzz/corpus/preferences"))
    {
        std::ifstream file(entry.path(), std::ios::binary);
        // Without the extra parentheses this would declare a function.
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_EQ(0, FuzzPreferencesFile(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size())) << entry.path();
        ++count;
    }
    // With an empty folder the loop checks nothing and would pass.
    EXPECT_GT(count, 0);
}
