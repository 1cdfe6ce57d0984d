#pragma once

// The engine layer over the physics kit. What exists so far: stopping the
// physics layer's worker thread at shutdown. The physics manager itself sits
// in manager-table slot 10 and is reached through its GameManager hooks.

// Asks the physics layer's worker thread to quit and joins it; nothing when
// it never started. The kit layer steps synchronously, so there is none yet.
// Main thread.
void StopPhysicsWorkerThread();
