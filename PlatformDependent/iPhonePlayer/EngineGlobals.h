#pragma once

// The engine's shared globals as every program finds them when main starts:
// the script random generator, the instance-ID map (0x20000 buckets), the
// shader property names and keywords the renderer looks up by fixed id, the
// GUI clip state and the screen manager (480 x 320, orientation 1, no file
// read). One function gives them their values in one fixed order, so the
// linker's order of the engine's files does not matter; the globals it
// makes are destroyed once at exit, in reverse order.
//
// Main thread (before main, or at the start of a program).

// Does the start-up work once; later calls do nothing.
void InitializeEngineGlobals();
bool AreEngineGlobalsInitialized();

// One per program, in the file of its main: its construction runs before
// main.
struct EngineGlobalsAtStartup
{
    EngineGlobalsAtStartup() { InitializeEngineGlobals(); }
};
