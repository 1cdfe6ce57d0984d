#include "Runtime/Misc/Player/iPhoneWWW.h"

#include "Platform/App/Clock.h"
#include "Runtime/Misc/Player/WebRequestSettings.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace
{
const char* const kCancelledText = "WWW request was cancelled";
const char* const kTooLargeText = "The download is too large to keep in memory";
const UInt32 kUnknownLength = 0xFFFFFFFF;

int gLiveRequests = 0;

// Where a URL's credentials are: from `start` (after "://", or the URL's
// start without one) to the '@' at `at`. Only an '@' before the host's end
// counts: one in the path or query is data, and taking it for the end of
// credentials would send the request to whatever follows it.
bool FindUserInfo(const std::string& url, size_t& start, size_t& at)
{
    const size_t scheme = url.find("://");
    start = scheme == std::string::npos ? 0 : scheme + 3;
    const size_t authorityEnd = url.find_first_of("/?#", start);
    at = url.find('@', start);
    return at != std::string::npos && (authorityEnd == std::string::npos || at < authorityEnd);
}

bool EqualsIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A field that would end the header line early or name nothing could
// smuggle fields or a second request past the server: refused.
bool IsSafeHeaderField(const std::string& name, const std::string& value)
{
    return !name.empty() && name.find_first_of("\r\n:") == std::string::npos && value.find_first_of("\r\n") == std::string::npos;
}
} // namespace

// ---- ConnectionDelegate ----

ConnectionDelegate::ConnectionDelegate(iPhoneWWW* owner)
    : eta(std::numeric_limits<double>::infinity()), www(owner)
{
    data = static_cast<UInt8*>(std::calloc(alloc_size, 1));
    startTime = GetTimeSinceStartup();
}

ConnectionDelegate::~ConnectionDelegate()
{
    // No callback may reach a half-destroyed request.
    connection.reset();
    std::free(data);
    std::free(error);
}

void ConnectionDelegate::parseUserAndPassword(const char* url)
{
    const std::string text = url ? url : "";
    size_t start = 0;
    size_t at = 0;
    if (!FindUserInfo(text, start, at))
        return;
    // Scanned without the '@', so a user without a password keeps no '@'.
    const std::string userInfo = text.substr(start, at - start);
    std::sscanf(userInfo.c_str(), "%255[^:]:%255[^@]", user, passwd);
}

void ConnectionDelegate::DidReceiveResponse(std::int64_t expectedLength, int httpStatus)
{
    status = httpStatus;
    estimated_size = expectedLength < 0 || expectedLength >= kUnknownLength ? kUnknownLength : static_cast<UInt32>(expectedLength);
    uploadFinished = 1;
}

void ConnectionDelegate::DidReceiveData(const std::uint8_t* bytes, std::size_t count)
{
    if (!bytes || finished)
        return;
    const std::uint64_t needed = static_cast<std::uint64_t>(size) + count;
    if (needed > alloc_size)
    {
        std::uint64_t grown = count + 2 * static_cast<std::uint64_t>(alloc_size);
        if (grown > kUnknownLength)
            grown = needed;
        UInt8* larger = grown <= kUnknownLength ? static_cast<UInt8*>(std::realloc(data, grown)) : nullptr;
        if (!larger)
        {
            Fail(kTooLargeText);
            return;
        }
        data = larger;
        alloc_size = static_cast<UInt32>(grown);
    }
    std::memcpy(data + size, bytes, count);
    size += static_cast<UInt32>(count);
    eta = CalculateETA(size, estimated_size, startTime);
    www->FeedWebStream(false);
}

void ConnectionDelegate::DidFinishLoading()
{
    // A server that refuses the request (403 for a bad signature) or fails
    // it (5xx) answered, but the request did not succeed: the caller must
    // not take it for done. What it sent stays readable.
    if (status >= 400)
    {
        const std::string text = "The server answered with HTTP status " + std::to_string(status);
        Fail(text.c_str());
        return;
    }
    finished = 1;
    www->FeedWebStream(true);
}

void ConnectionDelegate::DidFailWithError(const std::string& description)
{
    Fail(description.c_str());
}

void ConnectionDelegate::DidExceedLimit(const std::string& description)
{
    if (finished)
        return;
    std::free(data);
    alloc_size = 2;
    size = 0;
    data = static_cast<UInt8*>(std::calloc(alloc_size, 1));
    Fail(description.c_str());
}

void ConnectionDelegate::Fail(const char* description)
{
    if (finished)
        return;
    if (connection)
        connection->Cancel();
    error = strdup(description);
    finished = 1;
    // A web stream in the data ends too (short of its length), so nothing
    // waits for its decoder forever.
    www->FeedWebStream(true);
}

// ---- iPhoneWWW ----

iPhoneWWW::iPhoneWWW(const char* url, const UInt8* postData, int postLength, const std::map<std::string, std::string>& headers)
    : m_Delegate(this), m_URL(url ? url : "")
{
    ++gLiveRequests;
    size_t start = 0;
    size_t at = 0;
    if (FindUserInfo(m_URL, start, at))
    {
        m_Delegate.parseUserAndPassword(m_URL.c_str());
        m_URL.erase(start, at - start + 1);
    }

    URLRequest request;
    request.url = m_URL;
    request.user = m_Delegate.user;
    request.password = m_Delegate.passwd;
    GetWebRequestLimits(m_URL, request.deadlineSeconds, request.maximumBytes);
    if (postData && postLength > 0)
    {
        request.post = true;
        request.body.assign(postData, postData + postLength);
        char length[16];
        std::snprintf(length, sizeof(length), "%d", postLength);
        request.headers.emplace_back("Content-Length", length);
        // Names in ascending order; a name given before (in any case) takes the new value.
        for (const auto& [name, value] : headers)
        {
            if (!IsSafeHeaderField(name, value))
            {
                LogDebugMessageString("WWW: the header field '" + name + "' holds a line break or no name and is not sent", 0, __FILE__,
                    __LINE__, kError);
                continue;
            }
            bool replaced = false;
            for (auto& field : request.headers)
                if (EqualsIgnoringCase(field.first, name))
                {
                    field = { name, value };
                    replaced = true;
                }
            if (!replaced)
                request.headers.emplace_back(name, value);
        }
    }
    m_Delegate.connection = std::make_unique<URLConnection>(request, m_Delegate);
}

iPhoneWWW::~iPhoneWWW()
{
    --gLiveRequests;
}

int iPhoneWWW::GetLiveCount()
{
    return gLiveRequests;
}

void iPhoneWWW::Retain()
{
    Mutex::AutoLock lock(m_RefCounter.m_Mutex);
    ++m_RefCounter.m_Counter;
}

void iPhoneWWW::Release()
{
    {
        Mutex::AutoLock lock(m_RefCounter.m_Mutex);
        if (--m_RefCounter.m_Counter > 0)
            return;
    }
    // Unfinished or not, nobody can see it any more: its connection ends with it.
    delete this;
}

double iPhoneWWW::GetETA()
{
    return m_Delegate.finished ? 0.0 : m_Delegate.eta;
}

void iPhoneWWW::Cancel()
{
    if (m_Delegate.finished)
        return;
    m_Delegate.aborted = 1;
    m_Delegate.Fail(kCancelledText);
}

float iPhoneWWW::GetProgress()
{
    if (m_Delegate.finished)
        return 1.0f;
    const UInt32 expected = m_Delegate.estimated_size;
    if (expected == 0 || expected == kUnknownLength)
        return 0.0f;
    const double fraction = static_cast<double>(m_Delegate.size) / expected;
    return static_cast<float>(fraction < 1.0 ? fraction : 1.0);
}
