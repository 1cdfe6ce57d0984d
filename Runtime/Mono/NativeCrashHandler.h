#pragma once

// What a native crash does to the process: a fault, a bus error, an illegal
// instruction, a division trap or an abort outside managed code logs one
// error line in the engine's format that names the signal (to standard
// output, with the native stack after it on standard error) and ends the
// process at once, killed by that signal. Nothing else runs: the crash may
// have come while its thread held the C heap's lock or the loader's, so the
// handler allocates nothing, takes no lock of stdio and starts no process.
//
// The player installs it first thing in main; InitializeMonoRuntime
// installs it too (once a process) before the managed runtime starts and has
// the runtime chain to it: the runtime keeps the faults of managed code (they
// become NullReferenceExceptions) and hands every other crash here instead of
// to its own crash report, whose thread summary (or debugger) can wait forever
// on a lock the crashed thread holds.
//
// A handler that was installed before (a sanitizer's) still runs after the
// line is written. Any thread; installs once per process.
void InstallNativeCrashHandler();
