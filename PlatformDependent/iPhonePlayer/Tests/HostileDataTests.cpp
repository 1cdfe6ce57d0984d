// The built player on a Data folder with one file gone, made a folder,
// emptied, filled with noise, or mixed up with another: each fault is named
// with its file, once, and the player either runs on (what it can do without
// the file) or stops the start with exit code 1, leaving nothing behind (the
// sanitizer build checks the start it refuses for leaks).

#include "PlatformDependent/iPhonePlayer/Tests/PlayerProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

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
    Empty,
    // The file's length and its header's sizes kept, every byte after the
    // header noise: the refusal comes from the checks past the header.
    Noisy,
};

// Takes the file away, puts a folder of its name in its place, empties it,
// or fills it with noise.
bool DamageFile(const std::filesystem::path& path, Damage damage)
{
    std::error_code error;
    if (damage == Damage::Noisy)
    {
        std::ifstream in(path, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t kHeaderBytes = 12;
        if (bytes.size() <= kHeaderBytes)
            return false;
        std::mt19937 noise(124);
        for (size_t i = kHeaderBytes; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(noise());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return static_cast<bool>(out);
    }
    std::filesystem::remove(path, error);
    if (damage == Damage::Folder)
        std::filesystem::create_directory(path, error);
    if (damage == Damage::Empty)
        std::ofstream(path, std::ios::binary | std::ios::trunc);
    return !error && (damage != Damage::Empty || std::filesystem::is_regular_file(path));
}

const char* Name(Damage damage)
{
    switch (damage)
    {
    case Damage::Missing: return "missing";
    case Damage::Folder: return "a folder";
    case Damage::Empty: return "empty";
    case Damage::Noisy: return "noisy";
    }
    return "";
}

// How a line names the fault after "its file <path> ": the start of it, a
// noisy file's reason being whichever check its noise fails first.
std::string Fault(Damage damage)
{
    switch (damage)
    {
    case Damage::Missing: return "is missing";
    case Damage::Folder: return "is a folder";
    case Damage::Empty: return "is damaged: it is shorter than its header";
    case Damage::Noisy: return "is damaged: ";
    }
    return "";
}

// The same for the serialized-file line, after "can not be loaded: ".
std::string FileFault(Damage damage)
{
    switch (damage)
    {
    case Damage::Missing: return "it is missing.";
    case Damage::Folder: return "it is a folder.";
    case Damage::Empty: return "it is shorter than its header.";
    case Damage::Noisy: return "";
    }
    return "";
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

// A level of the build whose own files cannot be read, its scene file or its
// shared assets, gone or damaged, is named with the file and its fault in
// one line, never called a level the build lacks, nor blamed on the intact
// file that refers to the damaged one: loaded by the game's scripts, the
// load does not start and the game runs on; as the first level (the
// build's own, level 0 in "mainData", or one the platform names), the start
// stops with exit code 1.
TEST(HostileData, ALevelFileThatCannotBeReadIsNamedWithItsFault)
{
    struct Case
    {
        const char* file;
        Damage damage;
        const char* firstLevel; // null: the game's scripts load the menu from the intro; "": the build's first level
        int exitCode;
    };
    const Case cases[] = {
        { "level0", Damage::Missing, nullptr, 0 },
        { "level0", Damage::Folder, nullptr, 0 },
        { "level0", Damage::Empty, nullptr, 0 },
        { "level0", Damage::Noisy, nullptr, 0 },
        { "sharedassets1.assets", Damage::Noisy, nullptr, 0 },
        { "level1", Damage::Missing, "Play", 1 },
        { "level1", Damage::Folder, "Play", 1 },
        { "level1", Damage::Empty, "Play", 1 },
        { "level1", Damage::Noisy, "Play", 1 },
        { "level0", Damage::Empty, "Menu", 1 },
        { "sharedassets1.assets", Damage::Missing, "Menu", 1 },
        { "sharedassets1.assets", Damage::Folder, "Menu", 1 },
        { "sharedassets1.assets", Damage::Empty, "Menu", 1 },
        { "sharedassets1.assets", Damage::Noisy, "Menu", 1 },
        { "sharedassets0.assets", Damage::Noisy, "", 1 },
        { "sharedassets0.assets", Damage::Missing, "", 1 },
        { "sharedassets0.assets", Damage::Empty, "Intro", 1 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.file) + " " + Name(c.damage) + (c.firstLevel != nullptr ? " as the first level" : ""));
        TestBundle bundle;
        ASSERT_TRUE(bundle.IsReady());
        ASSERT_TRUE(bundle.CopyBuiltData());
        const std::filesystem::path damaged = bundle.GetData() / c.file;
        ASSERT_TRUE(DamageFile(damaged, c.damage));
        const std::string which = std::string(c.file).rfind("sharedassets", 0) == 0 ? "its shared assets file " : "its file ";
        std::map<std::string, std::string> environment = { { "QUARN_HEADLESS", "1" } };
        std::string says;
        if (c.firstLevel != nullptr)
        {
            environment["QUARN_FRAMES"] = "5";
            if (*c.firstLevel != '\0')
                environment["QUARN_FIRST_LEVEL"] = c.firstLevel;
            const std::string shown = *c.firstLevel != '\0' ? c.firstLevel : "Intro";
            says = "The first level '" + shown + "' couldn't be loaded because " + which + damaged.string() + " " + Fault(c.damage);
        }
        else
        {
            environment["QUARN_FRAMES"] = "150";
            environment["QUARN_TOUCH_SCRIPT"] = WriteSkipIntroScript(bundle);
            says = "Level 'Menu' (1) couldn't be loaded because " + which + damaged.string() + " " + Fault(c.damage);
        }
        const PlayerRun run = RunPlayerProcess(bundle.GetPlayer(), environment, 120.0);
        ASSERT_TRUE(run.started);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.signal, 0) << run.out << run.err;
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
        EXPECT_EQ(Count(run.out, says), 1) << run.out;
        EXPECT_EQ(Count(run.out, damaged.string()), 1) << "named once: " << run.out;
        EXPECT_EQ(Count(run.out, "has not been added to the build settings"), 0) << run.out;
        EXPECT_EQ(Count(run.out, "is not a level of the build"), 0) << run.out;
    }
}

// A data file that cannot be read, gone or damaged, is named once, with its
// fault, as the player reaches for it, and never tried again (the build's
// resources are asked for by each object that refers to them): the game
// runs on without what the build's resources or the built-in resources
// hold; without the global settings of "mainData" the start stops with exit
// code 1. (A level's shared assets are its own files: above.)
TEST(HostileData, ADataFileThatCannotBeReadIsNamedOnceWithItsFault)
{
    struct Case
    {
        const char* file;
        Damage damage;
        const char* firstLevel; // the level that needs the file
        int exitCode;
    };
    const Case cases[] = {
        { "resources.assets", Damage::Missing, "Intro", 0 },
        { "resources.assets", Damage::Folder, "Intro", 0 },
        { "resources.assets", Damage::Empty, "Intro", 0 },
        { "resources.assets", Damage::Noisy, "Intro", 0 },
        { "quarn default resources", Damage::Empty, "Menu", 0 },
        { "quarn default resources", Damage::Noisy, "Menu", 0 },
        { "mainData", Damage::Empty, "Intro", 1 },
        { "mainData", Damage::Noisy, "Intro", 1 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.file) + " " + Name(c.damage));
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
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
        EXPECT_EQ(Count(run.out, "The serialized file \"" + damaged.string() + "\" can not be loaded: " + FileFault(c.damage)), 1) << run.out;
        EXPECT_EQ(Count(run.out, damaged.string()), 1) << "named once: " << run.out;
        if (c.exitCode == 1)
        {
            EXPECT_EQ(Count(run.out, "PlayerInitEngineNoGraphics settings: Could not preload global game manager #0\n"), 1) << run.out;
        }
    }
}

// The first level's shared assets hold the game's scripts, which a later
// level's own files refer to: gone or damaged, they stop a start at that
// level in one line that names them, never blaming each of the level's
// intact behaviours for the scripts it could not find.
TEST(HostileData, AnotherLevelsSharedAssetsALevelReferToStopItsStartNamedOnce)
{
    for (const Damage damage : { Damage::Missing, Damage::Empty, Damage::Noisy })
    {
        SCOPED_TRACE(Name(damage));
        TestBundle bundle;
        ASSERT_TRUE(bundle.IsReady());
        ASSERT_TRUE(bundle.CopyBuiltData());
        const std::filesystem::path damaged = bundle.GetData() / "sharedassets0.assets";
        ASSERT_TRUE(DamageFile(damaged, damage));
        const PlayerRun run =
            RunPlayerProcess(bundle.GetPlayer(), { { "QUARN_HEADLESS", "1" }, { "QUARN_FRAMES", "5" }, { "QUARN_FIRST_LEVEL", "Menu" } }, 120.0);
        ASSERT_TRUE(run.started);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.signal, 0) << run.out << run.err;
        EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
        EXPECT_EQ(Count(run.out, "The first level 'Menu' couldn't be loaded because the file " + damaged.string() + " it refers to " + Fault(damage)), 1)
            << run.out;
        EXPECT_EQ(Count(run.out, damaged.string()), 1) << "named once: " << run.out;
        EXPECT_EQ(Count(run.out, "could not be read"), 0) << run.out;
    }
}

// The streaming resource image of a level's shared assets (the music the
// play level streams from it) cut to nothing, cut short or filled with
// noise is named with its fault once, however many of its clips reach for
// it, and never blamed on a clip the sound kit cannot decode; the game runs
// on without the music.
TEST(HostileData, ADamagedStreamingImageIsNamedOnceWithItsFault)
{
    struct Case
    {
        const char* name;
        void (*damage)(const std::filesystem::path& image);
        const char* says; // after "The streaming resource image \"<path>\" is damaged: "
    };
    const Case cases[] = {
        { "empty", [](const std::filesystem::path& image) { std::filesystem::resize_file(image, 0); }, "it is 0 bytes long, but the audio clip \"" },
        { "cut short", [](const std::filesystem::path& image) { std::filesystem::resize_file(image, std::filesystem::file_size(image) / 2); },
          "bytes long, but the audio clip \"" },
        { "noisy", [](const std::filesystem::path& image) { ASSERT_TRUE(DamageFile(image, Damage::Noisy)); },
          "the audio clip \"" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestBundle bundle;
        ASSERT_TRUE(bundle.IsReady());
        ASSERT_TRUE(bundle.CopyBuiltData());
        std::filesystem::path image;
        for (const auto& entry : std::filesystem::directory_iterator(bundle.GetData()))
        {
            if (entry.path().extension() == ".streamingResourceImage")
                image = entry.path();
        }
        ASSERT_FALSE(image.empty()) << "the build streams no clip from disc";
        c.damage(image);
        const PlayerRun run =
            RunPlayerProcess(bundle.GetPlayer(), { { "QUARN_HEADLESS", "1" }, { "QUARN_FRAMES", "100" }, { "QUARN_FIRST_LEVEL", "Play" } }, 120.0);
        ASSERT_TRUE(run.started);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.signal, 0) << run.out << run.err;
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        const std::string named = "The streaming resource image \"" + image.string() + "\" is damaged: ";
        EXPECT_EQ(Count(run.out, named), 1) << run.out;
        EXPECT_NE(run.out.find(c.says, run.out.find(named)), std::string::npos) << run.out;
        EXPECT_EQ(Count(run.out, image.string()), 1) << "named once: " << run.out;
        EXPECT_EQ(Count(run.out, "could not be decoded"), c.says == cases[2].says ? 1 : 0) << run.out;
    }
}

// Two data files swapped, each a whole file of the build in the other's
// place: a level read against another level's shared assets or in another
// level's place, two levels' shared assets, the resources where a level's
// shared assets belong. Objects whose bytes do not fit their class are
// deleted as they are read, also while a reference to them is followed from
// deep inside other loads (a game object checking its components, a
// script's asset): nothing keeps their address, each is named once however
// many references reach for it, the level runs with what it could read, and
// the player quits without touching what was deleted (the address checker's
// build reports nothing).
TEST(HostileData, SwappedDataFilesLoadWithErrorsAndQuitCleanly)
{
    struct Case
    {
        const char* first;
        const char* second;
        const char* firstLevel;
    };
    const Case cases[] = {
        { "level0", "sharedassets0.assets", "Menu" },
        { "level1", "sharedassets0.assets", "Play" },
        { "level0", "level1", "Menu" },
        { "sharedassets0.assets", "sharedassets1.assets", "Menu" },
        { "sharedassets1.assets", "sharedassets2.assets", "Menu" },
        { "sharedassets0.assets", "resources.assets", "Intro" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.first) + " and " + c.second + " swapped, " + c.firstLevel + " first");
        TestBundle bundle;
        ASSERT_TRUE(bundle.IsReady());
        ASSERT_TRUE(bundle.CopyBuiltData());
        const std::filesystem::path aside = bundle.GetData() / "swapping";
        std::error_code error;
        std::filesystem::rename(bundle.GetData() / c.first, aside, error);
        std::filesystem::rename(bundle.GetData() / c.second, bundle.GetData() / c.first, error);
        std::filesystem::rename(aside, bundle.GetData() / c.second, error);
        ASSERT_FALSE(error) << error.message();
        const PlayerRun run =
            RunPlayerProcess(bundle.GetPlayer(), { { "QUARN_HEADLESS", "1" }, { "QUARN_FRAMES", "30" }, { "QUARN_FIRST_LEVEL", c.firstLevel } }, 180.0);
        ASSERT_TRUE(run.started);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.signal, 0) << run.out << run.err;
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        std::map<std::string, int> unread;
        for (size_t at = run.out.find("could not be read; it is not loaded."); at != std::string::npos;
             at = run.out.find("could not be read; it is not loaded.", at + 1))
            ++unread[run.out.substr(run.out.rfind('\n', at) + 1, at - run.out.rfind('\n', at) - 1)];
        for (const auto& [object, count] : unread)
            EXPECT_EQ(count, 1) << object;
        ExpectNoSanitizerReport(run);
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
