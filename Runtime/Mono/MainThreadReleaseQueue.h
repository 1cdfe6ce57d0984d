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

// Native objects that a managed wrapper owns (a style, an on-screen keyboard,
// a web request): adopted when the wrapper takes one, given up when the
// wrapper lets go of it (its Dispose or finalizer). A wrapper still reachable
// when the runtime shuts down (from a static field, or never collected)
// never runs its finalizer: what it still owns is released then, after the
// runtime is gone. Any thread may adopt and give up.
void AdoptScriptOwnedObject(MainThreadReleaseFunction release, void* object);
// Answers whether the object was still adopted: only then does the caller
// release it. One already released with the rest (a wrapper finalized after
// a process's last release, the runtime still up) must not go twice.
[[nodiscard]] bool GiveUpScriptOwnedObject(void* object);
// Main thread, once no managed code will use the objects again (at shutdown,
// or as a process that keeps the runtime up ends): releases every object
// still adopted.
void ReleaseScriptOwnedObjects();
// The number adopted (tests).
int GetScriptOwnedObjectCount();
