#include "Platform/App/DeviceIdentity.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace
{
// Mixed into the hash so that the identifier is the application's own and
// tells nothing about the machine ID another program might hash.
const char* const kIdentifierSalt = "quarn-device-identifier:";

const DeviceProfile kProfiles[] = {
    { "iPhone3,1", "iPhone", "iPhone OS", "4.1", 2.0f },
    { "iPhone2,1", "iPhone", "iPhone OS", "4.0", 1.0f },
    { "iPod4,1", "iPod touch", "iPhone OS", "4.1", 2.0f },
    // A phone's application on the tablet: the phone's screen, doubled.
    { "iPad1,1", "iPad", "iPhone OS", "3.2", 2.0f },
};

DeviceProfile gCurrentProfile = kProfiles[0];

std::string ReadFirstLine(const char* path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t'))
        line.pop_back();
    return line;
}

std::string XdgFolder(const char* variable, const char* homeRelative)
{
    const char* value = std::getenv(variable);
    if (value && value[0] == '/')
        return value;
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/')
        return std::string();
    return std::string(home) + "/" + homeRelative;
}

uint32_t RotateLeft(uint32_t value, int bits)
{
    return (value << bits) | (value >> (32 - bits));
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
    uint32_t h[5] = { 0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u };
    std::string message = bytes;
    const uint64_t bitLength = static_cast<uint64_t>(bytes.size()) * 8u;
    message.push_back(static_cast<char>(0x80));
    while (message.size() % 64 != 56)
        message.push_back('\0');
    for (int shift = 56; shift >= 0; shift -= 8)
        message.push_back(static_cast<char>((bitLength >> shift) & 0xFFu));

    for (size_t block = 0; block < message.size(); block += 64)
    {
        uint32_t w[80];
        for (int i = 0; i < 16; ++i)
        {
            const unsigned char* p = reinterpret_cast<const unsigned char*>(message.data() + block + 4 * i);
            w[i] = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
        }
        for (int i = 16; i < 80; ++i)
            w[i] = RotateLeft(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int i = 0; i < 80; ++i)
        {
            uint32_t f, k;
            if (i < 20)
                f = (b & c) | (~b & d), k = 0x5A827999u;
            else if (i < 40)
                f = b ^ c ^ d, k = 0x6ED9EBA1u;
            else if (i < 60)
                f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDCu;
            else
                f = b ^ c ^ d, k = 0xCA62C1D6u;
            const uint32_t next = RotateLeft(a, 5) + f + e + k + w[i];
            e = d;
            d = c;
            c = RotateLeft(b, 30);
            b = a;
            a = next;
        }
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e;
    }
    char hex[41];
    for (int i = 0; i < 5; ++i)
        std::snprintf(hex + 8 * i, 9, "%08x", h[i]);
    return std::string(hex, 40);
}

std::string HashDeviceUniqueIdentifier(const std::string& machineId)
{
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
    return data.empty() ? data : data + "/quarn/Documents";
}

std::string GetPlatformCachesFolder()
{
    const std::string cache = XdgFolder("XDG_CACHE_HOME", ".cache");
    return cache.empty() ? cache : cache + "/quarn";
}
