#include "Platform/URLLoading/URLConnection.h"

#include "Platform/Base/WholeFile.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cctype>
#include <cstdio>
#include <cstring>

// One running request: the curl handle and what its callbacks need.
struct URLTransfer
{
    CURL* easy = nullptr;
    URLConnection* owner = nullptr;
    // Null once cancelled: nothing is delivered any more.
    URLConnectionDelegate* delegate = nullptr;
    bool responded = false;
    // Over https: no redirect may lead to plain http.
    bool secure = false;
    // In the multi handle; a request that could not start waits outside it
    // for the next service to report startError.
    bool added = false;
    std::string startError;
    curl_slist* headers = nullptr;
    std::vector<std::uint8_t> body;
    char errorText[CURL_ERROR_SIZE] = {};
    // The request as logs name it (DescribeRequest).
    std::string description;
    double deadlineSeconds = 0.0;
    std::uint64_t maximumBytes = 0;
    std::uint64_t receivedBytes = 0;
    // The answer was refused for its size, announced or received.
    bool tooLarge = false;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();

    // The connection no longer leads here.
    void Orphan()
    {
        if (owner)
            owner->m_Transfer = nullptr;
        owner = nullptr;
    }

    ~URLTransfer()
    {
        if (easy)
            curl_easy_cleanup(easy);
        curl_slist_free_all(headers);
    }
};

namespace
{
// How long a connection may take to connect, and how long it may go without
// receiving a byte, before it fails: the platform's usual request timeout.
const long kTimeoutSeconds = 60;
const long kMaximumRedirects = 16;
// Bytes curl reads per socket read: large enough that a main loop serviced
// once per frame still downloads at network speed.
const long kReceiveBufferBytes = 512 * 1024;
// A system's whole bundle of authorities is a few hundred KiB.
const std::size_t kMostAuthorityBytes = 16u << 20;

struct Loader
{
    std::atomic<CURLM*> multi { nullptr };
    std::vector<URLTransfer*> transfers;
    // Inside curl_multi_perform or a delegate callback.
    bool servicing = false;
    // The PEM blob (system authorities, then the extra ones); empty for the
    // system's own configuration.
    std::string authorities;
};

Loader& GetLoader()
{
    // Never destroyed: connections may outlive static destruction order.
    static Loader* loader = new Loader();
    return *loader;
}

CURLM* GetMulti()
{
    Loader& loader = GetLoader();
    if (CURLM* multi = loader.multi.load())
        return multi;
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURLM* multi = curl_multi_init();
    loader.multi.store(multi);
    return multi;
}

bool EqualsIgnoringCase(const std::string& a, const char* b)
{
    return a.size() == std::strlen(b) && std::equal(a.begin(), a.end(), b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// Removes the transfer from the multi handle and frees it.
void Destroy(URLTransfer* transfer)
{
    Loader& loader = GetLoader();
    loader.transfers.erase(std::remove(loader.transfers.begin(), loader.transfers.end(), transfer), loader.transfers.end());
    if (transfer->added)
        curl_multi_remove_handle(loader.multi.load(), transfer->easy);
    delete transfer;
}

size_t WriteBody(char* data, size_t size, size_t count, void* user)
{
    URLTransfer* transfer = static_cast<URLTransfer*>(user);
    const size_t bytes = size * count;
    if (!transfer->delegate)
        return CURL_WRITEFUNC_ERROR;
    if (!transfer->responded)
    {
        transfer->responded = true;
        curl_off_t length = -1;
        long status = 0;
        curl_easy_getinfo(transfer->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &status);
        // An announced length past the ceiling is refused before any of
        // the body is handed on (curl's own check does so too, except for
        // an answer that announces nothing).
        if (transfer->maximumBytes != 0 && length > 0 && static_cast<std::uint64_t>(length) > transfer->maximumBytes)
        {
            transfer->tooLarge = true;
            return CURL_WRITEFUNC_ERROR;
        }
        transfer->delegate->DidReceiveResponse(length, static_cast<int>(status));
        // The delegate may have cancelled.
        if (!transfer->delegate)
            return CURL_WRITEFUNC_ERROR;
    }
    // However little each piece is, they add up to no more than the ceiling:
    // an answer with no length or a wrong one is held to it as it arrives.
    if (transfer->maximumBytes != 0 && bytes > transfer->maximumBytes - std::min(transfer->receivedBytes, transfer->maximumBytes))
    {
        transfer->tooLarge = true;
        return CURL_WRITEFUNC_ERROR;
    }
    transfer->receivedBytes += bytes;
    transfer->delegate->DidReceiveData(reinterpret_cast<const std::uint8_t*>(data), bytes);
    return transfer->delegate ? bytes : CURL_WRITEFUNC_ERROR;
}

void Configure(URLTransfer& transfer, const URLRequest& request)
{
    CURL* easy = transfer.easy;
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer);
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // A secure request stays secure: a redirect to plain http would send what
    // it carries (a signature, an identity) in clear.
    transfer.secure = request.url.size() >= 8 && EqualsIgnoringCase(request.url.substr(0, 8), "https://");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, transfer.secure ? "https" : "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaximumRedirects);
    // Credentials stay with the request's host (curl's default, said aloud).
    curl_easy_setopt(easy, CURLOPT_UNRESTRICTED_AUTH, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kTimeoutSeconds);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, kTimeoutSeconds);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    // A server that drips a byte now and then passes the stall time-out for
    // ever: the deadline holds the whole request.
    transfer.deadlineSeconds = request.deadlineSeconds > 0.0 && std::isfinite(request.deadlineSeconds) ? request.deadlineSeconds : 0.0;
    if (transfer.deadlineSeconds > 0.0)
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(std::min(transfer.deadlineSeconds, 1e6) * 1000.0 + 0.5));
    transfer.maximumBytes = request.maximumBytes;
    if (transfer.maximumBytes != 0)
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(std::min<std::uint64_t>(transfer.maximumBytes, INT64_MAX)));
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.errorText);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WriteBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    const std::string& authorities = GetLoader().authorities;
    if (!authorities.empty())
    {
        curl_blob blob { const_cast<char*>(authorities.data()), authorities.size(), CURL_BLOB_COPY };
        curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
    }
    if (!request.user.empty() || !request.password.empty())
    {
        // Sent only in answer to a challenge, never to a proxy (that would
        // take CURLOPT_PROXYUSERNAME).
        curl_easy_setopt(easy, CURLOPT_USERNAME, request.user.c_str());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, request.password.c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_ANY));
    }
    if (request.post)
    {
        transfer.body = request.body;
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer.body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, transfer.body.empty() ? "" : reinterpret_cast<const char*>(transfer.body.data()));
    }
    bool expect = false;
    for (const auto& [name, value] : request.headers)
    {
        // "Name;" is curl's way of sending a field with an empty value.
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        transfer.headers = curl_slist_append(transfer.headers, line.c_str());
        expect = expect || EqualsIgnoringCase(name, "Expect");
    }
    // No waiting for a "100 Continue" that a plain server never sends.
    if (!expect)
        transfer.headers = curl_slist_append(transfer.headers, "Expect:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headers);
}

// The final callbacks of a transfer that curl reports done (or that never started).
void Complete(URLTransfer* transfer, CURLcode result)
{
    URLConnectionDelegate* delegate = transfer->delegate;
    curl_off_t length = -1;
    long status = 0;
    if (transfer->added)
    {
        curl_easy_getinfo(transfer->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &status);
    }
    const bool responded = transfer->responded;
    // Only a redirect can lead a secure request to another scheme.
    const bool downgraded = transfer->secure && result == CURLE_UNSUPPORTED_PROTOCOL;
    const bool tooLarge = result != CURLE_OK && (transfer->tooLarge || result == CURLE_FILESIZE_EXCEEDED);
    // A connect that times out is not the deadline's doing: only a timeout
    // once the deadline has gone by is.
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - transfer->started).count();
    const bool pastDeadline = result == CURLE_OPERATION_TIMEDOUT && transfer->deadlineSeconds > 0.0 && elapsed >= transfer->deadlineSeconds - 0.01;
    const std::string error = !transfer->startError.empty() ? transfer->startError
                              : result == CURLE_OK           ? std::string()
                              : tooLarge                     ? AnswerTooLargeText(transfer->maximumBytes)
                              : pastDeadline                 ? DeadlinePassedText(transfer->deadlineSeconds)
                              : downgraded                   ? std::string("A secure request was redirected to an address that is not secure; the redirect was not followed")
                              : transfer->errorText[0]       ? std::string(transfer->errorText)
                                                             : std::string(curl_easy_strerror(result));
    transfer->Orphan();
    Destroy(transfer);
    if (!delegate)
        return;
    if (tooLarge || pastDeadline)
    {
        delegate->DidExceedLimit(error);
        return;
    }
    if (result != CURLE_OK)
    {
        delegate->DidFailWithError(error);
        return;
    }
    if (!responded)
        delegate->DidReceiveResponse(length, static_cast<int>(status));
    delegate->DidFinishLoading();
}
} // namespace

URLConnection::URLConnection(const URLRequest& request, URLConnectionDelegate& delegate)
{
    CURLM* multi = GetMulti();
    URLTransfer* transfer = new URLTransfer();
    transfer->owner = this;
    transfer->delegate = &delegate;
    transfer->description = DescribeRequest(request.post ? "POST" : "GET", request.url);
    transfer->easy = multi ? curl_easy_init() : nullptr;
    if (transfer->easy)
    {
        Configure(*transfer, request);
        transfer->added = curl_multi_add_handle(multi, transfer->easy) == CURLM_OK;
    }
    // A request that cannot start fails at the next service, as any other does.
    if (!transfer->added)
        transfer->startError = "The network library could not start the request";
    m_Transfer = transfer;
    GetLoader().transfers.push_back(transfer);
}

URLConnection::~URLConnection()
{
    Cancel();
}

void URLConnection::Cancel()
{
    URLTransfer* transfer = m_Transfer;
    if (!transfer)
        return;
    m_Transfer = nullptr;
    transfer->owner = nullptr;
    transfer->delegate = nullptr;
    // Inside a callback curl still uses the handle: the service frees it
    // once the callback has returned.
    if (!GetLoader().servicing)
        Destroy(transfer);
}

void ServiceURLConnections(double waitSeconds)
{
    Loader& loader = GetLoader();
    CURLM* multi = loader.multi.load();
    if (!multi || loader.servicing)
        return;
    if (waitSeconds > 0.0)
        curl_multi_poll(multi, nullptr, 0, static_cast<int>(waitSeconds * 1000.0 + 0.5), nullptr);
    loader.servicing = true;
    std::vector<URLTransfer*> unstarted;
    for (URLTransfer* transfer : loader.transfers)
        if (!transfer->added)
            unstarted.push_back(transfer);
    for (URLTransfer* transfer : unstarted)
        Complete(transfer, CURLE_FAILED_INIT);
    int running = 0;
    curl_multi_perform(multi, &running);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued))
    {
        if (message->msg != CURLMSG_DONE)
            continue;
        URLTransfer* transfer = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
        if (transfer)
            Complete(transfer, message->data.result);
    }
    // Transfers cancelled from inside their callbacks.
    std::vector<URLTransfer*> cancelled;
    for (URLTransfer* transfer : loader.transfers)
        if (!transfer->delegate)
            cancelled.push_back(transfer);
    for (URLTransfer* transfer : cancelled)
        Destroy(transfer);
    loader.servicing = false;
}

int GetActiveURLConnectionCount()
{
    return static_cast<int>(GetLoader().transfers.size());
}

std::vector<std::string> DescribeActiveURLConnections()
{
    std::vector<std::string> names;
    for (const URLTransfer* transfer : GetLoader().transfers)
        names.push_back(transfer->description);
    return names;
}

std::string DescribeRequest(const std::string& method, const std::string& url)
{
    // The query and the fragment may carry tokens and signatures, and the
    // part before the host a user and password: none of it is logged.
    std::string address = url.substr(0, url.find_first_of("?#"));
    const size_t scheme = address.find("://");
    const size_t hostStart = scheme == std::string::npos ? 0 : scheme + 3;
    const size_t at = address.find('@', hostStart);
    if (at != std::string::npos && at < address.find('/', hostStart))
        address.erase(hostStart, at + 1 - hostStart);
    return method + " " + address;
}

std::string DeadlinePassedText(double seconds)
{
    char number[32];
    std::snprintf(number, sizeof(number), "%g", seconds);
    return std::string("The answer did not arrive whole within the request's deadline of ") + number + " seconds";
}

std::string AnswerTooLargeText(std::uint64_t bytes)
{
    return "The answer is larger than the request's ceiling of " + std::to_string(bytes) + " bytes";
}

void WakeURLConnections()
{
    if (CURLM* multi = GetLoader().multi.load())
        curl_multi_wakeup(multi);
}

bool SetExtraCertificateAuthorities(const std::string& pemFile, std::string* problem)
{
    Loader& loader = GetLoader();
    if (pemFile.empty())
    {
        loader.authorities.clear();
        return true;
    }
    std::string extra;
    const FileReadResult read = ReadRegularFile(pemFile, extra, kMostAuthorityBytes);
    std::string why = read ? std::string() : read.problem;
    if (read && extra.find("-----BEGIN CERTIFICATE-----") == std::string::npos)
        why = extra.empty() ? "is empty" : "holds no PEM certificate";
    if (!why.empty())
    {
        if (problem != nullptr)
            *problem = why;
        return false;
    }
    // A blob replaces curl's own authority file, so the system's go first.
    std::string system;
    GetMulti();
    if (CURL* probe = curl_easy_init())
    {
        char* path = nullptr;
        if (curl_easy_getinfo(probe, CURLINFO_CAINFO, &path) == CURLE_OK && path)
            ReadRegularFile(path, system, kMostAuthorityBytes);
        curl_easy_cleanup(probe);
    }
    if (!system.empty() && system.back() != '\n')
        system += '\n';
    loader.authorities = system + extra;
    return true;
}

std::string GetCertificateAuthorities()
{
    return GetLoader().authorities;
}
