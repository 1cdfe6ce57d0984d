#pragma once

// SHA-256 of a byte string, as 64 lower-case hexadecimal digits, from the
// system's crypto library ("" without it). Any thread.

#include <cstddef>
#include <string>

std::string Sha256Hex(const void* data, std::size_t size);
inline std::string Sha256Hex(const std::string& bytes) { return Sha256Hex(bytes.data(), bytes.size()); }
