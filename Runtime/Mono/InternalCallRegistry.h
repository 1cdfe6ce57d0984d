#pragma once

// The engine's internal calls: native functions that the managed scripting API
// calls by name. Each binding source file (Runtime/Export/Generated/...) keeps one
// table of its calls; this file knows every table and registers them all.
//
// Calling convention of the entries: arguments of value types (vectors,
// quaternions, matrices, ...) arrive by reference; a value-type result is written
// through a trailing reference, except where the managed declaration returns it
// directly.

#include <span>
#include <vector>

struct InternalCall
{
    const char* name;     // "QuarnEngine.Class::Method"
    const void* function; // the native function
};

typedef std::span<const InternalCall> InternalCallTable;

// Registers every entry of every table with mono_add_internal_call. Call once on the
// main thread, after the managed runtime is initialised and before managed code that
// uses the calls runs.
void RegisterAllInternalCalls();

// Every entry of every table, in registration order (for checks and tools).
std::vector<InternalCall> GetAllInternalCalls();
