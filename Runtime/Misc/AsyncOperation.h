#pragma once

// A reference-counted handle on work that finishes later (a level or assets
// read on the loading thread): it reports progress and completion and can run
// a completion callback on the main thread (a script coroutine waits on it
// this way). Retain and Release from any thread; the last Release deletes it.

#include "Runtime/Threads/Mutex.h"

class Object;

// A count guarded by its own mutex.
class RefCounter
{
public:
    void Retain()
    {
        Mutex::AutoLock lock(m_Mutex);
        ++m_Counter;
    }
    // True when the count reached zero.
    bool Release()
    {
        Mutex::AutoLock lock(m_Mutex);
        return m_Counter-- == 1;
    }
    int GetCount()
    {
        Mutex::AutoLock lock(m_Mutex);
        return m_Counter;
    }

private:
    int m_Counter = 0;
    Mutex m_Mutex;
};

class AsyncOperation
{
public:
    // Runs on the main thread with the completion object (alive) and the user data.
    typedef void (*CompletionCallback)(Object* object, void* userData);
    // Runs on the main thread once the callback is done with (or cancelled).
    typedef void (*CleanupCallback)(void* userData);

    // Count 1: the creator's reference.
    AsyncOperation() { m_RefCounter.Retain(); }
    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;

    void Retain() { m_RefCounter.Retain(); }
    // Deletes the operation when this was the last reference.
    void Release()
    {
        if (m_RefCounter.Release())
            delete this;
    }
    int GetRefCount() { return m_RefCounter.GetCount(); }

    virtual bool IsDone() = 0;
    // 0 to 1.
    virtual float GetProgress() = 0;
    // Higher runs first among queued operations.
    virtual int GetPriority() { return 0; }
    virtual void SetPriority(int priority) { (void)priority; }

    // Main thread. Stores the callback and the object (by instance ID; none
    // for null) on whose behalf it runs. A callback set before is replaced
    // without its cleanup: the scripting side refuses a second one.
    void SetCompletionCallback(CompletionCallback callback, Object* object, void* userData, CleanupCallback cleanup);
    bool HasCompletionCallback() const { return m_CompletionCallback != nullptr; }
    // Main thread: calls the callback when its object still exists, then the
    // cleanup in every case, and forgets both.
    void InvokeCompletionCallback();
    // Main thread: calls only the cleanup and forgets both.
    void CancelCompletionCallback();

protected:
    virtual ~AsyncOperation() = default;

private:
    RefCounter m_RefCounter;
    CompletionCallback m_CompletionCallback = nullptr;
    CleanupCallback m_CleanupCallback = nullptr;
    void* m_UserData = nullptr;
    int m_CompletionObjectID = 0;
};
