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

// The system's crypto library of the version the calls were built against,
// opened once for the whole process on the first call; null when it cannot
// be opened (a line on standard error says why, once). For callers that take
// more of it than digests, by dlsym.
void* OpenCryptoLibrary();
