// Damaged copies of valid files: every truncation, and every single-bit flip
// of the header and metadata. Each must be refused or fail to load with an
// error, never crash (the sanitizer build runs this too).
#include "Runtime/Serialize/Tests/PersistentSceneFixture.h"

#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

namespace
{
// Both files of the scene, one of them big-endian.
std::vector<std::vector<UInt8>> ValidFiles(PersistentFixture& fixture)
{
    WriteScene(fixture, kSwapEndianess, 0);
    return { LoadBytes(fixture.PathOf("level0")), LoadBytes(fixture.PathOf("shared.assets")) };
}
} // namespace

TEST(SerializedFileCorruption, EveryTruncationIsRefusedWithAnError)
{
    PersistentFixture fixture;
    const std::vector<std::vector<UInt8>> files = ValidFiles(fixture);
    fixture.Restart();
    for (const std::vector<UInt8>& file : files)
    {
        {
            LogCapture log;
            ASSERT_EQ(2, LoadEveryObjectFromMemory("damaged", file));
            ASSERT_EQ(0, log.Total());
        }
        for (size_t length = 0; length < file.size(); ++length)
        {
            LogCapture log;
            const std::vector<UInt8> truncated(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
            EXPECT_EQ(-1, LoadEveryObjectFromMemory("damaged", truncated)) << length;
            EXPECT_GE(log.Total(), 1) << length;
        }
    }
}

TEST(SerializedFileCorruption, EveryBitFlipOfTheHeaderOrMetadataIsReported)
{
    PersistentFixture fixture;
    const std::vector<std::vector<UInt8>> files = ValidFiles(fixture);
    fixture.Restart();
    for (const std::vector<UInt8>& file : files)
    {
        const FileLayout layout = ReadLayout(file);
        std::vector<size_t> offsets;
        for (size_t offset = 0; offset < 12; ++offset)
            offsets.push_back(offset);
        for (size_t offset = layout.metadataStart; offset < file.size(); ++offset)
            offsets.push_back(offset);
        for (size_t offset : offsets)
        {
            for (int bit = 0; bit < 8; ++bit)
            {
                std::vector<UInt8> damaged = file;
                damaged[offset] ^= static_cast<UInt8>(1u << bit);
                LogCapture log;
                const int loaded = LoadEveryObjectFromMemory("damaged", damaged);
                EXPECT_GE(log.Total(), 1) << "byte " << offset << " bit " << bit << " loaded " << loaded;
            }
        }
    }
}
