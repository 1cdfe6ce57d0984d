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
    std::string error;     // why the file could not be used, "" when it could

    // The file at path: a missing file gives empty settings without an
    // error, an unreadable one or one that is not a JSON object empty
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
