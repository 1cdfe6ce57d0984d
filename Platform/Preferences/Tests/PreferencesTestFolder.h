#pragma once

// Whole-file reads and writes of the bytes as they are, for the tests of the
// player's files, which each keep their files in a scratch folder of their
// own (cmake/ScratchFolder.h).

#include "cmake/ScratchFolder.h"

#include <fstream>
#include <iterator>
#include <string>

inline std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}
