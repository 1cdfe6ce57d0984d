#include "Runtime/Mono/NativeCrashHandler.h"

#include "Platform/App/NativeStack.h"

#include <execinfo.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUARN_CRASH_UNDER_ADDRESS_CHECKER 1
#endif
#if __has_feature(thread_sanitizer)
#define QUARN_CRASH_UNDER_THREAD_CHECKER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QUARN_CRASH_UNDER_ADDRESS_CHECKER 1
#endif
#if defined(__SANITIZE_THREAD__)
#define QUARN_CRASH_UNDER_THREAD_CHECKER 1
#endif
#if defined(QUARN_CRASH_UNDER_ADDRESS_CHECKER)
#include <sanitizer/common_interface_defs.h>
#endif

namespace
{
const char kSourceFile[] = "Runtime/Mono/NativeCrashHandler.cpp";

struct FatalSignal
{
    int number;
    const char* name;
    const char* meaning;
};

constexpr FatalSignal kFatalSignals[] = {
    { SIGSEGV, "SIGSEGV", "segmentation fault" },
    { SIGBUS, "SIGBUS", "bus error" },
    { SIGILL, "SIGILL", "illegal instruction" },
    { SIGFPE, "SIGFPE", "arithmetic exception" },
    { SIGABRT, "SIGABRT", "abort" },
};
constexpr size_t kFatalSignalCount = std::size(kFatalSignals);

// Written once, before any handler can run; read only by the handler.
struct sigaction gPrevious[kFatalSignalCount];
std::atomic<bool> gInstalled { false };

// How long the stack's names may take. Naming is not async-signal-safe (see
// NameTheFrames): past this the frames left are written unnamed and the
// process ends as it would have.
constexpr unsigned kNamingSeconds = 3;

// The naming runs on a stack of its own: a crash may come on a signal stack
// of a few pages (the managed runtime's, which hands its crashes on here), or
// from a thread whose own stack ran out. Reserved at install, touched only at
// a crash. The address checker tracks the stacks a thread runs on and is
// told of each switch; the thread checker has no such notice, and names on
// the signal's stack.
constexpr size_t kNamingStackBytes = 1 << 20;
void* gNamingStack = nullptr;
#if defined(QUARN_CRASH_UNDER_ADDRESS_CHECKER)
// The handler's stack, as the address checker gives it on the switch.
const void* gHandlerStackBottom = nullptr;
size_t gHandlerStackSize = 0;
#endif

// The crash being reported: the thread that reports it (0 before any), its
// signal, and its stack as walked, with how many frames are out.
std::atomic<long> gReportingThread { 0 };
int gCrashSignal = 0;
void* gFrames[64];
int gFrameCount = 0;
int gFirstFrame = 0;
std::atomic<int> gFramesWritten { 0 };
ucontext_t gHandlerContext;
ucontext_t gNamingContext;

// The signal's default action ends the process as the crash would have: a
// handler that returned would only be entered again by the same fault.
[[noreturn]] void EndWithSignal(int number)
{
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(number, &fallback, nullptr);
    ::raise(number);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, number);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::_exit(128 + number);
}

// Only write(2): the crashed thread may hold any lock of stdio or the heap.
void WriteAll(int descriptor, const char* text, size_t length)
{
    while (length > 0)
    {
        const ssize_t written = ::write(descriptor, text, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        text += written;
        length -= static_cast<size_t>(written);
    }
}

// A line built on the handler's stack, written with one call so that lines of
// other threads do not split it.
class CrashLine
{
public:
    void Append(const char* text)
    {
        while (*text != '\0' && m_Length < sizeof(m_Text))
            m_Text[m_Length++] = *text++;
    }

    void AppendNumber(uintptr_t value, unsigned base)
    {
        char digits[2 * sizeof(uintptr_t) + 1];
        size_t count = 0;
        do
        {
            digits[count++] = "0123456789abcdef"[value % base];
            value /= base;
        } while (value != 0);
        while (count > 0 && m_Length < sizeof(m_Text))
            m_Text[m_Length++] = digits[--count];
    }

    void WriteTo(int descriptor) const { WriteAll(descriptor, m_Text, m_Length); }

private:
    char m_Text[512];
    size_t m_Length = 0;
};

// Where the signal came from: the address of a fault the kernel reported, or
// the process that sent it when that was another.
void AppendOrigin(CrashLine& line, int number, const siginfo_t* info)
{
    if (info == nullptr)
        return;
    if (info->si_code > 0 && number != SIGABRT)
    {
        line.Append(" at address 0x");
        line.AppendNumber(reinterpret_cast<uintptr_t>(info->si_addr), 16);
    }
    else if (info->si_code <= 0 && info->si_pid != ::getpid())
    {
        line.Append(" sent by process ");
        line.AppendNumber(static_cast<uintptr_t>(info->si_pid), 10);
    }
}

void LogCrash(const FatalSignal& fatal, const siginfo_t* info)
{
    CrashLine line;
    line.Append("Native crash: ");
    line.Append(fatal.name);
    line.Append(" (");
    line.Append(fatal.meaning);
    line.Append(")");
    AppendOrigin(line, fatal.number, info);
    line.Append("; the process ends\n \n(Filename: ");
    line.Append(kSourceFile);
    line.Append(" Line: ");
    line.AppendNumber(__LINE__, 10);
    line.Append(")\n\n");
    line.WriteTo(STDOUT_FILENO);
}

// The frames the walk found that the handler's own frames precede: from the
// one the signal interrupted, found by its exact address. All of them when
// it is not among them.
int FirstFrameOfTheCrash(void* const* frames, int count, const void* context)
{
    uintptr_t interrupted = 0;
#if defined(__x86_64__)
    if (context != nullptr)
        interrupted = static_cast<uintptr_t>(static_cast<const ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    if (context != nullptr)
        interrupted = static_cast<uintptr_t>(static_cast<const ucontext_t*>(context)->uc_mcontext.pc);
#endif
    for (int i = 0; i < count; ++i)
    {
        if (reinterpret_cast<uintptr_t>(frames[i]) == interrupted)
            return i;
    }
    return 0;
}

// One line per frame: "  #0 0x5581a2c3d4e5 Foo::Bar(int) at Runtime/Foo.cpp:42
// (quarn-player)". Not async-signal-safe: libdw allocates and opens the
// modules' files, and names are demangled on the heap. That is why it comes
// after the line that names the signal, which is out whatever happens here;
// and a lock the crashed thread holds (the heap's, the loader's) would hold
// it forever, so the watchdog (OnNamingTooLong) ends the report after
// kNamingSeconds with the frames left unnamed. A fault inside it ends the
// process with the crash's own signal (OnFatalSignal).
void NameTheFrames()
{
    const NativeStackNames names;
    if (!names.IsAvailable())
    {
        static const char kNoNames[] = "  (no function names: libdw.so.1, from Debian's libdw1, could not be opened)\n";
        WriteAll(STDERR_FILENO, kNoNames, sizeof(kNoNames) - 1);
        return;
    }
    for (int i = gFirstFrame; i < gFrameCount; ++i)
    {
        const uintptr_t address = reinterpret_cast<uintptr_t>(gFrames[i]);
        // The interrupted frame's address is the faulting instruction's;
        // every other is one a call returns to.
        const bool returnAddress = !(i == gFirstFrame && gFirstFrame > 0);
        const NativeFrameName name = names.Name(address, returnAddress);
        char text[768];
        int length = std::snprintf(text, sizeof(text), "  #%d 0x%lx %s", i - gFirstFrame, static_cast<unsigned long>(address),
                                   name.function[0] != '\0' ? name.function : "??");
        if (name.line > 0 && length < static_cast<int>(sizeof(text)))
            length += std::snprintf(text + length, sizeof(text) - length, " at %s:%d", name.file, name.line);
        if (length < static_cast<int>(sizeof(text)))
            length += std::snprintf(text + length, sizeof(text) - length, " (%s)\n",
                                    name.module[0] != '\0' ? name.module : "in no module: generated code");
        if (length >= static_cast<int>(sizeof(text)))
        {
            length = static_cast<int>(sizeof(text)) - 1;
            text[length - 1] = '\n';
        }
        WriteAll(STDERR_FILENO, text, static_cast<size_t>(length));
        gFramesWritten.store(i + 1);
    }
}

void NameTheFramesOnTheNamingStack()
{
#if defined(QUARN_CRASH_UNDER_ADDRESS_CHECKER)
    __sanitizer_finish_switch_fiber(nullptr, &gHandlerStackBottom, &gHandlerStackSize);
#endif
    NameTheFrames();
#if defined(QUARN_CRASH_UNDER_ADDRESS_CHECKER)
    // Back to the handler's stack, this one's work done for good.
    __sanitizer_start_switch_fiber(nullptr, gHandlerStackBottom, gHandlerStackSize);
#endif
}

// Ends a naming that waits too long, from whichever thread takes the alarm.
void OnNamingTooLong(int)
{
    static const char kLate[] = "  (the names did not come in time; the frames left, unnamed:)\n";
    WriteAll(STDERR_FILENO, kLate, sizeof(kLate) - 1);
    const int written = gFramesWritten.load();
    if (written < gFrameCount)
        ::backtrace_symbols_fd(gFrames + written, gFrameCount - written, STDERR_FILENO);
    EndWithSignal(gCrashSignal);
}

// The stack goes beside the line for whoever reads the crash, named where
// the modules allow.
void LogStack(const void* context)
{
    gFrameCount = ::backtrace(gFrames, static_cast<int>(std::size(gFrames)));
    gFirstFrame = FirstFrameOfTheCrash(gFrames, gFrameCount, context);
    gFramesWritten.store(gFirstFrame);
    static const char kHeading[] = "Native stack of the crash:\n";
    WriteAll(STDERR_FILENO, kHeading, sizeof(kHeading) - 1);

    struct sigaction watchdog = {};
    watchdog.sa_handler = &OnNamingTooLong;
    sigemptyset(&watchdog.sa_mask);
    ::sigaction(SIGALRM, &watchdog, nullptr);
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    ::pthread_sigmask(SIG_UNBLOCK, &alarm, nullptr);
    ::alarm(kNamingSeconds);

    bool named = false;
    if (gNamingStack != nullptr && ::getcontext(&gNamingContext) == 0)
    {
        gNamingContext.uc_stack.ss_sp = gNamingStack;
        gNamingContext.uc_stack.ss_size = kNamingStackBytes;
        gNamingContext.uc_link = &gHandlerContext;
        ::makecontext(&gNamingContext, &NameTheFramesOnTheNamingStack, 0);
#if defined(QUARN_CRASH_UNDER_ADDRESS_CHECKER)
        void* handlerFakeStack = nullptr;
        __sanitizer_start_switch_fiber(&handlerFakeStack, gNamingStack, kNamingStackBytes);
#endif
        named = ::swapcontext(&gHandlerContext, &gNamingContext) == 0;
#if defined(QUARN_CRASH_UNDER_ADDRESS_CHECKER)
        __sanitizer_finish_switch_fiber(handlerFakeStack, nullptr, nullptr);
#endif
    }
    if (!named)
        NameTheFrames();
    ::alarm(0);
}

void OnFatalSignal(int number, siginfo_t* info, void* context)
{
    size_t index = 0;
    while (index < kFatalSignalCount && kFatalSignals[index].number != number)
        ++index;
    if (index == kFatalSignalCount)
        EndWithSignal(number);

    // One report at a time: a fault inside the report (its naming) ends the
    // process with the first crash's signal; another thread's crash waits
    // for the report under way, which ends the process.
    const long self = ::syscall(SYS_gettid);
    long reporting = 0;
    if (!gReportingThread.compare_exchange_strong(reporting, self))
    {
        if (reporting == self)
            EndWithSignal(gCrashSignal);
        for (;;)
            ::pause();
    }
    gCrashSignal = number;
    LogCrash(kFatalSignals[index], info);
    LogStack(context);

    const struct sigaction& previous = gPrevious[index];
    if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr)
        previous.sa_sigaction(number, info, context);
    else if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN)
        previous.sa_handler(number);
    EndWithSignal(number);
}
} // namespace

void InstallNativeCrashHandler()
{
    if (gInstalled.exchange(true))
        return;
    // The first stack walk loads the unwinder, which allocates: done here, so
    // the handler's walk does not.
    void* frame = nullptr;
    ::backtrace(&frame, 1);
#if !defined(QUARN_CRASH_UNDER_THREAD_CHECKER)
    void* stack = ::mmap(nullptr, kNamingStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    gNamingStack = stack != MAP_FAILED ? stack : nullptr;
#endif

    for (size_t i = 0; i < kFatalSignalCount; ++i)
    {
        struct sigaction action = {};
        action.sa_sigaction = &OnFatalSignal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        ::sigaction(kFatalSignals[i].number, &action, &gPrevious[i]);
    }
}
