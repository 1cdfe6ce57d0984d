/*
 * Answers questions about the device by asking the platform layer on first use and serving later
 * calls from file-level variables. The strings go through one helper that takes an empty cache to
 * mean "not asked yet", while the generation has a flag of its own because 0 is a real answer
 * there. The two folder getters bypass this state and ask on each call. ResetSystemInfoCache puts
 * all of the state back to its starting values.
 */
#include "Runtime/Misc/Player/SystemInfo.h"

#include "Platform/App/DeviceIdentity.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
struct Generation
{
    const char* machine;
    int code;
};
// In the order they are tried; the codes are not in table order.
const Generation kGenerations[] = {
    { "iPhone1,1", 1 },
    { "iPhone1,2", 2 },
    { "iPhone2,1", 3 },
    { "iPhone3,1", 8 },
    { "iPod1,1", 4 },
    { "iPod2,1", 5 },
    { "iPod3,1", 6 },
    { "iPod4,1", 9 },
    { "iPad1,1", 7 },
};

bool gGenerationKnown = false;
int gGeneration = 0;
std::string gModel;
std::string gUniqueIdentifier;
std::string gSystemVersion;
std::string gSystemName;

const std::string& Cached(std::string& cache, std::string (*ask)())
{
    if (cache.empty())
        cache = ask();
    return cache;
}
} // namespace

int DeviceGenerationOfMachine(const std::string& machine)
{
    // The whole string has to match, so "iPhone3,1" gives 8 but "iPhone3,2" falls through to 0.
    for (const Generation& generation : kGenerations)
    {
        if (machine == generation.machine)
            return generation.code;
    }
    return 0;
}

int GetDeviceGeneration()
{
    if (gGenerationKnown)
        return gGeneration;
    // Set whatever the lookup finds, so an unlisted machine is not looked up and printed again on
    // the next call.
    gGenerationKnown = true;
    const std::string& machine = GetCurrentDeviceProfile().machine;
    gGeneration = DeviceGenerationOfMachine(machine);
    if (gGeneration == 0)
        ConsolePrintf("UNRECOGNIZED device generation: %s\n", machine.c_str());
    return gGeneration;
}

std::string GetDeviceModel()
{
    return Cached(gModel, [] { return GetCurrentDeviceProfile().model; });
}

std::string GetDeviceUniqueIdentifier()
{
    return Cached(gUniqueIdentifier, &GetPlatformDeviceUniqueIdentifier);
}

std::string GetSystemVersion()
{
    return Cached(gSystemVersion, [] { return GetCurrentDeviceProfile().systemVersion; });
}

std::string GetSystemName()
{
    return Cached(gSystemName, [] { return GetCurrentDeviceProfile().systemName; });
}

std::string GetOperatingSystem()
{
    return GetSystemName() + " " + GetSystemVersion();
}

std::string GetUserDocumentsFolder()
{
    return GetPlatformDocumentsFolder();
}

std::string GetUserCachesFolder()
{
    return GetPlatformCachesFolder();
}

void ResetSystemInfoCache()
{
    gGenerationKnown = false;
    gGeneration = 0;
    gModel.clear();
    gUniqueIdentifier.clear();
    gSystemVersion.clear();
    gSystemName.clear();
}
