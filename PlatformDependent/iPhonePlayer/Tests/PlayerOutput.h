#pragma once

// What the tests of whole player runs read in a run's output and its saved
// frames: lines, error lines, colours of a PNG; and the service settings
// that keep a run off the network.

#include <png.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

inline std::vector<std::string> OutputLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

inline std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix)
{
    std::vector<std::string> kept;
    for (const std::string& line : OutputLines(text))
        if (line.rfind(prefix, 0) == 0)
            kept.push_back(line);
    return kept;
}

// Lines that speak of an error, an exception or a failed assertion.
inline std::vector<std::string> ErrorLines(const std::string& text)
{
    std::vector<std::string> errors;
    for (const std::string& line : OutputLines(text))
    {
        std::string lower = line;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // The log's own source line of every message is no error, nor is the
        // list of GL extensions (GL_KHR_no_error).
        if (lower.rfind("(filename:", 0) == 0 || lower.rfind("gl_", 0) == 0)
            continue;
        if (lower.find("error") != std::string::npos || lower.find("exception") != std::string::npos || lower.find("assert") != std::string::npos)
            errors.push_back(line);
    }
    return errors;
}

inline std::string ReadWhole(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The number of different colours in a PNG, counting at most `enough`; 0
// when it cannot be read.
inline size_t CountColours(const std::filesystem::path& path, size_t enough = 16)
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return 0;
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint32_t> pixels(static_cast<size_t>(image.width) * image.height);
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        return 0;
    std::set<uint32_t> colours;
    for (uint32_t pixel : pixels)
    {
        colours.insert(pixel);
        if (colours.size() >= enough)
            break;
    }
    return colours.size();
}

// Services whose addresses refuse at once, so every request ends within its
// frame and no run depends on a server.
inline std::filesystem::path WriteRefusingServices(const std::filesystem::path& folder)
{
    std::string text = ReadWhole(std::filesystem::path(QUARN_SOURCE_DIR) / "Content/Services.json");
    const std::string from = "127.0.0.1:8443";
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
        text.replace(at, from.size(), "127.0.0.1:9");
    const std::filesystem::path path = folder / "Services.json";
    std::ofstream(path, std::ios::binary) << text;
    return path;
}
