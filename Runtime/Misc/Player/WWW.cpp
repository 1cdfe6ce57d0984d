/*
 * Recognises a web stream in a request's arriving bytes, and lets an object wait for a request by
 * polling. Each FeedWebStream call parses the header until there is a verdict, then hands the
 * stream only the bytes past m_BytesFed. WaitForWWW retains the request and schedules
 * CheckWWWWait, which tests IsDone on each pass, then runs the continuation and cancels its own
 * call. EndWWWWait is the clean-up of that call and gives the reference back.
 */
#include "Runtime/Misc/Player/WWW.h"

#include "Platform/App/Clock.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Misc/QuarnWebStream.h"

namespace
{
// Continuations of waits run in the per-frame passes after the update
// behaviours, never in the frame the wait began.
const int kWaitFlags = kDelayedCallAfterUpdate | kDelayedCallNotThisFrame;

struct WWWWait
{
    WWW* www;
    DelayedCallManager::DelayedCall* continuation;
    void* userData;
    DelayedCallManager::CleanupUserData* cleanup;
};

DelayedCallManager* GetDelayedCalls()
{
    return static_cast<DelayedCallManager*>(GetManagerFromTableOrNull(kDelayedCallManager));
}

bool IsThisWait(void* userData, void* wait)
{
    return userData == wait;
}

// The request is released before the caller's clean-up runs, so that clean-up cannot count on the
// wait's reference.
void EndWWWWait(void* userData)
{
    WWWWait* wait = static_cast<WWWWait*>(userData);
    wait->www->Release();
    if (wait->cleanup)
        wait->cleanup(wait->userData);
    delete wait;
}
} // namespace

void CheckWWWWait(Object* object, void* userData)
{
    WWWWait* wait = static_cast<WWWWait*>(userData);
    if (!wait->www->IsDone())
        return;
    // The continuation may destroy the waiting object.
    const PPtr<Object> waiting(object);
    wait->continuation(object, wait->userData);
    // By now the wait may already be freed, if the continuation destroyed the object, so it serves
    // only as an address to compare and must not be read. Matching on it leaves other waits of the
    // same object running.
    if (DelayedCallManager* calls = GetDelayedCalls())
        calls->CancelCallDelayed(waiting, &CheckWWWWait, &IsThisWait, wait);
}

WWW::~WWW()
{
    if (m_WebStream)
        m_WebStream->Release();
}

std::string WWW::GetResponseHeaders()
{
    return m_ResponseHeaders;
}

void WWW::WaitForWebStream()
{
    if (QuarnWebStream* stream = GetWebStream())
        stream->WaitForDecoder();
}

int WWW::GetSecurityPolicy()
{
    return 1;
}

int WWW::GetDownloadKind()
{
    return 1;
}

QuarnWebStream* WWW::GetWebStream()
{
    return m_WebStream;
}

void WWW::SetThreadPriority(int priority)
{
    // Kept even without a stream, because FeedWebStream applies it when it creates one.
    m_ThreadPriority = priority;
    if (m_WebStream)
        m_WebStream->GetDecoderThread().SetPriority(priority);
}

void WWW::FeedWebStream(bool complete)
{
    // Stays false while the header is incomplete, so the next arrival parses again from the first
    // byte. Once true, the verdict is final.
    if (!m_WebStreamRecognised)
    {
        QuarnWebStream::Header header;
        const UInt8* data = GetPartialData();
        switch (QuarnWebStream::ParseHeader(header, data, data + GetPartialSize()))
        {
        case QuarnWebStream::kParseComplete:
            m_WebStream = new QuarnWebStream(nullptr, 0);
            m_WebStream->GetDecoderThread().SetPriority(m_ThreadPriority);
            m_WebStream->Retain();
            m_WebStreamRecognised = true;
            break;
        case QuarnWebStream::kParseNotAWebStream:
            m_WebStreamRecognised = true;
            break;
        case QuarnWebStream::kParseNeedMoreData:
            break;
        }
    }
    if (!m_WebStream)
        return;
    LockPartialData();
    const size_t size = GetPartialSize();
    // m_BytesFed is still 0 when the stream is created, so the header is fed too: recognised at
    // 300 bytes, the stream gets all 300, and at 500 bytes the next 200. On completion there may
    // be nothing new, but the call must still pass on complete.
    m_WebStream->FeedDownloadedData(GetPartialData() + m_BytesFed, size - m_BytesFed, complete);
    m_BytesFed = static_cast<UInt32>(size);
    UnlockPartialData();
}

float CalculateETA(UInt32 received, UInt32 expected, double startTime)
{
    // Signed 64-bit, because more bytes than expected would wrap an unsigned difference. With 1000
    // of 5000 bytes after 2 s, the rate is 500 bytes per second and the result 8 s.
    SInt64 remaining = static_cast<SInt64>(expected) - static_cast<SInt64>(received);
    if (remaining < 0)
        remaining = 0;
    double elapsed = GetTimeSinceStartup() - startTime;
    if (elapsed < 0.1)
        elapsed = 0.1;
    const float rate = static_cast<float>(static_cast<double>(received) / elapsed);
    return static_cast<float>(remaining) / rate;
}

void WaitForWWW(WWW* www, DelayedCallManager::DelayedCall* continuation, Object* waiting, void* userData,
    DelayedCallManager::CleanupUserData* cleanup)
{
    DelayedCallManager* calls = GetDelayedCalls();
    if (!www || !continuation || !calls)
    {
        // Nothing will wait: the caller's clean-up still comes.
        if (cleanup)
            cleanup(userData);
        return;
    }
    www->Retain();
    WWWWait* wait = new WWWWait { www, continuation, userData, cleanup };
    calls->CallDelayed(&CheckWWWWait, PPtr<Object>(waiting), 0.0f, wait, -1.0f, &EndWWWWait, kWaitFlags);
}
