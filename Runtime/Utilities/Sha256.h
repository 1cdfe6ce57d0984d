#pragma once

// SHA-256 of a byte string, as 64 lower-case hexadecimal digits. Any thread.

#include <cstddef>
#include <string>

std::string Sha256Hex(const void* data, std::size_t size);

// Tests: with portableOnly the digest is computed without the processor's
// SHA instructions even where it has them, so both forms can be checked on
// one machine. Not for use while other threads hash.
void SetSha256PortableOnly(bool portableOnly);
inline std::string Sha256Hex(const std::string& bytes) { return Sha256Hex(bytes.data(), bytes.size()); }
