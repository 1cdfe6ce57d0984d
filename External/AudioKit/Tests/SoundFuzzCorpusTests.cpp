#include "External/AudioKit/Tests/SoundDecodeFuzzEntry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// Every input the fuzzer saved (small clips of each format, the damaged
// Vorbis file, modules, raw PCM) goes through the same entry: none may abort.
TEST(SoundFuzzCorpus, SoundInputsDecodeOrFailCleanly)
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QUARN_SOURCE_DIR "/fuzz/corpus/sound_decode"))
    {
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_EQ(0, FuzzSoundDecode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size())) << entry.path();
        ++count;
    }
    EXPECT_GT(count, 0);
}
