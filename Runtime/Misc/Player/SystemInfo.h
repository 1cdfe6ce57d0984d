#pragma once

// Device identity and system facts for the engine and the scripts, from the
// platform's device profile (Platform/App/DeviceIdentity.h). The strings and
// the generation are asked of the platform once and kept for the process;
// an empty answer is asked again next time.
//
// Main thread only.

#include <string>

// The device generation code of the hardware machine string:
// "iPhone1,1" 1, "iPhone1,2" 2, "iPhone2,1" 3, "iPod1,1" 4, "iPod2,1" 5,
// "iPod3,1" 6, "iPad1,1" 7, "iPhone3,1" 8, "iPod4,1" 9, anything else 0
// (printing "UNRECOGNIZED device generation: <machine>" the one time it is
// worked out).
int GetDeviceGeneration();
// The code of a machine string, without caching or printing.
int DeviceGenerationOfMachine(const std::string& machine);

std::string GetDeviceModel();
// 40 hex digits derived from the machine's ID, never the ID itself.
std::string GetDeviceUniqueIdentifier();
std::string GetSystemVersion();
std::string GetSystemName();
// "<system name> <system version>".
std::string GetOperatingSystem();

// The user's documents and caches folders (not created here).
std::string GetUserDocumentsFolder();
std::string GetUserCachesFolder();

// Constant answers of this platform.
inline int GetProcessorCount() { return 1; }
inline int GetPhysicalMemoryMB() { return 90; }
inline int GetSystemLanguage() { return 40; }
inline int GetDefaultGameObjectLayer() { return 0; }

// Forgets every cached answer (tests that change the device profile).
void ResetSystemInfoCache();
