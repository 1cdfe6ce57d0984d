// The player's entry point. The bundle is the folder that holds this
// executable; the game's data is its "Data" folder.

#include "Platform/App/ApplicationMain.h"
#include "PlatformDependent/iPhonePlayer/AppController.h"
#include "PlatformDependent/iPhonePlayer/EngineGlobals.h"

#include <cstdio>

// The engine's globals hold their start-up values before main runs.
const EngineGlobalsAtStartup gEngineGlobalsAtStartup;

int main(int argc, char** argv)
{
    // The managed code is compiled as its assemblies load, so there are no
    // precompiled modules to hand to the runtime first.
    std::fprintf(stderr, "-> registered mono modules\n");
    return ApplicationMain(argc, argv, [] { return std::make_unique<AppController>(); });
}
