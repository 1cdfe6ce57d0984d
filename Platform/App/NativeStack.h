#pragma once

// Names the frames of this process's native stack: the function, and the
// source file and line where the module carries line tables (a build with
// QUARN_DEBUG_INFO=lines or full); the function alone from the symbol table
// where it does not (CI's build, the system's libraries); the module alone for
// code no symbol covers. Through libdw (elfutils), opened on first use, so a
// process that never names a stack never maps it.
//
// Not async-signal-safe: the library allocates, and opens and maps the
// modules' files. The native crash handler uses it only after its own line is
// out, on a stack of its own and under a time limit (NativeCrashHandler.cpp).
// Any thread; one NativeStackNames per thread at a time.

#include <cstdint>

struct Dwfl;

struct NativeFrameName
{
    char function[256] = {}; // demangled; "" when no symbol covers the address
    char file[256] = {}; // as the build recorded it ("Runtime/Mono/Foo.cpp"); "" without line tables
    int line = 0; // 0 without line tables
    char module[128] = {}; // the executable's or library's file name; "" for code in no module
};

class NativeStackNames
{
public:
    // Reads which modules the process has mapped, as they are now.
    NativeStackNames();
    ~NativeStackNames();
    NativeStackNames(const NativeStackNames&) = delete;
    NativeStackNames& operator=(const NativeStackNames&) = delete;

    // False when libdw could not be opened or the process's modules read;
    // Name then answers empty names.
    bool IsAvailable() const { return m_Session != nullptr; }

    // The names at `address`. A return address (every frame of a walk but
    // the one a signal interrupted) is looked up one byte back, inside the
    // call it returns from: the byte it names may already be the next line,
    // or the next function.
    NativeFrameName Name(uintptr_t address, bool returnAddress) const;

private:
    Dwfl* m_Session = nullptr;
};
