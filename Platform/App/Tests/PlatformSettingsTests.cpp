/*
 * Checks how settings are built from environment variables, and how the virtual and system clocks
 * behave. FromEnvironment takes a lookup function, so the tables feed it a map or a single value
 * and leave the process environment alone. A refused value keeps the default and adds a warning,
 * which the cases count. The clock tests move virtual time by hand, install that clock as the
 * platform's and take it out again, then measure a short real sleep.
 */
#include "Platform/App/Clock.h"
#include "Platform/App/PlatformSettings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

TEST(PlatformSettings, ReadsTheEnvironment)
{
    struct Case
    {
        const char* name;
        // Names absent here are looked up as null, names given "" as set but empty; the "empty
        // values" row expects the empty ones to act as if unset.
        std::map<std::string, std::string> environment;
        bool headless;
        uint64_t windowFrames;   // limit of a run in a window
        uint64_t headlessFrames; // limit of a headless run
        std::string folder;
        size_t warnings;
        // The defaults let a row stop after its warnings when it expects no first level, no
        // tracing and no verbose output.
        std::string firstLevel = "";
        bool traceGameEvents = false;
        bool verbose = false;
    };
    // QUARN_FRAMES bounds both kinds of run (12 and 12), QUARN_HEADLESS_FRAMES the headless one
    // alone (0 and 600), and the first wins when both are given. QUARN_FRAMES=0 leaves 0 and 300
    // without a warning, while QUARN_HEADLESS_FRAMES=0 is refused with one. A number must be used
    // up whole: 12x is refused, not read as 12. A touch script turns event tracing on even with
    // QUARN_TRACE_EVENTS=0.
    const Case cases[] = {
        { "display, nothing set", { { "DISPLAY", ":0" } }, false, 0, 300, "", 0 },
        { "no display", {}, true, 0, 300, "", 0 },
        { "wayland", { { "WAYLAND_DISPLAY", "wayland-0" } }, false, 0, 300, "", 0 },
        { "forced headless", { { "DISPLAY", ":0" }, { "QUARN_HEADLESS", "1" } }, true, 0, 300, "", 0 },
        { "headless 0", { { "DISPLAY", ":0" }, { "QUARN_HEADLESS", "0" } }, false, 0, 300, "", 0 },
        { "headless yes", { { "DISPLAY", ":0" }, { "QUARN_HEADLESS", "yes" } }, false, 0, 300, "", 1 },
        { "frames", { { "DISPLAY", ":0" }, { "QUARN_FRAMES", "12" } }, false, 12, 12, "", 0 },
        { "frames 0", { { "QUARN_FRAMES", "0" } }, true, 0, 300, "", 0 },
        { "frames negative", { { "QUARN_FRAMES", "-5" } }, true, 0, 300, "", 1 },
        { "frames junk", { { "QUARN_FRAMES", "12x" } }, true, 0, 300, "", 1 },
        { "frames too big", { { "QUARN_FRAMES", "99999999999999999999999" } }, true, 0, 300, "", 1 },
        { "save", { { "QUARN_SAVE_FRAMES", "out/frames" } }, true, 0, 300, "out/frames", 0 },
        { "empty values", { { "DISPLAY", ":0" }, { "QUARN_HEADLESS", "" }, { "QUARN_FRAMES", "" }, { "QUARN_FIRST_LEVEL", "" } }, false, 0, 300, "", 0 },
        { "first level", { { "QUARN_FIRST_LEVEL", "Sandbox" } }, true, 0, 300, "", 0, "Sandbox" },
        { "events traced", { { "DISPLAY", ":0" }, { "QUARN_TRACE_EVENTS", "1" } }, false, 0, 300, "", 0, "", true },
        { "events traced by a script", { { "QUARN_TOUCH_SCRIPT", "a.touches" }, { "QUARN_TRACE_EVENTS", "0" } }, true, 0, 300, "", 0, "", true },
        { "events traced yes", { { "QUARN_TRACE_EVENTS", "yes" } }, true, 0, 300, "", 1 },
        { "start-up traced yes", { { "QUARN_TRACE_STARTUP", "yes" } }, true, 0, 300, "", 1 },
        { "verbose", { { "QUARN_VERBOSE", "1" } }, true, 0, 300, "", 0, "", false, true },
        { "verbose 0", { { "QUARN_VERBOSE", "0" } }, true, 0, 300, "", 0 },
        { "verbose true", { { "QUARN_VERBOSE", "true" } }, true, 0, 300, "", 1 },
        { "headless frames", { { "DISPLAY", ":0" }, { "QUARN_HEADLESS_FRAMES", "600" } }, false, 0, 600, "", 0 },
        { "frames over headless frames", { { "QUARN_FRAMES", "12" }, { "QUARN_HEADLESS_FRAMES", "600" } }, true, 12, 12, "", 0 },
        { "headless frames 0", { { "QUARN_HEADLESS_FRAMES", "0" } }, true, 0, 300, "", 1 },
        { "headless frames junk", { { "QUARN_HEADLESS_FRAMES", "6e2" } }, true, 0, 300, "", 1 },
    };
    const PlatformSettings withAuthorities = PlatformSettings::FromEnvironment(
        [](const char* name) -> const char* { return std::string(name) == "QUARN_CA_BUNDLE" ? "/tmp/authority.pem" : nullptr; });
    EXPECT_EQ(withAuthorities.certificateAuthorities, "/tmp/authority.pem");
    EXPECT_TRUE(withAuthorities.warnings.empty());

    // Both settings in seconds, each read alone: the movie's length and the
    // bound on a scripted frame's wait for pending work.
    struct SecondsCase
    {
        const char* value;
        double seconds; // -1: the default (unset or refused)
        size_t warnings;
    };
    for (const char* variable : { "QUARN_MOVIE_SECONDS", "QUARN_PENDING_WORK_SECONDS" })
    {
        // Zero is a real value, so it must come back as 0.0 and not as the default. The nan row
        // matters because nan compares false with both ends of a range.
        for (const SecondsCase& c : { SecondsCase { nullptr, -1.0, 0 }, SecondsCase { "0.5", 0.5, 0 }, SecondsCase { "0", 0.0, 0 },
                 SecondsCase { "-1", -1.0, 1 }, SecondsCase { "2s", -1.0, 1 }, SecondsCase { "nan", -1.0, 1 }, SecondsCase { "1e9", -1.0, 1 } })
        {
            SCOPED_TRACE(std::string(variable) + "=" + (c.value ? c.value : "unset"));
            const PlatformSettings settings = PlatformSettings::FromEnvironment(
                [&](const char* name) -> const char* { return std::string(name) == variable ? c.value : nullptr; });
            const bool movie = std::string(variable) == "QUARN_MOVIE_SECONDS";
            // An expected 0.0 still counts as given; below zero, the default of the variable under
            // test is expected.
            const double expected = c.seconds >= 0.0 ? c.seconds : movie ? PlatformSettings::kDefaultMovieSeconds : PlatformSettings::kDefaultPendingWorkSeconds;
            EXPECT_EQ(movie ? settings.movieSeconds : settings.pendingWorkSeconds, expected);
            // The other setting must stay at its default, which shows that the two variables are
            // not mixed up.
            EXPECT_EQ(movie ? settings.pendingWorkSeconds : settings.movieSeconds,
                      movie ? PlatformSettings::kDefaultPendingWorkSeconds : PlatformSettings::kDefaultMovieSeconds);
            EXPECT_EQ(settings.warnings.size(), c.warnings);
            if (c.warnings != 0)
            {
                // rfind with position 0 can match only at the start, so the warning has to begin
                // with the variable's name and an equals sign.
                EXPECT_EQ(settings.warnings[0].rfind(std::string(variable) + "=", 0), 0u) << settings.warnings[0];
            }
        }
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const PlatformSettings settings = PlatformSettings::FromEnvironment([&](const char* name) -> const char* {
            auto it = c.environment.find(name);
            // The pointer handed out belongs to the map in cases, which outlives the call.
            return it == c.environment.end() ? nullptr : it->second.c_str();
        });
        EXPECT_EQ(settings.headless, c.headless);
        // Both limits are asked for whatever settings.headless says: the argument, not the
        // setting, names the kind of run.
        EXPECT_EQ(settings.FrameLimitFor(false), c.windowFrames);
        EXPECT_EQ(settings.FrameLimitFor(true), c.headlessFrames);
        EXPECT_EQ(settings.saveFramesFolder, c.folder);
        EXPECT_EQ(settings.warnings.size(), c.warnings);
        EXPECT_EQ(settings.firstLevel, c.firstLevel);
        EXPECT_EQ(settings.traceGameEvents, c.traceGameEvents);
        EXPECT_EQ(settings.verbose, c.verbose);
    }
}

// Where frames go and whether a headless run says why it is one, as `make
// play` sets them for a run that may or may not find its display.
TEST(PlatformSettings, AHeadlessRunTakesItsOwnFolderAndSaysWhyWhenNotAsked)
{
    struct Case
    {
        const char* name;
        std::map<std::string, std::string> environment;
        const char* windowFolder;
        const char* headlessFolder;
        const char* reason;
    };
    // QUARN_SAVE_FRAMES sets both folders and overrides QUARN_HEADLESS_SAVE_FRAMES, which applies
    // to the headless run alone. A reason is expected where no display was found and neither
    // QUARN_HEADLESS nor a touch script asked for the run.
    const Case cases[] = {
        { "display", { { "DISPLAY", ":0" }, { "QUARN_HEADLESS_SAVE_FRAMES", "h" } }, "", "h", "" },
        { "no display", { { "QUARN_HEADLESS_SAVE_FRAMES", "h" } }, "", "h", "No display" },
        { "save frames wins", { { "QUARN_SAVE_FRAMES", "s" }, { "QUARN_HEADLESS_SAVE_FRAMES", "h" } }, "s", "s", "No display" },
        { "asked for", { { "QUARN_HEADLESS", "1" } }, "", "", "" },
        { "scripted", { { "QUARN_TOUCH_SCRIPT", "a.touches" } }, "", "", "" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const PlatformSettings settings = PlatformSettings::FromEnvironment([&](const char* name) -> const char* {
            auto it = c.environment.find(name);
            return it == c.environment.end() ? nullptr : it->second.c_str();
        });
        EXPECT_EQ(settings.SaveFramesFolderFor(false), c.windowFolder);
        EXPECT_EQ(settings.SaveFramesFolderFor(true), c.headlessFolder);
        EXPECT_EQ(settings.headlessReason, c.reason);
    }
}

TEST(Clock, TheVirtualClockMovesOnlyWhenTold)
{
    VirtualClock clock(10.0);
    EXPECT_EQ(clock.Now(), 10.0);
    clock.Sleep(0.25);
    clock.Sleep(0.0);
    clock.Sleep(-1.0); // recorded, but time never goes back
    clock.Advance(1.0);
    // 10.0 + 0.25 + 1.0: these sums are exact in binary, so the doubles can be compared for
    // equality.
    EXPECT_EQ(clock.Now(), 11.25);
    // Advance moves the time without being listed as a sleep.
    EXPECT_EQ(clock.GetSleeps(), (std::vector<double> { 0.25, 0.0, -1.0 }));

    SetPlatformClock(&clock);
    EXPECT_EQ(&GetPlatformClock(), &clock);
    // The platform refers to this local clock, so it has to be taken out before the test returns.
    SetPlatformClock(nullptr);
    EXPECT_NE(&GetPlatformClock(), &clock);
}

TEST(Clock, TheSystemClockIsMonotonicAndSleeps)
{
    SystemClock clock;
    const double start = clock.Now();
    clock.Sleep(0.002);
    const double later = clock.Now();
    EXPECT_GE(later - start, 0.002);
    clock.Sleep(-1.0); // returns at once
    // Not strictly greater: two readings close together may be equal.
    EXPECT_GE(clock.Now(), later);
}
