#pragma once

// A scripted player run beside the social services' stand-in
// (Tools/ServiceStandIn, plain HTTP on a free loopback port), with the
// preferences and the local scoreboard's state in folders of the run's
// own: what the scenario tests start and then read.

#include "PlatformDependent/iPhonePlayer/Tests/PlayerOutput.h"
#include "PlatformDependent/iPhonePlayer/Tests/PlayerProcess.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

// The stand-in, serving until the object goes (its input closes); on the
// shipped settings, or on the settings file given.
class ServiceStandIn
{
public:
    explicit ServiceStandIn(const std::filesystem::path& folder,
        const std::filesystem::path& settings = std::filesystem::path(QUARN_SOURCE_DIR) / "Content/Services.json")
        : m_Services(folder / "Services.json")
        , m_Log(folder / "requests.log")
    {
        const std::string command = std::string("'" QUARN_PYTHON "' '") + QUARN_SOURCE_DIR + "/Tools/ServiceStandIn/service_stand_in.py' --services '" +
                                    settings.string() + "' --write-services '" + m_Services.string() + "' --log '" + m_Log.string() +
                                    "' > /dev/null";
        m_Process = ::popen(command.c_str(), "w");
        for (int wait = 0; wait < 1200 && m_Process != nullptr && !std::filesystem::exists(m_Services); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~ServiceStandIn()
    {
        if (m_Process != nullptr)
            ::pclose(m_Process);
    }
    ServiceStandIn(const ServiceStandIn&) = delete;
    ServiceStandIn& operator=(const ServiceStandIn&) = delete;

    bool IsServing() const { return m_Process != nullptr && std::filesystem::exists(m_Services); }
    // The settings that point the player here.
    const std::filesystem::path& GetServices() const { return m_Services; }

    // One request as the stand-in logged it: its path, status and
    // parameters in the order they came (secrets masked).
    struct Request
    {
        std::string method;
        std::string path;
        int status = 0;
        std::vector<std::pair<std::string, std::string>> params;
        std::string Param(const std::string& name) const
        {
            for (const auto& [key, value] : params)
                if (key == name)
                    return value;
            return std::string();
        }
        std::vector<std::string> Names() const
        {
            std::vector<std::string> names;
            for (const auto& param : params)
                names.push_back(param.first);
            return names;
        }
    };
    std::vector<Request> Requests() const
    {
        std::vector<Request> requests;
        for (const std::string& line : OutputLines(ReadWhole(m_Log)))
        {
            const nlohmann::json entry = nlohmann::json::parse(line, nullptr, false);
            if (!entry.is_object())
                continue;
            Request request;
            request.method = entry.value("method", "");
            request.path = entry.value("path", "");
            request.status = entry.value("status", 0);
            if (entry.contains("params") && entry["params"].is_array())
                for (const nlohmann::json& pair : entry["params"])
                    if (pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_string())
                        request.params.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
            requests.push_back(request);
        }
        return requests;
    }
    std::vector<Request> RequestsTo(const std::string& path) const
    {
        std::vector<Request> kept;
        for (const Request& request : Requests())
            if (request.path == path)
                kept.push_back(request);
        return kept;
    }

private:
    std::filesystem::path m_Services;
    std::filesystem::path m_Log;
    FILE* m_Process = nullptr;
};

// The environment of a scripted run whose files (frames, preferences, Game
// Center state) stay in `folder`.
inline std::map<std::string, std::string> ScenarioEnvironment(const std::filesystem::path& folder, const std::filesystem::path& script,
    const std::filesystem::path& services)
{
    for (const char* sub : { "config", "data", "cache", "frames" })
        std::filesystem::create_directories(folder / sub);
    return { { "QUARN_TOUCH_SCRIPT", script.string() }, { "QUARN_SAVE_FRAMES", (folder / "frames").string() },
        { "XDG_CONFIG_HOME", (folder / "config").string() }, { "XDG_DATA_HOME", (folder / "data").string() },
        { "XDG_CACHE_HOME", (folder / "cache").string() }, { "QUARN_SERVICES", services.string() } };
}

// The game events of a run's log: name, frame and payload.
struct GameEventLine
{
    std::string name;
    long frame = 0;
    std::string payload; // "" when none
};

inline std::vector<GameEventLine> GameEventsOf(const std::string& out)
{
    std::vector<GameEventLine> events;
    const std::string prefix = "Game event ";
    for (const std::string& line : LinesStartingWith(out, prefix))
    {
        GameEventLine event;
        const size_t at = line.find(" at frame ", prefix.size());
        if (at == std::string::npos)
            continue;
        event.name = line.substr(prefix.size(), at - prefix.size());
        event.frame = std::atol(line.c_str() + at + 10);
        const size_t open = line.find(" (", at);
        if (open != std::string::npos && line.back() == ')')
            event.payload = line.substr(open + 2, line.size() - open - 3);
        events.push_back(event);
    }
    return events;
}

// The frames in which the collector ran ("Garbage collection in frame N").
inline std::vector<long> CollectionFrames(const std::string& out)
{
    std::vector<long> frames;
    const std::string prefix = "Garbage collection in frame ";
    for (const std::string& line : LinesStartingWith(out, prefix))
        frames.push_back(std::atol(line.c_str() + prefix.size()));
    return frames;
}

// The player's preferences file of a run.
inline nlohmann::json PreferencesOf(const std::filesystem::path& folder)
{
    const nlohmann::json preferences = nlohmann::json::parse(ReadWhole(folder / "config" / "quarn" / "preferences.json"), nullptr, false);
    return preferences.is_object() ? preferences : nlohmann::json::object();
}
