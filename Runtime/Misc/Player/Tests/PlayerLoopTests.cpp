// The player loop's frame order, traced phase by phase together with what the
// behaviours, the physics manager's hooks and the delayed calls do: frames
// with and without fixed steps, frozen time, the presentation and render
// flags, a lost device, and a loop started from inside itself.

#include "PlatformDependent/iPhonePlayer/Tests/HeadlessGfxWindow.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/GUI/GUIManager.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/Player/PlayerLoop.h"
#include "Runtime/Misc/Player/ScreenManagerIPhone.h"
#include "Runtime/Misc/Player/Tests/PlayerLoopTestSupport.h"
#include "Runtime/Utilities/LogAssert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
typedef std::vector<std::string> Lines;

Lines Concat(std::initializer_list<Lines> parts)
{
    Lines all;
    for (const Lines& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The frame up to the fixed steps; the first frame presents nothing.
Lines FrameStart(bool present)
{
    Lines lines = { "Cursor" };
    if (present)
        lines.push_back("Present");
    Lines rest = { "BeginFrame", "Time", "Loading", "FrameCount", "CollectCaches", "Input", "DelayedCalls.FrameStart" };
    lines.insert(lines.end(), rest.begin(), rest.end());
    return lines;
}

// One fixed step of behaviour "B"; the physics manager's before-fixed-step
// hook runs before the first step only.
Lines FixedStep(bool first)
{
    Lines lines;
    if (first)
        lines = { "Physics.BeforeFixedStep", "physics.BeforeFixedStep" };
    Lines step = { "Audio.FixedUpdate", "FixedUpdate", "B.FixedUpdate", "Animation.FixedStep", "Physics.FixedStep", "physics.FixedStep",
        "DelayedCalls.FixedStep" };
    lines.insert(lines.end(), step.begin(), step.end());
    return lines;
}

const Lines kFrameRest = {
    "Physics.AfterFixedSteps", "physics.AfterFixedSteps",
    "GUI.Events",
    "Update", "B.Update",
    "DelayedCalls.AfterUpdate",
    "Animation",
    "Physics.AfterUpdate", "physics.AfterUpdate",
    "Network",
    "LateUpdate", "B.LateUpdate",
    "DelayedCalls.AfterLateUpdate",
    "Audio",
    "Particles",
    "Physics.BeforeRendering", "physics.BeforeRendering",
    "SceneUpdates",
    "Skinning",
    "ScriptMessages",
    "UpdateManager", "B.Update",
    "RenderCameras",
    "GUI.Repaint",
    "DelayedCalls.EndOfFrame",
    "IntermediateRenderers",
    "Screenshot",
    "EndFrame",
    "Resolution",
    "Input.EndFrame",
    "TemporaryMemory",
};

Lines RunFrame(bool suppressPresentation = false, bool render = true)
{
    EXPECT_TRUE(PlayerLoop(suppressPresentation, render));
    return TakeTrace();
}

bool Contains(const Lines& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Engine log lines of one test.
std::vector<std::string> gLogged;
void RecordLog(const std::string& message, const std::string&, LogType type)
{
    gLogged.push_back(std::to_string(type) + " " + message);
}

class PlayerLoopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeTestEngine();
        ResetPlayerLoopForTests();
        ASSERT_TRUE(m_Window.HasHost()) << m_Window.GetError();
        ASSERT_TRUE(m_Window.Start());
        m_Time = &InstallTestTimeAndDelayedCalls();
        InstallTracePhysicsManager();
        m_Behaviour = &AddTraceBehaviour("B");
        gLogged.clear();
        SetLogCallback(&RecordLog, false);
    }

    void TearDown() override
    {
        SetLogCallback(nullptr, false);
        DestroyTestObjects();
    }

    HeadlessGfxWindow m_Window;
    ScopedPhaseTrace m_Trace;
    TimeManager* m_Time = nullptr;
    TraceBehaviour* m_Behaviour = nullptr;
};
} // namespace

TEST_F(PlayerLoopTest, FramesRunEveryPhaseInOrder)
{
    // First frame: time 0 and the first fixed step at 0; nothing to present.
    EXPECT_EQ(RunFrame(), Concat({ FrameStart(false), FixedStep(true), kFrameRest }));
    EXPECT_EQ(GetPlayerLoopTimings().runs[kPlayerLoopPresent], 0);

    // The frame after a reset advances by the default 0.02 s: no fixed step due.
    AdvanceRealClock(0.5);
    EXPECT_EQ(RunFrame(), Concat({ FrameStart(true), kFrameRest }));
    EXPECT_EQ(m_Window.GetSink().GetFrameCount(), 1u) << "the second frame presents the first";

    // Half a second at fixed steps of 0.25 s: two steps, one before-fixed-step.
    AdvanceRealClock(0.5);
    EXPECT_EQ(RunFrame(), Concat({ FrameStart(true), FixedStep(true), FixedStep(false), kFrameRest }));
    const PlayerLoopTimings& timings = GetPlayerLoopTimings();
    EXPECT_EQ(timings.runs[kPlayerLoopFixedBehaviours], 2);
    EXPECT_EQ(timings.runs[kPlayerLoopBeforeFixedStep], 1);
    EXPECT_EQ(timings.runs[kPlayerLoopPresent], 1);
    EXPECT_EQ(timings.runs[kPlayerLoopPausedFixedStep], 0);
    for (int phase = 0; phase < kPlayerLoopPhaseCount; ++phase)
        EXPECT_GE(timings.seconds[phase], 0.0) << GetPlayerLoopPhaseName(phase);
    EXPECT_EQ(m_Time->GetPlayerLoopFrameCount(), 3);
}

TEST_F(PlayerLoopTest, FrozenTimeRunsThePausedFixedStepInsteadOfTheSimulation)
{
    RunFrame();
    RunFrame();
    m_Time->SetTimeScale(0.0f);
    for (int frame = 0; frame < 2; ++frame)
    {
        AdvanceRealClock(0.5);
        EXPECT_EQ(RunFrame(), Concat({ FrameStart(true), { "Physics.PausedFixedStep", "physics.PausedFixedStep" }, kFrameRest })) << "frame " << frame;
    }
    // A scale just above the threshold is not frozen.
    m_Time->SetTimeScale(2e-6f);
    EXPECT_FALSE(Contains(RunFrame(), "Physics.PausedFixedStep"));
}

TEST_F(PlayerLoopTest, MissingPhysicsManagerSkipsItsHooksOnly)
{
    DeleteObjectLowLevel(GetManagerFromTableOrNull(kPhysicsManager));
    ASSERT_EQ(GetManagerFromTableOrNull(kPhysicsManager), nullptr);
    Lines expected;
    for (const std::string& line : Concat({ FrameStart(false), FixedStep(true), kFrameRest }))
    {
        if (line.rfind("physics.", 0) != 0)
            expected.push_back(line);
    }
    EXPECT_EQ(RunFrame(), expected);
}

TEST_F(PlayerLoopTest, DelayedCallsRunInThePassesTheirFlagsName)
{
    RunFrame();
    RunFrame();
    // Due at once, one per point of the frame; each runs once, in its pass.
    struct Call
    {
        int flags;
        const char* pass;
        const char* label;
    };
    static const Call kCalls[] = {
        { kDelayedCallFrameStart, "DelayedCalls.FrameStart", "call 4" },
        { kDelayedCallFixedStep, "DelayedCalls.FixedStep", "call 1" },
        { kDelayedCallAfterUpdate, "DelayedCalls.AfterUpdate", "call 2" },
        { kDelayedCallEndOfFrame, "DelayedCalls.EndOfFrame", "call 32" },
    };
    for (const Call& call : kCalls)
    {
        CallDelayed([](Object*, void* label) { Trace().push_back(static_cast<const char*>(label)); }, PPtr<Object>(m_Behaviour), 0.0f,
            const_cast<char*>(call.label), 0.0f, nullptr, call.flags);
    }
    AdvanceRealClock(0.5);
    const Lines trace = RunFrame();
    for (const Call& call : kCalls)
    {
        const auto at = std::find(trace.begin(), trace.end(), call.label);
        ASSERT_NE(at, trace.end()) << call.label;
        EXPECT_EQ(*(at - 1), call.pass) << call.label;
        EXPECT_EQ(std::count(trace.begin(), trace.end(), call.label), 1) << call.label;
    }
}

TEST_F(PlayerLoopTest, PresentationAndRenderFlagsSkipTheirSteps)
{
    RunFrame();
    struct FlagCase
    {
        const char* name;
        bool suppressPresentation;
        bool render;
        Lines absent;
    };
    const FlagCase cases[] = {
        { "presentation suppressed", true, true,
            { "Cursor", "Present", "RenderCameras", "GUI.Repaint", "DelayedCalls.EndOfFrame", "IntermediateRenderers" } },
        { "no render", false, false,
            { "Physics.BeforeRendering", "Skinning", "RenderCameras", "GUI.Repaint", "DelayedCalls.EndOfFrame", "IntermediateRenderers" } },
    };
    for (const FlagCase& c : cases)
    {
        Lines expected;
        for (const std::string& line : Concat({ FrameStart(true), kFrameRest }))
        {
            const bool hook = line == "physics.BeforeRendering";
            if (!Contains(c.absent, line) && !(hook && Contains(c.absent, "Physics.BeforeRendering")))
                expected.push_back(line);
        }
        EXPECT_EQ(RunFrame(c.suppressPresentation, c.render), expected) << c.name;
    }
    EXPECT_TRUE(gLogged.empty());
}

TEST_F(PlayerLoopTest, ARecursiveCallIsRefusedAndTheOuterFrameGoesOn)
{
    RunFrame();
    bool nestedResult = false;
    m_Behaviour->m_OnUpdate = [&] {
        m_Behaviour->m_OnUpdate = nullptr;
        nestedResult = PlayerLoop(false, true);
    };
    const Lines trace = RunFrame();
    EXPECT_TRUE(nestedResult);
    EXPECT_EQ(trace, Concat({ FrameStart(true), kFrameRest })) << "the nested call ran no phase";
    EXPECT_EQ(gLogged, (std::vector<std::string> { std::to_string(kLogTypeError) + " PlayerLoop called recursively!" }));

    // The guard is released with the frame.
    gLogged.clear();
    EXPECT_EQ(RunFrame(), Concat({ FrameStart(true), kFrameRest }));
    EXPECT_TRUE(gLogged.empty());
}

namespace
{
// Takes the keyboard for a GUI text field after the GUI's repaint, as a text
// field drawn in that pass does.
void TakeKeyboardForTextField(PlayerLoopPhase phase)
{
    if (phase == kPlayerLoopScreenshot)
        GetInputManager().SetTextFieldInput(true);
}
} // namespace

// The axes move in the input phase from the keys held; the frame's key sets
// clear at its end. A text field that takes the keyboard during a frame
// resets the keys and axes at its end; one that already had it does not.
TEST_F(PlayerLoopTest, InputIsProcessedInTheFrameAndEndedWithIt)
{
    InputManager* input = static_cast<InputManager*>(Object::Produce(InputManager::GetClassIDStatic()));
    GetManagerTable().managers[kInputManager] = input;
    // As start-up makes them: the GUI's repaint lets go of the keyboard.
    CreateScreenManager();
    InitializeGUIManager();
    const int right = StringToKey("right");
    input->SetKeyState(right, true);
    AdvanceRealClock(0.1);
    RunFrame();
    EXPECT_GT(input->GetAxes()[0].m_Value, 0.0f) << "Horizontal moved toward the held key";
    EXPECT_TRUE(input->GetKey(right));
    EXPECT_FALSE(input->GetKeyDown(right)) << "the frame's end cleared its presses";

    SetPlayerLoopPhaseCallback(&TakeKeyboardForTextField);
    RunFrame();
    EXPECT_FALSE(input->GetKey(right)) << "a text field took the keyboard: everything was reset";
    EXPECT_EQ(input->GetAxes()[0].m_Value, 0.0f);

    input->SetKeyState(right, true);
    RunFrame();
    EXPECT_TRUE(input->GetKey(right)) << "it had the keyboard already";
    SetPlayerLoopPhaseCallback(nullptr);

    // The cursor is inside while the mouse position is on the screen.
    ScreenManager& screen = GetScreenManager();
    const struct
    {
        Vector2f mouse;
        bool inside;
    } cases[] = { { Vector2f(0, 0), true }, { Vector2f(static_cast<float>(screen.GetWidth()), 1), true },
        { Vector2f(-1, 5), false }, { Vector2f(5, static_cast<float>(screen.GetHeight()) + 1), false } };
    for (const auto& c : cases)
    {
        input->SetMousePosition(c.mouse);
        RunFrame();
        EXPECT_EQ(screen.GetCursorInsideWindow(), c.inside) << c.mouse.x << "," << c.mouse.y;
    }
    CleanupGUIManager();
    DestroyScreenManager();
}

namespace
{
// A host that can refuse to make contexts current, as a platform does after it
// took the GPU away: the device is then lost.
class RefusingHost : public GLHost
{
public:
    explicit RefusingHost(GLHost& inner) : m_Inner(inner) {}

    bool refuse = false;

    NativeContext CreateContext(NativeContext shareWith) override { return m_Inner.CreateContext(shareWith); }
    void DestroyContext(NativeContext context) override { m_Inner.DestroyContext(context); }
    bool MakeCurrent(NativeContext context) override { return refuse && context ? false : m_Inner.MakeCurrent(context); }
    bool SwapBuffers() override { return m_Inner.SwapBuffers(); }
    bool HasWindow() const override { return m_Inner.HasWindow(); }
    int GetSurfaceWidth() const override { return m_Inner.GetSurfaceWidth(); }
    int GetSurfaceHeight() const override { return m_Inner.GetSurfaceHeight(); }

private:
    GLHost& m_Inner;
};

// Takes the test's objects, the device and the window down while the host
// above still exists.
struct LostDeviceTeardown
{
    ~LostDeviceTeardown()
    {
        SetLogCallback(nullptr, false);
        DestroyTestObjects();
        PlayerDestroyGfxWindow();
    }
};
} // namespace

TEST(PlayerLoopDeviceLost, SkipsOnlyRenderingAndSaysSo)
{
    InitializeTestEngine();
    ResetPlayerLoopForTests();
    HeadlessGfxWindow window;
    ASSERT_TRUE(window.HasHost()) << window.GetError();
    RefusingHost host(window.GetHost());
    host.SetFrameSink(&window.GetSink());
    GLHost::SetDefault(&host);
    LostDeviceTeardown teardown;
    ASSERT_TRUE(window.Start());
    InstallTestTimeAndDelayedCalls();
    InstallTracePhysicsManager();
    AddTraceBehaviour("B");
    gLogged.clear();
    SetLogCallback(&RecordLog, false);
    ScopedPhaseTrace trace;

    PlayerLoop(false, true);
    TakeTrace();
    host.refuse = true;
    // The present finds the context gone; the frame runs on without rendering.
    const Lines lost = RunFrame();
    Lines expected;
    for (const std::string& line : Concat({ FrameStart(true), kFrameRest }))
    {
        static const Lines kRendering = { "Physics.BeforeRendering", "physics.BeforeRendering", "Skinning", "RenderCameras", "GUI.Repaint",
            "DelayedCalls.EndOfFrame", "IntermediateRenderers" };
        if (!Contains(kRendering, line))
            expected.push_back(line);
    }
    EXPECT_EQ(lost, expected);
    EXPECT_EQ(gLogged, (std::vector<std::string> { std::to_string(kLogTypeLog) + " Skipped rendering frame because GfxDevice is in invalid state (device lost)" }));

    host.refuse = false;
    gLogged.clear();
    EXPECT_TRUE(Contains(RunFrame(), "RenderCameras")) << "rendering resumes once the context is back";
    EXPECT_TRUE(gLogged.empty());
}
