#pragma once

// What a native crash does to the process: a fault, a bus error, an illegal
// instruction, a division trap or an abort outside managed code logs one
// error line in the engine's format that names the signal (to standard
// output), then the native stack on standard error, a frame a line with its
// function, and its file and line where the module has line tables
// (Platform/App/NativeStack.h), and ends the process, killed by that signal.
//
// The line comes first and is async-signal-safe: built on the handler's
// stack and written with write(2), it is out whatever the crash left behind.
// Naming the frames is not safe (libdw allocates and opens files): the crash
// may have come while its thread held the C heap's lock or the loader's, and
// then the naming would wait forever. It runs under a watchdog: after a few
// seconds the frames not yet named are written unnamed and the process ends
// as it would have. That is acceptable at a crash: the process is ending
// anyway, the one line that must be out is out before any unsafe step, and
// the worst case costs the names and those seconds, never the report or the
// signal the process ends with. Nothing else runs: no stdio stream is
// written to and no process is started.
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
