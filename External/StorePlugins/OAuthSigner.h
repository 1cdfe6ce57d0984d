#pragma once

// Request signing for the chatter client: OAuth 1.0a with HMAC-SHA1, each
// piece as the protocol defines it (percent-encoding, base string URI,
// parameter normalisation, signature base string, the Authorization header),
// so each can be checked against the protocol's own worked examples.
//
// Pure functions; any thread.

#include <string>
#include <utility>
#include <vector>

namespace oauth
{
using Parameter = std::pair<std::string, std::string>;

// The protocol's percent-encoding of the UTF-8 bytes: letters, digits and
// "-._~" stay, every other byte becomes %XX with upper-case hex digits.
std::string Encode(const std::string& text);
// Percent-decoding of a form or query item ('+' reads as a space). A
// malformed escape stays as it is.
std::string Decode(const std::string& text);

// The base string URI: scheme and host in lower case, the port only when it is
// not the scheme's default, the path (at least "/"); no query, no fragment.
std::string BaseStringUri(const std::string& url);
// The parameters of a URL's query, or of a form body ("a=1&b"), decoded,
// in order. An item without '=' has the empty value.
std::vector<Parameter> ParseForm(const std::string& text);
// The other way: each name and value encoded, "name=value" joined with '&',
// in the order given (a form body or a query to append).
std::string EncodeForm(const std::vector<Parameter>& parameters);
// The URL with the parameters encoded onto its query ('?' or '&' as it needs).
std::string WithQuery(const std::string& url, const std::vector<Parameter>& parameters);
// Encodes names and values, sorts by name then value, joins as
// "name=value" with '&'.
std::string NormalizeParameters(const std::vector<Parameter>& parameters);
// METHOD&encoded base URI&encoded normalised parameters. parameters: the
// oauth_* protocol parameters (without oauth_signature) and the form body's;
// the URL's query is added here.
std::string SignatureBaseString(const std::string& method, const std::string& url, const std::vector<Parameter>& parameters);
// Base64 of HMAC-SHA1(key = encoded consumer secret & encoded token secret).
std::string HmacSha1Signature(const std::string& baseString, const std::string& consumerSecret, const std::string& tokenSecret);

struct Credentials
{
    std::string consumerKey;
    std::string consumerSecret;
    // Empty before the temporary credentials.
    std::string token;
    std::string tokenSecret;
};

// The value of an Authorization header for the request: the oauth_* protocol
// parameters (extra ones such as oauth_callback or oauth_verifier included)
// with their signature, each encoded and quoted. body: the form parameters
// sent in the body (empty for none).
std::string AuthorizationHeader(const std::string& method, const std::string& url, const std::vector<Parameter>& body,
                                const Credentials& credentials, const std::vector<Parameter>& extraProtocol,
                                const std::string& nonce, const std::string& timestamp);

// Whether requests can be signed: false when the crypto library cannot be
// opened, and then a signed request is refused rather than sent unsigned.
bool CanSign();

// A fresh nonce (random, 32 hex digits) and the seconds since the epoch.
std::string MakeNonce();
std::string MakeTimestamp();

} // namespace oauth
