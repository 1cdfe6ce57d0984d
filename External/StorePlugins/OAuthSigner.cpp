/*
 * Builds the signed Authorization header of an OAuth 1.0a request, with the encoding and parsing
 * it rests on. AuthorizationHeader gathers the oauth_* parameters, SignatureBaseString folds them
 * with the body's and the URL query's into one canonical text, HmacSha1Signature signs that text,
 * and the signature joins the header last. The nonce and the timestamp are made beforehand and
 * passed in, so equal arguments give an equal header. The one shared state is the table of crypto
 * functions, filled on first use and only read afterwards.
 */
#include "External/StorePlugins/OAuthSigner.h"
#include "Platform/App/Digest.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/opensslv.h>
#include <openssl/rand.h>

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <random>

namespace oauth
{
namespace
{
// The value of one hex digit in either case, or -1 for another character; Decode relies on the -1
// to tell a malformed escape.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The crypto library, opened when a request is first signed rather than when
// the process starts: it is the largest library the player would otherwise
// map and relocate before main (some 21,000 relocations), and only the
// social clients' signed requests use it. Without it a signature comes back
// empty and a nonce is made from the system's random device.
struct CryptoLibrary
{
    // The types follow the library's own declarations, so the casts in Crypto cannot drift from
    // them. The four pointers are either all set or all null, which is why testing one of them is
    // enough.
    decltype(&::EVP_sha1) sha1 = nullptr;
    decltype(&::HMAC) hmac = nullptr;
    decltype(&::EVP_EncodeBlock) encodeBlock = nullptr;
    decltype(&::RAND_bytes) randBytes = nullptr;
};

// The first caller opens the library while others wait in call_once; afterwards the table is only
// read and needs no lock. A failed attempt counts as done: it is reported once and not repeated,
// and the pointers stay null for the life of the process.
const CryptoLibrary& Crypto()
{
    static CryptoLibrary library;
    static std::once_flag once;
    std::call_once(once, [] {
        void* handle = OpenCryptoLibrary();
        if (handle == nullptr)
        {
            std::fprintf(stderr, "OAuth: without the crypto library requests cannot be signed\n");
            return;
        }
        // Filled on the side and copied only when complete, so a library lacking one function
        // leaves the table wholly empty.
        CryptoLibrary found;
        found.sha1 = reinterpret_cast<decltype(found.sha1)>(dlsym(handle, "EVP_sha1"));
        found.hmac = reinterpret_cast<decltype(found.hmac)>(dlsym(handle, "HMAC"));
        found.encodeBlock = reinterpret_cast<decltype(found.encodeBlock)>(dlsym(handle, "EVP_EncodeBlock"));
        found.randBytes = reinterpret_cast<decltype(found.randBytes)>(dlsym(handle, "RAND_bytes"));
        if (found.sha1 == nullptr || found.hmac == nullptr || found.encodeBlock == nullptr || found.randBytes == nullptr)
        {
            std::fprintf(stderr, "OAuth: the crypto library lacks the HMAC-SHA1, Base64 or random functions; requests cannot be signed\n");
            return;
        }
        library = found;
    });
    return library;
}

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char above 0x7F can be.
std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}
} // namespace

// The first call may open the library, so it can take noticeably longer than later ones.
bool CanSign()
{
    return Crypto().hmac != nullptr;
}

std::string Encode(const std::string& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    // The worst case, where each byte becomes three characters.
    encoded.reserve(text.size() * 3);
    for (unsigned char c : text)
    {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~')
            encoded += static_cast<char>(c);
        else
        {
            // The high four bits give the first digit, the low four the second: '/' is 0x2F and
            // becomes "%2F", a space becomes "%20".
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 15];
        }
    }
    return encoded;
}

// Works in one pass, so decoded text is not decoded again: "%2541" gives "%41". An escape cut off
// by the end, as in "50%2", is copied as it stands.
std::string Decode(const std::string& text)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '+')
            decoded += ' ';
        else if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0)
        {
            decoded += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        }
        else
            decoded += text[i];
    }
    return decoded;
}

std::string BaseStringUri(const std::string& url)
{
    // The query and fragment go first, so that a '/', ':' or '@' inside them is not taken for part
    // of the authority.
    std::string rest = url.substr(0, url.find_first_of("?#"));
    const size_t schemeEnd = rest.find("://");
    if (schemeEnd == std::string::npos)
        return rest;
    const std::string scheme = Lower(rest.substr(0, schemeEnd));
    const size_t authorityStart = schemeEnd + 3;
    const size_t pathStart = rest.find('/', authorityStart);
    std::string authority = rest.substr(authorityStart, pathStart == std::string::npos ? std::string::npos : pathStart - authorityStart);
    const std::string path = pathStart == std::string::npos ? std::string("/") : rest.substr(pathStart);
    // User information never takes part.
    if (const size_t at = authority.rfind('@'); at != std::string::npos)
        authority = authority.substr(at + 1);
    std::string host = authority;
    std::string port;
    const size_t colon = authority.rfind(':');
    // A colon with a ']' after it lies inside a bracketed IPv6 address and starts no port: "[::1]"
    // has none, while "[::1]:8080" splits into "[::1]" and "8080".
    if (colon != std::string::npos && authority.find(']', colon) == std::string::npos)
    {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    host = Lower(host);
    // Port 443 is dropped under https but kept under http. The path below keeps its case, since
    // only scheme and host are case-insensitive.
    if ((scheme == "http" && port == "80") || (scheme == "https" && port == "443"))
        port.clear();
    return scheme + "://" + host + (port.empty() ? std::string() : ":" + port) + path;
}

// Splits before decoding, so an encoded "%26" or "%3D" stays within its value. Only the first '='
// separates: "a=b=c" is the name "a" with the value "b=c". Empty items, as in "a=1&&b", are
// skipped.
std::vector<Parameter> ParseForm(const std::string& text)
{
    std::vector<Parameter> parameters;
    size_t start = 0;
    while (start <= text.size())
    {
        size_t end = text.find('&', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string item = text.substr(start, end - start);
        if (!item.empty())
        {
            const size_t equals = item.find('=');
            if (equals == std::string::npos)
                parameters.emplace_back(Decode(item), std::string());
            else
                parameters.emplace_back(Decode(item.substr(0, equals)), Decode(item.substr(equals + 1)));
        }
        start = end + 1;
    }
    return parameters;
}

std::string EncodeForm(const std::vector<Parameter>& parameters)
{
    std::string form;
    for (const auto& [name, value] : parameters)
        form += (form.empty() ? "" : "&") + Encode(name) + "=" + Encode(value);
    return form;
}

std::string WithQuery(const std::string& url, const std::vector<Parameter>& parameters)
{
    // The parameters go at the very end, so the URL must not carry a fragment.
    return url + (url.find('?') == std::string::npos ? "?" : "&") + EncodeForm(parameters);
}

std::string NormalizeParameters(const std::vector<Parameter>& parameters)
{
    std::vector<Parameter> encoded;
    encoded.reserve(parameters.size());
    for (const Parameter& parameter : parameters)
        encoded.emplace_back(Encode(parameter.first), Encode(parameter.second));
    // Sorted after encoding, because the protocol orders the encoded bytes. Pairs compare by name,
    // then value: b=2, a=3, a=1 become "a=1&a=3&b=2".
    std::sort(encoded.begin(), encoded.end());
    std::string joined;
    for (const Parameter& parameter : encoded)
    {
        if (!joined.empty())
            joined += '&';
        joined += parameter.first + "=" + parameter.second;
    }
    return joined;
}

std::string SignatureBaseString(const std::string& method, const std::string& url, const std::vector<Parameter>& parameters)
{
    std::vector<Parameter> all = parameters;
    const size_t query = url.find('?');
    if (query != std::string::npos)
    {
        // The text between '?' and a following '#', or the end of the URL when there is no
        // fragment.
        const std::string queryText = url.substr(query + 1, url.find('#', query) == std::string::npos ? std::string::npos
                                                                                                       : url.find('#', query) - query - 1);
        for (Parameter& parameter : ParseForm(queryText))
            all.push_back(std::move(parameter));
    }
    std::string upper = method;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // The parameters are encoded a second time here, as the protocol requires: a=1 appears as
    // "a%3D1", and a space in a value, already "%20", as "%2520".
    return upper + "&" + Encode(BaseStringUri(url)) + "&" + Encode(NormalizeParameters(all));
}

std::string HmacSha1Signature(const std::string& baseString, const std::string& consumerSecret, const std::string& tokenSecret)
{
    // The '&' stays even when the token secret is empty, as it is before a token has been issued.
    const std::string key = Encode(consumerSecret) + "&" + Encode(tokenSecret);
    const CryptoLibrary& crypto = Crypto();
    if (crypto.hmac == nullptr)
        return std::string();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    if (!crypto.hmac(crypto.sha1(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(baseString.data()),
              baseString.size(), digest, &digestLength))
        return std::string();
    // SHA-1 gives 20 bytes, which Base64 turns into 28 characters plus the terminating null, well
    // within the 64.
    unsigned char base64[64];
    const int length = crypto.encodeBlock(base64, digest, static_cast<int>(digestLength));
    return std::string(reinterpret_cast<const char*>(base64), static_cast<size_t>(length));
}

// Without the crypto library this still returns a header, with an empty oauth_signature, so
// callers must ask CanSign first.
std::string AuthorizationHeader(const std::string& method, const std::string& url, const std::vector<Parameter>& body,
                                const Credentials& credentials, const std::vector<Parameter>& extraProtocol,
                                const std::string& nonce, const std::string& timestamp)
{
    std::vector<Parameter> protocol = { { "oauth_consumer_key", credentials.consumerKey },
                                        { "oauth_nonce", nonce },
                                        { "oauth_signature_method", "HMAC-SHA1" },
                                        { "oauth_timestamp", timestamp },
                                        { "oauth_version", "1.0" } };
    if (!credentials.token.empty())
        protocol.emplace_back("oauth_token", credentials.token);
    protocol.insert(protocol.end(), extraProtocol.begin(), extraProtocol.end());
    // The signature covers the body's parameters too, but the header lists only the protocol's.
    // oauth_signature is added after signing because it cannot be part of what it signs.
    std::vector<Parameter> signed_ = protocol;
    signed_.insert(signed_.end(), body.begin(), body.end());
    const std::string signature = HmacSha1Signature(SignatureBaseString(method, url, signed_), credentials.consumerSecret, credentials.tokenSecret);
    protocol.emplace_back("oauth_signature", signature);
    std::string header = "OAuth ";
    for (size_t i = 0; i < protocol.size(); ++i)
        header += (i ? ", " : "") + Encode(protocol[i].first) + "=\"" + Encode(protocol[i].second) + "\"";
    return header;
}

std::string MakeNonce()
{
    unsigned char bytes[16];
    const CryptoLibrary& crypto = Crypto();
    // RAND_bytes reports success with 1. Otherwise all 16 bytes are drawn from the random device,
    // which replaces whatever a failed call left in the buffer.
    if (crypto.randBytes == nullptr || crypto.randBytes(bytes, sizeof(bytes)) != 1)
    {
        std::random_device device;
        for (unsigned char& byte : bytes)
            byte = static_cast<unsigned char>(device());
    }
    static const char kHex[] = "0123456789abcdef";
    std::string nonce;
    for (unsigned char byte : bytes)
    {
        nonce += kHex[byte >> 4];
        nonce += kHex[byte & 15];
    }
    return nonce;
}

std::string MakeTimestamp()
{
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}
} // namespace oauth
