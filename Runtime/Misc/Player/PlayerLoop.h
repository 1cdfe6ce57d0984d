#pragma once

// One frame of the game. PlayerLoop is the only place that sequences the
// engine's managers: presentation of the previous frame, time, loading,
// input, the fixed steps, the behaviours and delayed calls, animation,
// physics and network work, audio, particles, script messages, rendering and
// the end-of-frame bookkeeping, always in the same order. Managers are looked
// up through their accessors every frame; one that does not exist (yet) is
// skipped, and so are the subsystems that have no code here yet.
//
// Every phase is timed for the profiler counters (GetPlayerLoopTimings).
//
// Main thread only.

// The phases of one frame in the order they run. The four fixed-step phases
// run once per fixed step (zero or more times a frame); a phase whose
// condition does not hold (not playing, no valid device, no fixed step) does
// not run at all.
enum PlayerLoopPhase
{
    kPlayerLoopCursor,              // cursor inside the screen
    kPlayerLoopPresent,             // presentation of the previous frame
    kPlayerLoopBeginFrame,          // the graphics device's frame begins
    kPlayerLoopTime,                // the time manager's frame
    kPlayerLoopLoading,             // web streams and asynchronous loading
    kPlayerLoopFrameCount,          // stale culling records, the frame count
    kPlayerLoopCollectCaches,       // temporary render textures, text-mesh caches
    kPlayerLoopInput,               // input processing (playing only)
    kPlayerLoopDelayedFrameStart,   // delayed calls, mask 4
    kPlayerLoopPausedFixedStep,     // physics while the time scale is 0
    kPlayerLoopBeforeFixedStep,     // physics, once before the first fixed step
    kPlayerLoopFixedAudio,          // audio sources' fixed update
    kPlayerLoopFixedBehaviours,     // fixed-update behaviours
    kPlayerLoopFixedAnimation,      // animations of a fixed step
    kPlayerLoopFixedPhysics,        // the physics step
    kPlayerLoopDelayedFixedStep,    // delayed calls, mask 1
    kPlayerLoopAfterFixedSteps,     // physics, after all fixed steps
    kPlayerLoopGUIEvents,           // queued GUI events
    kPlayerLoopBehaviours,          // update behaviours
    kPlayerLoopDelayedAfterUpdate,  // delayed calls, mask 2
    kPlayerLoopAnimation,           // animations of the frame
    kPlayerLoopPhysicsAfterUpdate,  // physics per frame
    kPlayerLoopNetwork,             // network manager, master server
    kPlayerLoopLateBehaviours,      // late-update behaviours
    kPlayerLoopDelayedAfterLate,    // delayed calls, mask 2 again
    kPlayerLoopAudio,               // audio
    kPlayerLoopParticles,           // particle emitters
    kPlayerLoopBeforeRendering,     // physics before rendering
    kPlayerLoopSceneUpdates,        // queued renderer scene updates
    kPlayerLoopSkinning,            // skinned meshes
    kPlayerLoopScriptMessages,      // queued native-to-script messages
    kPlayerLoopUpdateManager,       // the update manager's behaviours
    kPlayerLoopRenderCameras,       // off-screen and on-screen cameras
    kPlayerLoopGUIRepaint,          // the immediate-mode GUI's repaint
    kPlayerLoopDelayedEndOfFrame,   // delayed calls, mask 32
    kPlayerLoopIntermediateRenderers, // this frame's intermediate renderers cleared
    kPlayerLoopScreenshot,          // a pending screenshot
    kPlayerLoopEndFrame,            // the graphics device's frame ends
    kPlayerLoopResolution,          // a requested screen resolution
    kPlayerLoopInputEndFrame,       // input post-frame work
    kPlayerLoopTemporaryMemory,     // the per-frame arena rewound
    kPlayerLoopPhaseCount
};

// The phase's name as the profiler shows it, "" for a value out of range.
const char* GetPlayerLoopPhaseName(int phase);

// Runs one frame; always returns true. With suppressPresentation the cursor
// state is not updated, the previous frame is not presented and no camera is
// rendered; with render false the physics before-rendering hook, skinning and
// rendering are skipped. The shell passes (false, true). A call made while a
// frame is running logs "PlayerLoop called recursively!" and returns at once.
bool PlayerLoop(bool suppressPresentation, bool render);

// Tells the screen manager whether the input manager's cursor position lies
// within the screen (0 <= x <= width, 0 <= y <= height, pixels).
void UpdateCursorInsideScreen();

// The profiler counters: how long each phase took in the last completed
// frame (seconds, summed over the fixed steps) and how often it ran. Zero for
// a phase that did not run.
struct PlayerLoopTimings
{
    double seconds[kPlayerLoopPhaseCount] = {};
    int runs[kPlayerLoopPhaseCount] = {};
};
const PlayerLoopTimings& GetPlayerLoopTimings();

// Called as each phase starts, before it is timed; for tests and tracing.
// Null removes it. Main thread.
typedef void (*PlayerLoopPhaseCallback)(PlayerLoopPhase phase);
void SetPlayerLoopPhaseCallback(PlayerLoopPhaseCallback callback);

// Tests only: the loop as at process start (the next frame is the first).
void ResetPlayerLoopForTests();
