#pragma once

// A file of the settings folder that two players running at once may share
// (two copies of the game on one settings folder): the preferences, the
// scoreboard's state, the social logins. Each save takes the folder's one
// lock, so that no other player's save lands between its read and its
// write; reads the file again when another process replaced or removed it
// since this one last read or wrote it, for the owner to merge into what it
// writes; then writes atomically (UserFile.h: a damaged file is set aside
// whole, never lost or written over).
//
// The lock is waited for a short, bounded time: another player stopped or
// hung inside its save must not freeze this one. A save that finds the
// folder held past that writes nothing; its owner keeps the changes in
// memory, says so once (Notice) and saves again later: the preferences at
// the end of each frame, the others through DeferUserFileSave. Until one
// save has gone through, later ones do not wait at all. At the player's end
// the last try waits longer, then writes without the lock: its own merged
// changes reach the disk, and the held player's write, should it ever go
// on, replaces them with what that one merged, as it would have anyway.
//
// Loading at the start takes no lock (the start must not wait either): a
// file is only ever replaced whole.
//
// Not thread-safe: each owner calls it from one thread or under its own
// lock, and takes its own lock before the folder's.

#include "Platform/Preferences/UserFile.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

enum class SaveUrgency
{
    // During play: waits kBriefFolderWaitSeconds, or not at all while an
    // earlier save of the file is still waiting; then leaves the changes.
    kDuringPlay,
    // The player's end: waits kLastFolderWaitSeconds (once for all its
    // files), then writes without the lock.
    kLastChance,
};

// Far longer than another player's save holds the folder (a read, a write
// and two flushes), short enough to pass as one slow frame.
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
    };

    // One save, from taking the folder's lock to the write; the lock is let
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
        // One line for the log when this save is the first to find the
        // folder held since the file was last saved, or writes without the
        // lock; "" otherwise. It names the file and ends in what happens
        // to the changes.
        const std::string& Notice() const { return m_Notice; }
        // What another process did to the file since this one last read or
        // wrote it; with kReplaced the document holds the file's JSON object.
        Change ReadChanges(nlohmann::json& document);
        // The file's bytes or its removal (nothing left to keep). False with
        // error set when it could not be done; the owner's changes stay its
        // to save again.
        bool Write(const std::string& bytes, std::string& error);
        void Remove();

    private:
        SharedUserFile& m_File;
        int m_Folder = -1;
        bool m_MayWrite = true;
        std::string m_Notice;
    };

private:
    // Which file is at the path: every write makes a new one (written
    // beside, then renamed), so a save that finds the one it last read or
    // wrote has nothing to merge.
    struct Stamp
    {
        uint64_t device = 0;
        uint64_t inode = 0;
        int64_t size = -1;
        int64_t modifiedNanoseconds = 0;
        bool operator==(const Stamp&) const = default;
    };
    Stamp StampOfFile() const;

    UserFile m_File;
    int m_MaxNesting = 0;
    Stamp m_Stamp;
    bool m_Waiting = false;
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
