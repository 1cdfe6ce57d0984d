#pragma once

// Native objects that managed finalizers let go of. The runtime runs
// finalizers on a thread of its own; releasing there would race the main
// thread's use of the object, so the release waits in this queue until the
// main thread takes it (every frame, and at shutdown). On the main thread the
// release happens at once.
//
// Any thread may queue; only the main thread processes.

typedef void (*MainThreadReleaseFunction)(void* object);

void ReleaseOnMainThread(MainThreadReleaseFunction release, void* object);
// Main thread: runs every queued release, oldest first.
void ProcessMainThreadReleases();
// The number waiting (tests).
int GetPendingMainThreadReleaseCount();
