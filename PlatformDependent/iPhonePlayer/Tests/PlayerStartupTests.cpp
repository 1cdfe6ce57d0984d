// The player started in this process on the tool-built data, as the shell
// starts it, then driven frame by frame through the application delegate: the
// behaviours run in loop order, frozen time runs no fixed step, focus changes
// pause and resume, a quit request ends the process with exit code 0 after the
// clean-up, and the platform's termination cleans up without ending it.
//
// The start-up runs once per process (the managed runtime starts only once);
// whatever ends the engine runs in a child process (death tests).

#include "Platform/App/HeadlessEventSource.h"
#include "PlatformDependent/iPhonePlayer/AppController.h"
#include "PlatformDependent/iPhonePlayer/PlayerEntryPoints.h"
#include "Runtime/Misc/Player/ScreenManagerIPhone.h"
#include "PlatformDependent/iPhonePlayer/Tests/HeadlessGfxWindow.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/Player/Player.h"
#include "Runtime/Misc/PreloadLevelOperation.h"
#include "Runtime/Misc/Player/PlayerLoop.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/LogAssert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
typedef std::vector<std::string> Lines;

Lines gTrace;
// Death tests: the trace also goes to the standard error, for the parent to match.
bool gEchoTrace = false;

void AddTrace(const std::string& line)
{
    gTrace.push_back(line);
    if (gEchoTrace)
        std::fprintf(stderr, "%s\n", line.c_str());
}

void TracePhase(PlayerLoopPhase phase)
{
    AddTrace(GetPlayerLoopPhaseName(phase));
}

Lines TakeTrace()
{
    Lines trace;
    trace.swap(gTrace);
    return trace;
}

// Joins the fixed, update and late-update managers and traces each call and
// the application messages.
class StartupBehaviour : public Behaviour
{
    DECLARE_OBJECT_CLASS(StartupBehaviour, Behaviour, 198)
public:
    StartupBehaviour(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode), m_UpdateNode(this), m_FixedNode(this), m_LateNode(this) {}

    void Update() override { AddTrace("B.Update"); }
    void FixedUpdate() override { AddTrace("B.FixedUpdate"); }
    void LateUpdate() override { AddTrace("B.LateUpdate"); }
    void AddToManager() override
    {
        GetBehaviourManager().AddBehaviour(m_UpdateNode, 0);
        GetFixedBehaviourManager().AddBehaviour(m_FixedNode, 0);
        GetLateBehaviourManager().AddBehaviour(m_LateNode, 0);
    }
    void RemoveFromManager() override
    {
        GetBehaviourManager().RemoveBehaviour(m_UpdateNode);
        GetFixedBehaviourManager().RemoveBehaviour(m_FixedNode);
        GetLateBehaviourManager().RemoveBehaviour(m_LateNode);
    }
    void Deactivate(DeactivateMode mode) override
    {
        m_DeactivateModes.push_back(mode);
        Super::Deactivate(mode);
    }
    void OnApplicationPause(bool paused) { AddTrace(paused ? "B.OnApplicationPause(true)" : "B.OnApplicationPause(false)"); }
    void OnApplicationQuit() { AddTrace("B.OnApplicationQuit"); }
    void OnLevelWasLoaded(int level) { AddTrace("B.OnLevelWasLoaded(" + std::to_string(level) + ")"); }
    static void RegisterMessages()
    {
        REGISTER_MESSAGE(StartupBehaviour, kLevelWasLoaded, OnLevelWasLoaded, int);
        REGISTER_MESSAGE(StartupBehaviour, kApplicationPause, OnApplicationPause, bool);
        REGISTER_MESSAGE_VOID(StartupBehaviour, kApplicationQuit, OnApplicationQuit);
    }

    BehaviourListNode m_UpdateNode;
    BehaviourListNode m_FixedNode;
    BehaviourListNode m_LateNode;
    std::vector<int> m_DeactivateModes;

protected:
    ~StartupBehaviour() override = default;
};

IMPLEMENT_OBJECT_CLASS(StartupBehaviour)

// The phases of a frame without its fixed steps, as a playing player with a
// valid device runs them after the first frame.
const Lines kFramePhases = {
    "Cursor", "Present", "BeginFrame", "Time", "Loading", "FrameCount", "CollectCaches", "Input", "DelayedCalls.FrameStart",
    "Physics.AfterFixedSteps", "GUI.Events", "Update", "DelayedCalls.AfterUpdate", "Animation", "Physics.AfterUpdate", "Network",
    "LateUpdate", "DelayedCalls.AfterLateUpdate", "Audio", "Particles", "Physics.BeforeRendering", "SceneUpdates", "Skinning",
    "ScriptMessages", "UpdateManager", "RenderCameras", "GUI.Repaint", "DelayedCalls.EndOfFrame", "IntermediateRenderers",
    "Screenshot", "EndFrame", "Resolution", "Input.EndFrame", "TemporaryMemory",
};
const Lines kFixedStepPhases = { "Physics.BeforeFixedStep", "Audio.FixedUpdate", "FixedUpdate", "Animation.FixedStep",
    "Physics.FixedStep", "DelayedCalls.FixedStep", "Physics.PausedFixedStep" };

bool IsIn(const Lines& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Checks one frame's trace: the frame's phases in order; each fixed step's
// phases in order; every behaviour call right after the phase that makes it.
// Returns the number of fixed steps.
int CheckFrame(const Lines& trace, bool frozen)
{
    Lines phases;
    int fixedSteps = 0;
    std::string lastPhase;
    for (const std::string& line : trace)
    {
        if (line.rfind("B.", 0) == 0)
        {
            const std::string expected = line == "B.FixedUpdate" ? "FixedUpdate" : line == "B.Update" ? "Update" : "LateUpdate";
            EXPECT_EQ(lastPhase, expected) << line;
            continue;
        }
        lastPhase = line;
        if (!IsIn(kFixedStepPhases, line))
        {
            phases.push_back(line);
            continue;
        }
        if (line == "FixedUpdate")
            ++fixedSteps;
        EXPECT_EQ(line == "Physics.PausedFixedStep", frozen) << line;
    }
    EXPECT_EQ(phases, kFramePhases);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "B.FixedUpdate"), fixedSteps);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "B.Update"), 1);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "B.LateUpdate"), 1);
    return fixedSteps;
}

// Not a static object: a child that ends the process with exit must not take
// the window down after the engine's own statics are gone.
HeadlessGfxWindow* gWindow = nullptr;
// One controller for the whole suite, as the shell has one for the run: its
// end takes the graphics down, which only the suite's end may do.
AppController* gController = nullptr;

// The engine stays up to the process's end for the suites after this one, so
// no shutdown releases what the game's script wrappers still own (its
// styles): that goes once every suite is done, as at the player's shutdown.
class ReleaseScriptOwnedObjectsAtEnd : public ::testing::Environment
{
public:
    void TearDown() override { ReleaseScriptOwnedObjectsBeforeExit(); }
};
::testing::Environment* const gReleaseAtEnd = ::testing::AddGlobalTestEnvironment(new ReleaseScriptOwnedObjectsAtEnd);

class PlayerStartupTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (gController == nullptr)
            gController = new AppController();
        if (IsPlayerInitialized())
            return;
        RegisterObjectClass<StartupBehaviour>(&StartupBehaviour::RegisterMessages);
        gWindow = new HeadlessGfxWindow();
        if (!gWindow->HasHost())
            return;
        PlayerInitialize(QUARN_BUILD_DIR "/bundle", "Sandbox");
        // As the shell does: two frames before the pacing thread's first.
        for (int frame = 0; frame < 2; ++frame)
        {
            PlayerUpdateTouches();
            PlayerUpdateFrame();
        }
    }

    static void TearDownTestSuite()
    {
        // The engine stays up (the managed runtime cannot start twice); the
        // device and the window go with the controller, before the GL host.
        delete gController;
        gController = nullptr;
        delete gWindow;
        // The engine's screen manager stays too, and the next suites' own
        // creation keeps it: hand it on as a new one starts, the default
        // screen in portrait (the test window made it small, the game's
        // settings turned it sideways).
        if (GetScreenManagerPtr() != nullptr)
        {
            static_cast<ScreenManagerIPhone&>(GetScreenManager()).SetScreenSize(480, 320);
            GetScreenManager().SetScreenOrientation(kPortrait);
        }
        gWindow = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(gWindow && gWindow->HasHost()) << (gWindow ? gWindow->GetError() : std::string());
        ASSERT_TRUE(IsPlayerInitialized());
        ASSERT_EQ(GetPlayerPause(), kPlayerRunning);
        GetTimeManager().SetTimeScale(1.0f);
        m_GameObject = static_cast<Quarn::GameObject*>(Object::Produce(Quarn::GameObject::GetClassIDStatic()));
        m_GameObject->InitializeAfterCreation("B");
        m_GameObject->AddComponentInternal(static_cast<StartupBehaviour*>(Object::Produce(StartupBehaviour::GetClassIDStatic())));
        SetPlayerLoopPhaseCallback(&TracePhase);
        TakeTrace();
    }

    void TearDown() override
    {
        SetPlayerLoopPhaseCallback(nullptr);
        if (m_GameObject)
            DeleteGameObjectAndComponents(*m_GameObject);
        TakeTrace();
    }

    Lines Repaint()
    {
        m_Controller.Repaint();
        return TakeTrace();
    }

    HeadlessEventSource m_Events;
    Application m_Application { m_Events };
    AppController& m_Controller = *gController;
    Quarn::GameObject* m_GameObject = nullptr;
};
} // namespace

TEST_F(PlayerStartupTest, StartsOnTheBuiltDataWithTheFirstLevelLoaded)
{
    EXPECT_NE(gGfxDevice, nullptr);
    EXPECT_NE(GetPersistentManagerPtr(), nullptr);
    EXPECT_TRUE(IsMonoRuntimeInitialized());
    EXPECT_EQ(GetLoadedLevelState().loadedLevelIndex, 9) << "the showcase, named as the first level";
    EXPECT_NE(GetTimeManagerPtr(), nullptr);
    EXPECT_NE(GetManagerFromTableOrNull(kDelayedCallManager), nullptr);
}

TEST_F(PlayerStartupTest, FramesUpdateTheBehavioursInLoopOrder)
{
    // After a reset of the time the first frame takes a fixed step at once.
    GetTimeManager().ResetTime();
    int fixedSteps = 0;
    for (int frame = 0; frame < 6; ++frame)
        fixedSteps += CheckFrame(Repaint(), false);
    EXPECT_GT(fixedSteps, 0);
}

TEST_F(PlayerStartupTest, FrozenTimeRunsNoFixedStep)
{
    Repaint();
    GetTimeManager().SetTimeScale(0.0f);
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ(CheckFrame(Repaint(), true), 0);
}

TEST_F(PlayerStartupTest, ResigningActivePausesAndBecomingActiveResumes)
{
    Repaint();
    m_Controller.WillResignActive(m_Application);
    EXPECT_EQ(GetPlayerPause(), kPlayerPausedWithNotification);
    EXPECT_EQ(TakeTrace(), (Lines { "B.OnApplicationPause(true)" }));
    // Frames are still asked for, and do nothing.
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_TRUE(Repaint().empty());

    m_Controller.DidBecomeActive(m_Application);
    EXPECT_EQ(GetPlayerPause(), kPlayerRunning);
    EXPECT_EQ(TakeTrace(), (Lines { "B.OnApplicationPause(false)" }));
    CheckFrame(Repaint(), false);
}

TEST_F(PlayerStartupTest, BecomingActiveKeepsAPauseSetByOthers)
{
    // Becoming active with no resign before (at launch) changes nothing.
    m_Controller.DidBecomeActive(m_Application);
    EXPECT_EQ(GetPlayerPause(), kPlayerRunning);
    EXPECT_TRUE(TakeTrace().empty());

    // A store plug-in's modal screen pauses the player; focus comes and goes.
    PlayerPause(true);
    EXPECT_EQ(TakeTrace(), (Lines { "B.OnApplicationPause(true)" }));
    m_Controller.DidBecomeActive(m_Application);
    EXPECT_EQ(GetPlayerPause(), kPlayerPausedWithNotification);
    EXPECT_TRUE(Repaint().empty());
    PlayerPause(false);
    EXPECT_EQ(TakeTrace(), (Lines { "B.OnApplicationPause(false)" }));
    CheckFrame(Repaint(), false);
}

TEST_F(PlayerStartupTest, PauseStatesChangeAsAllowed)
{
    struct Step
    {
        int state;
        int expected;
        Lines messages;
    };
    const Step steps[] = {
        { kPlayerPaused, kPlayerPaused, {} },
        { kPlayerRunning, kPlayerRunning, { "B.OnApplicationPause(false)" } },
        { kPlayerPausedWithNotification, kPlayerPausedWithNotification, { "B.OnApplicationPause(true)" } },
        { kPlayerPaused, kPlayerPausedWithNotification, {} },
        { kPlayerPausedWithNotification, kPlayerPausedWithNotification, {} },
        { kPlayerRunning, kPlayerRunning, { "B.OnApplicationPause(false)" } },
    };
    for (const Step& step : steps)
    {
        SetPlayerPause(step.state);
        EXPECT_EQ(GetPlayerPause(), step.expected) << "to " << step.state;
        EXPECT_EQ(TakeTrace(), step.messages) << "to " << step.state;
    }
}

TEST_F(PlayerStartupTest, AQuitRequestEndsTheProcessWithZeroAfterTheCleanUp)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            gEchoTrace = true;
            m_Controller.Repaint();
            // Requested while paused: the quit waits for the first frame after resuming.
            PlayerPause(true);
            GetInputManager().SetShouldQuit(true);
            m_Controller.Repaint();
            std::fprintf(stderr, "still running\n");
            PlayerPause(false);
            m_Controller.Repaint();
            std::fprintf(stderr, "not reached\n");
        },
        ::testing::ExitedWithCode(0), "still running\n(.|\n)*TemporaryMemory\nB.OnApplicationQuit\n");
}

TEST_F(PlayerStartupTest, TerminationCleansUpEvenWhilePausedAndLetsTheProcessGoOn)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            gEchoTrace = true;
            PlayerPause(true);
            m_Controller.WillTerminate(m_Application);
            m_GameObject = nullptr; // destroyed with every other object
            std::fprintf(stderr, "persistent manager %s, managed runtime %s\n", GetPersistentManagerPtr() ? "alive" : "gone",
                IsMonoRuntimeInitialized() ? "running" : "stopped");
            std::exit(7);
        },
        ::testing::ExitedWithCode(7), "B.OnApplicationQuit\npersistent manager gone, managed runtime stopped\n");
}

namespace
{
Lines gLogged;
void RecordLog(const std::string& message, const std::string&, LogType type)
{
    gLogged.push_back(std::to_string(type) + " " + message);
}
} // namespace

TEST_F(PlayerStartupTest, LevelFilesComeFromTheBuildSettings)
{
    struct LevelCase
    {
        const char* name;
        int index;
        bool found;
        const char* sceneFile;
        const char* sharedAssetsFile;
        int outIndex;
        const char* error;
    };
    const LevelCase cases[] = {
        { "", 0, true, "mainData", "sharedassets0.assets", 0, nullptr },
        { "", 1, true, "level0", "sharedassets1.assets", 1, nullptr },
        { "friends", -1, true, "level4", "sharedassets5.assets", 5, nullptr },
        { "Intro", -1, true, "mainData", "sharedassets0.assets", 0, nullptr },
        { "Sandbox", -1, true, "level8", "sharedassets9.assets", 9, nullptr },
        { "Nowhere", -1, false, "", "", -1, "Level 'Nowhere' (-1) couldn't be loaded" },
        { "Intro", 10, false, "", "", -1, "Level '' (10) couldn't be loaded" },
    };
    SetLogCallback(&RecordLog, false);
    for (const LevelCase& c : cases)
    {
        gLogged.clear();
        std::string sceneFile = "stale";
        std::string sharedAssetsFile = "stale";
        int outIndex = 99;
        EXPECT_EQ(GetLevelFilesToLoad(c.name, c.index, sceneFile, sharedAssetsFile, outIndex), c.found) << c.name << " " << c.index;
        EXPECT_EQ(sceneFile, c.sceneFile) << c.name << " " << c.index;
        EXPECT_EQ(sharedAssetsFile, c.sharedAssetsFile) << c.name << " " << c.index;
        EXPECT_EQ(outIndex, c.outIndex) << c.name << " " << c.index;
        if (c.error)
        {
            ASSERT_EQ(gLogged.size(), 1u) << c.name;
            EXPECT_EQ(gLogged[0].rfind(std::to_string(kLogTypeError) + " " + c.error, 0), 0u) << gLogged[0];
            EXPECT_NE(gLogged[0].find("\nTo add a level to the build settings use the menu File->Build Settings..."), std::string::npos);
        }
        else
        {
            EXPECT_TRUE(gLogged.empty()) << c.name;
        }
    }
    SetLogCallback(nullptr, false);
    EXPECT_EQ(GetLevelCount(), 10);
    EXPECT_EQ(GetLoadedLevelName(), "Sandbox") << "the start named the showcase as the first level";
}

TEST_F(PlayerStartupTest, AReplacingLoadKeepsTheMarkedObjectsAndTellsThemInTheSameFrame)
{
    // B survives with its game object; another run-time game object does not.
    MarkDontDestroyOnLoad(m_GameObject);
    Quarn::GameObject* doomed = static_cast<Quarn::GameObject*>(Object::Produce(Quarn::GameObject::GetClassIDStatic()));
    doomed->InitializeAfterCreation("Doomed");
    const int doomedID = doomed->GetInstanceID();

    std::string sceneFile;
    std::string sharedAssetsFile;
    int index = -1;
    // The showcase again, in place of itself.
    ASSERT_TRUE(GetLevelFilesToLoad("Sandbox", -1, sceneFile, sharedAssetsFile, index));
    AsyncOperation* operation = LoadLevelAsync(sceneFile, sharedAssetsFile, index, kLoadLevelReplace, true);
    StartupBehaviour* behaviour = m_GameObject->QueryComponent<StartupBehaviour>();
    ASSERT_NE(behaviour, nullptr);
    behaviour->m_DeactivateModes.clear();
    // Must complete next frame: this frame's loading step finishes it.
    const Lines trace = Repaint();
    EXPECT_TRUE(operation->IsDone());
    operation->Release();

    EXPECT_EQ(GetLoadedLevelIndex(), 9);
    EXPECT_EQ(GetLoadedLevelName(), "Sandbox");
    EXPECT_EQ(Object::IDToPointer(doomedID), nullptr);
    ASSERT_NE(Object::IDToPointer(m_GameObject->GetInstanceID()), nullptr);
    EXPECT_TRUE(m_GameObject->IsActive());
    EXPECT_EQ(m_GameObject->GetHideFlags(), 0) << "the survival mark is taken off again";
    // Deactivated for the load's duration, which it tells from a plain deactivation.
    EXPECT_EQ(behaviour->m_DeactivateModes, std::vector<int>{ kDeactivateForLevelLoad });
    // Told during the loading step, then updated later in the same frame.
    const auto told = std::find(trace.begin(), trace.end(), "B.OnLevelWasLoaded(9)");
    ASSERT_NE(told, trace.end());
    EXPECT_EQ(*std::find_if(std::make_reverse_iterator(told), trace.rend(), [](const std::string& line) { return line.rfind("B.", 0) != 0; }),
        "Loading");
    EXPECT_NE(std::find(told, trace.end(), "B.Update"), trace.end());
}

// A platform layer's accelerometer samples reach the input through the shell
// and are kept for one input frame, the interval measured to the sample before.
TEST_F(PlayerStartupTest, AccelerometerSamplesReachTheInputThroughTheShell)
{
    Repaint();
    m_Controller.AccelerometerDidAccelerate(0.0f, -1.0f, 0.0f, 20.0);
    PlayerAccelerometerSample(0.25f, -0.5f, 0.125f, 20.5);
    const std::vector<AccelerationEvent>& samples = GetAccelerationEvents();
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples[1].x, 0.25f);
    EXPECT_EQ(samples[1].y, -0.5f);
    EXPECT_EQ(samples[1].z, 0.125f);
    EXPECT_EQ(samples[1].deltaTime, 0.5f);

    Repaint();
    PlayerAccelerometerSample(1.0f, 0.0f, 0.0f, 21.0);
    ASSERT_EQ(GetAccelerationEvents().size(), 1u) << "a new input frame starts a new list";
    EXPECT_EQ(GetAccelerationEvents()[0].deltaTime, 0.5f);
}
