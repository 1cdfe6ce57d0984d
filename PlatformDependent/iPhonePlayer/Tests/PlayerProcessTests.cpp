// The built player as a process, from a bundle folder of the test's making:
// start-up failures print their message and end with exit code 1; on the
// tool-built data it runs a bounded number of frames headless and ends with
// exit code 0.

#include "PlatformDependent/iPhonePlayer/Tests/PlayerProcess.h"
#include "Runtime/Mono/AssemblyDigest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <set>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/stat.h>
#include <vector>

namespace
{
const std::map<std::string, std::string> kHeadless = { { "QUARN_HEADLESS", "1" }, { "QUARN_FRAMES", "5" } };

// The output without the reports of engine classes and methods that the
// runtime looks up in the engine assembly and that its scripting API does not
// define yet ("Mono Class Camera couldn't be found! ..." and the file line
// after it): the built content runs scripts. The lines that the showcase's
// input hooks write on purpose (its toggle tells the hooks its state as it
// starts) go too, and so do the lines the high-score manager writes as its
// The scoreboard provider makes the receiver a level without one lacks (the
// intro's) and stops at the end.
std::string WithoutMissingEngineClassReports(const std::string& text)
{
    std::string kept;
    size_t start = 0;
    bool skipFileLine = false;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(start, end - start);
        start = end;
        if ((line.rfind("Mono Class ", 0) == 0 && line.find("couldn't be found!") != std::string::npos) || line.rfind("Input hooks", 0) == 0 ||
            line == "Scoreboard high score: disabled\n" || line == "Scoreboard high score: no scoreboard receiver in the scene, making one\n")
        {
            skipFileLine = true;
            continue;
        }
        if (skipFileLine && line.rfind("(Filename:", 0) == 0)
        {
            skipFileLine = false;
            continue;
        }
        kept += line;
    }
    return kept;
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

uint32_t BigEndian32(const std::vector<unsigned char>& bytes, size_t at)
{
    return (uint32_t(bytes[at]) << 24) | (uint32_t(bytes[at + 1]) << 16) | (uint32_t(bytes[at + 2]) << 8) | bytes[at + 3];
}

// Damages the byte at offset at of the file: one bit flipped.
void FlipByte(const std::filesystem::path& path, size_t at)
{
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekg(static_cast<std::streamoff>(at));
    const char byte = static_cast<char>(file.get() ^ 0x20);
    file.seekp(static_cast<std::streamoff>(at));
    file.put(byte);
}

std::vector<unsigned char> ReadFileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteFileBytes(const std::filesystem::path& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return out.good();
}

// One entry of a built file's object table.
struct StoredObject
{
    int32_t localID = 0;
    size_t start = 0; // where its data lies in the file's bytes
    int classID = 0;
};

// The object table of a built (version 8, little-endian) file's bytes; empty
// when it cannot be read.
std::vector<StoredObject> StoredObjects(const std::vector<unsigned char>& file)
{
    std::vector<StoredObject> objects;
    if (file.size() < 12)
        return objects;
    size_t at = BigEndian32(file, 4) - BigEndian32(file, 0);
    if (at >= file.size() || file[at] != 0)
        return objects;
    const auto terminator = std::find(file.begin() + static_cast<std::ptrdiff_t>(at) + 1, file.end(), 0);
    at = static_cast<size_t>(terminator - file.begin()) + 1 + 3 * 4; // target, type trees, identifier width
    int32_t count = 0;
    if (at + 4 > file.size())
        return objects;
    std::memcpy(&count, &file[at], 4);
    at += 4;
    for (int32_t i = 0; i < count && at + 20 <= file.size(); ++i, at += 20)
    {
        StoredObject object;
        int32_t start = 0;
        int16_t storedClass = 0;
        std::memcpy(&object.localID, &file[at], 4);
        std::memcpy(&start, &file[at + 4], 4);
        std::memcpy(&storedClass, &file[at + 16], 2);
        object.start = static_cast<size_t>(start);
        object.classID = storedClass;
        objects.push_back(object);
    }
    return objects;
}

// Where the data of the first object of classID lies in a built file's
// bytes; 0 when there is none.
size_t FindObjectData(const std::vector<unsigned char>& file, int classID)
{
    for (const StoredObject& object : StoredObjects(file))
    {
        if (object.classID == classID)
            return object.start;
    }
    return 0;
}
} // namespace

TEST(PlayerProcess, WithoutMainDataSaysSoAndExitsWithOne)
{
    TestBundle bundle;
    ASSERT_TRUE(bundle.IsReady());
    const PlayerRun run = RunPlayerProcess(bundle.GetPlayer(), kHeadless);
    ASSERT_TRUE(run.started);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_TRUE(Contains(run.out, "No mainData file was found, quitting player!\n   engine intialization failed\n")) << run.out;
    EXPECT_FALSE(Contains(run.out, "gfx")) << "start-up stops at the first failure";
}

TEST(PlayerProcess, WithCorruptMainDataSaysSoAndExitsWithOne)
{
    TestBundle bundle;
    ASSERT_TRUE(bundle.IsReady());
    ASSERT_TRUE(bundle.CopyBuiltData());
    {
        std::ofstream mainData(bundle.GetData() / "mainData", std::ios::binary | std::ios::trunc);
        mainData << "this is not a serialized file, only text that is long enough to have a header";
    }
    const PlayerRun run = RunPlayerProcess(bundle.GetPlayer(), kHeadless);
    ASSERT_TRUE(run.started);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_TRUE(Contains(run.out, "PlayerInitEngineNoGraphics settings: ")) << run.out;
    EXPECT_TRUE(Contains(run.out, "\n   engine intialization failed\n")) << run.out;
}

// One damaged byte anywhere in any assembly of the built data (its headers,
// its metadata, its code, its last byte) is caught by the length and checksum
// the data tool recorded: the player names the file and ends with exit code 1
// before the managed runtime reads it, never with the runtime's abort.
TEST(PlayerProcess, ADamagedAssemblyIsNamedAndEndsTheStartWithOne)
{
    std::vector<std::filesystem::path> assemblies;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(QUARN_DATA_DIR) / "Managed"))
    {
        if (entry.path().extension() == ".dll")
            assemblies.push_back(entry.path().filename());
    }
    ASSERT_GE(assemblies.size(), 2u);
    for (const std::filesystem::path& assembly : assemblies)
    {
        const size_t size = std::filesystem::file_size(std::filesystem::path(QUARN_DATA_DIR) / "Managed" / assembly);
        for (size_t at : { size_t(0x80), size / 3, size / 2, size - 1 })
        {
            SCOPED_TRACE(assembly.string() + " byte " + std::to_string(at));
            TestBundle bundle;
            ASSERT_TRUE(bundle.IsReady());
            ASSERT_TRUE(bundle.CopyBuiltData());
            FlipByte(bundle.GetData() / "Managed" / assembly, at);
            const PlayerRun run = RunPlayerProcess(bundle.GetPlayer(), kHeadless);
            ASSERT_TRUE(run.started);
            EXPECT_FALSE(run.timedOut);
            EXPECT_EQ(run.signal, 0) << run.out << run.err;
            EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
            const std::string all = run.out + run.err;
            EXPECT_TRUE(Contains(all, "The managed assembly ") && Contains(all, "Data/Managed/" + assembly.string() + " is damaged")) << all;
            EXPECT_TRUE(Contains(run.out, "A managed assembly is damaged, quitting player!\n")) << run.out;
        }
    }

    // A missing record is no record: the assembly is not read either.
    TestBundle bundle;
    ASSERT_TRUE(bundle.IsReady());
    ASSERT_TRUE(bundle.CopyBuiltData());
    std::filesystem::remove(bundle.GetData() / "Managed" / (assemblies.front().string() + ".digest"));
    const PlayerRun run = RunPlayerProcess(bundle.GetPlayer(), kHeadless);
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_TRUE(Contains(run.out + run.err, "has no readable length and checksum record")) << run.out << run.err;
}

// A file the data tool recorded is part of the game: an assembly gone while
// its record is there, one the settings name gone with its record, or one cut
// to no bytes, is damage (named, exit code 1), never a game that runs without
// its scripts.
// Debug symbols are recorded too: damaged or gone, they are not read and the
// game runs without source lines in its stack traces. A FIFO where either
// belongs is refused at once, not waited on, and the start ends.
TEST(PlayerProcess, ALostAssemblyIsDamageAndDebugSymbolsAreCheckedToo)
{
    struct Case
    {
        std::string name;
        std::vector<std::string> remove; // files of Managed
        std::string damage;              // a file of Managed to damage one byte of
        int exitCode;
        std::string says;
        std::string fifo = "";  // a file of Managed to put a FIFO in place of
        std::string empty = ""; // a file of Managed to cut to no bytes
    };
    std::vector<Case> cases;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(QUARN_DATA_DIR) / "Managed"))
    {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".dll")
            cases.push_back({ name + " removed", { name }, "", 1, "Managed/" + name + " is damaged and is not loaded: it is missing, but its record", "" });
    }
    ASSERT_GE(cases.size(), 3u);
    cases.push_back({ "a named assembly removed with its record", { "Assembly-CSharp.dll", "Assembly-CSharp.dll.digest" }, "", 1, "Managed/Assembly-CSharp.dll is damaged and is not loaded: the player's settings name it, but neither it nor its record" });
    cases.push_back({ "debug symbols damaged", {}, "Assembly-CSharp.dll.mdb", 0, "Managed/Assembly-CSharp.dll.mdb are not used (stack traces name no source lines): its checksum differs" });
    cases.push_back({ "debug symbols removed", { "Assembly-CSharp.dll.mdb" }, "", 0, "Managed/Assembly-CSharp.dll.mdb is missing, but its record" });
    // The runtime opens these itself (a reference, the symbols beside an
    // assembly), and would wait on a FIFO for ever.
    for (const std::string file : { "Assembly-CSharp-firstpass.dll", "Assembly-CSharp.dll.mdb" })
    {
        const std::string says = "Managed/" + file + " is not a regular file (a FIFO); the runtime would wait on it for ever";
        cases.push_back({ file + " a FIFO", { file }, "", 1, says, file });
    }
    cases.push_back({ "the engine's assembly emptied", {}, "", 1, "Managed/QuarnEngine.dll is damaged and is not loaded: its length is 0 bytes, not the", "", "QuarnEngine.dll" });
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestBundle bundle;
        ASSERT_TRUE(bundle.IsReady());
        ASSERT_TRUE(bundle.CopyBuiltData());
        const std::filesystem::path managed = bundle.GetData() / "Managed";
        for (const std::string& file : c.remove)
            ASSERT_TRUE(std::filesystem::remove(managed / file)) << file;
        if (!c.fifo.empty())
        {
            ASSERT_EQ(::mkfifo((managed / c.fifo).c_str(), 0600), 0) << c.fifo;
        }
        if (!c.damage.empty())
        {
            ASSERT_TRUE(std::filesystem::exists(managed / (c.damage + ".digest"))) << "the data tool recorded no debug symbols";
            FlipByte(managed / c.damage, 64);
        }
        if (!c.empty.empty())
            std::filesystem::resize_file(managed / c.empty, 0);
        const PlayerRun run = RunPlayerProcess(bundle.GetPlayer(), kHeadless);
        ASSERT_TRUE(run.started);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.signal, 0) << run.out << run.err;
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
        const std::string all = run.out + run.err;
        EXPECT_TRUE(Contains(all, c.says)) << all;
        EXPECT_EQ(Contains(run.out, "A managed assembly is damaged, quitting player!\n"), c.exitCode == 1) << run.out;
    }
}

// The engine's precompiled code is run only as the data tool recorded it:
// intact, the runtime loads it; damaged or without its record, the player
// names it and refuses it, and the game runs all the same on methods
// compiled as they run; the code of another assembly, even with a record
// that matches it, is refused by the runtime itself (its module id differs).
TEST(PlayerProcess, PrecompiledCodeRunsOnlyWhenItIsTheRecordedCodeOfItsAssembly)
{
    struct Case
    {
        const char* name;
        void (*change)(const std::filesystem::path& managed);
        const char* says; // a part of the output
        bool loaded;
    };
    const Case cases[] = {
        { "intact", [](const std::filesystem::path&) {}, "AOT: image '", true },
        { "one damaged byte",
          [](const std::filesystem::path& managed) { FlipByte(managed / "QuarnEngine.dll.so", 4096); },
          "QuarnEngine.dll.so is not used (the assembly's methods are compiled as they run): its checksum differs", false },
        { "no record", [](const std::filesystem::path& managed) { std::filesystem::remove(managed / "QuarnEngine.dll.so.digest"); },
          "QuarnEngine.dll.so is not used (the assembly's methods are compiled as they run): it has no readable length and checksum record",
          false },
        { "another assembly's code with its record",
          [](const std::filesystem::path& managed) {
              std::filesystem::copy_file(managed / "Assembly-CSharp.dll.so", managed / "QuarnEngine.dll.so",
                                         std::filesystem::copy_options::overwrite_existing);
              std::string error;
              WriteAssemblyDigest((managed / "QuarnEngine.dll").string() + ".so", error);
          },
          "QuarnEngine.dll.so is unusable: doesn't match assembly", false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestBundle bundle;
        ASSERT_TRUE(bundle.IsReady());
        ASSERT_TRUE(bundle.CopyBuiltData());
        const std::filesystem::path managed = bundle.GetData() / "Managed";
        ASSERT_TRUE(std::filesystem::exists(managed / "QuarnEngine.dll.so")) << "the data tool wrote no precompiled code";
        c.change(managed);
        std::map<std::string, std::string> environment = kHeadless;
        environment["MONO_LOG_LEVEL"] = "debug";
        environment["MONO_LOG_MASK"] = "aot";
        const PlayerRun run = RunPlayerProcess(bundle.GetPlayer(), environment);
        ASSERT_TRUE(run.started);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        const std::string all = run.out + run.err;
        EXPECT_TRUE(Contains(all, c.says)) << all;
        const std::string found = "AOT: image '" + (managed / "QuarnEngine.dll.so").string() + "' found.";
        EXPECT_EQ(Contains(all, found), c.loaded) << all;
    }
}

// The platform's first-level setting names where the game starts: the
// showcase, a level in any case, or a name the build lacks, which stops the
// start before a frame runs and lists the build's levels.
TEST(PlayerProcess, TheFirstLevelSettingPicksTheLevelTheGameStartsIn)
{
    struct Case
    {
        const char* firstLevel;
        int exitCode;
        const char* says; // a part of the output, or null
    };
    const Case cases[] = {
        { "Sandbox", 0, nullptr },
        { "menu", 0, nullptr },
        { "Nowhere", 1, "The first level 'Nowhere' is not a level of the build; its levels are: Intro Menu Play" },
    };
    TestBundle bundle;
    ASSERT_TRUE(bundle.IsReady());
    ASSERT_TRUE(bundle.CopyBuiltData());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.firstLevel);
        std::map<std::string, std::string> environment = kHeadless;
        environment["QUARN_FIRST_LEVEL"] = c.firstLevel;
        const PlayerRun run = RunPlayerProcess(bundle.GetPlayer(), environment);
        ASSERT_TRUE(run.started);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
        if (c.says != nullptr)
        {
            EXPECT_TRUE(Contains(run.out, c.says)) << run.out;
            EXPECT_TRUE(Contains(run.out, "   first level loading failed\n")) << run.out;
            EXPECT_FALSE(Contains(run.out, "-> applicationWillTerminate()")) << "no frame ran";
        }
        else
        {
            EXPECT_TRUE(Contains(run.out, "-> applicationWillTerminate()\n")) << run.out;
        }
    }
}

// Every level of the build starts, runs a second of frames and ends cleanly.
// In the sanitizer build this is the checked player over the whole game: a
// bad access, undefined behaviour or a leak at exit ends it with another
// exit code and the sanitizer's report.
TEST(PlayerProcess, EveryLevelOfTheBuildRunsAndEndsCleanly)
{
    TestBundle bundle;
    ASSERT_TRUE(bundle.IsReady());
    ASSERT_TRUE(bundle.CopyBuiltData());
    // The player lists the build's levels when it is asked for one it lacks.
    std::map<std::string, std::string> environment = kHeadless;
    environment["QUARN_FIRST_LEVEL"] = "Nowhere";
    const PlayerRun listing = RunPlayerProcess(bundle.GetPlayer(), environment);
    const std::string intro = "its levels are:";
    const size_t at = listing.out.find(intro);
    ASSERT_NE(at, std::string::npos) << listing.out << listing.err;
    std::istringstream names(listing.out.substr(at + intro.size(), listing.out.find('\n', at) - at - intro.size()));
    std::vector<std::string> levels((std::istream_iterator<std::string>(names)), std::istream_iterator<std::string>());
    ASSERT_GE(levels.size(), 3u) << listing.out;

    environment["QUARN_FRAMES"] = "60";
    for (const std::string& level : levels)
    {
        SCOPED_TRACE(level);
        environment["QUARN_FIRST_LEVEL"] = level;
        const PlayerRun run = RunPlayerProcess(bundle.GetPlayer(), environment, 240.0);
        ASSERT_TRUE(run.started);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_TRUE(Contains(run.out, "-> applicationWillTerminate()\n")) << run.out;
        for (const char* report : { "ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:", "WARNING: ThreadSanitizer" })
            EXPECT_FALSE(Contains(run.err, report)) << run.err;
    }
}

TEST(PlayerProcess, RunsTheBuiltDataHeadlessForTheAskedFramesAndSavesSome)
{
    TestBundle bundle;
    ASSERT_TRUE(bundle.IsReady());
    ASSERT_TRUE(bundle.CopyBuiltData());
    const std::filesystem::path frames = bundle.GetFolder() / "frames";
    std::map<std::string, std::string> environment = kHeadless;
    environment["QUARN_SAVE_FRAMES"] = frames.string();
    const PlayerRun run = RunPlayerProcess(bundle.GetPlayer(), environment);
    ASSERT_TRUE(run.started);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(Contains(run.out, "-> applicationDidFinishLaunching()\n")) << run.out;
    EXPECT_TRUE(Contains(run.out, "-> applicationWillTerminate()\n")) << run.out;
    EXPECT_FALSE(Contains(WithoutMissingEngineClassReports(run.out), "(Filename:")) << "nothing was logged: " << run.out;
    // The first, middle and last of five frames.
    for (const char* name : { "frame-0001.png", "frame-0003.png", "frame-0005.png" })
    {
        EXPECT_TRUE(std::filesystem::is_regular_file(frames / name)) << name;
        EXPECT_TRUE(Contains(run.out, (frames / name).string())) << run.out;
    }
}

// One damaged byte in the stored time scale turns 1.0 into 2^32: the time
// manager clamps it and says so, and the fixed-step loop stays bounded, so the
// frames end as they do on sound data instead of spinning for good.
TEST(PlayerProcess, ADamagedTimeScaleIsClampedAndTheFramesEnd)
{
    TestBundle bundle;
    ASSERT_TRUE(bundle.IsReady());
    ASSERT_TRUE(bundle.CopyBuiltData());
    const std::filesystem::path mainData = bundle.GetData() / "mainData";
    std::vector<unsigned char> bytes = ReadFileBytes(mainData);
    // The time manager (class 5) stores its fixed step, largest step and time scale.
    const size_t timeManager = FindObjectData(bytes, 5);
    ASSERT_NE(timeManager, 0u);
    ASSERT_LE(timeManager + 12, bytes.size());
    float scale = 0.0f;
    std::memcpy(&scale, &bytes[timeManager + 8], sizeof(scale));
    ASSERT_EQ(scale, 1.0f);
    bytes[timeManager + 11] = 0x4F;
    std::memcpy(&scale, &bytes[timeManager + 8], sizeof(scale));
    ASSERT_EQ(scale, 4294967296.0f);
    ASSERT_TRUE(WriteFileBytes(mainData, bytes));

    std::map<std::string, std::string> environment = kHeadless;
    environment["QUARN_FRAMES"] = "30";
    const PlayerRun run = RunPlayerProcess(bundle.GetPlayer(), environment, 30.0);
    ASSERT_TRUE(run.started);
    EXPECT_FALSE(run.timedOut) << run.out;
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(Contains(run.out, "Time scale 4.29497e+09 is out of range; it is clamped to 100.")) << run.out;
    EXPECT_TRUE(Contains(run.out, "-> applicationWillTerminate()\n")) << run.out;
}

namespace
{
// Rewrites the time manager's stored fixed step, largest step and time scale
// in the bundle's mainData.
bool StoreStepSettings(const TestBundle& bundle, float fixed, float maximum, float scale)
{
    const std::filesystem::path mainData = bundle.GetData() / "mainData";
    std::vector<unsigned char> bytes = ReadFileBytes(mainData);
    const size_t timeManager = FindObjectData(bytes, 5);
    if (timeManager == 0 || timeManager + 12 > bytes.size())
        return false;
    const float values[] = { fixed, maximum, scale };
    std::memcpy(&bytes[timeManager], values, sizeof(values));
    return WriteFileBytes(mainData, bytes);
}

// Runs the bundle headless for frames frames; answers the wall-clock seconds.
double TimedRun(const TestBundle& bundle, const char* frames, PlayerRun& run)
{
    std::map<std::string, std::string> environment = kHeadless;
    environment["QUARN_FRAMES"] = frames;
    const auto start = std::chrono::steady_clock::now();
    run = RunPlayerProcess(bundle.GetPlayer(), environment, 120.0);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int Count(const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}
} // namespace

// Damaged step settings once loaded silently, and a fixed step of 1e-30 at the
// largest time scale made a frame run some 333,000 fixed steps (half a second
// each in the player). Each damaged value is reported once, and the player
// runs its frames about as fast as on sound settings, measured in the same run.
TEST(PlayerProcess, DamagedStepSettingsAreReportedOnceAndTheFrameRateHolds)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* what;
        float fixed, maximum, scale;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        { "tiny fixed step at the largest scale", 1e-30f, 1.0f / 3.0f, 100.0f, { "Fixed Timestep 1e-30 is out of range; it is clamped to 0.0001." } },
        { "zero fixed step", 0.0f, 1.0f / 3.0f, 100.0f, { "Fixed Timestep 0 is out of range; it is clamped to 0.0001." } },
        { "infinite largest step", 0.0001f, inf, 100.0f, { "Maximum Allowed Timestep inf is not a finite number; it is set to 0.333333." } },
        { "huge largest step", 0.0001f, 1e30f, 100.0f, { "Maximum Allowed Timestep 1e+30 is out of range; it is clamped to 10." } },
        // The sound largest step follows the clamped fixed step without a word.
        { "huge fixed step", 1e30f, 1.0f / 3.0f, 1.0f, { "Fixed Timestep 1e+30 is out of range; it is clamped to 10." } },
    };
    const char* const kFrames = "120";

    TestBundle sound;
    ASSERT_TRUE(sound.IsReady());
    ASSERT_TRUE(sound.CopyBuiltData());
    PlayerRun soundRun;
    const double soundSeconds = TimedRun(sound, kFrames, soundRun);
    ASSERT_EQ(soundRun.exitCode, 0) << soundRun.out << soundRun.err;
    EXPECT_FALSE(Contains(soundRun.out, "Timestep")) << soundRun.out;

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TestBundle bundle;
        ASSERT_TRUE(bundle.IsReady());
        ASSERT_TRUE(bundle.CopyBuiltData());
        ASSERT_TRUE(StoreStepSettings(bundle, c.fixed, c.maximum, c.scale));
        PlayerRun run;
        const double seconds = TimedRun(bundle, kFrames, run);
        EXPECT_FALSE(run.timedOut) << run.out;
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_EQ(Count(run.out, "Timestep"), static_cast<int>(c.warnings.size())) << run.out;
        for (const std::string& warning : c.warnings)
            EXPECT_EQ(Count(run.out, warning), 1) << run.out;
        // Unbounded, the first case takes a minute.
        EXPECT_LT(seconds, soundSeconds * 2.0 + 3.0) << "sound settings took " << soundSeconds << " s";
    }
}

// Start-up looks up engine classes and methods by name and reports each one
// the scripting API lacks. Only the immediate-mode GUI's may be missing (they
// come with the GUI's scripting API); every other one is there.
TEST(PlayerProcess, StartUpFindsTheEngineClassesItLooksUpOutsideTheGUI)
{
    TestBundle bundle;
    ASSERT_TRUE(bundle.IsReady());
    ASSERT_TRUE(bundle.CopyBuiltData());
    const PlayerRun run = RunPlayerProcess(bundle.GetPlayer(), kHeadless);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::set<std::string> gui = { "Event", "GUIStyle", "IDList", "GUIUtility" };
    std::vector<std::string> reported;
    const std::string prefix = "Mono Class ";
    for (size_t at = run.out.find(prefix); at != std::string::npos; at = run.out.find(prefix, at + 1))
    {
        const size_t nameStart = at + prefix.size();
        const size_t nameEnd = run.out.find(' ', nameStart);
        reported.push_back(run.out.substr(nameStart, nameEnd - nameStart));
    }
    for (const std::string& name : reported)
        EXPECT_TRUE(gui.count(name) != 0) << name << " is reported missing";
    for (const char* name : { "Resolution", "Particle", "AssetBundleRequest", "CacheIndex", "HideInInspector" })
        EXPECT_FALSE(Contains(run.out, std::string("Mono Class ") + name + " ")) << name;
}

// On a machine without sound the audio libraries' complaints about missing
// devices once reached the console; the player says in one line that it runs
// silent, and nothing else about sound.
TEST(PlayerProcess, WithoutASoundDeviceOneLineSaysThePlayerRunsSilent)
{
    std::error_code error;
    for (const std::string& device : { std::string("/dev/snd"), std::string("/run/pulse/native"), "/run/user/" + std::to_string(::getuid()) + "/pulse/native" })
    {
        if (std::filesystem::exists(device, error))
            GTEST_SKIP() << "this machine has sound: " << device;
    }
    for (const char* variable : { "PULSE_SERVER", "ALSOFT_DRIVERS", "ALSOFT_CONF" })
    {
        if (std::getenv(variable) != nullptr)
            GTEST_SKIP() << variable << " points the audio library at a device";
    }
    TestBundle bundle;
    ASSERT_TRUE(bundle.IsReady());
    ASSERT_TRUE(bundle.CopyBuiltData());
    std::map<std::string, std::string> environment = kHeadless;
    // No sound server's socket in the runtime folder either.
    environment["XDG_RUNTIME_DIR"] = bundle.GetFolder().string();
    const PlayerRun run = RunPlayerProcess(bundle.GetPlayer(), environment);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::string all = run.out + run.err;
    EXPECT_EQ(Count(all, "No sound output device: the player mixes silently.\n"), 1) << all;
    for (const char* noise : { "ALSA", "ALSOFT", "alsa", "Audio kit:", "FMOD" })
        EXPECT_FALSE(Contains(all, noise)) << noise << " in:\n" << all;
}

// The libraries for web images, saved frames and networking are opened when
// first used: a headless run of the built data neither links nor opens them
// in its first frames, since each costs the start most of a millisecond.
// A call the engine makes to one of them without a forwarding function of
// its own would link it again.
TEST(PlayerProcess, AHeadlessRunOpensNoImageOrNetworkLibrary)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // A sanitizer's link (the address or the thread checker's) records every
    // library on the line as needed, called or not, so its player opens them
    // all at load.
    GTEST_SKIP() << "a sanitizer build links every library it is given";
#endif
    TestBundle bundle;
    ASSERT_TRUE(bundle.IsReady());
    ASSERT_TRUE(bundle.CopyBuiltData());
    std::map<std::string, std::string> environment = kHeadless;
    environment["LD_DEBUG"] = "files";
    const PlayerRun run = RunPlayerProcess(bundle.GetPlayer(), environment);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    // The loader's report lists every library it opens, the driver's among them.
    ASSERT_TRUE(Contains(run.err, "file=libEGL.so.1")) << run.err.substr(0, 2000);
    for (const char* library : { "file=libjpeg.so", "file=libpng16.so", "file=libenet.so" })
        EXPECT_FALSE(Contains(run.err, library)) << library;
}

// A FIFO where the player keeps its preferences, scores or logins once held
// the start for good (opening it waits for a writer). Each is set aside with
// one line naming it, and the game runs its frames and ends as usual.
TEST(PlayerProcess, FifosWhereThePlayersFilesBelongDoNotHoldUpTheStart)
{
    TestBundle bundle;
    ASSERT_TRUE(bundle.IsReady());
    ASSERT_TRUE(bundle.CopyBuiltData());
    const std::filesystem::path files = bundle.GetFolder() / "config" / "quarn";
    std::filesystem::create_directories(files);
    const std::vector<std::string> names = { "preferences.json", "scoreboard.json", "social-logins.json" };
    for (const std::string& name : names)
        ASSERT_EQ(0, ::mkfifo((files / name).c_str(), 0600)) << name;
    std::map<std::string, std::string> environment = kHeadless;
    environment["XDG_CONFIG_HOME"] = (bundle.GetFolder() / "config").string();
    const PlayerRun run = RunPlayerProcess(bundle.GetPlayer(), environment, 30.0);
    ASSERT_TRUE(run.started);
    EXPECT_FALSE(run.timedOut) << run.out << run.err;
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::string all = run.out + run.err;
    for (const std::string& name : names)
    {
        const std::string path = (files / name).string();
        EXPECT_EQ(Count(all, path + " is not a regular file (a FIFO); it was moved aside to " + path + ".damaged"), 1) << all;
        struct stat kept = {};
        EXPECT_EQ(0, ::lstat((path + ".damaged").c_str(), &kept));
        EXPECT_TRUE(S_ISFIFO(kept.st_mode)) << name;
    }
}

namespace
{
int32_t StoredInt(const std::vector<unsigned char>& bytes, size_t at)
{
    int32_t value = 0;
    std::memcpy(&value, &bytes[at], 4);
    return value;
}
} // namespace

// The game's first level with one transform's game object reference damaged
// to name another game object of the level: once, destroying the level at
// the exit followed that game object from the hierarchy (its father's: for
// good, till the stack ran out; a sibling's: twice, the second time freed).
// The transform leaves the hierarchy at load, named, and the player ends as
// usual.
TEST(PlayerProcess, ATransformNamingAnotherGameObjectLeavesTheHierarchyAndThePlayerEnds)
{
    // A transform's data: its game object (file, local ID), rotation,
    // position and scale, its children (count, then file and local ID each),
    // its father (file, local ID).
    const size_t kGameObjectID = 4, kChildCount = 8 + 16 + 12 + 12;
    struct Case
    {
        const char* name;
        bool sibling; // the game object of a sibling's transform, else the father's
    };
    for (const Case& c : { Case { "its father's game object", false }, Case { "a sibling's game object", true } })
    {
        SCOPED_TRACE(c.name);
        TestBundle bundle;
        ASSERT_TRUE(bundle.IsReady());
        ASSERT_TRUE(bundle.CopyBuiltData());
        const std::filesystem::path mainData = bundle.GetData() / "mainData";
        std::vector<unsigned char> bytes = ReadFileBytes(mainData);
        std::map<int32_t, StoredObject> byID;
        for (const StoredObject& object : StoredObjects(bytes))
            byID[object.localID] = object;
        const auto fatherOf = [&](const StoredObject& transform) {
            const int32_t children = StoredInt(bytes, transform.start + kChildCount);
            return StoredInt(bytes, transform.start + kChildCount + 4 + 8 * static_cast<size_t>(children) + 4);
        };
        size_t damaged = 0;
        int32_t named = 0;
        for (const auto& [id, transform] : byID)
        {
            if (transform.classID != 4 || fatherOf(transform) == 0 || byID.count(fatherOf(transform)) == 0)
                continue;
            if (!c.sibling)
                named = StoredInt(bytes, byID[fatherOf(transform)].start + kGameObjectID);
            for (const auto& [otherID, other] : byID)
            {
                if (c.sibling && other.classID == 4 && otherID != id && fatherOf(other) == fatherOf(transform))
                    named = StoredInt(bytes, other.start + kGameObjectID);
            }
            if (named != 0)
            {
                damaged = transform.start;
                break;
            }
        }
        ASSERT_NE(0u, damaged) << "no transform of the level fits";
        ASSERT_EQ(1, byID[named].classID) << "a game object is named";
        std::memcpy(&bytes[damaged + kGameObjectID], &named, 4);
        ASSERT_TRUE(WriteFileBytes(mainData, bytes));
        std::map<std::string, std::string> environment = kHeadless;
        environment["QUARN_FRAMES"] = "30";
        const PlayerRun run = RunPlayerProcess(bundle.GetPlayer(), environment, 60.0);
        ASSERT_TRUE(run.started);
        EXPECT_FALSE(run.timedOut) << run.out;
        EXPECT_EQ(run.signal, 0) << run.out << run.err;
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_TRUE(Contains(run.out, "CheckConsistency: Transform is not among the components of its game object ")) << run.out;
    }
}

// A crash outside managed code ends the running player at once, killed by
// its signal, with a line that names it: once, a crash in the heap went to
// the managed runtime's own report, which forked a debugger while the heap's
// lock was held and hung until the test suite's bound. The signals come from
// the test, once the player has started its runtime and is running frames.
TEST(PlayerProcess, ANativeCrashEndsThePlayerAtOnceWithALineThatNamesIt)
{
    TestBundle bundle;
    ASSERT_TRUE(bundle.IsReady());
    ASSERT_TRUE(bundle.CopyBuiltData());
    std::map<std::string, std::string> environment = kHeadless;
    environment["QUARN_FRAMES"] = "100000";
    const struct
    {
        int signal;
        const char* logged;
    } cases[] = {
        { SIGSEGV, "Native crash: SIGSEGV (segmentation fault) sent by process " },
        { SIGABRT, "Native crash: SIGABRT (abort) sent by process " },
        { SIGBUS, "Native crash: SIGBUS (bus error) sent by process " },
    };
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.logged);
        std::chrono::steady_clock::time_point sent;
        bool crashed = false;
        PlayerRun run;
        // A signal that the kernel hands to the main thread while it runs a
        // script's code is the managed runtime's to report, as a fault of the
        // script would be (it ends the player at once too, with its own
        // report): such a run says nothing of crashes outside managed code,
        // so the signal is sent again to a new player, a few times at most.
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            crashed = false;
            run = RunWatchedPlayerProcess(bundle.GetPlayer(), environment, 120.0, [&](pid_t player, const PlayerRun& sofar) {
                if (!crashed && Contains(sofar.out, "-> applicationDidBecomeActive()"))
                {
                    crashed = ::kill(player, each.signal) == 0;
                    sent = std::chrono::steady_clock::now();
                }
            });
            if (!Contains(run.out + run.err, "Managed Stacktrace:"))
                break;
        }
        ASSERT_TRUE(crashed) << run.out << run.err;
        ASSERT_FALSE(run.timedOut) << run.out << run.err;
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count(), 10.0);
#if defined(__SANITIZE_ADDRESS__)
        // The address checker reports a fault or a bus error itself after
        // the line, and ends the process with its exit code.
        const bool checkerEnds = each.signal != SIGABRT;
#else
        const bool checkerEnds = false;
#endif
        if (checkerEnds)
            EXPECT_NE(run.exitCode, 0) << run.out << run.err;
        else
            EXPECT_EQ(run.signal, each.signal) << run.out << run.err;
        EXPECT_TRUE(Contains(run.out, each.logged + std::to_string(::getpid()) + "; the process ends")) << run.out << run.err;
        EXPECT_TRUE(Contains(run.err, "Native stack of the crash:")) << run.err;
    }
}

// A player that outlives a test's bound ends the same way, so that the
// test's output shows where its main thread was (a hang's place) before the
// player is gone.
TEST(PlayerProcess, APlayerThatOutlivesItsBoundEndsWithItsStackLogged)
{
    TestBundle bundle;
    ASSERT_TRUE(bundle.IsReady());
    ASSERT_TRUE(bundle.CopyBuiltData());
    std::map<std::string, std::string> environment = kHeadless;
    environment["QUARN_FRAMES"] = "100000";
    const PlayerRun run = RunPlayerProcess(bundle.GetPlayer(), environment, 5.0);
    ASSERT_TRUE(run.timedOut) << run.out << run.err;
    EXPECT_EQ(run.signal, SIGABRT) << run.out << run.err;
    EXPECT_TRUE(Contains(run.out, "Native crash: SIGABRT (abort) sent by process " + std::to_string(::getpid()))) << run.out;
    EXPECT_TRUE(Contains(run.err, "Native stack of the crash:")) << run.err;
}
