#include "Platform/GLContext/FrameSink.h"
#include "cmake/ScratchFolder.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>

namespace
{
// Runs `frames` presents of 2×2 frames through the sink, as the presenter does.
std::set<std::string> SavedNames(uint64_t limit, uint64_t frames, const std::filesystem::path& folder)
{
    std::set<std::string> names;
    {
        FrameSink sink;
        sink.SetSaveFolder(folder.string(), limit);
        for (uint64_t i = 0; i < frames; ++i)
        {
            if (!sink.BeginFrame())
                continue;
            std::vector<uint8_t>& pixels = sink.PixelBuffer(2, 2);
            std::fill(pixels.begin(), pixels.end(), static_cast<uint8_t>(i));
            sink.EndFrame();
        }
    } // closing saves the last frame of a run with no known end
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}
}

// The first, the middle and the last frame of a known count; the first and the
// last one presented when the count is open.
TEST(FrameSink, SavesTheFirstMiddleAndLastFrame)
{
    struct Case
    {
        uint64_t limit;
        uint64_t frames;
        std::set<std::string> saved;
    };
    const Case cases[] = {
        { 300, 300, { "frame-0001.png", "frame-0150.png", "frame-0300.png" } },
        { 5, 5, { "frame-0001.png", "frame-0003.png", "frame-0005.png" } },
        { 2, 2, { "frame-0001.png", "frame-0002.png" } },
        { 1, 1, { "frame-0001.png" } },
        { 0, 7, { "frame-0001.png", "frame-0007.png" } },
        { 0, 1, { "frame-0001.png" } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("limit " + std::to_string(c.limit) + ", frames " + std::to_string(c.frames));
        const ScratchFolder scratch;
        EXPECT_EQ(SavedNames(c.limit, c.frames, scratch / "frames"), c.saved);
    }
}

TEST(FrameSink, WithoutAFolderOnlyWhatIsAskedForIsReadBack)
{
    FrameSink sink;
    EXPECT_FALSE(sink.BeginFrame());
    sink.SetKeepEveryFrame(true);
    EXPECT_TRUE(sink.BeginFrame());
    sink.PixelBuffer(1, 1)[0] = 7;
    sink.EndFrame();
    EXPECT_EQ(sink.GetFrameCount(), 2u);
    EXPECT_EQ(sink.GetLastFrameNumber(), 2u);
    EXPECT_EQ(sink.GetLastPixels()[0], 7);
    sink.Close();
    EXPECT_TRUE(sink.GetSavedFiles().empty());
}

// Named shots are read back and saved at their frames only, with or without
// the save folder's own choice beside them, and whatever order they came in.
TEST(FrameSink, SavesNamedShotsAtTheirFrames)
{
    for (const bool withFolder : { false, true })
    {
        SCOPED_TRACE(withFolder ? "with a save folder" : "shots alone");
        const ScratchFolder scratch;
        const std::filesystem::path folder = scratch / "frames";
        const std::filesystem::path shots = folder / "shots";
        {
            FrameSink sink;
            if (withFolder)
                sink.SetSaveFolder(folder.string(), 6);
            sink.AddNamedShot(4, shots.string(), "menu");
            sink.AddNamedShot(2, shots.string(), "intro");
            int readBack = 0;
            for (uint64_t i = 1; i <= 6; ++i)
            {
                if (!sink.BeginFrame())
                    continue;
                ++readBack;
                std::vector<uint8_t>& pixels = sink.PixelBuffer(1, 1);
                std::fill(pixels.begin(), pixels.end(), static_cast<uint8_t>(i));
                sink.EndFrame();
            }
            EXPECT_EQ(readBack, withFolder ? 5 : 2);
        }
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(shots))
            names.insert(entry.path().filename().string());
        EXPECT_EQ(names, (std::set<std::string> { "intro.png", "menu.png" }));
        EXPECT_EQ(std::filesystem::exists(folder / "frame-0006.png"), withFolder);
    }
}

// GL rows come bottom first; a PNG holds the top row first. Read the file back
// with libpng and check both the pixels and their order.
TEST(FrameSink, WritesAPngThatReadsBackUpright)
{
    const ScratchFolder folder;
    const std::string path = folder / "frame.png";
    // 3 × 2: bottom row red, top row blue, with one half-transparent pixel.
    const uint8_t bottomFirst[] = {
        255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 128,
        0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255,
    };
    std::string error;
    ASSERT_TRUE(FrameSink::WritePng(path, 3, 2, bottomFirst, &error)) << error;

    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << image.message;
    image.format = PNG_FORMAT_RGBA;
    EXPECT_EQ(image.width, 3u);
    EXPECT_EQ(image.height, 2u);
    std::vector<uint8_t> topFirst(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, topFirst.data(), 0, nullptr)) << image.message;
    const uint8_t expected[] = {
        0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255,
        255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 128,
    };
    ASSERT_EQ(topFirst.size(), sizeof(expected));
    EXPECT_EQ(std::memcmp(topFirst.data(), expected, sizeof(expected)), 0);
}

TEST(FrameSink, ReportsWhatCannotBeWritten)
{
    const uint8_t pixel[4] = { 1, 2, 3, 4 };
    std::string error;
    EXPECT_FALSE(FrameSink::WritePng("/nonexistent-folder/frame.png", 1, 1, pixel, &error));
    EXPECT_FALSE(error.empty());
    error.clear();
    const ScratchFolder folder;
    EXPECT_FALSE(FrameSink::WritePng(folder / "never-written.png", 0, 1, pixel, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(std::filesystem::exists(folder / "never-written.png"));
}
