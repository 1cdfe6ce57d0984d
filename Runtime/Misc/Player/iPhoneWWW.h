#pragma once

// The web request of this platform: one URL connection (Platform/URLLoading)
// whose delegate keeps the response in memory. A GET, or a POST of a
// non-empty body with a "Content-Length" and the script's header fields in
// name order (a field of the same name replaces the computed length).
// Credentials before the host ("http://user:password@host/") leave the URL
// and answer the host's authentication challenges. Each request is held to a
// deadline and a ceiling on its answer (WebRequestSettings.h); one that
// passes either fails with the reason and keeps nothing of the answer.
//
// Threads: main thread; the connection's events arrive there too.

#include "Platform/URLLoading/URLConnection.h"
#include "Runtime/Misc/Player/WWW.h"
#include "Runtime/Threads/Mutex.h"

#include <map>
#include <memory>
#include <string>

class iPhoneWWW;

// What has arrived of one request, and how it ends.
class ConnectionDelegate : public URLConnectionDelegate
{
public:
    explicit ConnectionDelegate(iPhoneWWW* owner);
    ~ConnectionDelegate() override;
    ConnectionDelegate(const ConnectionDelegate&) = delete;
    ConnectionDelegate& operator=(const ConnectionDelegate&) = delete;

    // The user and password of a URL's authority, each up to 255 characters;
    // a missing part stays empty.
    void parseUserAndPassword(const char* url);

    void DidReceiveResponse(std::int64_t expectedLength, int status) override;
    void DidReceiveData(const std::uint8_t* bytes, std::size_t count) override;
    void DidFinishLoading() override;
    void DidFailWithError(const std::string& description) override;
    // What arrived is dropped: no part of a refused answer is read as if it
    // were the answer, and the memory goes at once.
    void DidExceedLimit(const std::string& description) override;

    // Ends the request as failed with the text (when it is still running).
    void Fail(const char* description);

    char finished = 0;
    // A response has begun.
    char uploadFinished = 0;
    char aborted = 0;
    // The body so far: size bytes of alloc_size (malloc).
    UInt8* data = nullptr;
    // malloc'ed; null while nothing failed.
    char* error = nullptr;
    char user[256] = {};
    char passwd[256] = {};
    // Seconds left, by the rate so far.
    double eta;
    // The response's HTTP status; 0 before the response.
    int status = 0;
    // The response's length; 0 before the response, 0xFFFFFFFF when unknown.
    UInt32 estimated_size = 0;
    UInt32 alloc_size = 2;
    UInt32 size = 0;
    // GetTimeSinceStartup when the request started.
    double startTime = 0.0;
    iPhoneWWW* www;
    std::unique_ptr<URLConnection> connection;
};

class iPhoneWWW : public WWW
{
public:
    // url: may carry credentials. postData and postLength: the body, or null
    // and -1 (a length of 0 or less sends a GET). headers: sent with a POST only.
    iPhoneWWW(const char* url, const UInt8* postData, int postLength, const std::map<std::string, std::string>& headers);
    iPhoneWWW(const iPhoneWWW&) = delete;
    iPhoneWWW& operator=(const iPhoneWWW&) = delete;

    void Retain() override;
    void Release() override;
    const UInt8* GetData() override { return m_Delegate.data; }
    const UInt8* GetPartialData() override { return m_Delegate.data; }
    size_t GetSize() override { return m_Delegate.size; }
    size_t GetPartialSize() override { return m_Delegate.size; }
    double GetETA() override;
    void LockPartialData() override {}
    void UnlockPartialData() override {}
    void Cancel() override;
    bool IsDone() override { return m_Delegate.finished != 0; }
    float GetProgress() override;
    float GetUploadProgress() override { return m_Delegate.uploadFinished ? 1.0f : 0.0f; }
    const char* GetError() override { return m_Delegate.error; }
    const char* GetUrl() override { return m_URL.c_str(); }
    bool HasFinishedData() override { return m_Delegate.finished != 0; }

    // The requests that exist (tests).
    static int GetLiveCount();

protected:
    // Only through the last Release.
    ~iPhoneWWW() override;

private:
    ConnectionDelegate m_Delegate;
    std::string m_URL;
    struct RefCounter
    {
        int m_Counter = 0;
        Mutex m_Mutex;
    } m_RefCounter;
};
