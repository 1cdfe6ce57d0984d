// Linked into every test executable and the managed test runner of the thread
// checker's build only (QUARN_TSAN, see cmake/Quarn.cmake): a test process
// that starts the embedded managed runtime steps aside there, before the
// runtime starts, and says why; CTest counts it as skipped.
//
// Why: under the thread checker a process that runs the runtime's collector
// can stop for good, at a random point and in any such process (the managed
// suites, the in-process players, the scripting suites alike; each passes
// alone most times). The collector stops the world by signalling each of the
// runtime's threads; the checker holds a signal back until the thread leaves
// a call it intercepts, and delivers it at once only inside calls it knows
// may block. A runtime thread waiting for the collector's own lock, or on the
// runtime's semaphores and conditions (which the suppressions let pass the
// checker), never takes the signal, and the collector waits for it forever
// (every thread's stack of a stopped run shows it). When the signal does come
// late, the checker's one saved signal mask per thread can leave the thread
// with every signal blocked, so the next collection waits again, or the
// runtime's fault signal for a null reference kills the process. None of the
// checker's options changes when it delivers signals, and the runtime's other
// ways of stopping threads wait for a safe point that the engine's loading
// thread, attached while it waits for the main thread, never reaches.
// Slicing the runtime's waits so that the held signal gets through was tried:
// one run in twelve still stopped, with a thread's signals all blocked.
//
// What still runs under the checker: every native test whose process does
// not start the runtime (the engine's threads, the job queues, the loading
// thread, the script message queue's native side, audio, networking), and
// the players that tests start as processes of their own. Every stepped-aside
// test runs in every other build, the address checker's included.
//
// The runtime is started through one of its two entry points; this
// executable's own definitions of them take the place of the runtime
// library's (an executable's symbols come first), so no engine code knows.

#include <cstdio>
#include <cstdlib>

struct _MonoDomain;

namespace
{
// CTest's usual code for a test that did not run (SKIP_RETURN_CODE).
constexpr int kSteppedAsideExitCode = 77;

int (*gExitCode)() = nullptr;

[[noreturn]] void StepAside()
{
    std::fprintf(stderr,
        "Stepping aside: this process starts the managed runtime, whose collector can stop for good "
        "under the thread checker (the reason is in cmake/ThreadCheckerStepAside.cpp)\n");
    std::fflush(nullptr);
    // Nothing is torn down: the process is in the middle of a test, and any
    // thread it started may hold what a destructor would want.
    std::_Exit(gExitCode != nullptr ? gExitCode() : kSteppedAsideExitCode);
}
}

// The test entry's answer for the exit code: a process whose earlier tests
// failed must fail, not step aside.
void SetThreadCheckerStepAsideExitCode(int (*exitCode)())
{
    gExitCode = exitCode;
}

extern "C" _MonoDomain* mono_jit_init(const char*)
{
    StepAside();
}

extern "C" _MonoDomain* mono_jit_init_version(const char*, const char*)
{
    StepAside();
}
