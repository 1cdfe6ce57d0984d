/*
 * Answers who the device is from a fixed profile table, the machine ID files and the user's
 * environment variables. The current profile is a global copy, replaced without a lock. The
 * identifier and the folders are worked out afresh on each call, and an empty string passes
 * through each step to mean that the source was missing.
 */
#include "Platform/App/DeviceIdentity.h"

#include "Platform/App/Digest.h"
#include "Platform/Base/WholeFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
// Mixed into the hash so that the identifier is the application's own and
// tells nothing about the machine ID another program might hash.
const char* const kIdentifierSalt = "quarn-device-identifier:";

// The first row doubles as the default and as the base for unknown machines, so its position
// matters.
const DeviceProfile kProfiles[] = {
    { "iPhone3,1", "iPhone", "iPhone OS", "4.1", 2.0f },
    { "iPhone2,1", "iPhone", "iPhone OS", "4.0", 1.0f },
    { "iPod4,1", "iPod touch", "iPhone OS", "4.1", 2.0f },
    // A phone's application on the tablet: the phone's screen, doubled.
    { "iPad1,1", "iPad", "iPhone OS", "3.2", 2.0f },
};

// Must stay below the table: both are initialised at run time, in the order they are defined here.
DeviceProfile gCurrentProfile = kProfiles[0];

// A machine identifier is one line of 32 hexadecimal digits.
const std::size_t kMostMachineIdBytes = 4096;

std::string ReadFirstLine(const char* path)
{
    std::string text;
    ReadRegularFile(path, text, kMostMachineIdBytes);
    // Without a newline, find gives npos and the whole text is the line.
    std::string line = text.substr(0, text.find('\n'));
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t'))
        line.pop_back();
    return line;
}

std::string XdgFolder(const char* variable, const char* homeRelative)
{
    const char* value = std::getenv(variable);
    // An empty value fails this test too, as its first character is the terminator.
    if (value && value[0] == '/')
        return value;
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/')
        return std::string();
    return std::string(home) + "/" + homeRelative;
}
} // namespace

DeviceProfile DeviceProfileForMachine(const std::string& machine)
{
    if (machine.empty())
        return kProfiles[0];
    for (const DeviceProfile& profile : kProfiles)
    {
        if (profile.machine == machine)
            return profile;
    }
    DeviceProfile profile = kProfiles[0];
    profile.machine = machine;
    return profile;
}

const DeviceProfile& GetCurrentDeviceProfile()
{
    return gCurrentProfile;
}

void SetCurrentDeviceProfile(const DeviceProfile& profile)
{
    gCurrentProfile = profile;
}

std::string Sha1Hex(const std::string& bytes)
{
    return DigestHex("SHA1", bytes.data(), bytes.size());
}

std::string HashDeviceUniqueIdentifier(const std::string& machineId)
{
    // Hashing the salt alone would give all machines without an ID the same identifier.
    return machineId.empty() ? std::string() : Sha1Hex(kIdentifierSalt + machineId);
}

std::string GetPlatformDeviceUniqueIdentifier()
{
    std::string machineId = ReadFirstLine("/etc/machine-id");
    if (machineId.empty())
        machineId = ReadFirstLine("/var/lib/dbus/machine-id");
    return HashDeviceUniqueIdentifier(machineId);
}

std::string GetPlatformDocumentsFolder()
{
    const std::string data = XdgFolder("XDG_DATA_HOME", ".local/share");
    // Appending to an empty base would name a folder at the file system's root.
    return data.empty() ? data : data + "/quarn/Documents";
}

std::string GetPlatformCachesFolder()
{
    const std::string cache = XdgFolder("XDG_CACHE_HOME", ".cache");
    return cache.empty() ? cache : cache + "/quarn";
}
