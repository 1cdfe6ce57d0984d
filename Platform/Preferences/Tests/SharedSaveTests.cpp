// Two players on one settings folder: a key both changed merges by its
// owner's rule; a quitting player beside one that saves without pause gets
// its turn; a player stopped inside its save writes over nothing the other
// wrote meanwhile, and merges again afterwards.

#include "Platform/Preferences/AtomicFile.h"
#include "Platform/Preferences/PreferenceMergeRule.h"
#include "Platform/Preferences/PreferencesStore.h"
#include "Platform/Preferences/SharedUserFile.h"
#include "Platform/Preferences/Tests/PreferencesTestFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
int32_t IntOf(const std::string& path, const std::string& key)
{
    int32_t value = -1;
    PreferencesStore(path).GetIntForm(key, value);
    return value;
}

std::string TextOf(const std::string& path, const std::string& key)
{
    std::string value = "(none)";
    PreferencesStore(path).GetStringForm(key, value);
    return value;
}
} // namespace

// A write that replaces only the file read: what is at the path just
// before the swap decides; nothing another wrote is replaced, and no
// temporary is left.
TEST(AtomicFile, AWriteReplacesOnlyTheFileItExpects)
{
    ScratchFolder folder;
    const std::string path = folder.Path() + "/file.json";
    // What the writer read: the file at the path, no file, or a file that
    // has since been replaced.
    enum Read
    {
        kWhatIsThere,
        kNoFile,
        kAnotherFile,
    };
    struct Case
    {
        const char* name;
        const char* before; // nullptr: no file
        Read read;
        CheckedWrite::Outcome outcome;
        const char* after;
    };
    const Case cases[] = {
        { "no file, none read", nullptr, kWhatIsThere, CheckedWrite::kWritten, "new" },
        { "the file read", "old", kWhatIsThere, CheckedWrite::kWritten, "new" },
        { "another file than the one read", "other", kAnotherFile, CheckedWrite::kChangedBefore, "other" },
        { "a file where none was read", "other", kNoFile, CheckedWrite::kChangedBefore, "other" },
        { "no file where one was read", nullptr, kAnotherFile, CheckedWrite::kChangedBefore, nullptr },
    };
    for (const Case& c : cases)
    {
        std::filesystem::remove(path);
        if (c.before)
            WriteFile(path, c.before);
        FileIdentity expected = IdentityOfFile(path);
        if (c.read == kNoFile)
            expected = FileIdentity();
        if (c.read == kAnotherFile)
        {
            const std::string read = folder.Path() + "/read.json";
            WriteFile(read, "read before");
            expected = IdentityOfFile(read);
            std::filesystem::remove(read);
        }
        const CheckedWrite written = WriteFileIfUnchanged(path, "new", expected);
        EXPECT_EQ(written.outcome, c.outcome) << c.name << ": " << written.error;
        EXPECT_EQ(std::filesystem::exists(path) ? ReadFile(path) : std::string("(none)"), c.after ? c.after : "(none)") << c.name;
        if (written.outcome == CheckedWrite::kWritten)
        {
            EXPECT_EQ(written.written, IdentityOfFile(path)) << c.name;
        }
        int entries = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
            entries += entry.path().filename() == "file.json" ? 0 : 1;
        EXPECT_EQ(entries, 0) << c.name << ": a temporary is left";
    }
}

TEST(PreferenceMergeRule, MergesWhatBothChangedByItsForm)
{
    struct Case
    {
        const char* rule;
        const char* base; // nullptr: no common value
        const char* ours;
        const char* theirs;
        const char* merged;
    };
    const Case cases[] = {
        { "last", "1", "2", "3", "2" },
        { "higher", "0", "30", "35", "35" },
        { "higher", "0", "40", "35", "40" },
        // A report's success sets its copy's value to 0; the other's stays.
        { "higher", "0", "0", "35", "35" },
        { "higher", nullptr, "-5", "abc", "abc" },
        { "higher", nullptr, "7", "7", "7" },
        // Shared (field 2) first, then the score (field 1); a tie keeps ours.
        { "record : 2 1", "", "", "x:35:0", "x:35:0" },
        { "record : 2 1", "", "x:30:0", "x:35:0", "x:35:0" },
        { "record : 2 1", "", "x:40:0", "y:35:1", "y:35:1" },
        { "record : 2 1", "", "x:35:0", "y:35:0", "x:35:0" },
        { "record : 2 1", "", "x:30:0", "damaged", "x:30:0" },
        { "record : 2 1", "", "x:30:0", "x:3z:0", "x:30:0" },
        // Added by either stays; taken out by either stays out.
        { "union :\\", "a", "a:b", "a:c", "a:b:c" },
        { "union :\\", "a:b", "b", "a:b:c", "b:c" },
        { "union :\\", nullptr, "", "x\\:y", "x\\:y" },
        { "union :\\", "a", "", "", "" },
        { "union ,/", "", "p,q", "q,r", "p,q,r" },
    };
    for (const Case& c : cases)
    {
        PreferenceMergeRule rule;
        std::string error;
        ASSERT_TRUE(PreferenceMergeRule::Parse(c.rule, rule, error)) << c.rule << ": " << error;
        EXPECT_EQ(rule.Merge(c.base != nullptr, c.base ? c.base : "", c.ours, c.theirs), c.merged)
            << c.rule << " base " << (c.base ? c.base : "none") << " ours " << c.ours << " theirs " << c.theirs;
    }
    for (const char* wrong : { "", "first", "higher 2", "union :", "union ::", "record :", "record : x", "record : -1", "record :8" })
    {
        PreferenceMergeRule rule;
        std::string error;
        EXPECT_FALSE(PreferenceMergeRule::Parse(wrong, rule, error)) << wrong;
        EXPECT_NE(error.find(std::string("\"") + wrong + "\""), std::string::npos) << error;
        EXPECT_EQ(rule.GetKind(), PreferenceMergeRule::kLast);
    }
}

// Two players that read the file together: the first scores 35 and keeps
// it unsent, the second scores 30 later and sends it. Each key by its
// owner's rule, what only one changed as it left it, and the rule applied
// only where both changed the key since they read.
TEST(PreferencesStore, AKeyBothPlayersChangedMergesByItsOwnersRule)
{
    ScratchFolder folder;
    const std::string path = folder.Path() + "/quarn/preferences.json";
    {
        PreferencesStore start(path);
        start.SetInt("ScoreboardReporting_G:me", 12);
        start.SetString("Pending_G:me", "old:kept");
        std::string error;
        ASSERT_TRUE(start.Save(error)) << error;
    }
    auto withRules = [](PreferencesStore& store) {
        PreferenceMergeRule higher;
        PreferenceMergeRule record;
        PreferenceMergeRule list;
        std::string error;
        ASSERT_TRUE(PreferenceMergeRule::Parse("higher", higher, error));
        ASSERT_TRUE(PreferenceMergeRule::Parse("record : 2 1", record, error));
        ASSERT_TRUE(PreferenceMergeRule::Parse("union :\\", list, error));
        store.SetMergeRule("LocalBestScore", higher);
        store.SetMergeRule("Scoreboard*", higher);
        store.SetMergeRule("StoredEntry", record);
        store.SetMergeRule("Pending_*", list);
    };
    PreferencesStore first(path);
    PreferencesStore second(path);
    withRules(first);
    withRules(second);
    std::string error;
    first.SetInt("LocalBestScore", 35);
    first.SetInt("ScoreboardBest_G:me", 35);
    first.SetInt("ScoreboardReporting_G:me", 35);
    first.SetString("StoredEntry", "a:35:0");
    first.SetString("Pending_G:me", "old:kept:first");
    first.SetInt("Muted", 1);
    ASSERT_TRUE(first.Save(error)) << error;

    second.SetInt("LocalBestScore", 30);
    second.SetInt("ScoreboardBest_G:me", 30);
    // Its own report of 30 went through.
    second.SetInt("ScoreboardReporting_G:me", 0);
    second.SetString("StoredEntry", "");
    // "old" confirmed by this copy.
    second.SetString("Pending_G:me", "kept:second");
    second.SetInt("Muted", 0);
    ASSERT_TRUE(second.Save(error)) << error;

    EXPECT_EQ(IntOf(path, "LocalBestScore"), 35) << ReadFile(path);
    EXPECT_EQ(IntOf(path, "ScoreboardBest_G:me"), 35) << ReadFile(path);
    EXPECT_EQ(IntOf(path, "ScoreboardReporting_G:me"), 35) << ReadFile(path);
    EXPECT_EQ(TextOf(path, "StoredEntry"), "a:35:0") << ReadFile(path);
    EXPECT_EQ(TextOf(path, "Pending_G:me"), "kept:second:first") << ReadFile(path);
    EXPECT_EQ(IntOf(path, "Muted"), 0) << "no rule: the last writer's";

    // Once read, the other's values are the base: a lower value set now
    // is this player's own change and stands.
    second.SetInt("ScoreboardReporting_G:me", 0);
    ASSERT_TRUE(second.Save(error)) << error;
    EXPECT_EQ(IntOf(path, "ScoreboardReporting_G:me"), 0) << ReadFile(path);
}

// A quitting player beside one that saves without pause: every last save
// takes its turn at the lock and its change is kept, or it says it may not
// be. The figure goes to the log for the note.
TEST(SharedUserFile, AQuittingPlayerBesideASaverThatNeverRestsKeepsItsChange)
{
    ScratchFolder folder;
    const std::string path = folder.Path() + "/quarn/preferences.json";
    {
        // A last save with the folder free: an earlier test's last save
        // that waited in vain leaves no later one of this process unwaited.
        PreferencesStore start(path);
        start.SetInt("busy", 0);
        std::string error;
        ASSERT_TRUE(start.Save(error, SaveUrgency::kLastChance)) << error;
    }
    const pid_t busy = ::fork();
    ASSERT_GE(busy, 0);
    if (busy == 0)
    {
        PreferencesStore store(path);
        for (int round = 1;; ++round)
        {
            store.SetInt("busy", round);
            std::string error;
            store.Save(error);
        }
    }
    const int kQuits = 40;
    int kept = 0;
    int saidMayBeLost = 0;
    for (int i = 0; i < kQuits; ++i)
    {
        PreferencesStore quitting(path);
        quitting.SetInt("quit" + std::to_string(i), i + 1);
        std::string error;
        if (quitting.Save(error, SaveUrgency::kLastChance))
            ++kept;
        else
        {
            EXPECT_NE(error.find("may be lost"), std::string::npos) << error;
            ++saidMayBeLost;
        }
    }
    ::kill(busy, SIGKILL);
    ::waitpid(busy, nullptr, 0);
    int found = 0;
    for (int i = 0; i < kQuits; ++i)
        found += IntOf(path, "quit" + std::to_string(i)) == i + 1 ? 1 : 0;
    std::printf("Quitting saves beside a saver that never rests: %d of %d kept under the lock, %d said they may be lost, %d in the file\n", kept, kQuits,
                saidMayBeLost, found);
    EXPECT_EQ(kept, kQuits) << "each takes its turn at the lock";
    EXPECT_EQ(found, kQuits) << ReadFile(path);
    EXPECT_GT(IntOf(path, "busy"), 0);
}

// A player stopped inside its save (its read done, its write to come)
// while the other plays, saves and quits: going on, it finds the file is no
// longer the one it read, merges what the other wrote and writes over
// nothing; its next save merges again.
TEST(SharedUserFile, APlayerStoppedInsideItsSaveLosesNothingOfTheOthers)
{
    ScratchFolder folder;
    const std::string path = folder.Path() + "/quarn/preferences.json";
    int goOn[2];
    ASSERT_EQ(::pipe(goOn), 0);
    const pid_t stopped = ::fork();
    ASSERT_GE(stopped, 0);
    if (stopped == 0)
    {
        ::close(goOn[1]);
        SharedUserFile file(path, "Player preferences file", "nothing", 8);
        nlohmann::json mine = nlohmann::json::object();
        auto save = [&](const std::string& key, bool stopInside) {
            SharedUserFile::Save save(file, SaveUrgency::kDuringPlay);
            std::string error;
            return save.MayWrite() &&
                save.Commit(
                    [&](SharedUserFile::Change change, const nlohmann::json& onFile, std::string& bytes, std::string&) {
                        if (change == SharedUserFile::kReplaced)
                            for (auto it = onFile.begin(); it != onFile.end(); ++it)
                                if (!mine.contains(it.key()))
                                    mine[it.key()] = it.value();
                        mine[key] = 1;
                        if (stopInside)
                        {
                            stopInside = false;
                            ::raise(SIGSTOP);
                        }
                        bytes = mine.dump();
                        return SharedUserFile::kWriteBytes;
                    },
                    error);
        };
        bool good = save("stoppedFirst", true);
        char signal = 0;
        good = ::read(goOn[0], &signal, 1) == 1 && good;
        // The other wrote again since: this save reads it, not its own stamp.
        good = save("stoppedLater", false) && good;
        ::_exit(good ? 0 : 1);
    }
    ::close(goOn[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(stopped, &status, WUNTRACED), stopped);
    ASSERT_TRUE(WIFSTOPPED(status));

    {
        // The other player's whole run: its saves during play find the folder
        // held; its last one writes without the lock and says so.
        PreferencesStore other(path);
        other.SetInt("LocalBestScore", 35);
        std::string error;
        EXPECT_FALSE(other.Save(error));
        other.SetString("AchievementsPending_G:me", "first");
        EXPECT_FALSE(other.Save(error));
        EXPECT_FALSE(other.Save(error, SaveUrgency::kLastChance));
        EXPECT_NE(error.find("may be lost"), std::string::npos) << error;
    }
    EXPECT_EQ(IntOf(path, "LocalBestScore"), 35) << ReadFile(path);

    ::kill(stopped, SIGCONT);
    // Its first save is through once the other's values are back in the file.
    for (int i = 0; i < 500 && IntOf(path, "stoppedFirst") != 1; ++i)
        ::usleep(10000);
    EXPECT_EQ(IntOf(path, "stoppedFirst"), 1) << ReadFile(path);
    EXPECT_EQ(IntOf(path, "LocalBestScore"), 35) << ReadFile(path);
    {
        PreferencesStore next(path);
        next.SetInt("ScoreboardBest_G:me", 40);
        std::string error;
        EXPECT_TRUE(next.Save(error)) << error;
    }
    ASSERT_EQ(::write(goOn[1], "g", 1), 1);
    ::close(goOn[1]);
    ASSERT_EQ(::waitpid(stopped, &status, 0), stopped);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(IntOf(path, "LocalBestScore"), 35) << ReadFile(path);
    EXPECT_EQ(TextOf(path, "AchievementsPending_G:me"), "first") << ReadFile(path);
    EXPECT_EQ(IntOf(path, "ScoreboardBest_G:me"), 40) << ReadFile(path);
    EXPECT_EQ(IntOf(path, "stoppedFirst"), 1) << ReadFile(path);
    EXPECT_EQ(IntOf(path, "stoppedLater"), 1) << ReadFile(path);
    {
        // The folder is free again: a last save takes the lock at once, and
        // the process's later last saves wait again.
        PreferencesStore after(path);
        after.SetInt("after", 1);
        std::string error;
        EXPECT_TRUE(after.Save(error, SaveUrgency::kLastChance)) << error;
    }
}
