#pragma once

// The limits every web request of the player (WWW) is held to: a deadline
// for the whole request and a ceiling on the answer's size, so that no
// server can keep a request pending for ever or have the player hold an
// answer of any size. Requests to the game's own services (an address under
// one of their base addresses) answer a few kilobytes; a script's own
// download may be large, so it has limits of its own. Both come from the
// service settings' "webRequests" section (Content/Services.json); the
// scripting bridge's RegisterStorePlugins hands them over at start-up.
//
// Threads: main thread (set at start-up, read as each request starts).

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>
#include <vector>

struct WebRequestServiceSettings
{
    // The services' requests: "timeoutSeconds", "maximumAnswerBytes".
    double timeoutSeconds = 30.0;
    std::uint64_t maximumAnswerBytes = 1024 * 1024;
    // Every other request: "scriptTimeoutSeconds", "scriptMaximumAnswerBytes".
    double scriptTimeoutSeconds = 300.0;
    std::uint64_t scriptMaximumAnswerBytes = 64ull * 1024 * 1024;
    // The services' base addresses (each section's "baseUrl").
    std::vector<std::string> serviceAddresses;
};

void SetWebRequestServiceSettings(const WebRequestServiceSettings& settings);
const WebRequestServiceSettings& GetWebRequestServiceSettings();

// The limits of a request to url, by whether it goes to a service.
void GetWebRequestLimits(const std::string& url, double& deadlineSeconds, std::uint64_t& maximumBytes);

// The settings the service settings give, the defaults where they give none;
// problems gets one line per value that was not taken (empty when all were).
WebRequestServiceSettings ReadWebRequestServiceSettings(const nlohmann::json& services, std::string& problems);
