#pragma once

// Who the device says it is: the hardware machine string, the model text, the
// operating system's name and version (a device profile), a stable unique
// identifier, and the user's folders for documents and caches.
//
// A desktop is no phone: the profile is the phone this platform layer stands
// in for. The default is "iPhone3,1"; QUARN_DEVICE (PlatformSettings) picks
// another profile by its machine string, and an unknown machine string keeps
// the default's model and system with that string.
//
// Threads: main thread only.

#include <string>

struct DeviceProfile
{
    std::string machine;       // "hw.machine": "iPhone3,1"
    std::string model;         // "iPhone"
    std::string systemName;    // "iPhone OS"
    std::string systemVersion; // "4.1"
    float screenScale = 2.0f;  // pixels per point of the phone's screen
};

// The profile of machine: one of the known phones, or the default's with that
// machine string; the default for "".
DeviceProfile DeviceProfileForMachine(const std::string& machine);

// The profile the platform answers with.
const DeviceProfile& GetCurrentDeviceProfile();
void SetCurrentDeviceProfile(const DeviceProfile& profile);

// The device's unique identifier: 40 lowercase hex digits, the SHA-1 of a
// product salt followed by the system's machine ID (/etc/machine-id, else
// /var/lib/dbus/machine-id), so the raw ID never leaves the machine. "" when
// the system has no machine ID.
std::string GetPlatformDeviceUniqueIdentifier();
// The same hash of a given machine ID ("" for an empty one).
std::string HashDeviceUniqueIdentifier(const std::string& machineId);
// Lowercase hex SHA-1 of bytes, from the crypto library ("" without it).
std::string Sha1Hex(const std::string& bytes);

// The user's documents and caches folders of the application:
// $XDG_DATA_HOME/quarn/Documents ($HOME/.local/share when unset or relative)
// and $XDG_CACHE_HOME/quarn ($HOME/.cache). "" without HOME either. Not created.
std::string GetPlatformDocumentsFolder();
std::string GetPlatformCachesFolder();
