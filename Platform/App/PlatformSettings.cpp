/*
 * Builds the settings from environment variables, read through lookup when one is given and
 * through std::getenv otherwise. Unset and empty variables leave the defaults alone; flags and
 * numbers that cannot be read are ignored with a warning, while paths and names are taken as they
 * are, unchecked. The headless decisions depend on their order: the explicit flag, then the lack
 * of a display, then a touch script, which overrides both.
 */
#include "PlatformSettings.h"

#include <cerrno>
#include <cstdlib>

namespace
{
bool IsSet(const char* value)
{
    return value && *value;
}

// Accepts plain decimal digits only. The first character is checked because strtoull would skip
// spaces and take a sign, turning "-1" into the largest value. "12x" fails as end stops at the x,
// and a number too large for the type fails through errno. On failure out is left as it was.
bool ParseCount(const char* text, uint64_t& out)
{
    if (!text || *text < '0' || *text > '9')
        return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0')
        return false;
    out = value;
    return true;
}
}

PlatformSettings PlatformSettings::FromEnvironment(const Lookup& lookup)
{
    auto get = [&](const char* name) -> const char* { return lookup ? lookup(name) : std::getenv(name); };
    PlatformSettings settings;

    const char* headless = get("QUARN_HEADLESS");
    if (IsSet(headless))
    {
        const std::string value = headless;
        if (value == "1")
            settings.headless = true;
        else if (value != "0")
            settings.warnings.push_back("QUARN_HEADLESS=" + value + " is neither 0 nor 1; ignored");
    }
    // Without a display the run is headless even with QUARN_HEADLESS=0. The reason is recorded
    // only when the mode was not asked for.
    if (!IsSet(get("DISPLAY")) && !IsSet(get("WAYLAND_DISPLAY")) && !settings.headless)
    {
        settings.headless = true;
        settings.headlessReason = "No display";
    }

    const char* frames = get("QUARN_FRAMES");
    if (IsSet(frames) && !ParseCount(frames, settings.frameLimit))
    {
        settings.frameLimit = 0;
        settings.warnings.push_back(std::string("QUARN_FRAMES=") + frames + " is not a number of frames; ignored");
    }

    const char* headlessFrames = get("QUARN_HEADLESS_FRAMES");
    // "0" parses and has already overwritten the limit by the time it is refused, so the default
    // is put back below.
    if (IsSet(headlessFrames) && (!ParseCount(headlessFrames, settings.headlessFrameLimit) || settings.headlessFrameLimit == 0))
    {
        // A headless run always ends.
        settings.headlessFrameLimit = kDefaultHeadlessFrames;
        settings.warnings.push_back(std::string("QUARN_HEADLESS_FRAMES=") + headlessFrames + " is not a number of frames above 0; ignored");
    }

    const char* folder = get("QUARN_SAVE_FRAMES");
    if (IsSet(folder))
        settings.saveFramesFolder = folder;
    const char* headlessFolder = get("QUARN_HEADLESS_SAVE_FRAMES");
    if (IsSet(headlessFolder))
        settings.headlessSaveFramesFolder = headlessFolder;

    const char* device = get("QUARN_DEVICE");
    if (IsSet(device))
        settings.deviceMachine = device;

    const char* authorities = get("QUARN_CA_BUNDLE");
    if (IsSet(authorities))
        settings.certificateAuthorities = authorities;

    const char* services = get("QUARN_SERVICES");
    if (IsSet(services))
        settings.servicesFile = services;

    const char* touchScript = get("QUARN_TOUCH_SCRIPT");
    if (IsSet(touchScript))
    {
        settings.touchScript = touchScript;
        settings.headless = true;
        // The script asks for headless itself, so a "No display" reason set above no longer
        // applies.
        settings.headlessReason.clear();
        settings.traceGameEvents = true;
    }

    const char* trace = get("QUARN_TRACE_EVENTS");
    if (IsSet(trace))
    {
        const std::string value = trace;
        // Only turns tracing on: with a touch script, QUARN_TRACE_EVENTS=0 leaves it on.
        if (value == "1")
            settings.traceGameEvents = true;
        else if (value != "0")
            settings.warnings.push_back("QUARN_TRACE_EVENTS=" + value + " is neither 0 nor 1; ignored");
    }

    const char* traceStartup = get("QUARN_TRACE_STARTUP");
    if (IsSet(traceStartup))
    {
        const std::string value = traceStartup;
        if (value == "1")
            settings.traceStartup = true;
        else if (value != "0")
            settings.warnings.push_back("QUARN_TRACE_STARTUP=" + value + " is neither 0 nor 1; ignored");
    }

    const char* firstLevel = get("QUARN_FIRST_LEVEL");
    if (IsSet(firstLevel))
        settings.firstLevel = firstLevel;

    // Seconds from 0 to a day; a value that is not is ignored with a warning.
    auto readSeconds = [&get, &settings](const char* name, double& into) {
        const char* text = get(name);
        if (!IsSet(text))
            return;
        // Cleared first, as strtod sets errno on a range error but never resets it.
        errno = 0;
        char* end = nullptr;
        const double seconds = std::strtod(text, &end);
        // Written as !(seconds >= 0.0) so that "nan", which strtod accepts, is refused too. Text
        // with no number in it leaves end at its first character and fails the second test.
        if (errno != 0 || *end != '\0' || !(seconds >= 0.0) || seconds > 86400.0)
            settings.warnings.push_back(std::string(name) + "=" + text + " is not a number of seconds; ignored");
        else
            into = seconds;
    };
    readSeconds("QUARN_MOVIE_SECONDS", settings.movieSeconds);
    readSeconds("QUARN_PENDING_WORK_SECONDS", settings.pendingWorkSeconds);

    std::string verboseWarning;
    settings.verbose = VerboseFromEnvironment(verboseWarning, lookup);
    if (!verboseWarning.empty())
        settings.warnings.push_back(verboseWarning);
    return settings;
}

// Can be asked on its own, before or without the other settings; warning is emptied first, so text
// in it afterwards means this value was refused.
bool PlatformSettings::VerboseFromEnvironment(std::string& warning, const Lookup& lookup)
{
    warning.clear();
    const char* verbose = lookup ? lookup("QUARN_VERBOSE") : std::getenv("QUARN_VERBOSE");
    if (!IsSet(verbose))
        return false;
    const std::string value = verbose;
    if (value == "1")
        return true;
    if (value != "0")
        warning = "QUARN_VERBOSE=" + value + " is neither 0 nor 1; ignored";
    return false;
}
