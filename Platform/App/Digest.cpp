/*
 * Computes hexadecimal digests through a crypto library loaded at run time. DigestHex gets its two
 * entry points from Functions, which gets the library's handle from OpenCryptoLibrary. Both of
 * these keep their first outcome for the whole process, so a failed load is not tried again. The
 * handle is not closed here, because the stored function pointers need the library to stay mapped.
 */
#include "Platform/App/Digest.h"

#include <openssl/evp.h>
#include <openssl/opensslv.h>

#include <dlfcn.h>

#include <cstdio>
#include <mutex>

namespace
{
// The crypto library is the largest a process would otherwise map and
// relocate before main (some 21,000 relocations), and few processes take a
// digest: the player only for its device identifier.
struct DigestFunctions
{
    // decltype takes just the type from the OpenSSL header, so naming the function here creates no
    // link-time dependency.
    decltype(&::EVP_get_digestbyname) byName = nullptr;
    decltype(&::EVP_Digest) digest = nullptr;
};

const DigestFunctions& Functions()
{
    static DigestFunctions functions;
    static std::once_flag once;
    std::call_once(once, [] {
        void* handle = OpenCryptoLibrary();
        if (handle == nullptr)
            return;
        DigestFunctions found;
        found.byName = reinterpret_cast<decltype(found.byName)>(dlsym(handle, "EVP_get_digestbyname"));
        found.digest = reinterpret_cast<decltype(found.digest)>(dlsym(handle, "EVP_Digest"));
        if (found.byName == nullptr || found.digest == nullptr)
        {
            std::fprintf(stderr, "Digests: the crypto library lacks EVP_get_digestbyname or EVP_Digest\n");
            return;
        }
        // Stored only once both are found, so a caller need test just one of them.
        functions = found;
    });
    return functions;
}
} // namespace

// Two steps are needed: # does not expand its argument, so a single macro would yield the name
// OPENSSL_SHLIB_VERSION. If that is 3, the file name becomes libcrypto.so.3.
#define QUARN_CRYPTO_TEXT_OF(x) #x
#define QUARN_CRYPTO_TEXT(x) QUARN_CRYPTO_TEXT_OF(x)

void* OpenCryptoLibrary()
{
    static void* handle = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        const char* const name = "libcrypto.so." QUARN_CRYPTO_TEXT(OPENSSL_SHLIB_VERSION);
        handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
        {
            const char* reason = dlerror();
            std::fprintf(stderr, "Crypto library: cannot load %s: %s\n", name, reason ? reason : "unknown reason");
        }
    });
    return handle;
}

std::string DigestHex(const char* algorithm, const void* data, std::size_t size)
{
    const DigestFunctions& functions = Functions();
    if (functions.digest == nullptr)
        return std::string();
    const EVP_MD* kind = functions.byName(algorithm);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (kind == nullptr || functions.digest(data, size, digest, &length, kind, nullptr) != 1)
    {
        std::fprintf(stderr, "Digests: no %s digest from the crypto library\n", algorithm);
        return std::string();
    }
    static const char kHex[] = "0123456789abcdef";
    // Two digits per byte: SHA-1's 20 bytes give 40, and a byte 0xA5 becomes "a5".
    std::string hex(2 * length, '0');
    for (unsigned int i = 0; i < length; ++i)
    {
        hex[2 * i] = kHex[digest[i] >> 4];
        hex[2 * i + 1] = kHex[digest[i] & 0xF];
    }
    return hex;
}
