// The player's entry point. The bundle is the folder that holds this
// executable; the game's data is its "Data" folder.

#include "Platform/App/ApplicationMain.h"
#include "Platform/App/HugePageHeap.h"
#include "PlatformDependent/iPhonePlayer/AppController.h"
#include "PlatformDependent/iPhonePlayer/EngineGlobals.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/NativeCrashHandler.h"

#include <cstdio>

namespace
{
// Before every other initializer of the player (the instance-ID table is the
// first large block): the heap's first growth is the part in huge pages. The
// heap holds about 25 MiB at the first frame; the reserve stays below the
// 64 MiB of free heap that the runtime's heap settings keep (BaseAllocator.cpp),
// so it is never given back.
struct HugePageHeapAtStartup
{
    HugePageHeapAtStartup() { ReserveHugePageHeap(std::size_t(48) << 20); }
};
__attribute__((init_priority(101))) const HugePageHeapAtStartup gHugePageHeapAtStartup;
} // namespace

// The engine's globals hold their start-up values before main runs.
const EngineGlobalsAtStartup gEngineGlobalsAtStartup;

int main(int argc, char** argv)
{
    // Before the platform layer starts its first thread: a crash anywhere in
    // the start (the driver's set-up beside the runtime's) is named too, and
    // the runtime's options are in the environment before the driver's
    // set-up thread reads it.
    InstallNativeCrashHandler();
    PrepareMonoRuntimeEnvironment();
    // Precompiled managed code lies beside the assemblies, where the runtime
    // finds it as they load: no modules are linked in to hand it first.
    std::fprintf(stderr, "-> registered mono modules\n");
    return ApplicationMain(argc, argv, [] { return std::make_unique<AppController>(); });
}
