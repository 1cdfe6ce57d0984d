#include "Platform/Base/StartupStepLine.h"

#include <malloc.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace
{
double BootSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The process's start in seconds since boot, from /proc (clock ticks, so to
// 10 ms on most kernels); the first mark's time when it cannot be read.
double ProcessStartSeconds()
{
    std::FILE* file = std::fopen("/proc/self/stat", "r");
    if (file == nullptr)
        return -1.0;
    char line[1024] = {};
    const size_t length = std::fread(line, 1, sizeof(line) - 1, file);
    std::fclose(file);
    line[length] = '\0';
    // The command name may hold spaces: the fields are counted after its ')'.
    const char* field = std::strrchr(line, ')');
    for (int index = 2; field != nullptr && index < 22; ++index)
        field = std::strchr(field + 1, ' ');
    unsigned long long ticks = 0;
    if (field == nullptr || std::sscanf(field + 1, "%llu", &ticks) != 1)
        return -1.0;
    return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}
} // namespace

void PrintStartupStepLine(const char* step)
{
    static const double s_Start = [] {
        const double start = ProcessStartSeconds();
        return start >= 0.0 ? start : BootSeconds();
    }();
    static double s_Previous = s_Start;
    static double s_PreviousCPU = 0.0;
    const double now = BootSeconds();
    // The processor time beside the clock's: on a busy machine the clock
    // also counts the waits for a processor.
    timespec cpu {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    const double cpuSeconds = static_cast<double>(cpu.tv_sec) + static_cast<double>(cpu.tv_nsec) * 1e-9;
    std::printf("Start-up: %-44s at %7.1f ms (+%6.1f ms), processor %7.1f ms (+%6.1f ms)\n", step, (now - s_Start) * 1000.0,
                (now - s_Previous) * 1000.0, cpuSeconds * 1000.0, (cpuSeconds - s_PreviousCPU) * 1000.0);
    // Fresh memory is much of a start's cost (on a virtual machine a first
    // touch of a page can cost more than the work done in it): the page
    // faults show which step touched how much. The heap figure is the native
    // allocator's only; a managed runtime's collected heap is not in it.
    static long s_PreviousFaults = 0;
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const struct mallinfo2 heap = mallinfo2();
    std::printf("          native heap %6.1f MB in use, %6ld page faults (+%ld)\n", static_cast<double>(heap.uordblks + heap.hblkhd) / (1024.0 * 1024.0),
                usage.ru_minflt + usage.ru_majflt, usage.ru_minflt + usage.ru_majflt - s_PreviousFaults);
    std::fflush(stdout);
    s_Previous = now;
    s_PreviousCPU = cpuSeconds;
    s_PreviousFaults = usage.ru_minflt + usage.ru_majflt;
}
