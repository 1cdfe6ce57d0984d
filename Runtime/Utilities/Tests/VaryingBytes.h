// Test bytes that differ from word to word, so that a mistake in any word of
// a checksum's or a digest's schedule shows (runs of one letter hide some).
#pragma once

#include <cstddef>
#include <string>

inline std::string VaryingBytes(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * i * 31 + i * 7 + 3) % 251);
    return bytes;
}
