// A native crash in a process that runs the managed runtime (this one: the
// environment started it as the player does) ends that process within
// seconds, killed by the signal, with a line that names it; a fault in
// managed code is still the runtime's, a NullReferenceException.

#include "Runtime/Mono/Tests/ScriptingTestEnvironment.h"

#include <gtest/gtest.h>

#include <mono/metadata/appdomain.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/class.h>
#include <mono/metadata/debug-helpers.h>
#include <mono/metadata/object.h>

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace NativeCrashHandlerTests
{
struct ChildEnd
{
    bool timedOut = false;
    int exitCode = -1; // -1 when it did not exit
    int signal = 0;
    double seconds = 0.0;
    std::string out;
    std::string err;
};

// Runs `crash` in a child of this process (the runtime's handlers and the
// engine's are inherited), its standard output and standard error collected,
// for at most `boundSeconds`; a child still alive then is killed.
ChildEnd RunCrashingChild(void (*crash)(), double boundSeconds)
{
    ChildEnd end;
    int out[2];
    if (::pipe(out) != 0)
        return end;
    FILE* err = std::tmpfile();
    if (err == nullptr)
        return end;
    std::fflush(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(::fileno(err), STDERR_FILENO);
        ::close(out[0]);
        crash();
        ::_exit(0);
    }
    ::close(out[1]);
    if (pid < 0)
    {
        ::close(out[0]);
        return end;
    }
    const auto deadline = start + std::chrono::duration<double>(boundSeconds);
    pollfd readable = { out[0], POLLIN, 0 };
    for (;;)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
        {
            end.timedOut = true;
            ::kill(pid, SIGKILL);
            break;
        }
        if (::poll(&readable, 1, static_cast<int>(left)) <= 0)
            continue;
        char buffer[4096];
        const ssize_t count = ::read(out[0], buffer, sizeof(buffer));
        if (count <= 0)
            break;
        end.out.append(buffer, static_cast<size_t>(count));
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    end.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (WIFEXITED(status))
        end.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        end.signal = WTERMSIG(status);
    std::rewind(err);
    char buffer[4096];
    for (size_t count; (count = std::fread(buffer, 1, sizeof(buffer), err)) > 0;)
        end.err.append(buffer, count);
    std::fclose(err);
    return end;
}

// A real fault, from a page that refuses every touch. Never inlined: the
// crash's stack names it.
[[gnu::noinline]] void TouchForbiddenPage()
{
    void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
}

void FaultOnAThreadTheRuntimeDoesNotKnow()
{
    std::thread(&TouchForbiddenPage).join();
}

[[gnu::noinline]] void Abort()
{
    std::abort();
    asm volatile("");
}

// The C library prints the heap's statistics while it holds the heap's lock;
// a standard error that faults as it is written to crashes there, as a crash
// in the heap's own checks of a damaged block does. A crash report that
// allocated (or forked) would wait for that lock forever.
void FaultHoldingTheHeapLock()
{
    cookie_io_functions_t faulting = {};
    faulting.write = [](void*, const char*, size_t) -> ssize_t {
        TouchForbiddenPage();
        return 0;
    };
    FILE* stream = ::fopencookie(nullptr, "w", faulting);
    std::setvbuf(stream, nullptr, _IONBF, 0);
    stderr = stream;
    ::malloc_stats();
}

TEST(NativeCrash, EndsTheProcessAtOnceKilledByTheSignalThatItNames)
{
    struct Case
    {
        const char* name;
        void (*crash)();
        int signal;
        const char* logged;
        // The test's function the stack names, and whether on its first
        // frame (a fault's; an abort's first are the C library's). Null
        // where the naming may not finish: with the heap's lock held it
        // waits until the watchdog ends it, and only the bound is checked.
        const char* namedFunction;
        bool onTheFirstFrame;
    };
    const Case cases[] = {
        { "a fault on the runtime's main thread", &TouchForbiddenPage, SIGSEGV, "Native crash: SIGSEGV (segmentation fault) at address 0x",
          "NativeCrashHandlerTests::TouchForbiddenPage()", true },
        { "a fault on a thread the runtime does not know", &FaultOnAThreadTheRuntimeDoesNotKnow, SIGSEGV,
          "Native crash: SIGSEGV (segmentation fault) at address 0x", "NativeCrashHandlerTests::TouchForbiddenPage()", true },
        { "an abort", &Abort, SIGABRT, "Native crash: SIGABRT (abort); the process ends", "NativeCrashHandlerTests::Abort()", false },
#if !defined(__SANITIZE_ADDRESS__)
        // The address checker's heap prints its statistics without a lock.
        { "a fault while the heap's lock is held", &FaultHoldingTheHeapLock, SIGSEGV, "Native crash: SIGSEGV (segmentation fault) at address 0x",
          nullptr, false },
#endif
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.name);
        const ChildEnd end = RunCrashingChild(each.crash, 30.0);
        ASSERT_FALSE(end.timedOut) << end.out;
        EXPECT_LT(end.seconds, 10.0) << end.out;
        EXPECT_NE(end.out.find(each.logged), std::string::npos) << end.out;
        EXPECT_NE(end.out.find("; the process ends\n \n(Filename: Runtime/Mono/NativeCrashHandler.cpp Line: "), std::string::npos) << end.out;
        EXPECT_NE(end.err.find("Native stack of the crash:\n"), std::string::npos) << end.err;
        if (each.namedFunction != nullptr)
        {
            const size_t named = end.err.find(std::string(" ") + each.namedFunction);
            ASSERT_NE(named, std::string::npos) << end.err;
            if (each.onTheFirstFrame)
            {
                EXPECT_EQ(end.err.rfind("  #0 0x", named), end.err.rfind('\n', named) + 1) << end.err;
            }
            // The stack starts where the crash came: the handler's frames are left out.
            EXPECT_EQ(end.err.find("OnFatalSignal"), std::string::npos) << end.err;
        }
#if defined(__SANITIZE_ADDRESS__)
        // The address checker reports a fault itself after the line, and
        // ends the process with its exit code.
        const bool checkerEnds = each.signal == SIGSEGV;
#else
        const bool checkerEnds = false;
#endif
        if (checkerEnds)
            EXPECT_NE(end.exitCode, 0) << end.out;
        else
            EXPECT_EQ(end.signal, each.signal) << end.out;
    }
}

TEST(NativeCrash, AFaultInManagedCodeIsStillANullReferenceException)
{
    MonoDomain* domain = mono_domain_get();
    const std::string path = std::string(QUARN_TEST_ASSEMBLY_DIR) + "/MonoSmokeProbe.dll";
    MonoAssembly* assembly = mono_domain_assembly_open(domain, path.c_str());
    ASSERT_NE(assembly, nullptr) << path;
    MonoMethodDesc* desc = mono_method_desc_new("QuarnEngine.SmokeProbe:LengthOf(string)", true);
    MonoMethod* lengthOf = mono_method_desc_search_in_image(desc, mono_assembly_get_image(assembly));
    mono_method_desc_free(desc);
    ASSERT_NE(lengthOf, nullptr);

    void* noText[] = { nullptr };
    MonoObject* exception = nullptr;
    mono_runtime_invoke(lengthOf, nullptr, noText, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_STREQ(mono_class_get_name(mono_object_get_class(exception)), "NullReferenceException");

    // The process goes on: managed code still runs.
    void* someText[] = { mono_string_new(domain, "four") };
    MonoObject* boxed = mono_runtime_invoke(lengthOf, nullptr, someText, &exception);
    ASSERT_EQ(exception, nullptr);
    EXPECT_EQ(*static_cast<int*>(mono_object_unbox(boxed)), 4);
}
} // namespace NativeCrashHandlerTests
