/*
 * Checks the request signer in two ways: against fixed expected strings, and against a second
 * signer run as a Python script. The fixed cases go step by step, from percent encoding through
 * forms, the base URI and the signature base string to the finished HMAC-SHA1, so the first
 * failing test points at the step that broke. The last test signs random requests through the
 * whole Authorization header and writes the same inputs as JSON lines for the script. Results are
 * paired by position: request i, input line i and output line i must belong together.
 */
#include "External/StorePlugins/OAuthSigner.h"
#include "cmake/ScratchFolder.h"
#include "cmake/ShellWord.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace
{
struct EncodingCase
{
    const char* text;
    const char* encoded;
};

TEST(OAuthSigner, PercentEncodingKeepsOnlyTheUnreservedCharacters)
{
    // Each row is checked in both directions. Escaping works on bytes, not characters, and uses
    // uppercase hex: the snowman's three bytes E2 98 83 become the nine characters %E2%98%83.
    const EncodingCase cases[] = {
        { "abcXYZ019", "abcXYZ019" },
        { "-._~", "-._~" },
        { " ", "%20" },
        { "+", "%2B" },
        { "*", "%2A" },
        { "!'()", "%21%27%28%29" },
        { "=&%", "%3D%26%25" },
        { "/?#[]@:", "%2F%3F%23%5B%5D%40%3A" },
        { "\xC3\xA9", "%C3%A9" },                  // é, two UTF-8 bytes
        { "\xE2\x98\x83", "%E2%98%83" },           // a snowman, three
        { "\xF0\x9F\x98\x80", "%F0%9F%98%80" },    // an emoji, four
        { "", "" },
    };
    for (const EncodingCase& c : cases)
    {
        EXPECT_EQ(oauth::Encode(c.text), c.encoded) << c.text;
        EXPECT_EQ(oauth::Decode(c.encoded), c.text) << c.encoded;
    }
}

// A form keeps the order it is given in (only the signature sorts), and a
// name or value holding the form's own separators reads back whole.
TEST(OAuthSigner, FormsEncodeInTheirOwnOrderAndParseBack)
{
    // The value "a&b=c d" must become a%26b%3Dc%20d, or parsing would split it at its own & and =.
    // The two parameters named "same" stay separate and keep 2 before 1.
    const std::pair<std::vector<oauth::Parameter>, const char*> cases[] = {
        { {}, "" },
        { { { "z", "1" }, { "a", "2" } }, "z=1&a=2" },
        { { { "status", "a&b=c d" } }, "status=a%26b%3Dc%20d" },
        { { { "key", "" }, { "x y", "+" } }, "key=&x%20y=%2B" },
        { { { "same", "2" }, { "same", "1" } }, "same=2&same=1" },
    };
    for (const auto& [parameters, form] : cases)
    {
        EXPECT_EQ(oauth::EncodeForm(parameters), form);
        EXPECT_EQ(oauth::ParseForm(form), parameters) << form;
    }
}

TEST(OAuthSigner, BaseStringUriTakesSchemeHostPortAndPathOnly)
{
    // A port is dropped only when it is the default of its own scheme: 80 goes from http and 443
    // from https, but http with 443 keeps it. An empty path becomes "/", and the escape %20 in a
    // path stays as written.
    const std::pair<const char*, const char*> cases[] = {
        { "HTTP://EXAMPLE.COM:80/r%20v/X?id=123", "http://example.com/r%20v/X" },
        { "https://www.example.net:8080/?q=1", "https://www.example.net:8080/" },
        { "https://Example.com:443", "https://example.com/" },
        { "http://example.com:443/a#frag", "http://example.com:443/a" },
        { "https://user:pw@host.example/p", "https://host.example/p" },
    };
    for (const auto& [url, uri] : cases)
        EXPECT_EQ(oauth::BaseStringUri(url), uri) << url;
}

// The worked example of the protocol's signature base string section.
TEST(OAuthSigner, SignatureBaseStringOfTheProtocolsExample)
{
    // These are the header and body parameters, already decoded. The query's b5, a3, c@ and a2 are
    // left out because SignatureBaseString takes them from the URL itself.
    const std::vector<oauth::Parameter> parameters = {
        { "oauth_consumer_key", "9dagj38o78pch4q4" }, { "oauth_token", "kkg2d1bg8f75shh5" }, { "oauth_signature_method", "HMAC-SHA1" },
        { "oauth_timestamp", "137131201" },           { "oauth_nonce", "7d8f3e4a" },
        // The form body "c2&a3=2+q".
        { "c2", "" },                                 { "a3", "2 q" },
    };
    // Values are encoded twice, once as parameters and once as part of the base string. b5 decodes
    // to "=%3D", encodes to %3D%253D and ends as %253D%25253D. The two a3 entries are ordered by
    // value, so "2 q" comes before "a".
    EXPECT_EQ(oauth::SignatureBaseString("POST", "http://example.com/request?b5=%3D%253D&a3=a&c%40=&a2=r%20b", parameters),
              "POST&http%3A%2F%2Fexample.com%2Frequest&a2%3Dr%2520b%26a3%3D2%2520q%26a3%3Da%26b5%3D%253D%25253D%26c%2540%3D%26c2%3D%26"
              "oauth_consumer_key%3D9dagj38o78pch4q4%26oauth_nonce%3D7d8f3e4a%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D137131201%26"
              "oauth_token%3Dkkg2d1bg8f75shh5");
}

struct SignatureCase
{
    const char* name;
    const char* method;
    const char* url;
    std::vector<oauth::Parameter> parameters;
    // Empty for the temporary credentials, a request made before there is a token.
    const char* tokenSecret;
    const char* signature;
};

// The three requests of the protocol's introduction (consumer secret
// "kd24iq12o263ja94"). The first signature printed there does not follow from
// its inputs; HMAC-SHA1 of them (openssl and the reference signer agree) is the one here.
TEST(OAuthSigner, SignaturesOfTheProtocolsIntroduction)
{
    const SignatureCase cases[] = {
        { "temporary credentials", "POST", "https://photos.example.net/initiate",
          { { "oauth_consumer_key", "dpx95u4j0o4d8s18" }, { "oauth_signature_method", "HMAC-SHA1" }, { "oauth_timestamp", "137131200" },
            { "oauth_nonce", "wIjqoS" }, { "oauth_callback", "http://printer.example.com/ready" } },
          "", "74KNZJeDHnMBp0EMJ9ZHt/XKycU=" },
        { "token credentials", "POST", "https://photos.example.net/token",
          { { "oauth_consumer_key", "dpx95u4j0o4d8s18" }, { "oauth_token", "hh8y41x9cueuliin" }, { "oauth_signature_method", "HMAC-SHA1" },
            { "oauth_timestamp", "137131201" }, { "oauth_nonce", "walatlh" }, { "oauth_verifier", "hfdp7dh39dks9884" } },
          "hdhd0244k9j7ao03", "gKgrFCywp7rO0OXSjdot/IHF7IU=" },
        { "resource", "GET", "http://photos.example.net/photos?file=vacation.jpg&size=original",
          { { "oauth_consumer_key", "dpx95u4j0o4d8s18" }, { "oauth_token", "nnpp935s01sl7vtp" }, { "oauth_signature_method", "HMAC-SHA1" },
            { "oauth_timestamp", "137131202" }, { "oauth_nonce", "chapoH" } },
          "pfkkdhi9sl3r4s00", "MdpQcU8iPSUjWoN/UDMsK2sui9I=" },
    };
    for (const SignatureCase& c : cases)
        EXPECT_EQ(oauth::HmacSha1Signature(oauth::SignatureBaseString(c.method, c.url, c.parameters), "kd24iq12o263ja94", c.tokenSecret),
                  c.signature)
            << c.name;
}

// Runs the oracle script over the cases file; its output, one signature a line.
std::vector<std::string> OracleSignatures(const std::string& casesFile)
{
    std::vector<std::string> lines;
    // Standard error joins the output so that a script that fails leaves its message in the
    // returned lines, where the caller's size check can print it.
    const std::string command = ShellWords({ QUARN_PYTHON, QUARN_SOURCE_DIR "/External/StorePlugins/Tests/oauth_oracle.py", casesFile }) + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    // An empty list cannot pass for success, since the caller compares its size with the number of
    // requests.
    if (!pipe)
        return lines;
    char buffer[4096];
    std::string text;
    // A line longer than the buffer arrives in several pieces, so the text is joined first and
    // split into lines afterwards.
    while (fgets(buffer, sizeof(buffer), pipe))
        text += buffer;
    pclose(pipe);
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

std::string RandomText(std::mt19937& random, bool allowEmpty)
{
    // Multi-byte characters are whole entries, so any mix of pieces is valid UTF-8 and can go into
    // the JSON cases.
    static const std::vector<std::string> pieces = { "a", "Z", "9", "-", ".", "_", "~", " ", "+", "%", "&", "=", "?", "/", ":", "@",
                                                     "!", "*", "'", "(", ")", "\xC3\xA9", "\xE2\x98\x83", "\xF0\x9F\x98\x80", "\"", "," };
    // Counts pieces, not bytes: 0 to 7 when empty text is allowed, otherwise 1 to 8.
    const int length = static_cast<int>(random() % 8) + (allowEmpty ? 0 : 1);
    std::string text;
    for (int i = 0; i < length; ++i)
        text += pieces[random() % pieces.size()];
    return text;
}

// Random requests, signed here and by the reference signer beside this file
// (the protocol's rules over the standard library's HMAC-SHA1): the same
// signature.
TEST(OAuthSigner, RandomRequestsSignAsTheReferenceSignerDoes)
{
    // The fixed seed gives one build the same requests on each run, so a mismatch can be
    // reproduced.
    std::mt19937 random(20261214);
    struct Request
    {
        std::string method, url;
        std::vector<oauth::Parameter> body;
        oauth::Credentials credentials;
        std::string nonce, timestamp, signature;
    };
    std::vector<Request> requests;
    std::ostringstream cases;
    for (int i = 0; i < 40; ++i)
    {
        Request r;
        r.method = i % 2 ? "POST" : "GET";
        // Method, scheme and port vary with periods 2, 3 and 5, so all their mixes occur within
        // the first 30 requests. The random path part is encoded, which keeps a "/" or "?" in it
        // from changing the URL's structure.
        r.url = std::string(i % 3 ? "https" : "http") + "://api.example.com" + (i % 5 ? "" : ":8443") + "/1/" + oauth::Encode(RandomText(random, false));
        const int queryCount = static_cast<int>(random() % 3);
        for (int q = 0; q < queryCount; ++q)
            r.url += (q ? "&" : "?") + oauth::Encode(RandomText(random, false)) + "=" + oauth::Encode(RandomText(random, true));
        if (r.method == "POST")
        {
            const int bodyCount = static_cast<int>(random() % 3);
            for (int b = 0; b < bodyCount; ++b)
                r.body.emplace_back(RandomText(random, false), RandomText(random, true));
        }
        // Every fourth request has no token, and its token secret then stays empty too.
        r.credentials = { "key" + std::to_string(i), RandomText(random, false), i % 4 ? "token" + std::to_string(i) : "", "" };
        if (!r.credentials.token.empty())
            r.credentials.tokenSecret = RandomText(random, false);
        // Nonce and timestamp are passed in rather than generated, because both signers must sign
        // identical values.
        r.nonce = "nonce" + std::to_string(i);
        r.timestamp = std::to_string(1700000000 + i);
        const std::string header = oauth::AuthorizationHeader(r.method, r.url, r.body, r.credentials, {}, r.nonce, r.timestamp);
        // 17 is the length of oauth_signature=" with its quote. The search text includes the
        // equals sign, so it cannot match oauth_signature_method.
        const size_t start = header.find("oauth_signature=\"") + 17;
        // The signature is Base64, whose +, / and = are percent-encoded in the header; decoding
        // gives the plain form that the script's lines are compared with.
        r.signature = oauth::Decode(header.substr(start, header.find('"', start) - start));
        // One JSON object a line for the oracle.
        std::ostringstream body;
        // The form is joined by hand here, so the script's input does not depend on EncodeForm.
        for (size_t b = 0; b < r.body.size(); ++b)
            body << (b ? "&" : "") << oauth::Encode(r.body[b].first) << "=" << oauth::Encode(r.body[b].second);
        auto quote = [](const std::string& text) {
            std::string quoted = "\"";
            for (unsigned char c : text)
            {
                // Escaping quotes and backslashes is enough because none of the texts holds a
                // control character. A new piece such as a newline in RandomText would need its
                // own escape here.
                if (c == '"' || c == '\\')
                    quoted += '\\';
                quoted += static_cast<char>(c);
            }
            return quoted + "\"";
        };
        cases << "{\"method\":" << quote(r.method) << ",\"url\":" << quote(r.url) << ",\"body\":" << quote(body.str())
              << ",\"key\":" << quote(r.credentials.consumerKey) << ",\"secret\":" << quote(r.credentials.consumerSecret)
              << ",\"token\":" << quote(r.credentials.token) << ",\"tokenSecret\":" << quote(r.credentials.tokenSecret)
              << ",\"nonce\":" << quote(r.nonce) << ",\"timestamp\":" << quote(r.timestamp) << "}\n";
        requests.push_back(r);
    }
    // The scratch folder object is a temporary that lives until the end of this statement, so it
    // outlasts the script's run.
    const std::vector<std::string> oracle = OracleSignatures(TestScratchFolder().Write("oauth-cases.json", cases.str()));
    // Stops the test on a mismatch, which keeps oracle[i] below in range. The first output line is
    // shown because it may be the script's error.
    ASSERT_EQ(oracle.size(), requests.size()) << (oracle.empty() ? std::string() : oracle[0]);
    for (size_t i = 0; i < requests.size(); ++i)
        EXPECT_EQ(requests[i].signature, oracle[i]) << requests[i].method << " " << requests[i].url;
}
} // namespace
