// The player's own files under a process that is killed while it writes, and
// a damaged file that cannot be moved aside.

#include "Platform/Preferences/AtomicFile.h"
#include "Platform/Preferences/PreferencesStore.h"
#include "Platform/Preferences/Tests/PreferencesTestFolder.h"
#include "Platform/Preferences/UserFile.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// The names in folder that hold ".partial-" (temporaries of atomic writes).
std::vector<std::string> Temporaries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        const std::string name = entry.path().filename().string();
        if (name.find(".partial-") != std::string::npos)
            names.push_back(name);
    }
    return names;
}

// The id of a process that has ended.
pid_t EndedProcess()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

const size_t kFillBytes = 1 << 20;

// The child's work until it is killed: saves its preferences again and again,
// each time a round number and a megabyte that tells the round.
[[noreturn]] void SaveForever(const std::string& path)
{
    PreferencesStore store(path);
    for (int round = 1;; ++round)
    {
        store.SetInt("round", round);
        store.SetString("fill", std::string(kFillBytes, static_cast<char>('a' + round % 26)));
        std::string error;
        store.Save(error);
    }
}
} // namespace

// A player killed (kill -9) while it writes its preferences leaves the old
// file or the new one, whole, and at most its temporary beside it, which the
// next start removes. Half the kills stop the child while its temporary is
// there, so that one is left for certain; the others land anywhere.
TEST(UserFile, AKilledWriterLeavesAWholeFileAndTheNextStartRemovesItsTemporary)
{
    ScratchFolder folder;
    const std::string path = folder.Path() + "/preferences.json";
    {
        PreferencesStore first(path);
        first.SetInt("round", 0);
        first.SetString("fill", std::string(kFillBytes, 'a'));
        std::string error;
        ASSERT_TRUE(first.Save(error)) << error;
    }
    int leftBehind = 0;
    for (int kill = 0; kill < 6; ++kill)
    {
        SCOPED_TRACE(kill);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            SaveForever(path);
        const std::string own = "preferences.json.partial-" + std::to_string(child) + "-";
        if (kill % 2 == 0)
        {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (std::chrono::steady_clock::now() < deadline)
            {
                const std::vector<std::string> names = Temporaries(folder.Path());
                if (!names.empty() && names[0].rfind(own, 0) == 0)
                {
                    ::kill(child, SIGSTOP);
                    if (!Temporaries(folder.Path()).empty())
                        break;
                    ::kill(child, SIGCONT);
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(7 * kill));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);

        const nlohmann::json saved = nlohmann::json::parse(ReadFile(path), nullptr, false);
        ASSERT_TRUE(saved.is_object()) << "the file is whole";
        const int round = saved.value("round", -1);
        EXPECT_EQ(saved.value("fill", std::string()), std::string(kFillBytes, static_cast<char>('a' + round % 26)));
        const std::vector<std::string> left = Temporaries(folder.Path());
        EXPECT_LE(left.size(), 1u);
        if (kill % 2 == 0)
        {
            EXPECT_EQ(1u, left.size()) << "stopped while its temporary was there";
        }
        leftBehind += static_cast<int>(left.size());

        PreferencesStore next(path);
        EXPECT_EQ("", next.GetLoadError());
        int32_t nextRound = -1;
        EXPECT_TRUE(next.GetIntForm("round", nextRound));
        EXPECT_EQ(round, nextRound);
        EXPECT_TRUE(Temporaries(folder.Path()).empty()) << "the next start removes the killed writer's temporary";
    }
    EXPECT_GE(leftBehind, 3);
}

// Of the temporaries beside a file only those it names, of a writer that has
// ended, go: another file's, a running writer's and anything else stay.
TEST(UserFile, OnlyTheFilesOwnStaleTemporariesAreRemoved)
{
    ScratchFolder folder;
    const std::string path = folder.Path() + "/preferences.json";
    const std::string ended = std::to_string(EndedProcess());
    const std::string running = std::to_string(::getppid());
    struct Case
    {
        std::string name;
        bool removed;
    };
    const Case cases[] = {
        { "preferences.json.partial-" + ended + "-aB3dE9", true },
        { "preferences.json.partial-" + ended + "-000000", true },
        { "preferences.json.partial-" + running + "-aB3dE9", false },
        { "preferences.json.partial-" + std::to_string(::getpid()) + "-aB3dE9", false },
        { "preferences.json.partial-" + ended + "-aB3dE", false },
        { "preferences.json.partial-" + ended + "-aB3dE9x", false },
        { "preferences.json.partial-x" + ended + "-aB3dE9", false },
        { "scoreboard.json.partial-" + ended + "-aB3dE9", false },
        { "preferences.json.backup", false },
        { "preferences.json.damaged", false },
        { "old-preferences.json.partial-" + ended + "-aB3dE9", false },
    };
    for (const Case& c : cases)
        WriteFile(folder.Path() + "/" + c.name, "kept? " + c.name);
    // A folder under a temporary's name is not one.
    std::filesystem::create_directory(folder.Path() + "/preferences.json.partial-" + ended + "-folder");
    EXPECT_EQ(2, RemoveStaleTemporaries(path));
    for (const Case& c : cases)
        EXPECT_EQ(!c.removed, std::filesystem::exists(folder.Path() + "/" + c.name)) << c.name;
    EXPECT_TRUE(std::filesystem::is_directory(folder.Path() + "/preferences.json.partial-" + ended + "-folder"));
}

// While a damaged file cannot be moved aside (here every damaged name beside
// it is taken), nothing is written over it or removes it; once it can, it is
// moved aside first.
TEST(UserFile, ADamagedFileStaysUntouchedUntilItCanBeMovedAside)
{
    ScratchFolder folder;
    const std::string path = folder.Path() + "/scores.json";
    WriteFile(path, "{\"best\": 12");
    WriteFile(path + ".damaged", "earlier");
    for (int n = 2; n <= 1000; ++n)
        WriteFile(path + ".damaged-" + std::to_string(n), "earlier " + std::to_string(n));

    UserFile file(path, "Score file", "the scores start afresh");
    nlohmann::json document;
    EXPECT_EQ(UserFile::kDamaged, file.LoadJsonObject(document, 8));
    EXPECT_EQ("Score file " + path + " is not a JSON object; it could not be moved aside (no free name beside it) and is kept until it can be, "
              "before anything is written there, and the scores start afresh",
              file.GetLoadError());
    std::string error;
    EXPECT_FALSE(file.Write("{}", error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    file.Remove();
    EXPECT_EQ("{\"best\": 12", ReadFile(path));

    std::filesystem::remove(path + ".damaged-500");
    ASSERT_TRUE(file.Write("{\"best\": 0}", error)) << error;
    EXPECT_EQ("{\"best\": 12", ReadFile(path + ".damaged-500"));
    EXPECT_EQ("{\"best\": 0}", ReadFile(path));
    EXPECT_EQ("earlier", ReadFile(path + ".damaged")) << "a kept copy is never replaced";
}
