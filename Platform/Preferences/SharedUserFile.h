#pragma once

// A file of the settings folder that two players running at once may share
// (two copies of the game on one settings folder): the preferences, the
// scoreboard's state, the social logins. Each save takes the folder's one
// lock, so that no other player's save lands between its read and its
// write; reads the file again when another process replaced or removed it
// since this one last read or wrote it, for the owner to merge into what it
// writes; then commits atomically (UserFile.h: a damaged file is set aside
// whole, never lost or written over).
//
// The commit trusts no lock alone (a player stopped inside its save, or an
// older copy of the game, may write at any moment): just before the new file
// goes in, the file at the path must still be the one read, else it is read
// and merged again; the new file is swapped in with the old in one step, and
// when what came out is another process's write after all, that is merged
// too and written again. So a write replaces nothing written since the read.
//
// The lock is waited for with a deadline, woken by the unlock itself (a
// thread blocked in the lock, the save waiting on it), and in turn: a
// waiter first holds the folder's gate file (".lock"), which every save
// passes on its way to the lock, so a peer that saves without pause cannot
// take the lock again ahead of it. A waiter that missed its deadline stays
// in line, and the next save finds the lock it got. Another player stopped
// or hung inside its save must not freeze this one: a save that finds the
// folder held past the wait writes nothing; its owner keeps the changes in
// memory, says so once (Notice) and saves again later: the preferences at
// the end of each frame, the others through DeferUserFileSave. At the
// player's end the last try waits longer, then commits without the lock, as
// checked as ever; but an older copy that holds the lock could still write
// over it, so the save says plainly that the change may be lost and counts
// as not kept.
//
// Loading at the start takes no lock (the start must not wait either): a
// file is only ever replaced whole.
//
// Not thread-safe: each owner calls it from one thread or under its own
// lock, and takes its own lock before the folder's.

#include "Platform/Preferences/AtomicFile.h"
#include "Platform/Preferences/UserFile.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

enum class SaveUrgency
{
    // During play: waits kBriefFolderWaitSeconds, or not at all while an
    // earlier save of the file is still waiting; then leaves the changes.
    kDuringPlay,
    // The player's end: waits kLastFolderWaitSeconds (once for all its
    // files), then commits without the lock and says the change may be lost.
    kLastChance,
};

// Far longer than another player's save holds the folder (a read, a write
// and two flushes), short enough to pass as one slow frame; the turn at the
// gate keeps it so beside a peer that saves without pause.
constexpr double kBriefFolderWaitSeconds = 0.1;
constexpr double kLastFolderWaitSeconds = 1.0;

class SharedUserFile
{
public:
    // No file: loads nothing, writes nowhere.
    SharedUserFile() = default;
    // what and consequence as for UserFile; maxNesting bounds every read.
    SharedUserFile(std::string path, std::string what, std::string consequence, int maxNesting);

    const std::string& GetPath() const { return m_File.GetPath(); }
    // Reads the file as it is now, without the lock (UserFile::LoadJsonObject).
    UserFile::Outcome Load(nlohmann::json& document);
    // The owner's own check of what Load or ReadChanges gave failed: the
    // file is set aside as damaged (UserFile::SetAside).
    void SetAside(const std::string& problem);
    const std::string& GetLoadError() const { return m_File.GetLoadError(); }
    // Whether the last save found the folder held and wrote nothing.
    bool IsWaiting() const { return m_Waiting; }

    enum Change
    {
        kUnchanged, // the file is as this process last read or wrote it
        kGone,      // another process removed it
        kReplaced,  // another process wrote it: the document holds it
        kDamaged,   // what another process left was set aside (GetLoadError)
        // A write a player killed inside its save left beside the file (its
        // own that never went in, or another's its swap took out): the
        // document holds it. Which values of it are newer than the owner's
        // is not known, so only what merges the same in any order is taken.
        kLeftBehind,
    };

    // What the owner writes in one round of a commit.
    enum Output
    {
        kWriteBytes,   // the bytes given
        kRemoveFile,   // nothing left to keep: the file goes
        kWriteNothing, // the owner's own failure; error says why
    };
    // The owner's part of a commit, called once per round: merges what
    // another process left (change; with kReplaced the document holds the
    // file's JSON object) into its own state and gives what to write. A
    // later round brings what was written meanwhile, to merge on top.
    using Compose = std::function<Output(Change change, const nlohmann::json& onFile, std::string& bytes, std::string& error)>;

    // One save, from taking the folder's lock to the commit; the lock is let
    // go when it ends.
    class Save
    {
    public:
        Save(SharedUserFile& file, SaveUrgency urgency);
        ~Save();
        Save(const Save&) = delete;
        Save& operator=(const Save&) = delete;

        // False when another player held the folder past the wait: nothing
        // is to be written now, the owner keeps its changes for later.
        bool MayWrite() const { return m_MayWrite; }
        // False when this save commits without the lock (the player's end):
        // the change may yet be written over.
        bool IsLocked() const { return m_Locked; }
        // One line for the log when this save is the first to find the
        // folder held since the file was last saved, or commits without the
        // lock; "" otherwise. It names the file and ends in what happens to
        // the changes.
        const std::string& Notice() const { return m_Notice; }
        // Reads, merges (compose) and writes until the file holds what was
        // composed over everything written before it; true when it does
        // (though see IsLocked), false with error set when it could not be
        // done: the owner's changes stay its to save again.
        bool Commit(const Compose& compose, std::string& error);

    private:
        // What another process did to the file since this one last read or
        // wrote it; with kReplaced the document holds the file's JSON object.
        Change ReadChanges(nlohmann::json& document);

        SharedUserFile& m_File;
        int m_Folder = -1;
        bool m_MayWrite = true;
        bool m_Locked = true;
        std::string m_Notice;
    };

    // A wait for the folder's lock still in line (its own definition).
    struct LockWait;

private:
    // Which file is at the path: every write makes a new one (written
    // beside, then swapped in), so a save that finds the one it last read
    // or wrote has nothing to merge.
    using Stamp = FileIdentity;
    Stamp StampOfFile() const;

    UserFile m_File;
    int m_MaxNesting = 0;
    Stamp m_Stamp;
    bool m_Waiting = false;
    // The wait that missed a save's deadline, still in line for the lock.
    std::shared_ptr<LockWait> m_LockWait;
};

// A save of an owner that is not saved at the end of every frame anyway (the
// scoreboard, the logins), for when it found the folder held: it saves its
// pending changes with the urgency given, and defers itself again when the
// folder is still held. A plain function: the owners are the process's own.
using DeferredUserFileSave = void (*)(SaveUrgency urgency);
// Any thread. Each function is kept once, until SaveDeferredUserFiles calls it.
void DeferUserFileSave(DeferredUserFileSave save);
// Main thread: at the end of a frame and at a pause (kDuringPlay), and as the
// player ends (kLastChance): calls every deferred save once.
void SaveDeferredUserFiles(SaveUrgency urgency);
