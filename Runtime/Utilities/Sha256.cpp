/*
 * Passes the bytes on to the platform layer's DigestHex, naming SHA-256.
 */
#include "Runtime/Utilities/Sha256.h"

#include "Platform/App/Digest.h"

std::string Sha256Hex(const void* data, std::size_t size)
{
    return DigestHex("SHA256", data, size);
}
