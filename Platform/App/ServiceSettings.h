#pragma once

// The settings of the services the store plug-ins stand in for locally
// (addresses, accounts, registries): one JSON object in Services.json beside
// the player, or the file QUARN_SERVICES names. The game's data never holds
// them, and nothing secret is compiled in.
//
// Threads: loaded on the main thread at start-up; read from any thread after.

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

struct ServiceSettings
{
    std::string path;      // the file read, "" when there was none to read
    nlohmann::json values = nlohmann::json::object();
    // Why the file cannot be used, as the rest of a sentence that begins with
    // its path ("is not JSON (line 3, column 1: ...)", "has friends.baseUrl
    // as a number, where a text belongs"); "" when it can.
    std::string problem;
    std::string error;     // "The service settings <path> <problem>", "" when usable
    // Nothing was at the path (no file, or a link that leads nowhere).
    bool missing = false;

    // The file at path: a missing file gives empty settings without an
    // error; one that cannot be read (a folder, say), is not JSON (// comment
    // lines allowed), is not an object, or has a value the player reads of
    // another type than it reads (FindWrongServiceSetting) gives empty
    // settings with an error.
    static ServiceSettings Load(const std::string& path);

    // Load, made once per process for each path: the store plug-ins and the
    // network services both set themselves up from this run's file as the
    // player starts, and parsing it costs about a million instructions. A
    // change to the file after its first load is not seen. Any thread.
    static std::shared_ptr<const ServiceSettings> LoadShared(const std::string& path);

    // The value at a path of member names separated by '.' ("scoreboard.enabled"),
    // or null when a member on the way is missing.
    const nlohmann::json& Find(const std::string& dottedPath) const;
};

// The settings file of this run: QUARN_SERVICES when set, else Services.json
// in the folder of the running executable.
std::string DefaultServiceSettingsPath();
// Services.json in the folder of the running executable; "" when that folder
// cannot be found.
std::string ServiceSettingsBesideExecutable();

// The first value of a service settings document that the player or the game
// reads as another type than the document has, in the order of the shipped
// file ("friends is a number, where an object belongs"); "" when there is
// none. Values it does not read (and sections it does not know) may be
// anything; the ranges of numbers are their readers' to check.
std::string FindWrongServiceSetting(const nlohmann::json& document);
