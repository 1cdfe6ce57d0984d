// Linked into the executables of the thread checker's build only (QUARN_TSAN,
// see quarn_steps_aside_under_thread_checker in cmake/Quarn.cmake): a test
// process that would start the embedded managed runtime, in itself or in a
// process it started (a player, the data tool, another test process), steps
// aside there, before the runtime starts, and says why; CTest counts it as
// skipped.
//
// Why: under the thread checker a process that runs the runtime's collector
// can stop for good, at a random point and in any such process (the managed
// suites, the scripting suites, the players in a test's process and in their
// own alike; each passes alone most times). The collector stops the world by signalling each of the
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
// Slicing the runtime's waits so that the held signal gets through was
// tried, and a run could still stop with a thread's signals all blocked.
// A player run alone, outside a test, gets through; the players that tests
// start, let run beside test processes that host the runtime, stopped
// whole runs (the player's finalizer thread waiting in the runtime's lock,
// through the checker's lock interceptor, while the collector waited for
// that thread), and the native-crash test failed (the checker's handler
// takes the crash signal first). A preloaded library that slices the
// runtime's lock waits moves every library's lock calls behind itself, so
// the suppressions by library no longer match, and it failed at once on the
// GL driver's locks; it would have to replace only the runtime library's own
// call-table entries. What was measured: MEASURED.md, "The thread checker".
//
// What still runs under the checker: every native test whose process and
// whose own processes do not start the runtime (the engine's threads, the job
// queues, the loading thread, the script message queue's native side, audio,
// networking, the kits). Every stepped-aside test runs in every other build,
// the address checker's included.
//
// How: the runtime is started through one of its two entry points, and the
// executable's own definitions of them take the place of the runtime
// library's (an executable's symbols come first), so no engine code knows.
// A test process (a test executable or the managed test runner) steps aside
// at once. It also names itself to the processes it starts, through the
// environment; a player or the data tool started under it steps aside, tells it
// by a signal, and the test process steps aside too. Run
// outside a test (the data tool in the build), they start the runtime.

#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

struct _MonoDomain;

namespace
{
// CTest's usual code for a test that did not run (SKIP_RETURN_CODE).
constexpr int kSteppedAsideExitCode = 77;
constexpr int kFailedExitCode = 1;
constexpr int kStepAsideSignal = SIGUSR2;
// Not named QUARN_*: the player tests keep the test's own settings of that
// name from the players they start.
const char* const kTestProcessVariable = "THREAD_CHECKER_TEST_PROCESS";
const char* const kStartsTheRuntime =
    "Stepping aside: this process starts the managed runtime, whose collector can stop for good under the "
    "thread checker (the reason is in cmake/ThreadCheckerStepAside.cpp)\n";

// The nearest test process above this one, told when this one steps aside.
pid_t gTestProcess = 0;
volatile sig_atomic_t gTestFailed = 0;

#ifdef QUARN_STEP_ASIDE_TEST_PROCESS
// The skip log's line for what is now running, up to its reason (the CTest
// entry, a tab, the executable or "<executable>:<Suite.Test>" the test entry
// cmake/TestMain.cpp names, a tab), made ready before any step: a step
// writes it from a signal's handler, where nothing may be allocated.
char gSkipLogPath[512];
char gTestEntry[256];
char gSkipLine[512];
size_t gSkipLineLength = 0;

void PrepareSkipLine(const char* what)
{
    const int length = std::snprintf(gSkipLine, sizeof(gSkipLine), "%s\t%s\t", gTestEntry, what);
    gSkipLineLength = length > 0 ? std::min(static_cast<size_t>(length), sizeof(gSkipLine) - 1) : 0;
}

void CopyVariable(const char* name, char* to, size_t size)
{
    const char* value = std::getenv(name);
    if (value != nullptr && std::strlen(value) < size)
        std::strcpy(to, value);
}

void AppendToSkipLog(const char* why)
{
    if (gSkipLogPath[0] == '\0' || gSkipLineLength == 0)
        return;
    char line[sizeof(gSkipLine) + 512];
    std::memcpy(line, gSkipLine, gSkipLineLength);
    size_t length = gSkipLineLength;
    const size_t whyLength = std::min(std::strlen(why), sizeof(line) - length);
    std::memcpy(line + length, why, whyLength);
    length += whyLength;
    const int file = ::open(gSkipLogPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (file < 0)
        return;
    const ssize_t written = ::write(file, line, length);
    (void)written;
    ::close(file);
}

// The test process's own temporary folder (cmake/TestMain.cpp), which its
// entry removes as it ends; a step never gets there, so it removes the
// folder itself, and so the files its unfinished test wrote.
char gTemporaryFolder[512];

// One record of getdents64, read with system calls alone (see below).
struct Entry
{
    unsigned long long inode;
    long long next;
    unsigned short length;
    unsigned char type;
    char name[1];
};

// Removes what the folder open as `folder` holds, then closes it: with
// system calls alone, which a signal's handler may make (no allocation, no
// directory stream). Depth is bounded so a deep tree cannot exhaust the stack.
void EmptyFolder(int folder, int depth)
{
    alignas(8) char entries[4096];
    // A file system may skip an entry when others go while it is read:
    // a second pass takes what the first left.
    for (int pass = 0; pass < 2; ++pass)
    {
        ::syscall(SYS_lseek, folder, 0L, SEEK_SET);
        long got = 0;
        while ((got = ::syscall(SYS_getdents64, folder, entries, sizeof(entries))) > 0)
        {
            for (long offset = 0; offset < got;)
            {
                const Entry* entry = reinterpret_cast<const Entry*>(entries + offset);
                offset += entry->length;
                if (std::strcmp(entry->name, ".") == 0 || std::strcmp(entry->name, "..") == 0)
                    continue;
                if (entry->type == DT_DIR && depth < 32)
                {
                    const int inner =
                        static_cast<int>(::syscall(SYS_openat, folder, entry->name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                    if (inner >= 0)
                        EmptyFolder(inner, depth + 1);
                    ::syscall(SYS_unlinkat, folder, entry->name, AT_REMOVEDIR);
                }
                else
                    ::syscall(SYS_unlinkat, folder, entry->name, 0);
            }
        }
    }
    ::syscall(SYS_close, folder);
}

// The test's other threads go on while one steps aside, and one that is
// writing into the temporary folder (a test that starts two players at once
// is making the second one's folders) would make it anew after its removal.
// Each is parked first, for at most a second, in a handler that never
// returns; the step's exit then ends them all.
std::atomic<int> gParkedThreads { 0 };

int ParkSignal()
{
    return SIGRTMIN + 7;
}

void ParkThisThread(int)
{
    gParkedThreads.fetch_add(1);
    for (;;)
        ::pause();
}

void ParkOtherThreads()
{
    const long self = ::syscall(SYS_gettid);
    const long process = ::syscall(SYS_getpid);
    const int tasks = static_cast<int>(::syscall(SYS_openat, AT_FDCWD, "/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (tasks < 0)
        return;
    int others = 0;
    alignas(8) char entries[4096];
    long got = 0;
    while ((got = ::syscall(SYS_getdents64, tasks, entries, sizeof(entries))) > 0)
    {
        for (long offset = 0; offset < got;)
        {
            const Entry* entry = reinterpret_cast<const Entry*>(entries + offset);
            offset += entry->length;
            long thread = 0;
            for (const char* digit = entry->name; *digit >= '0' && *digit <= '9'; ++digit)
                thread = thread * 10 + (*digit - '0');
            if (thread > 0 && thread != self && ::syscall(SYS_tgkill, process, thread, ParkSignal()) == 0)
                ++others;
        }
    }
    ::syscall(SYS_close, tasks);
    for (int waited = 0; waited < 1000 && gParkedThreads.load() < others; ++waited)
    {
        const timespec millisecond = { 0, 1000000 };
        ::syscall(SYS_nanosleep, &millisecond, nullptr);
    }
}

void RemoveTemporaryFolder()
{
    if (gTemporaryFolder[0] == '\0')
        return;
    ParkOtherThreads();
    const int folder = static_cast<int>(::syscall(SYS_openat, AT_FDCWD, gTemporaryFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder >= 0)
        EmptyFolder(folder, 0);
    ::syscall(SYS_unlinkat, AT_FDCWD, gTemporaryFolder, AT_REMOVEDIR);
}
#endif

pid_t InheritedTestProcess()
{
    const char* value = std::getenv(kTestProcessVariable);
    return value != nullptr ? static_cast<pid_t>(std::atol(value)) : 0;
}

// Signal-safe: it also ends a test process from the signal's handler.
[[noreturn]] void StepAside(const char* why, int exitCode)
{
    if (gTestProcess > 0)
        ::kill(gTestProcess, kStepAsideSignal);
#ifdef QUARN_STEP_ASIDE_TEST_PROCESS
    AppendToSkipLog(why);
    RemoveTemporaryFolder();
#endif
    const ssize_t written = ::write(STDERR_FILENO, why, std::strlen(why));
    (void)written;
    // Nothing is torn down: the process is in the middle of a test, and any
    // thread it started may hold what a destructor would want. The processes
    // the tests start end with it (they ask for it, or lose their input).
    // The exit goes straight to the kernel: the checker's own _exit runs its
    // end-of-process checks, and a thread the interrupted test still owns
    // (one that waits for a child process, say) would be reported as leaked
    // and turn the step into a failure.
    ::syscall(SYS_exit_group, exitCode);
    __builtin_unreachable();
}

#ifdef QUARN_STEP_ASIDE_TEST_PROCESS
// Skipped, unless a test failed before the runtime was to start.
int TestExitCode()
{
    return gTestFailed != 0 ? kFailedExitCode : kSteppedAsideExitCode;
}

void StepAsideForAStartedProcess(int)
{
    StepAside("Stepping aside: a process this test started starts the managed runtime, whose collector can stop for good "
              "under the thread checker (the reason is in cmake/ThreadCheckerStepAside.cpp)\n",
        TestExitCode());
}

const bool gNamedToStartedProcesses = [] {
    gTestProcess = InheritedTestProcess();
    // A process without a test of GoogleTest's (the managed tests' runner)
    // is named by its executable alone.
    CopyVariable("QUARN_SKIP_LOG", gSkipLogPath, sizeof(gSkipLogPath));
    CopyVariable("QUARN_TEST_ENTRY", gTestEntry, sizeof(gTestEntry));
    PrepareSkipLine(program_invocation_short_name);
    struct sigaction action = {};
    action.sa_handler = &StepAsideForAStartedProcess;
    sigemptyset(&action.sa_mask);
    ::sigaction(kStepAsideSignal, &action, nullptr);
    struct sigaction park = {};
    park.sa_handler = &ParkThisThread;
    sigemptyset(&park.sa_mask);
    ::sigaction(ParkSignal(), &park, nullptr);
    ::setenv(kTestProcessVariable, std::to_string(::getpid()).c_str(), 1);
    return true;
}();
#endif
}

#ifdef QUARN_STEP_ASIDE_TEST_PROCESS
// The test entry notes each failure (cmake/TestMain.cpp): a process whose
// test failed before the step must fail, not step aside.
void NoteThreadCheckerTestFailure()
{
    gTestFailed = 1;
}

// Called only when the skip log is kept (QUARN_SKIP_LOG).
void NoteThreadCheckerSkipLine(const char* executable, const char* test)
{
    char what[sizeof(gSkipLine)];
    std::snprintf(what, sizeof(what), "%s:%s", executable, test);
    PrepareSkipLine(what);
}

// Called by the test entry as it starts, before any test.
void NoteThreadCheckerTemporaryFolder(const char* path)
{
    if (std::strlen(path) < sizeof(gTemporaryFolder))
        std::strcpy(gTemporaryFolder, path);
}

extern "C" _MonoDomain* mono_jit_init(const char*)
{
    StepAside(kStartsTheRuntime, TestExitCode());
}

extern "C" _MonoDomain* mono_jit_init_version(const char*, const char*)
{
    StepAside(kStartsTheRuntime, TestExitCode());
}
#else
namespace
{
// Under a test process this one steps aside; otherwise the runtime starts.
template <typename Entry>
Entry RuntimeEntry(const char* name)
{
    gTestProcess = InheritedTestProcess();
    if (gTestProcess > 0)
        StepAside(kStartsTheRuntime, kSteppedAsideExitCode);
    return reinterpret_cast<Entry>(::dlsym(RTLD_NEXT, name));
}
}

extern "C" _MonoDomain* mono_jit_init(const char* file)
{
    using Entry = _MonoDomain* (*)(const char*);
    const Entry entry = RuntimeEntry<Entry>("mono_jit_init");
    return entry != nullptr ? entry(file) : nullptr;
}

extern "C" _MonoDomain* mono_jit_init_version(const char* name, const char* version)
{
    using Entry = _MonoDomain* (*)(const char*, const char*);
    const Entry entry = RuntimeEntry<Entry>("mono_jit_init_version");
    return entry != nullptr ? entry(name, version) : nullptr;
}
#endif
