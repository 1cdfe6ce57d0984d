// The built player on a Data folder with one file gone, made a folder, or
// mixed up with another: each fault is named with its file, once, and the
// player either runs on (what it can do without the file) or stops the start
// with exit code 1, leaving nothing behind (the sanitizer build checks the
// start it refuses for leaks).

#include "PlatformDependent/iPhonePlayer/Tests/PlayerProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace hostiledata
{
namespace
{
int Count(const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

enum class Damage
{
    Missing,
    Folder,
};

// Takes the file away, or puts a folder of its name in its place.
bool DamageFile(const std::filesystem::path& path, Damage damage)
{
    std::error_code error;
    std::filesystem::remove(path, error);
    if (damage == Damage::Folder)
        std::filesystem::create_directory(path, error);
    return !error;
}

const char* Fault(Damage damage)
{
    return damage == Damage::Missing ? "is missing" : "is a folder";
}

// Any key skips the intro; the menu (level 1, file level0) is then loaded by
// the game's scripts once the screen has faded out.
std::string WriteSkipIntroScript(const TestBundle& bundle)
{
    const std::filesystem::path script = bundle.GetFolder() / "skip-intro.touches";
    std::ofstream(script) << "key 2 32 down\nkey 3 32 up\n";
    return script.string();
}

void ExpectNoSanitizerReport(const PlayerRun& run)
{
    for (const char* report : { "ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:" })
        EXPECT_EQ(Count(run.err, report), 0) << run.err;
}
} // namespace

// A level of the build whose file cannot be read is named with its fault,
// never called a level the build lacks: loaded by the game's scripts, the
// load does not start and the game runs on; as the first level, the start
// stops.
TEST(HostileData, ALevelFileThatCannotBeReadIsNamedWithItsFault)
{
    struct Case
    {
        const char* file;
        Damage damage;
        const char* firstLevel; // null: the game's scripts load the menu from the intro
        int exitCode;
    };
    const Case cases[] = {
        { "level0", Damage::Missing, nullptr, 0 },
        { "level0", Damage::Folder, nullptr, 0 },
        { "level1", Damage::Missing, "Play", 1 },
        { "level1", Damage::Folder, "Play", 1 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.file) + " " + Fault(c.damage));
        TestBundle bundle;
        ASSERT_TRUE(bundle.IsReady());
        ASSERT_TRUE(bundle.CopyBuiltData());
        const std::filesystem::path damaged = bundle.GetData() / c.file;
        ASSERT_TRUE(DamageFile(damaged, c.damage));
        std::map<std::string, std::string> environment = { { "QUARN_HEADLESS", "1" } };
        std::string says;
        if (c.firstLevel != nullptr)
        {
            environment["QUARN_FRAMES"] = "5";
            environment["QUARN_FIRST_LEVEL"] = c.firstLevel;
            says = std::string("The first level '") + c.firstLevel + "' couldn't be loaded because its file " + damaged.string() + " " + Fault(c.damage) + ".\n";
        }
        else
        {
            environment["QUARN_FRAMES"] = "150";
            environment["QUARN_TOUCH_SCRIPT"] = WriteSkipIntroScript(bundle);
            says = "Level 'Menu' (1) couldn't be loaded because its file " + damaged.string() + " " + Fault(c.damage) + ".";
        }
        const PlayerRun run = RunPlayerProcess(bundle.GetPlayer(), environment, 120.0);
        ASSERT_TRUE(run.started);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.signal, 0) << run.out << run.err;
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
        EXPECT_EQ(Count(run.out, says), 1) << run.out;
        EXPECT_EQ(Count(run.out, "has not been added to the build settings"), 0) << run.out;
        EXPECT_EQ(Count(run.out, "is not a level of the build"), 0) << run.out;
    }
}

// A level's shared assets or the build's resources that cannot be read are
// named once, with their fault, as the player reaches for them; the game runs
// on without what they hold.
TEST(HostileData, AnAssetFileThatCannotBeReadIsNamedOnceWithItsFault)
{
    struct Case
    {
        const char* file;
        Damage damage;
        const char* firstLevel; // the level that needs the file
    };
    const Case cases[] = {
        { "sharedassets1.assets", Damage::Missing, "Menu" },
        { "sharedassets1.assets", Damage::Folder, "Menu" },
        { "resources.assets", Damage::Missing, "Intro" },
        { "resources.assets", Damage::Folder, "Intro" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.file) + " " + Fault(c.damage));
        TestBundle bundle;
        ASSERT_TRUE(bundle.IsReady());
        ASSERT_TRUE(bundle.CopyBuiltData());
        const std::filesystem::path damaged = bundle.GetData() / c.file;
        ASSERT_TRUE(DamageFile(damaged, c.damage));
        const PlayerRun run =
            RunPlayerProcess(bundle.GetPlayer(), { { "QUARN_HEADLESS", "1" }, { "QUARN_FRAMES", "5" }, { "QUARN_FIRST_LEVEL", c.firstLevel } }, 120.0);
        ASSERT_TRUE(run.started);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.signal, 0) << run.out << run.err;
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_EQ(Count(run.out, "The serialized file \"" + damaged.string() + "\" can not be loaded: it " + Fault(c.damage) + "."), 1) << run.out;
        EXPECT_EQ(Count(run.out, damaged.string()), 1) << "named once: " << run.out;
    }
}

// "mainData" and the first level's shared assets swapped: the object read
// where the player settings belong is of another class, and the start stops
// with exit code 1. What was read is destroyed with the refusal: under the
// address checker, the refused start leaks nothing.
TEST(HostileData, SwappedMainDataAndSharedAssetsStopTheStartAndLeakNothing)
{
    TestBundle bundle;
    ASSERT_TRUE(bundle.IsReady());
    ASSERT_TRUE(bundle.CopyBuiltData());
    const std::filesystem::path mainData = bundle.GetData() / "mainData";
    const std::filesystem::path sharedAssets = bundle.GetData() / "sharedassets0.assets";
    const std::filesystem::path aside = bundle.GetData() / "swapping";
    std::error_code error;
    std::filesystem::rename(mainData, aside, error);
    std::filesystem::rename(sharedAssets, mainData, error);
    std::filesystem::rename(aside, sharedAssets, error);
    ASSERT_FALSE(error) << error.message();
    const PlayerRun run = RunPlayerProcess(bundle.GetPlayer(), { { "QUARN_HEADLESS", "1" }, { "QUARN_FRAMES", "5" } }, 120.0);
    ASSERT_TRUE(run.started);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.signal, 0) << run.out << run.err;
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_EQ(Count(run.out, "PlayerInitEngineNoGraphics settings: Could not preload global game manager #0\n   engine intialization failed\n"), 1)
        << run.out;
    ExpectNoSanitizerReport(run);
}
} // namespace hostiledata
