#pragma once

// Work that another thread hands to the main thread: the managed runtime's
// finalizer thread releasing what a collected managed object held (a
// coroutine record, a web request, an asynchronous operation), or any thread
// whose result must reach main-thread state that takes no lock. The caller
// queues a function and its argument; the main thread runs every queued call
// once per frame (the player loop, before asynchronous loading advances) and
// once more when the managed runtime shuts down.

#include <cstddef>

typedef void MainThreadCall(void* userData);

// Any thread. call(userData) runs later on the main thread, in queue order.
// The argument must stay valid until then: nothing is ever dropped.
void QueueMainThreadCall(MainThreadCall* call, void* userData);

// Main thread. Runs the calls queued before this call started; those queued
// while they run (by them or by other threads) wait for the next run.
void RunQueuedMainThreadCalls();

// Any thread. The number of calls waiting.
size_t GetQueuedMainThreadCallCount();
