#pragma once

#include <pthread.h>

// A thread's POSIX handle, as compared by IsCurrentThread.
typedef pthread_t ThreadID;

// The calling thread's handle.
ThreadID CurrentThreadID();
// Whether id is the calling thread's handle.
bool IsCurrentThread(ThreadID id);

// The main-thread record. Start-up records the main thread once, before the
// engine's classes are initialised; every "am I on the main thread" test of the
// engine (the log callback, thread-safe object look-ups) compares with it.
// Until it is recorded no thread counts as the main thread. Any thread may read it.
void SetMainThreadID(ThreadID id);
ThreadID GetMainThreadID();
// IsCurrentThread (GetMainThreadID ()).
bool IsMainThread();
