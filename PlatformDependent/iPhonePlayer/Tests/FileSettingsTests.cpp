// The settings that name a file or a folder (QUARN_TOUCH_SCRIPT,
// QUARN_SERVICES, QUARN_CA_BUNDLE, QUARN_SAVE_FRAMES), pointed at what cannot
// serve: each gives one line that names the path, and the player neither
// aborts nor waits. A touch script or a services file that cannot be used
// stops the start (exit 1) before anything else starts; the others are said
// and the run goes on without them.
//
// Tests run as root, whom no file's permissions keep out, so a file that
// cannot be read is made two other ways: a link that leads round in a circle
// (opening it fails) and a link to the player's own /proc/self/mem (a regular
// file whose first read fails).

#include "PlatformDependent/iPhonePlayer/Tests/PlayerOutput.h"
#include "PlatformDependent/iPhonePlayer/Tests/PlayerProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace
{
enum class Fault
{
    kFolder,
    kCircularLink,
    kUnreadableFile,
    kEmptyFile,
};

// What the line says of each fault, after the path.
struct SettingFaults
{
    const char* setting;
    const char* before; // the line's start, before the path
    const char* after[4]; // by Fault; null where the fault is what the setting takes
    const char* end; // the line's end, after the fault
};

const SettingFaults kStopping[] = {
    { "QUARN_TOUCH_SCRIPT", "Error: touch script ",
      { " is not a regular file (a folder)", " could not be opened (Too many levels of symbolic links)", " could not be read (Input/output error)", " is empty" },
      "" },
    { "QUARN_SERVICES", "Error: QUARN_SERVICES=",
      { " is not a regular file (a folder)", " could not be opened (Too many levels of symbolic links)", " could not be read (Input/output error)", " is empty" },
      "" },
};

const SettingFaults kGoingOn[] = {
    { "QUARN_CA_BUNDLE", "QUARN_CA_BUNDLE=",
      { " is not a regular file (a folder)", " could not be opened (Too many levels of symbolic links)", " could not be read (Input/output error)", " is empty" },
      "; web requests trust the system's certificate authorities alone" },
    // A folder is what this one takes; whatever else stands at its path is not.
    { "QUARN_SAVE_FRAMES", "QUARN_SAVE_FRAMES=", { nullptr, " is a link that leads to no folder", " is not a folder", " is not a folder" },
      "; no frame is saved there" },
};

// The fault at path (made, with its parents).
void MakeFault(const std::filesystem::path& path, Fault fault)
{
    std::filesystem::create_directories(path.parent_path());
    switch (fault)
    {
    case Fault::kFolder:
        std::filesystem::create_directory(path);
        break;
    case Fault::kCircularLink:
        std::filesystem::create_symlink(path.string() + ".other", path);
        std::filesystem::create_symlink(path, path.string() + ".other");
        break;
    case Fault::kUnreadableFile:
        // Named through a link of its own, so that each setting's path is its own.
        std::filesystem::create_symlink("/proc/self/mem", path);
        break;
    case Fault::kEmptyFile:
        std::ofstream(path, std::ios::binary);
        break;
    }
}

std::vector<std::string> LinesHolding(const std::string& text, const std::string& part)
{
    std::vector<std::string> kept;
    for (const std::string& line : OutputLines(text))
        if (line.find(part) != std::string::npos)
            kept.push_back(line);
    return kept;
}
} // namespace

// Each fault in two runs: the settings that stop the start together (both
// are named, then the start stops before anything else starts), and those
// the run goes on without together (both named, one frame run).
TEST(FileSettings, EachPointedAtAFolderAnUnreadableOrAnEmptyFileGivesOneLineNamingIt)
{
    TestBundle bundle;
    ASSERT_TRUE(bundle.IsReady());
    ASSERT_TRUE(bundle.CopyBuiltData());
    for (Fault fault : { Fault::kFolder, Fault::kCircularLink, Fault::kUnreadableFile, Fault::kEmptyFile })
    {
        for (bool stops : { true, false })
        {
            SCOPED_TRACE("fault " + std::to_string(static_cast<int>(fault)) + (stops ? ", the stopping settings" : ", the others"));
            const std::filesystem::path folder =
                bundle.GetFolder() / ("fault-" + std::to_string(static_cast<int>(fault)) + (stops ? "-stopping" : "-going-on"));
            std::filesystem::create_directories(folder / "config");
            std::map<std::string, std::string> environment = { { "QUARN_HEADLESS", "1" }, { "QUARN_FRAMES", "1" },
                                                               { "XDG_CONFIG_HOME", (folder / "config").string() },
                                                               { "QUARN_SERVICES", WriteRefusingServices(folder).string() } };
            std::map<std::string, std::string> expected; // path -> its line
            for (const SettingFaults& setting : stops ? std::vector<SettingFaults>(std::begin(kStopping), std::end(kStopping))
                                                      : std::vector<SettingFaults>(std::begin(kGoingOn), std::end(kGoingOn)))
            {
                const char* after = setting.after[static_cast<int>(fault)];
                if (after == nullptr)
                    continue;
                const std::string path = (folder / setting.setting).string();
                MakeFault(path, fault);
                environment[setting.setting] = path;
                expected[path] = setting.before + path + after + setting.end;
            }
            const PlayerRun run = RunPlayerProcess(bundle.GetPlayer(), environment, 120.0);
            ASSERT_TRUE(run.started);
            EXPECT_FALSE(run.timedOut);
            EXPECT_EQ(run.signal, 0) << run.err;
            EXPECT_EQ(run.exitCode, stops ? 1 : 0) << run.out << run.err;
            for (const auto& [path, line] : expected)
                EXPECT_EQ(LinesHolding(run.out + run.err, path), std::vector<std::string> { line }) << run.out << run.err;
            // A stop comes before anything else starts.
            EXPECT_EQ(run.out.find("applicationDidFinishLaunching") == std::string::npos, stops) << run.out;
        }
    }
}

// A services file that is there but is not what the player reads stops the
// start too, naming the file and the first value that is wrong, rather than
// running on without services until a login fails far from the cause.
TEST(FileSettings, AServicesFileThatIsNotWhatItShouldBeStopsTheStartNamingTheFirstWrongValue)
{
    TestBundle bundle;
    ASSERT_TRUE(bundle.IsReady());
    ASSERT_TRUE(bundle.CopyBuiltData());
    struct Case
    {
        const char* text;
        const char* fault;
    };
    const Case cases[] = {
        { "{ \"friends\": { \"baseUrl\": ", "is not JSON (line 1, column 27: syntax error while parsing value - unexpected end of input; "
                                            "expected '[', '{', or a literal)" },
        { "[ { \"friends\": {} } ]", "has a wrong value: the whole is an array, where an object of sections belongs" },
        { "{ \"chatter\": \"https://127.0.0.1:9\" }", "has a wrong value: chatter is a text, where an object belongs" },
        // The first wrong value in the order of the shipped file, wherever it stands in this one.
        { "{ \"network\": { \"proxy\": { \"port\": \"10746\" } }, \"scoreboard\": { \"enabled\": 1 } }",
          "has a wrong value: scoreboard.enabled is a whole number, where true or false belongs" },
        { "{ \"network\": { \"proxy\": { \"host\": \"127.0.0.1\", \"port\": 10746.5 } } }",
          "has a wrong value: network.proxy.port is a number with a fraction, where a whole number belongs" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        const std::filesystem::path services = bundle.GetFolder() / "Services.json";
        std::ofstream(services, std::ios::binary | std::ios::trunc) << c.text;
        const PlayerRun run = RunPlayerProcess(bundle.GetPlayer(), { { "QUARN_HEADLESS", "1" }, { "QUARN_SERVICES", services.string() } });
        EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
        EXPECT_EQ(LinesHolding(run.out + run.err, services.string()),
                  std::vector<std::string> { "Error: QUARN_SERVICES=" + services.string() + " " + c.fault })
            << run.out << run.err;
    }
    // The file beside the player is held to the same: a broken one is named
    // as the service settings, a missing one is no fault (a bare bundle has
    // no services).
    const std::filesystem::path beside = bundle.GetFolder() / "Services.json";
    std::ofstream(beside, std::ios::binary | std::ios::trunc) << "{ \"highscores\": [] }";
    const PlayerRun broken = RunPlayerProcess(bundle.GetPlayer(), { { "QUARN_HEADLESS", "1" } });
    EXPECT_EQ(broken.exitCode, 1) << broken.out << broken.err;
    EXPECT_EQ(LinesHolding(broken.out + broken.err, beside.string()),
              std::vector<std::string> { "Error: the service settings " + beside.string() + " has a wrong value: highscores is an array, where an object belongs" })
        << broken.out;
}
