/*
 * Checks SHA-1 hashing, the device identifier derived from the machine ID, the profile chosen for
 * a machine name, and the per-user folders. Hashes of fixed inputs are compared with known
 * digests; the identifier is then also read from the machine the test runs on. The folder checks
 * change the real process environment through ScopedEnvironment guards, whose destructors restore
 * it as each block ends.
 */
#include "Platform/App/DeviceIdentity.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
// Sets an environment variable for the scope, then puts the old value back.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* name, const char* value) : m_Name(name)
    {
        const char* old = std::getenv(name);
        // Tells an unset variable from one set to the empty text: both leave m_Old empty, but the
        // first must be unset again.
        m_Had = old != nullptr;
        // Copied before setenv or unsetenv runs, since the pointer from getenv may not survive the
        // change.
        m_Old = old ? old : "";
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        if (m_Had)
            ::setenv(m_Name, m_Old.c_str(), 1);
        else
            ::unsetenv(m_Name);
    }

private:
    // Kept as a bare pointer, so the name must outlive the guard; string literals do.
    const char* m_Name;
    bool m_Had;
    std::string m_Old;
};
} // namespace

// Reference digests from Python's hashlib.
TEST(DeviceIdentity, Sha1MatchesTheReference)
{
    EXPECT_EQ(Sha1Hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(Sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // 1000 bytes fill fifteen 64-byte blocks (960) and leave 40 for a padded last one, so state
    // must carry across blocks.
    EXPECT_EQ(Sha1Hex(std::string(1000, 'a')), "291e9a6c66994949b57ba5e650361e98fc36b1ba");
}

TEST(DeviceIdentity, TheIdentifierIsASaltedHashNeverTheMachineId)
{
    const std::string machineId = "0123456789abcdef0123456789abcdef";
    EXPECT_EQ(HashDeviceUniqueIdentifier(machineId), "eccf38899f2dbc653fac0359e7e864adab07e8f6");
    // No machine ID gives no identifier, not a digest of the salt alone.
    EXPECT_EQ(HashDeviceUniqueIdentifier(""), "");

    const std::string identifier = GetPlatformDeviceUniqueIdentifier();
    if (identifier.empty())
        GTEST_SKIP() << "this machine has no machine ID";
    EXPECT_EQ(identifier.size(), 40u);
    EXPECT_EQ(identifier.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(identifier, GetPlatformDeviceUniqueIdentifier()) << "stable";
}

TEST(DeviceIdentity, ProfilesByMachine)
{
    EXPECT_EQ(DeviceProfileForMachine("").machine, "iPhone3,1");
    const DeviceProfile pod = DeviceProfileForMachine("iPod4,1");
    EXPECT_EQ(pod.model, "iPod touch");
    EXPECT_EQ(pod.systemName, "iPhone OS");
    const DeviceProfile unknown = DeviceProfileForMachine("iPad2,1");
    EXPECT_EQ(unknown.machine, "iPad2,1");
    EXPECT_EQ(unknown.model, "iPhone") << "the default's model with the machine asked for";
    // The screen's pixels per point: only the older phone is 1x.
    EXPECT_EQ(DeviceProfileForMachine("").screenScale, 2.0f);
    EXPECT_EQ(DeviceProfileForMachine("iPhone2,1").screenScale, 1.0f);
    EXPECT_EQ(unknown.screenScale, 2.0f);
}

TEST(DeviceIdentity, UserFoldersFollowTheXdgFolders)
{
    {
        ScopedEnvironment data("XDG_DATA_HOME", "/tmp/quarn-data");
        ScopedEnvironment cache("XDG_CACHE_HOME", "/tmp/quarn-cache");
        EXPECT_EQ(GetPlatformDocumentsFolder(), "/tmp/quarn-data/quarn/Documents");
        EXPECT_EQ(GetPlatformCachesFolder(), "/tmp/quarn-cache/quarn");
    }
    {
        // A relative XDG path is ignored like an unset one, so HOME decides.
        ScopedEnvironment data("XDG_DATA_HOME", "relative");
        ScopedEnvironment cache("XDG_CACHE_HOME", nullptr);
        ScopedEnvironment home("HOME", "/home/player");
        EXPECT_EQ(GetPlatformDocumentsFolder(), "/home/player/.local/share/quarn/Documents");
        EXPECT_EQ(GetPlatformCachesFolder(), "/home/player/.cache/quarn");
    }
    {
        ScopedEnvironment data("XDG_DATA_HOME", nullptr);
        ScopedEnvironment home("HOME", nullptr);
        EXPECT_EQ(GetPlatformDocumentsFolder(), "");
    }
}
