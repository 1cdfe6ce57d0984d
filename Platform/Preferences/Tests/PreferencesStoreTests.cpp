#include "Platform/Preferences/PreferencesStore.h"
#include "Platform/Preferences/Tests/PreferencesTestFolder.h"
#include "Platform/Preferences/Tests/StoppedFolderHolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

TEST(PreferencesStore, StringsReadAsTheirLeadingInteger)
{
    struct Case
    {
        const char* text;
        int32_t value;
    };
    const Case cases[] = {
        { "42", 42 },
        { "12abc", 12 },
        { "abc", 0 },
        { "", 0 },
        { "  -7 apples", -7 },
        { "+5", 5 },
        { "- 5", 0 },
        { "3.9", 3 },
        { "2147483647", INT32_MAX },
        { "99999999999999999999", INT32_MAX },
        { "-2147483648", INT32_MIN },
        { "-99999999999999999999", INT32_MIN },
    };
    for (const Case& c : cases)
        EXPECT_EQ(StringIntValue(c.text), c.value) << '"' << c.text << '"';
}

TEST(PreferencesStore, IntegersAndStringsReadThroughTheirStringForms)
{
    ScratchFolder folder;
    PreferencesStore store(folder.Path() + "/preferences.json");
    store.SetInt("score", 42);
    store.SetString("name", "12abc");
    store.SetString("word", "abc");

    std::string text;
    int32_t number = 7;
    ASSERT_TRUE(store.GetIntForm("score", number));
    EXPECT_EQ(number, 42);
    ASSERT_TRUE(store.GetStringForm("score", text));
    EXPECT_EQ(text, "42");
    ASSERT_TRUE(store.GetIntForm("name", number));
    EXPECT_EQ(number, 12);
    ASSERT_TRUE(store.GetIntForm("word", number));
    EXPECT_EQ(number, 0) << "a string without a number reads as 0, not as missing";
    EXPECT_FALSE(store.GetIntForm("missing", number));
    EXPECT_FALSE(store.GetStringForm("missing", text));

    // A new value of the other kind replaces the old one.
    store.SetString("score", "x");
    ASSERT_TRUE(store.GetStringForm("score", text));
    EXPECT_EQ(text, "x");
}

TEST(PreferencesStore, ValuesSurviveASaveAndAReload)
{
    ScratchFolder folder;
    const std::string path = folder.Path() + "/nested/quarn/preferences.json";
    {
        PreferencesStore store(path);
        EXPECT_FALSE(store.IsDirty());
        store.SetInt("level", -3);
        store.SetString("player", "Zoë \"Z\"");
        EXPECT_TRUE(store.IsDirty());
        std::string error;
        ASSERT_TRUE(store.Save(error)) << error;
        EXPECT_FALSE(store.IsDirty());
        store.SetInt("level", -3);
        EXPECT_FALSE(store.IsDirty()) << "setting the same value changes nothing";
    }
    PreferencesStore reloaded(path);
    EXPECT_EQ(reloaded.GetLoadError(), "");
    int32_t level = 0;
    std::string player;
    ASSERT_TRUE(reloaded.GetIntForm("level", level));
    EXPECT_EQ(level, -3);
    ASSERT_TRUE(reloaded.GetStringForm("player", player));
    EXPECT_EQ(player, "Zoë \"Z\"");
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // Only the file itself is left, and the folder's gate to its lock: no
    // temporary beside it.
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path() + "/nested/quarn"))
        entries += entry.path().filename() == "preferences.json" ? 1 : entry.path().filename() == ".lock" ? 0
                                                                                                          : 100;
    EXPECT_EQ(entries, 1);
}

// Entries of other JSON types have no string form but are written back as
// they were; an unreadable file (damaged, cut short, nested without end)
// is moved aside whole, never overwritten.
TEST(PreferencesStore, ForeignEntriesAndUnreadableFilesAreKept)
{
    ScratchFolder folder;
    const std::string path = folder.Path() + "/preferences.json";
    WriteFile(path, R"({"ratio": 1.5, "list": [1, 2], "big": 9999999999, "ok": 3})");
    {
        PreferencesStore store(path);
        int32_t number = 0;
        std::string text;
        EXPECT_FALSE(store.GetIntForm("ratio", number));
        EXPECT_FALSE(store.GetStringForm("list", text));
        EXPECT_FALSE(store.GetIntForm("big", number));
        ASSERT_TRUE(store.GetIntForm("ok", number));
        store.SetInt("ok", 4);
        std::string error;
        ASSERT_TRUE(store.Save(error)) << error;
    }
    const nlohmann::json saved = nlohmann::json::parse(ReadFile(path));
    EXPECT_EQ(saved, nlohmann::json::parse(R"({"ratio": 1.5, "list": [1, 2], "big": 9999999999, "ok": 4})"));

    const std::string good = R"({"level": 3, "player": "Z"})";
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const std::string deepInside = "{\"a\": " + std::string(65, '[') + std::string(65, ']') + "}";
    for (const std::string& bad : { std::string("{\"a\": "), good.substr(0, good.size() - 4), std::string("[1, 2]"),
                                    std::string("\xff\xfe"), deep, deepInside })
    {
        SCOPED_TRACE(bad.substr(0, 40));
        std::filesystem::remove(path + ".damaged");
        WriteFile(path, bad);
        PreferencesStore store(path);
        EXPECT_NE(store.GetLoadError().find(path + ".damaged"), std::string::npos) << store.GetLoadError();
        // Moved aside whole at once: the next start finds no file and says nothing.
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_EQ(ReadFile(path + ".damaged"), bad);
        EXPECT_EQ(PreferencesStore(path).GetLoadError(), "");
        store.SetInt("fresh", 1);
        std::string error;
        ASSERT_TRUE(store.Save(error)) << error;
        EXPECT_EQ(nlohmann::json::parse(ReadFile(path)), nlohmann::json::parse(R"({"fresh": 1})"));
    }
    // An earlier damaged file is never replaced by a later one.
    WriteFile(path, "{");
    PreferencesStore second(path);
    EXPECT_EQ(ReadFile(path + ".damaged"), deepInside);
    EXPECT_EQ(ReadFile(path + ".damaged-2"), "{");
    // Nesting within the limit is kept as it was.
    const std::string nested = "{\"a\": " + std::string(60, '[') + std::string(60, ']') + "}";
    WriteFile(path, nested);
    EXPECT_EQ(PreferencesStore(path).GetLoadError(), "");
}

// Only a regular file is read: opening a FIFO would wait for a writer that
// never comes, so the player would never start; a device would never end.
// Whatever else sits at the path is set aside like a damaged file.
TEST(PreferencesStore, WhatIsNoRegularFileIsSetAsideWithoutWaiting)
{
    ScratchFolder folder;
    const std::string path = folder.Path() + "/preferences.json";
    struct Case
    {
        const char* name;
        std::function<bool()> make;
        const char* problem;
        mode_t keptType;
    };
    const Case cases[] = {
        { "a FIFO", [&] { return ::mkfifo(path.c_str(), 0600) == 0; }, "is not a regular file (a FIFO)", S_IFIFO },
        { "a folder", [&] { return std::filesystem::create_directory(path); }, "is not a regular file (a folder)", S_IFDIR },
        { "a link to a device", [&] { return ::symlink("/dev/zero", path.c_str()) == 0; }, "is not a regular file (a device)", S_IFLNK },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::error_code error;
        std::filesystem::remove_all(path + ".damaged", error);
        ASSERT_TRUE(c.make());
        PreferencesStore store(path);
        EXPECT_NE(store.GetLoadError().find(path + " " + c.problem + "; it was moved aside to " + path + ".damaged"), std::string::npos)
            << store.GetLoadError();
        struct stat kept = {};
        ASSERT_EQ(0, ::lstat((path + ".damaged").c_str(), &kept));
        EXPECT_EQ(c.keptType, kept.st_mode & S_IFMT) << "the thing itself is kept";
        store.SetInt("fresh", 1);
        std::string saveError;
        ASSERT_TRUE(store.Save(saveError)) << saveError;
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path)));
        std::filesystem::remove(path);
    }
    // A link to a file that is not there is no file: a first start.
    ASSERT_EQ(0, ::symlink((folder.Path() + "/nowhere").c_str(), path.c_str()));
    EXPECT_EQ("", PreferencesStore(path).GetLoadError());
}

TEST(PreferencesStore, AFailedSaveStaysDirtyAndSaysWhy)
{
    ScratchFolder folder;
    // A file where the folder should be.
    WriteFile(folder.Path() + "/blocked", "");
    PreferencesStore store(folder.Path() + "/blocked/preferences.json");
    store.SetInt("a", 1);
    std::string error;
    EXPECT_FALSE(store.Save(error));
    EXPECT_NE(error.find("player preferences"), std::string::npos) << error;
    EXPECT_TRUE(store.IsDirty());
}

// Two players on one settings folder, each changing keys of its own: what
// one saves survives the other's next save, and a key both change keeps the
// last save's value.
TEST(PreferencesStore, TwoPlayersOnOneFileKeepEachOthersChanges)
{
    ScratchFolder folder;
    const std::string path = folder.Path() + "/quarn/preferences.json";
    PreferencesStore first(path);
    PreferencesStore second(path);
    std::string error;
    first.SetInt("best", 35);
    ASSERT_TRUE(first.Save(error)) << error;
    second.SetInt("volume", 3);
    second.SetString("name", "second");
    ASSERT_TRUE(second.Save(error)) << error;
    first.SetString("name", "first");
    ASSERT_TRUE(first.Save(error)) << error;

    PreferencesStore reread(path);
    int32_t number = 0;
    std::string text;
    EXPECT_TRUE(reread.GetIntForm("best", number) && number == 35) << ReadFile(path);
    EXPECT_TRUE(reread.GetIntForm("volume", number) && number == 3) << ReadFile(path);
    EXPECT_TRUE(reread.GetStringForm("name", text) && text == "first") << ReadFile(path);
    // A save also brings in what the other wrote.
    EXPECT_TRUE(first.GetIntForm("volume", number) && number == 3);
}

// Two processes saving at once, each its own keys one save at a time: every
// key of both is in the file at the end.
TEST(PreferencesStore, SavesOfTwoProcessesAtOnceLoseNothing)
{
    ScratchFolder folder;
    const std::string path = folder.Path() + "/preferences.json";
    const int kSaves = 15;
    auto run = [&](const char* prefix) {
        PreferencesStore store(path);
        std::string error;
        for (int i = 0; i < kSaves; ++i)
        {
            store.SetInt(prefix + std::to_string(i), i);
            // A machine busy enough to hold the other's save past the
            // wait leaves the values for the next try, as a frame would.
            while (!store.Save(error))
                if (!store.IsWaitingForFolder())
                    return false;
        }
        return true;
    };
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(run("child") ? 0 : 1);
    EXPECT_TRUE(run("parent"));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    PreferencesStore reread(path);
    for (const char* prefix : { "parent", "child" })
        for (int i = 0; i < kSaves; ++i)
        {
            int32_t number = -1;
            EXPECT_TRUE(reread.GetIntForm(prefix + std::to_string(i), number) && number == i) << prefix << i << "\n" << ReadFile(path);
        }
}

namespace
{
double SecondsOf(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
} // namespace

// Another player stopped inside its save holds the settings folder: a save
// waits a moment, then keeps the values in memory and says so once; the
// next tries do not wait at all; once the holder lets go, the values are
// written, merged with what the file holds.
TEST(PreferencesStore, AStoppedPlayerInsideItsSaveDelaysTheSaveButFreezesNothing)
{
    ScratchFolder folder;
    const std::string path = folder.Path() + "/quarn/preferences.json";
    {
        PreferencesStore other(path);
        other.SetInt("volume", 3);
        std::string error;
        ASSERT_TRUE(other.Save(error)) << error;
    }
    PreferencesStore store(path);
    StoppedFolderHolder holder(folder.Path() + "/quarn/scoreboard.json");
    ASSERT_TRUE(holder.IsStopped());
    store.SetInt("best", 35);
    std::string error;
    bool saved = true;
    const double first = SecondsOf([&] { saved = store.Save(error); });
    EXPECT_FALSE(saved);
    EXPECT_TRUE(store.IsWaitingForFolder());
    EXPECT_GE(first, kBriefFolderWaitSeconds * 0.9);
    EXPECT_LT(first, 2.0);
    EXPECT_NE(store.GetNotice().find("The settings folder " + folder.Path() + "/quarn is held by another player's save"), std::string::npos)
        << store.GetNotice();
    EXPECT_NE(store.GetNotice().find("kept in memory and saved once it is free"), std::string::npos) << store.GetNotice();

    store.SetString("name", "held");
    for (int frame = 0; frame < 10; ++frame)
    {
        const double later = SecondsOf([&] { saved = store.Save(error); });
        EXPECT_FALSE(saved);
        EXPECT_LT(later, kBriefFolderWaitSeconds / 2) << "a save that already waits does not wait again";
        EXPECT_EQ("", store.GetNotice()) << "said once";
    }
    EXPECT_EQ(std::string::npos, ReadFile(path).find("best"));
    EXPECT_TRUE(store.IsDirty());

    ASSERT_TRUE(holder.Release());
    ASSERT_TRUE(store.Save(error)) << error;
    EXPECT_FALSE(store.IsWaitingForFolder());
    PreferencesStore reread(path);
    int32_t number = 0;
    std::string text;
    EXPECT_TRUE(reread.GetIntForm("best", number) && number == 35) << ReadFile(path);
    EXPECT_TRUE(reread.GetStringForm("name", text) && text == "held") << ReadFile(path);
    EXPECT_TRUE(reread.GetIntForm("volume", number) && number == 3) << ReadFile(path);
}

// At the player's end the last save waits longer, then writes without the
// lock rather than lose the values, and says plainly that they may be lost
// all the same: the save does not count as kept.
TEST(PreferencesStore, TheLastSaveWritesPastAStoppedPlayerButDoesNotCountItKept)
{
    ScratchFolder folder;
    const std::string path = folder.Path() + "/quarn/preferences.json";
    PreferencesStore store(path);
    StoppedFolderHolder holder(folder.Path() + "/quarn/social-logins.json");
    ASSERT_TRUE(holder.IsStopped());
    store.SetInt("best", 35);
    std::string error;
    EXPECT_FALSE(store.Save(error));
    bool saved = false;
    const double last = SecondsOf([&] { saved = store.Save(error, SaveUrgency::kLastChance); });
    EXPECT_FALSE(saved);
    EXPECT_NE(error.find("may be lost"), std::string::npos) << error;
    EXPECT_GE(last, kLastFolderWaitSeconds * 0.9);
    EXPECT_NE(store.GetNotice().find(path + " is written without its lock; should that player be an older copy that writes over it, the changes are lost"),
              std::string::npos)
        << store.GetNotice();
    int32_t number = 0;
    EXPECT_TRUE(PreferencesStore(path).GetIntForm("best", number) && number == 35) << ReadFile(path);
    EXPECT_TRUE(holder.Release());
}

TEST(PreferencesStore, TheDefaultFileFollowsTheXdgConfigFolder)
{
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    const std::string previous = saved ? saved : "";
    ::setenv("XDG_CONFIG_HOME", "/tmp/quarn-config", 1);
    EXPECT_EQ(PreferencesStore::DefaultPath(), "/tmp/quarn-config/quarn/preferences.json");
    ::setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
    {
        EXPECT_EQ(PreferencesStore::DefaultPath(), std::string(home) + "/.config/quarn/preferences.json");
    }
    if (saved)
        ::setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

// A player killed in the instant after its save swapped its file in and took
// out another player's write, before it merged that write and wrote again:
// the other's write waits under the killed player's temporary name. The next
// save of any player merges it; a temporary cut short by the kill (no whole
// JSON object) holds nobody's write and simply goes.
TEST(PreferencesStore, AWriteTakenOutByAPlayerKilledMidSaveIsMergedByTheNextSave)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);

    struct Case
    {
        const char* left;
        int32_t volume; // 0: no volume expected
        int32_t best;
    };
    const Case cases[] = {
        { "{\n\t\"best\": 30,\n\t\"volume\": 3\n}\n", 3, 35 },
        { "{\n\t\"best\": 40,\n\t\"volume\": 3\n}\n", 3, 40 },
        { "{\n\t\"best\": 30,\n\t\"vol", 0, 35 },
    };
    for (const Case& test : cases)
    {
        ScratchFolder folder;
        const std::string path = folder.Path() + "/quarn/preferences.json";
        PreferenceMergeRule higher;
        std::string error;
        ASSERT_TRUE(PreferenceMergeRule::Parse("higher", higher, error)) << error;
        const std::string left = path + ".partial-" + std::to_string(child) + "-Ab12Cd";
        std::filesystem::create_directories(folder.Path() + "/quarn");
        WriteFile(path, "{\n\t\"best\": 35\n}\n");
        WriteFile(left, test.left);

        PreferencesStore next(path);
        next.SetMergeRule("best", higher);
        next.SetString("name", "next");
        ASSERT_TRUE(next.Save(error)) << error;

        PreferencesStore reread(path);
        int32_t number = 0;
        std::string text;
        if (test.volume != 0)
            EXPECT_TRUE(reread.GetIntForm("volume", number) && number == test.volume) << test.left << "\n"
                                                                                      << ReadFile(path);
        else
            EXPECT_FALSE(reread.GetIntForm("volume", number)) << ReadFile(path);
        EXPECT_TRUE(reread.GetIntForm("best", number) && number == test.best) << test.left << "\n"
                                                                              << ReadFile(path);
        EXPECT_TRUE(reread.GetStringForm("name", text) && text == "next") << ReadFile(path);
        EXPECT_FALSE(std::filesystem::exists(left)) << test.left;
        std::size_t files = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path() + "/quarn"))
            ++files;
        // The file and the folder's gate, nothing set aside.
        EXPECT_EQ(files, 2u) << test.left;
    }
}
