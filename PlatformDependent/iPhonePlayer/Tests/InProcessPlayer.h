#pragma once

// A player started in the test's own process on a bundle folder of the
// test's making, over a headless window, as the shell starts it. A run is
// started once per test suite and each test checks one side of it. The
// managed runtime cannot start twice in a process, so a player that ran no
// scripts leaves it up, as unused as it found it, for the process's next
// player (SetMonoRuntimeKeptBetweenPlayers); such players follow one another
// in any order. A player that ran scripts stops it as the shell's does: its
// scripts' statics would live on into the next player's, so the process runs
// no other player after it.

#include "PlatformDependent/iPhonePlayer/PlayerEntryPoints.h"
#include "PlatformDependent/iPhonePlayer/Tests/HeadlessGfxWindow.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Misc/Player/Player.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/LogAssert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The clock a run's time manager reads (SetRealClock(&InProcessPlayerClock)):
// seconds that the test moves on itself, frame by frame.
inline double& InProcessPlayerSeconds()
{
    static double s_Seconds = 0.0;
    return s_Seconds;
}
inline double InProcessPlayerClock()
{
    return InProcessPlayerSeconds();
}

// The errors, assertions and exceptions logged once RecordInProcessPlayerErrors
// installed the log callback (EndInProcessPlayer removes it).
inline std::vector<std::string>& InProcessPlayerErrors()
{
    static std::vector<std::string> s_Errors;
    return s_Errors;
}
inline void RecordInProcessPlayerErrors()
{
    SetLogCallback(
        [](const std::string& message, const std::string&, LogType type) {
            if (type == kLogTypeError || type == kLogTypeAssert || type == kLogTypeException)
                InProcessPlayerErrors().push_back(message);
        },
        false);
}

// Makes the window; true when the player is to be started now: it has not
// started in this process yet, the window has its GL host and the build made
// the bundle's data.
inline bool PrepareInProcessPlayer(HeadlessGfxWindow*& window, const std::string& bundle)
{
    if (IsPlayerInitialized())
        return false;
    window = new HeadlessGfxWindow();
    return window->HasHost() && IsFileCreated(bundle + "/Data/mainData");
}

// One frame of seconds on the test's clock, as the pacing thread runs it.
inline void RunInProcessPlayerFrame(double seconds = 1.0 / 60.0)
{
    InProcessPlayerSeconds() += seconds;
    PlayerUpdateTouches();
    PlayerUpdateFrame();
}

// Starts the player on bundle (in its level firstLevel, level 0 when null)
// with the errors recorded and its time manager on the test's clock, then
// runs frames frames of seconds each.
inline void RunInProcessPlayer(const std::string& bundle, int frames, double seconds = 1.0 / 60.0, const char* firstLevel = nullptr)
{
    InProcessPlayerErrors().clear();
    RecordInProcessPlayerErrors();
    PlayerInitialize(bundle.c_str(), firstLevel);
    GetTimeManager().SetRealClock(&InProcessPlayerClock);
    GetTimeManager().ResetTime();
    for (int frame = 0; frame < frames; ++frame)
        RunInProcessPlayerFrame(seconds);
}

// What every test of a run checks first: the window has its GL host, the
// build made the bundle's data, and the player started on it.
inline ::testing::AssertionResult InProcessPlayerIsRunning(const HeadlessGfxWindow* window, const std::string& bundle)
{
    if (window == nullptr || !window->HasHost())
        return ::testing::AssertionFailure() << (window != nullptr ? window->GetError() : std::string("no window"));
    if (!IsFileCreated(bundle + "/Data/mainData"))
        return ::testing::AssertionFailure() << "the build makes " << bundle;
    if (!IsPlayerInitialized())
        return ::testing::AssertionFailure() << "the player did not start";
    return ::testing::AssertionSuccess();
}

// Stops the runtime that the last player's end kept, after the process's
// last test suite, as that player's end would have stopped it. A player
// still running then (a session that the process's end stops) stops it
// itself as it ends.
class InProcessPlayerRuntimeEnd : public ::testing::Environment
{
public:
    void TearDown() override
    {
        if (IsPlayerInitialized())
            return;
        SetMonoRuntimeKeptBetweenPlayers(false);
        ShutdownMonoRuntime();
    }
};

// Ends the run as the platform's termination does (every object goes, and
// the managed runtime stops), except that after a player without scripts the
// runtime stays up for the process's next player while test suites still
// run; drops the log callback and takes the window down.
inline void EndInProcessPlayer(HeadlessGfxWindow*& window)
{
    SetLogCallback(nullptr, false);
    if (IsPlayerInitialized())
    {
        // Without the engine assembly no script of the data ran.
        const MonoManager* scripts = GetMonoManagerPtr();
        const bool ranScripts = scripts != nullptr && scripts->GetEngineImage() != nullptr;
        const bool keep = !ranScripts && ::testing::UnitTest::GetInstance()->current_test_suite() != nullptr;
        if (keep)
        {
            // Added at the first kept runtime rather than as the process
            // starts: a benchmark runs these players too, without the test
            // library's runner.
            static ::testing::Environment* const s_RuntimeEnd = ::testing::AddGlobalTestEnvironment(new InProcessPlayerRuntimeEnd());
            (void)s_RuntimeEnd;
        }
        SetMonoRuntimeKeptBetweenPlayers(keep);
        // The shutdown leaves the player's small state as a new process has
        // it, for the next player.
        PlayerShutdown();
    }
    delete window;
    window = nullptr;
}
