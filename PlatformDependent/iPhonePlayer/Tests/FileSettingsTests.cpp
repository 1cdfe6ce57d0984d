// The settings that name a file or a folder (QUARN_TOUCH_SCRIPT,
// QUARN_SERVICES, QUARN_CA_BUNDLE, QUARN_SAVE_FRAMES), pointed at what cannot
// serve: each gives one line that names the path, and the player neither
// aborts nor waits. A touch script or a services file that cannot be used
// stops the start (exit 1) before anything else starts; the others are said
// and the run goes on without them.
//
// Tests run as root, whom no file's permissions keep out, so a file that
// cannot be read is made two other ways: a link that leads round in a circle
// (opening it fails) and the process's own /proc/self/mem (a regular file
// whose first read fails).

#include "PlatformDependent/iPhonePlayer/Tests/PlayerOutput.h"
#include "PlatformDependent/iPhonePlayer/Tests/PlayerProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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

struct FaultCase
{
    const char* setting;
    Fault fault;
    // The line's start before the path, and its rest after it.
    const char* before;
    const char* after;
    bool stops;
};

const FaultCase kFaultCases[] = {
    { "QUARN_TOUCH_SCRIPT", Fault::kFolder, "Error: touch script ", " is not a regular file (a folder)", true },
    { "QUARN_TOUCH_SCRIPT", Fault::kCircularLink, "Error: touch script ", " could not be opened (Too many levels of symbolic links)", true },
    { "QUARN_TOUCH_SCRIPT", Fault::kUnreadableFile, "Error: touch script ", " could not be read (Input/output error)", true },
    { "QUARN_TOUCH_SCRIPT", Fault::kEmptyFile, "Error: touch script ", " is empty", true },
    { "QUARN_SERVICES", Fault::kFolder, "Error: QUARN_SERVICES=", " is not a regular file (a folder)", true },
    { "QUARN_SERVICES", Fault::kCircularLink, "Error: QUARN_SERVICES=", " could not be opened (Too many levels of symbolic links)", true },
    { "QUARN_SERVICES", Fault::kUnreadableFile, "Error: QUARN_SERVICES=", " could not be read (Input/output error)", true },
    { "QUARN_SERVICES", Fault::kEmptyFile, "Error: QUARN_SERVICES=", " is empty", true },
    { "QUARN_CA_BUNDLE", Fault::kFolder, "QUARN_CA_BUNDLE=",
      " is not a regular file (a folder); web requests trust the system's certificate authorities alone", false },
    { "QUARN_CA_BUNDLE", Fault::kCircularLink, "QUARN_CA_BUNDLE=",
      " could not be opened (Too many levels of symbolic links); web requests trust the system's certificate authorities alone", false },
    { "QUARN_CA_BUNDLE", Fault::kUnreadableFile, "QUARN_CA_BUNDLE=",
      " could not be read (Input/output error); web requests trust the system's certificate authorities alone", false },
    { "QUARN_CA_BUNDLE", Fault::kEmptyFile, "QUARN_CA_BUNDLE=", " is empty; web requests trust the system's certificate authorities alone", false },
    // A folder is what this one takes; whatever else stands at its path is not.
    { "QUARN_SAVE_FRAMES", Fault::kCircularLink, "QUARN_SAVE_FRAMES=", " is a link that leads to no folder; no frame is saved there", false },
    { "QUARN_SAVE_FRAMES", Fault::kUnreadableFile, "QUARN_SAVE_FRAMES=", " is not a folder; no frame is saved there", false },
    { "QUARN_SAVE_FRAMES", Fault::kEmptyFile, "QUARN_SAVE_FRAMES=", " is not a folder; no frame is saved there", false },
};

// The path of the fault, made in folder.
std::string MakeFault(const std::filesystem::path& folder, Fault fault)
{
    switch (fault)
    {
    case Fault::kFolder:
        std::filesystem::create_directories(folder / "a-folder");
        return (folder / "a-folder").string();
    case Fault::kCircularLink:
        std::filesystem::create_symlink(folder / "there", folder / "here");
        std::filesystem::create_symlink(folder / "here", folder / "there");
        return (folder / "here").string();
    case Fault::kUnreadableFile:
        return "/proc/self/mem";
    case Fault::kEmptyFile:
        std::ofstream(folder / "empty");
        return (folder / "empty").string();
    }
    return std::string();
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

TEST(FileSettings, EachPointedAtAFolderAnUnreadableOrAnEmptyFileGivesOneLineNamingIt)
{
    TestBundle bundle;
    ASSERT_TRUE(bundle.IsReady());
    ASSERT_TRUE(bundle.CopyBuiltData());
    int index = 0;
    for (const FaultCase& c : kFaultCases)
    {
        const std::filesystem::path folder = bundle.GetFolder() / ("case-" + std::to_string(index++));
        std::filesystem::create_directories(folder / "config");
        const std::string path = MakeFault(folder, c.fault);
        SCOPED_TRACE(std::string(c.setting) + "=" + path);
        std::map<std::string, std::string> environment = { { c.setting, path }, { "QUARN_HEADLESS", "1" }, { "QUARN_FRAMES", "1" },
                                                           { "XDG_CONFIG_HOME", (folder / "config").string() } };
        if (std::string(c.setting) != "QUARN_SERVICES")
            environment["QUARN_SERVICES"] = WriteRefusingServices(folder).string();
        const PlayerRun run = RunPlayerProcess(bundle.GetPlayer(), environment, 120.0);
        ASSERT_TRUE(run.started);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.signal, 0) << run.err;
        EXPECT_EQ(run.exitCode, c.stops ? 1 : 0) << run.out << run.err;
        EXPECT_EQ(LinesHolding(run.out + run.err, path), std::vector<std::string> { c.before + path + c.after }) << run.out << run.err;
        // A stop comes before anything else starts.
        EXPECT_EQ(run.out.find("applicationDidFinishLaunching") == std::string::npos, c.stops) << run.out;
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
