#pragma once

// Loading URLs over HTTP and HTTPS: one connection per request, all of them
// run by one libcurl multi handle that the main loop services (there is no
// thread of its own). A connection tells its delegate about the response, each
// piece of data, and the completion or failure, always from inside
// ServiceURLConnections.
//
// Safety: only http and https are spoken, also after a redirect, and a request
// made over https follows no redirect to plain http; servers are
// verified against the system's certificate authorities (and the extra ones
// of SetExtraCertificateAuthorities); credentials answer only the challenges
// of the request's own host: not before a challenge, not after a redirect to
// another host and never a proxy's.
//
// Threads: everything on the main thread (the thread that services), except
// WakeURLConnections.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct URLRequest
{
    std::string url;
    // A POST sends the body (also an empty one); otherwise a GET.
    bool post = false;
    std::vector<std::uint8_t> body;
    // Extra header fields, sent in this order. A field the library adds by
    // itself (Content-Length, Content-Type, Accept, Expect) is replaced by one
    // of the same name. Names and values with line breaks must be refused by
    // the caller; an empty value is sent as an empty field.
    std::vector<std::pair<std::string, std::string>> headers;
    // Answer to the host's authentication challenges; unused when both are empty.
    std::string user;
    std::string password;
    // Seconds the whole request may take, from its start to the answer's
    // last byte, however slowly the bytes come; 0 sets no deadline (the
    // connect and stall time-outs still hold).
    double deadlineSeconds = kDefaultDeadlineSeconds;
    // Bytes the answer's body may hold; 0 sets no ceiling. An answer that
    // announces more fails before its body, one that grows past it fails as
    // it does.
    std::uint64_t maximumBytes = kDefaultMaximumBytes;

    static constexpr double kDefaultDeadlineSeconds = 300.0;
    static constexpr std::uint64_t kDefaultMaximumBytes = 64ull * 1024 * 1024;
};

class URLConnectionDelegate
{
public:
    virtual ~URLConnectionDelegate() = default;
    // The final response's header arrived; expectedLength is its content
    // length in bytes, -1 when the server did not say; status is its HTTP
    // status (an error status is a response like any other here). Once per
    // connection, before any data, also for an empty body.
    virtual void DidReceiveResponse(std::int64_t expectedLength, int status) = 0;
    virtual void DidReceiveData(const std::uint8_t* data, std::size_t size) = 0;
    // Exactly one of the two ends every connection that was not cancelled.
    virtual void DidFinishLoading() = 0;
    // description: what failed, in words ("SSL certificate problem: ...").
    virtual void DidFailWithError(const std::string& description) = 0;
    // The request failed because it passed its deadline or its ceiling
    // (URLRequest): what arrived is part of an answer that was refused. In
    // place of DidFailWithError, which it calls unless overridden.
    virtual void DidExceedLimit(const std::string& description) { DidFailWithError(description); }
};

// The failure texts of the request's limits, for seconds or bytes.
std::string DeadlinePassedText(double seconds);
std::string AnswerTooLargeText(std::uint64_t bytes);

class URLConnection
{
public:
    // Starts the request at once; its first callback comes from the next
    // ServiceURLConnections. The delegate must outlive the connection or its
    // cancellation. A request that cannot start fails through the delegate.
    URLConnection(const URLRequest& request, URLConnectionDelegate& delegate);
    // Cancels.
    ~URLConnection();
    URLConnection(const URLConnection&) = delete;
    URLConnection& operator=(const URLConnection&) = delete;

    // Stops the transfer; the delegate hears nothing more. Also from inside
    // one of the delegate's callbacks.
    void Cancel();
    // Neither finished, failed nor cancelled.
    bool IsActive() const { return m_Transfer != nullptr; }

private:
    friend struct URLTransfer;
    struct URLTransfer* m_Transfer = nullptr;
};

// Main thread. Moves every connection on as far as it can go now and delivers
// the callbacks; with waitSeconds above 0 it first waits up to that long for
// network activity or a WakeURLConnections. A call from inside a callback
// returns at once.
void ServiceURLConnections(double waitSeconds = 0.0);
// The connections that are still running.
int GetActiveURLConnectionCount();
// Main thread. The running connections as DescribeRequest names them.
std::vector<std::string> DescribeActiveURLConnections();
// A request as logs may name it: the method and the address without its
// query, fragment or user ("GET https://host/path"). Any thread.
std::string DescribeRequest(const std::string& method, const std::string& url);
// Any thread: ends the wait of a ServiceURLConnections now or the next one.
void WakeURLConnections();

// Trusts the PEM certificate authorities in pemFile beside the system's, for
// the connections started from now on; "" goes back to the system's alone.
// False, with the trust unchanged, when the file cannot be read or holds no
// certificate; problem (when given) then says why, as the rest of a sentence
// that begins with the file's path ("is not a regular file (a folder)").
bool SetExtraCertificateAuthorities(const std::string& pemFile, std::string* problem = nullptr);
// The PEM text of the authorities connections trust now (the system's, then
// the extra ones); empty when only the system's configuration is used. For
// code that makes its own transfers with the same trust; main thread.
std::string GetCertificateAuthorities();
