#include "Runtime/Graphics/Tests/ImageFuzzEntry.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Utilities/File.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

// Every input the fuzzer saved (suite PNGs, generated ones, JPEGs, headers
// claiming too many pixels) goes through the same entry: none may abort.
TEST_F(TextureTest, ImageFuzzInputsDecodeOrFailCleanly)
{
    std::set<std::string> inputs;
    ASSERT_TRUE(ListFolder(QUARN_SOURCE_DIR "/fuzz/corpus/image_decode", inputs));
    ASSERT_FALSE(inputs.empty());
    testing::internal::CaptureStderr();
    for (const std::string& path : inputs)
    {
        std::string bytes;
        ASSERT_TRUE(ReadWholeFile(bytes, path)) << path;
        EXPECT_EQ(0, FuzzImageIntoTexture(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size())) << path;
    }
    testing::internal::GetCapturedStderr();
}
