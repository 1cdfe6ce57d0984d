#pragma once

// One of the player's own files (its preferences, the scoreboard's state, the
// social logins): what it holds was earned or typed by the player, so it is
// never lost. Loading reads only a regular file, without waiting (a FIFO or
// a device at the path would block the start, or never end); a file that
// cannot be taken as it is (not a regular file, unreadable, too large, not
// JSON, nested too deep, or found wrong by the caller) is moved aside whole
// at once, to "<file>.damaged" (or "<file>.damaged-N" when that name is
// taken), and one line names the file and the fault. A kept copy is never
// replaced. While a damaged file could not be moved aside, nothing is
// written over it. Writes are atomic (AtomicFile.h); loading also removes the
// temporaries that a killed process left of this file.
//
// Not thread-safe: each owner calls it under its own lock or from one thread.

#include "Platform/Preferences/AtomicFile.h"

#include <nlohmann/json.hpp>

#include <string>

class UserFile
{
public:
    enum Outcome
    {
        kMissing, // no file at the path: a first start
        kLoaded,  // the document holds the file's JSON object
        kDamaged, // set aside (GetLoadError says where); start afresh
    };

    // No file: loads nothing, writes nowhere.
    UserFile() = default;
    // what names the file in messages ("Player preferences file"),
    // consequence ends them ("the player starts with no preferences").
    UserFile(std::string path, std::string what, std::string consequence);

    const std::string& GetPath() const { return m_Path; }

    // Reads the file as one JSON object nested at most maxNesting deep.
    Outcome LoadJsonObject(nlohmann::json& document, int maxNesting);
    // The caller's own check of a loaded document failed: sets the file
    // aside as damaged, problem saying why ("has a score that is no integer").
    void SetAside(const std::string& problem);
    // One line on what the last load set aside, "" when nothing.
    const std::string& GetLoadError() const { return m_LoadError; }

    // Writes bytes over the file atomically; false with error set when it
    // could not, or when a damaged file is still in the way.
    bool Write(const std::string& bytes, std::string& error);
    // Writes bytes over the file only while it is the one expected
    // (WriteFileIfUnchanged); kFailed also when a damaged file is in the way.
    CheckedWrite WriteIfUnchanged(const std::string& bytes, const FileIdentity& expected);
    // Removes the file (nothing left to keep); a damaged one stays.
    void Remove();

private:
    // Moves the file aside when a damaged one is still in place; false when
    // it could not be.
    bool ClearTheWay();

    std::string m_Path;
    std::string m_What;
    std::string m_Consequence;
    std::string m_LoadError;
    bool m_DamagedInPlace = false;
};

// Whether brackets outside strings of JSON text nest deeper than depth. The
// parser and a document's consumers recurse per level.
bool JsonNestsDeeperThan(const std::string& text, int depth);

// Moves the file at path to a free damaged name beside it and flushes the
// folder; that name, or "" with why set when it could not.
std::string SetDamagedFileAside(const std::string& path, std::string& why);
