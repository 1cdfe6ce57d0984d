#pragma once

// Named frames of a player run against reviewed goldens kept in the source
// tree, pixel for pixel. QUARN_UPDATE_GOLDEN=1 copies the run's frames over
// the goldens instead (look at them before committing) and records the
// renderer that drew them beside them. A mismatch saves a difference image
// beside the run's frame: differing pixels red over a dimmed copy of the
// golden.

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace Goldens
{
struct Picture
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba; // top row first
};

inline bool ReadPicture(const std::filesystem::path& path, Picture& picture)
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_RGBA;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgba.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr) != 0;
}

inline bool WritePicture(const std::filesystem::path& path, const Picture& picture)
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&image, path.c_str(), 0, picture.rgba.data(), 0, nullptr) != 0;
}

inline bool Updating()
{
    const char* update = std::getenv("QUARN_UPDATE_GOLDEN");
    return update != nullptr && *update != '\0' && std::string(update) != "0";
}

// The frame `shot` of a run equals the golden of the same name in
// `goldens`; with QUARN_UPDATE_GOLDEN it becomes that golden.
inline ::testing::AssertionResult MatchesGolden(const std::filesystem::path& shot, const std::filesystem::path& goldens)
{
    const std::filesystem::path golden = goldens / shot.filename();
    Picture drawn;
    if (!ReadPicture(shot, drawn))
        return ::testing::AssertionFailure() << shot << " is missing or no PNG";
    if (Updating())
    {
        std::error_code error;
        std::filesystem::create_directories(goldens, error);
        std::filesystem::copy_file(shot, golden, std::filesystem::copy_options::overwrite_existing, error);
        if (error)
            return ::testing::AssertionFailure() << "cannot write " << golden << ": " << error.message();
        return ::testing::AssertionSuccess();
    }
    Picture expected;
    if (!ReadPicture(golden, expected))
        return ::testing::AssertionFailure() << golden << " is missing (QUARN_UPDATE_GOLDEN=1 writes it from this run)";
    if (expected.width != drawn.width || expected.height != drawn.height)
        return ::testing::AssertionFailure() << shot.filename() << " is " << drawn.width << " x " << drawn.height << ", its golden "
                                             << expected.width << " x " << expected.height;
    Picture difference = expected;
    size_t different = 0;
    std::string first;
    for (size_t i = 0; i < expected.rgba.size(); i += 4)
    {
        uint8_t* out = &difference.rgba[i];
        if (std::memcmp(&expected.rgba[i], &drawn.rgba[i], 3) == 0)
        {
            for (int c = 0; c < 3; ++c)
                out[c] = static_cast<uint8_t>(out[c] / 4);
            out[3] = 255;
            continue;
        }
        if (different++ == 0)
        {
            const size_t pixel = i / 4;
            first = "(" + std::to_string(pixel % expected.width) + ", " + std::to_string(pixel / expected.width) + ") is " +
                    std::to_string(drawn.rgba[i]) + " " + std::to_string(drawn.rgba[i + 1]) + " " + std::to_string(drawn.rgba[i + 2]) +
                    ", the golden's " + std::to_string(expected.rgba[i]) + " " + std::to_string(expected.rgba[i + 1]) + " " +
                    std::to_string(expected.rgba[i + 2]);
        }
        out[0] = 255;
        out[1] = 0;
        out[2] = 0;
        out[3] = 255;
    }
    if (different == 0)
        return ::testing::AssertionSuccess();
    std::filesystem::path saved = shot;
    saved.replace_filename(shot.stem().string() + "-difference.png");
    WritePicture(saved, difference);
    return ::testing::AssertionFailure() << shot.filename() << ": " << different << " pixels differ from " << golden << ", the first at "
                                         << first << " (top row 0); the differences are in " << saved;
}

// The Mesa and LLVM packages that draw here, one line each; kept beside the
// goldens as `renderer.txt` when they are written, so a mismatch can name
// the Mesa that drew them.
inline std::string CurrentRenderer()
{
    FILE* pipe = ::popen("dpkg-query -W -f '${db:Status-Abbrev}${Package} ${Version}\\n' libgl1-mesa-dri libegl-mesa0 'libllvm*' 2>/dev/null", "r");
    if (pipe == nullptr)
        return std::string();
    std::string text;
    char line[256];
    while (std::fgets(line, sizeof(line), pipe) != nullptr)
        if (std::strncmp(line, "ii ", 3) == 0)
            text += line + 3;
    ::pclose(pipe);
    return text;
}

inline std::string RecordedRenderer(const std::filesystem::path& goldens)
{
    std::ifstream file(goldens / "renderer.txt");
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// With QUARN_UPDATE_GOLDEN: records this machine's renderer beside the goldens.
inline void RecordRenderer(const std::filesystem::path& goldens)
{
    if (Updating())
        std::ofstream(goldens / "renderer.txt", std::ios::binary | std::ios::trunc) << CurrentRenderer();
}

// Where a golden mismatches: whether the renderer is the one that drew it.
inline std::string RendererNote(const std::filesystem::path& goldens)
{
    const std::string recorded = RecordedRenderer(goldens);
    const std::string current = CurrentRenderer();
    if (recorded == current)
        return "drawn by the renderer that drew the goldens:\n" + current;
    return "the goldens were drawn by\n" + recorded + "and this run by\n" + current;
}
} // namespace Goldens
