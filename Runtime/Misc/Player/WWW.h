#pragma once

// A web request as scripts and the engine see it: the downloaded bytes so
// far, whether and how it ended, the progress, and the web stream found in
// the data when the download is a "QuarnWeb" container. iPhoneWWW is the one
// implementation (iPhoneWWW.h).
//
// References: whoever keeps a request retains it and releases it when done;
// the last release frees it (an unfinished request is cancelled first).
//
// Threads: main thread only; a managed finalizer hands its release to the
// main thread (MainThreadReleaseQueue).

#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Serialize/SerializeTypes.h"

#include <cstddef>
#include <string>

class Object;
class QuarnWebStream;

class WWW
{
public:
    virtual ~WWW();

    virtual void Retain() = 0;
    virtual void Release() = 0;
    // The bytes received so far (all of them once finished).
    virtual const UInt8* GetData() = 0;
    virtual const UInt8* GetPartialData() = 0;
    virtual size_t GetSize() = 0;
    virtual size_t GetPartialSize() = 0;
    // Seconds left by the rate so far; 0 once finished.
    virtual double GetETA() = 0;
    // Around reads of the partial data from other threads; nothing to lock
    // here, as the data only changes on the main thread.
    virtual void LockPartialData() = 0;
    virtual void UnlockPartialData() = 0;
    // Stops an unfinished request: it ends at once as failed, so whoever
    // waits for it goes on.
    virtual void Cancel() = 0;
    virtual bool IsDone() = 0;
    // The fraction of the expected length received: 0 while the length is
    // unknown, 1 once done.
    virtual float GetProgress() = 0;
    // 1 once the response has begun, else 0.
    virtual float GetUploadProgress() = 0;
    // What failed, or null.
    virtual const char* GetError() = 0;
    // The request's URL without its credentials.
    virtual const char* GetUrl() = 0;
    // Empty: this platform hands scripts no response header.
    virtual std::string GetResponseHeaders();
    virtual bool HasFinishedData() = 0;
    // Waits until the web stream in the data (if any) is decoded.
    virtual void WaitForWebStream();
    // 1: access allowed.
    virtual int GetSecurityPolicy();
    // 1: an ordinary download.
    virtual int GetDownloadKind();
    virtual QuarnWebStream* GetWebStream();
    // Of the web stream's decoder thread (Thread priority classes).
    virtual void SetThreadPriority(int priority);

    // Called on each arrival of data (complete false) and on completion
    // (true): recognises a web stream in the data and hands it what is new.
    void FeedWebStream(bool complete);

protected:
    WWW() = default;

    QuarnWebStream* m_WebStream = nullptr;
    bool m_WebStreamRecognised = false;
    UInt32 m_BytesFed = 0;
    bool m_Cached = false;
    int m_CacheVersion = 0;
    int m_ThreadPriority = 2;
    std::string m_ResponseHeaders;
};

// Seconds left: what is missing divided by the rate since startTime
// (GetTimeSinceStartup seconds), counting at least 0.1 s elapsed.
float CalculateETA(UInt32 received, UInt32 expected, double startTime);

// Has continuation (object, userData) called on the waiting object in the
// first per-frame pass, from the next frame on, in which the request is done.
// The wait holds a reference to the request; when it ends (after the
// continuation, or when the object goes) it releases that, calls cleanup
// (userData) when given, and frees itself.
void WaitForWWW(WWW* www, DelayedCallManager::DelayedCall* continuation, Object* waiting, void* userData,
    DelayedCallManager::CleanupUserData* cleanup);
// The delayed call that every such wait is scheduled as, once per frame on the
// waiting object: cancelling it there (DelayedCallManager::CancelCallDelayed)
// ends the waits at once, each with its release and clean-up.
void CheckWWWWait(Object* waiting, void* wait);
