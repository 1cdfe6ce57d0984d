#pragma once

// Message digests from the system's crypto library, as lower-case hexadecimal
// digits. The library is opened on the first digest, not when a process
// starts (see Digest.cpp). Any thread.

#include <cstddef>
#include <string>

// The digest that the crypto library knows by `algorithm` ("SHA1", "SHA256")
// of the bytes; empty when the library or the algorithm is not there (a line
// on standard error says which, once).
std::string DigestHex(const char* algorithm, const void* data, std::size_t size);
