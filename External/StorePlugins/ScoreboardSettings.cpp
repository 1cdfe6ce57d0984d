// The scoreboard settings configure two services, one after the other: the
// scoreboard, then the multiplayer between players that sits above it (the
// settings' "multiplayer" member). Configuring both from here keeps the
// scoreboard from needing the service above it; for the same reason the
// plug-ins end from here too, the multiplayer above the request worker
// first.

#include "External/StorePlugins/StorePlugins.h"
#include "External/StorePlugins/StorePluginsInternal.h"

#include <cstdio>

void ConfigureScoreboardService(const nlohmann::json& settings, const std::string& systemVersion, const std::string& stateFile)
{
    storeplugins::ConfigureScoreboard(settings, systemVersion, stateFile);
    const bool hasMultiplayer = settings.is_object() && settings.contains("multiplayer");
    storeplugins::ConfigureMultiplayer(hasMultiplayer ? settings["multiplayer"] : nlohmann::json());
}

void EndStorePluginRequests()
{
    // A match's thread posts answers to the player and pauses it: it ends
    // with the requests, before the engine it answers to.
    storeplugins::EndMultiplayerSession();
    storeplugins::EndWorkerRequests();
}

extern "C"
{
void QuarnScoreboardConfigure(const char* settingsJson, const char* systemVersion, const char* stateFile)
{
    nlohmann::json settings = settingsJson ? nlohmann::json::parse(settingsJson, nullptr, false) : nlohmann::json();
    if (settings.is_discarded())
    {
        std::fprintf(stderr, "Scoreboard: the settings given are not JSON; switched off\n");
        settings = nlohmann::json();
    }
    ConfigureScoreboardService(settings, storeplugins::Text(systemVersion), storeplugins::Text(stateFile));
}
}
