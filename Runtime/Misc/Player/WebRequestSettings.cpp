/*
 * Chooses the deadline and size ceiling for a request by comparing its URL with the known service
 * addresses. ReadWebRequestServiceSettings builds a settings value from JSON but does not install
 * it; SetWebRequestServiceSettings must be called with the result before GetWebRequestLimits can
 * use it. Until then the lookup works on the defaults of the struct, which has no service
 * addresses, so every URL gets the script limits.
 */
#include "Runtime/Misc/Player/WebRequestSettings.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cmath>

namespace
{
WebRequestServiceSettings gSettings;

bool StartsWithIgnoringCase(const std::string& text, const std::string& start)
{
    if (text.size() < start.size())
        return false;
    // The casts matter: std::tolower is undefined for a negative char, which a non-ASCII byte can
    // be.
    for (size_t i = 0; i < start.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(start[i])))
            return false;
    return true;
}

// Under the base address: the base itself, or it followed by the start of a
// path, a query or a fragment ("https://host:8443" does not take in
// "https://host:84430").
bool IsUnder(const std::string& url, std::string base)
{
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    if (base.empty() || !StartsWithIgnoringCase(url, base))
        return false;
    return url.size() == base.size() || url[base.size()] == '/' || url[base.size()] == '?' || url[base.size()] == '#';
}

// A positive number up to limit under name, or the fallback with a problem line.
template <typename T>
T ReadLimit(const nlohmann::json& section, const char* name, double limit, T fallback, std::string& problems)
{
    if (!section.contains(name))
        return fallback;
    const nlohmann::json& value = section[name];
    // The type is tested first because get<double> throws on a string. The limit itself is
    // accepted: with a limit of 86400, 86400 is taken and 86401 gives the fallback.
    if (value.is_number() && std::isfinite(value.get<double>()) && value.get<double>() > 0.0 && value.get<double>() <= limit)
        return static_cast<T>(value.get<double>());
    problems += std::string(problems.empty() ? "" : "\n") + "Service settings: webRequests." + name + " must be a number above 0 and at most " +
                std::to_string(static_cast<std::uint64_t>(limit)) + "; the default is used";
    return fallback;
}
} // namespace

void SetWebRequestServiceSettings(const WebRequestServiceSettings& settings)
{
    gSettings = settings;
}

const WebRequestServiceSettings& GetWebRequestServiceSettings()
{
    return gSettings;
}

void GetWebRequestLimits(const std::string& url, double& deadlineSeconds, std::uint64_t& maximumBytes)
{
    for (const std::string& base : gSettings.serviceAddresses)
        if (IsUnder(url, base))
        {
            deadlineSeconds = gSettings.timeoutSeconds;
            maximumBytes = gSettings.maximumAnswerBytes;
            return;
        }
    deadlineSeconds = gSettings.scriptTimeoutSeconds;
    maximumBytes = gSettings.scriptMaximumAnswerBytes;
}

WebRequestServiceSettings ReadWebRequestServiceSettings(const nlohmann::json& services, std::string& problems)
{
    WebRequestServiceSettings settings;
    // Cleared once here, because ReadLimit only appends and puts a line break between entries.
    problems.clear();
    if (!services.is_object())
        return settings;
    const auto section = services.find("webRequests");
    if (section != services.end() && section->is_object())
    {
        // A day, and 4 GiB: past them a setting is a typing error, not a limit.
        const double day = 24 * 3600.0;
        const double gigabytes = 4.0 * 1024 * 1024 * 1024;
        // Each call passes the field's present value as the fallback, so a missing or refused
        // entry keeps its default without affecting the other three.
        settings.timeoutSeconds = ReadLimit(*section, "timeoutSeconds", day, settings.timeoutSeconds, problems);
        settings.maximumAnswerBytes = ReadLimit(*section, "maximumAnswerBytes", gigabytes, settings.maximumAnswerBytes, problems);
        settings.scriptTimeoutSeconds = ReadLimit(*section, "scriptTimeoutSeconds", day, settings.scriptTimeoutSeconds, problems);
        settings.scriptMaximumAnswerBytes = ReadLimit(*section, "scriptMaximumAnswerBytes", gigabytes, settings.scriptMaximumAnswerBytes, problems);
    }
    // Runs even without a "webRequests" section, so service addresses are still recognised when
    // all the limits are defaults.
    for (const auto& [name, value] : services.items())
        if (value.is_object() && value.contains("baseUrl") && value["baseUrl"].is_string() && !value["baseUrl"].get<std::string>().empty())
            settings.serviceAddresses.push_back(value["baseUrl"].get<std::string>());
    return settings;
}
