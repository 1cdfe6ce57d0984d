#pragma once

// A run that a touch script drives (QUARN_TOUCH_SCRIPT) goes the same way
// every time: frames follow each other without sleeping, each moving the
// platform clock (a VirtualClock) on by exactly one frame period, and a frame
// begins only once the work started before it is done (PendingWork.h, web
// requests), so answers land in the same frame every run. The engine side
// (the application delegate) reads the seed and puts its own clock and
// generators on the run.
//
// Threads: main thread, except where a function says otherwise.

#include <cstdint>

class Application;

// Seconds; the frame period of a scripted run.
constexpr double kScriptedFramePeriod = 1.0 / 60.0;
// Real seconds a frame waits for pending work, unless the run is given
// another bound, before the run stops with an error that names the work: an
// answer that came later would land in another frame than on other runs.
constexpr double kScriptedPendingWorkTimeout = 30.0;

// Called by the platform's entry before the delegate is made: installs the
// run's VirtualClock as the platform clock (until EndScriptedRun).
void BeginScriptedRun(uint32_t seed, double pendingWorkSeconds = kScriptedPendingWorkTimeout);
void EndScriptedRun();
// Whether the run stopped because work outlived the bound; its exit code
// is then 1. Any thread.
bool ScriptedRunFailed();

// Any thread.
bool IsScriptedRun();
uint32_t GetScriptedRunSeed();
// The platform clock's seconds (0 at the start of the run); a real-clock
// function for the engine's time manager.
double GetScriptedRunSeconds();

// At the start of each frame: the platform clock moves on by one period.
void AdvanceScriptedFrame();

// The pacing thread, before it asks for a frame: waits (sleeping in real
// time, the main thread serving the work meanwhile) until no work is
// pending. Past the run's bound it prints an error naming the work still
// pending, ends the application and returns false; false too when the
// application no longer runs posted work.
bool WaitForScriptedWork(Application& app);

// The main thread, in a frame, before the messages that native code posted
// are delivered to scripts: waits (sleeping in real time) until the pending
// work is done, so the answer to a request that this frame's scripts made
// arrives in this frame on every run, however fast it came. Past the run's
// bound it prints an error naming the work and ends the application after
// this frame. Does nothing outside a scripted run.
void WaitForScriptedFrameWork();
