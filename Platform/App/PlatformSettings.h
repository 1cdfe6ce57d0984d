#pragma once

// What the platform layer takes from the environment; the engine itself reads
// no environment, command line or configuration file.
//
//   QUARN_HEADLESS=1        run without a window even when a display exists
//   QUARN_FRAMES=N          end the application after N presented frames;
//                           0 or unset: no limit in a window, and
//                           kDefaultHeadlessFrames when headless
//   QUARN_SAVE_FRAMES=DIR   save a few presented frames as PNG into DIR (made
//                           when missing; a path that cannot be a folder is
//                           said once, and the run saves no frame there)
//   QUARN_HEADLESS_FRAMES=N, QUARN_HEADLESS_SAVE_FRAMES=DIR
//                           as QUARN_FRAMES and QUARN_SAVE_FRAMES (which win),
//                           for a run that turns out headless only: `make
//                           play` cannot know beforehand whether a display
//                           named by DISPLAY answers, so it leaves the run's
//                           length and its frames to the player's finding
//   QUARN_DEVICE=MACHINE    the phone to stand in for, by its machine string
//                           ("iPhone3,1", the default; "iPod4,1", "iPad1,1")
//   QUARN_CA_BUNDLE=FILE    PEM certificate authorities that web requests
//                           trust beside the system's (a test server's); a
//                           file without one is said, and the run goes on
//   QUARN_MOVIE_SECONDS=S   how long a full-screen movie plays (it decodes no
//                           video); kDefaultMovieSeconds when unset
//   QUARN_SERVICES=FILE     the service settings to use instead of the
//                           Services.json beside the player (ServiceSettings.h);
//                           a file that cannot be read, is not JSON or holds a
//                           value of the wrong type stops the start (so does
//                           such a Services.json beside the player)
//   QUARN_TOUCH_SCRIPT=FILE a touch script (TouchScript.h) drives a headless,
//                           deterministic run; one that cannot be read, is
//                           empty or has a mistake stops the start
//   QUARN_FIRST_LEVEL=NAME  the level the player starts in, by its name in
//                           the build settings ("Sandbox"); level 0 when
//                           unset. A name the build lacks stops the start.
//   QUARN_TRACE_EVENTS=1    log each game event and level load with its
//                           frame, as scripted runs do (a run in a window
//                           that a test drives)
//   QUARN_TRACE_STARTUP=1   log how long each step of the start took, up to
//                           the first presented frame (a developer's aid)
//   QUARN_PENDING_WORK_SECONDS=S
//                           how long a frame of a touch-scripted run waits
//                           for web requests and plug-in answers begun
//                           before it; past that the run stops with an
//                           error (kDefaultPendingWorkSeconds when unset)
//   QUARN_VERBOSE=1         the game's own diagnostic lines too (the
//                           showcases' narration: Debug.LogDiagnostic),
//                           which a run otherwise drops; the data tool
//                           reads it too (VerboseFromEnvironment)
//
// With neither DISPLAY nor WAYLAND_DISPLAY set the run is headless too, and
// so is one whose display does not answer (ApplicationMain.cpp); either says
// so in one line, where a run asked to be headless says nothing.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct PlatformSettings
{
    static constexpr uint64_t kDefaultHeadlessFrames = 300;
    static constexpr double kDefaultMovieSeconds = 3.0;
    static constexpr double kDefaultPendingWorkSeconds = 30.0;

    bool headless = false;
    // Why a run that was not asked to be headless is, as the start of its
    // line ("No display"); "" when asked for, or not headless.
    std::string headlessReason;
    uint64_t frameLimit = 0; // as asked for; see FrameLimitFor
    uint64_t headlessFrameLimit = kDefaultHeadlessFrames; // without a frameLimit
    std::string saveFramesFolder;
    std::string headlessSaveFramesFolder; // without a saveFramesFolder
    std::string deviceMachine; // "" for the default device profile
    std::string certificateAuthorities; // "" for the system's alone
    double movieSeconds = kDefaultMovieSeconds;
    double pendingWorkSeconds = kDefaultPendingWorkSeconds;
    // Values that were not understood and were ignored, one line each.
    std::vector<std::string> warnings;
    std::string servicesFile; // "" for the one beside the player
    std::string touchScript; // "" for a run that nothing scripts
    std::string firstLevel; // "" for level 0
    bool traceGameEvents = false; // always so in a scripted run
    bool traceStartup = false;
    bool verbose = false;

    // The frame limit of a run: headless runs always end.
    uint64_t FrameLimitFor(bool headlessRun) const
    {
        return headlessRun && frameLimit == 0 ? headlessFrameLimit : frameLimit;
    }
    // Where a run saves its frames, "" for nowhere.
    const std::string& SaveFramesFolderFor(bool headlessRun) const
    {
        return headlessRun && saveFramesFolder.empty() ? headlessSaveFramesFolder : saveFramesFolder;
    }

    using Lookup = std::function<const char*(const char* name)>;
    // `lookup` answers a variable's value or null; getenv when not given.
    static PlatformSettings FromEnvironment(const Lookup& lookup = nullptr);
    // QUARN_VERBOSE alone, for a program that reads no other setting (the
    // data tool): whether it is 1; a value other than 0 or 1 is taken as 0,
    // and `warning` gets the line that says so ("" otherwise).
    static bool VerboseFromEnvironment(std::string& warning, const Lookup& lookup = nullptr);
};
