#include "Runtime/Mono/NativeCrashHandler.h"

#include <execinfo.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <iterator>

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

    // The stack goes beside it for whoever reads the crash; its symbols are
    // the dynamic ones (the player exports few), enough with addr2line.
    void* frames[64];
    const int count = ::backtrace(frames, static_cast<int>(std::size(frames)));
    static const char kHeading[] = "Native stack of the crash:\n";
    WriteAll(STDERR_FILENO, kHeading, sizeof(kHeading) - 1);
    ::backtrace_symbols_fd(frames, count, STDERR_FILENO);
}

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

void OnFatalSignal(int number, siginfo_t* info, void* context)
{
    size_t index = 0;
    while (index < kFatalSignalCount && kFatalSignals[index].number != number)
        ++index;
    if (index == kFatalSignalCount)
        EndWithSignal(number);
    LogCrash(kFatalSignals[index], info);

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

    for (size_t i = 0; i < kFatalSignalCount; ++i)
    {
        struct sigaction action = {};
        action.sa_sigaction = &OnFatalSignal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        ::sigaction(kFatalSignals[i].number, &action, &gPrevious[i]);
    }
}
