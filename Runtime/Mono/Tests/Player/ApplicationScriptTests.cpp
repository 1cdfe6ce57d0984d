// The application script API through the real runtime: the player starts on
// the scripted player's Data folder, and each test has the test scripts'
// ScriptingTests.ApplicationProbe do something through the API.

#include "Platform/App/Clock.h"
#include "PlatformDependent/iPhonePlayer/FramePacing.h"
#include "PlatformDependent/iPhonePlayer/PlayerEntryPoints.h"
#include "Runtime/Mono/Tests/Player/ScriptProbe.h"
#include "Runtime/Mono/Tests/Player/ScriptSourceLine.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Misc/Player/Player.h"
#include "Runtime/Misc/Player/PlayerPrefs.h"
#include "Runtime/Misc/Player/PlayerSettings.h"
#include "Runtime/Misc/Player/QualitySettings.h"
#include "Runtime/Mono/MainThreadReleaseQueue.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCalls.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/LogAssert.h"

#include <gtest/gtest.h>

#include <mono/metadata/class.h>
#include <mono/metadata/mono-gc.h>
#include <mono/metadata/object.h>

#include <string>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace
{
struct AppLogEntry
{
    std::string message;
    LogType type;
    std::string stackTrace;
};
std::vector<AppLogEntry> gAppLog;

void RecordAppLog(const std::string& message, const std::string& stackTrace, LogType type)
{
    gAppLog.push_back({ message, type, stackTrace });
}

MonoObject* Probe(const char* name, std::vector<void*> args = {})
{
    return CallProbe("ApplicationProbe", name, std::move(args));
}

std::string ProbeText(const char* name, std::vector<void*> args = {})
{
    return CallProbeText("ApplicationProbe", name, std::move(args));
}

template<class T>
T ProbeValue(const char* name, std::vector<void*> args = {})
{
    return CallProbeValue<T>("ApplicationProbe", name, std::move(args));
}

bool Logged(const std::string& text, LogType type)
{
    for (const AppLogEntry& entry : gAppLog)
    {
        if (entry.type == type && entry.message.find(text) != std::string::npos)
            return true;
    }
    return false;
}


class ApplicationScriptTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ScriptedPlayerSession::Start(&RegisterSilentScriptTrace); }

    void SetUp() override
    {
        if (ScriptedPlayerSession::IsRefused())
            GTEST_SKIP() << kNeedsAProcessOfItsOwn;
        ASSERT_TRUE(ScriptedPlayerSession::IsRunning());
        gAppLog.clear();
        SetLogCallback(&RecordAppLog, false);
    }
};
} // namespace

TEST_F(ApplicationScriptTest, LevelLoadingByIndexAndName)
{
    EXPECT_EQ(ProbeText("LevelState"), "0 Scripted 2 False");
    EXPECT_EQ(ProbeText("LoadLevelPastTheLast"), "null");
    EXPECT_TRUE(Logged("Level '' (2) couldn't be loaded because it has not been added to the build settings.", kLogTypeError));
    MonoString* missing = StdStringToScriptString("Nowhere");
    EXPECT_EQ(ProbeText("LoadLevelAsyncByName", { missing }), "null");
    EXPECT_TRUE(Logged("Level 'Nowhere' (-1) couldn't be loaded", kLogTypeError));

    // A blocking load of level 0 is queued and done in the next frame.
    const Quarn::GameObject* before = nullptr;
    std::vector<Object*> heroes;
    Object::FindAllDerivedObjects(Quarn::GameObject::GetClassIDStatic(), &heroes);
    for (Object* object : heroes)
        before = std::string(object->GetName()) == "Hero" ? static_cast<Quarn::GameObject*>(object) : before;
    ASSERT_NE(before, nullptr);
    const int heroID = before->GetInstanceID();
    int zero = 0;
    Probe("LoadLevel", { &zero });
    PlayerUpdateFrame();
    EXPECT_EQ(Object::IDToPointer(heroID), nullptr) << "the level's objects were replaced";
    EXPECT_EQ(ProbeText("LevelState"), "0 Scripted 2 False");

    MonoString* next = StdStringToScriptString("next");
    EXPECT_EQ(ProbeText("LoadLevelAsyncByName", { next }), "operation");
    // The loading thread reads it while frames go on.
    for (int frame = 0; frame < 400 && PlayerIsLoadingLevel(); ++frame)
    {
        PlayerUpdateFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(ProbeText("LevelState"), "1 Next 2 False");
}

namespace
{
// The collector scans native stacks conservatively: made below a stretch of
// unused stack, the dropped wrapper leaves no copy of its address where a
// later collection looks.
__attribute__((noinline)) long DropAsyncOperationBelowUnusedStack()
{
    void* volatile unused = __builtin_alloca(64 * 1024);
    (void)unused;
    return ProbeValue<long>("DropAsyncOperation");
}
} // namespace

// The dropped operation's wrapper releases the operation, and on the main
// thread: the test keeps a reference of its own and watches the count, which
// the finalizer thread must leave alone.
TEST_F(ApplicationScriptTest, ACollectedAsyncOperationIsReleasedOnTheMainThread)
{
    AsyncOperation* operation = reinterpret_cast<AsyncOperation*>(DropAsyncOperationBelowUnusedStack());
    ASSERT_NE(operation, nullptr);
    operation->Retain();
    // The loader lets go of the operation once the load is done and integrated.
    for (int frame = 0; frame < 400 && (!operation->IsDone() || operation->GetRefCount() > 2); ++frame)
    {
        PlayerUpdateFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(operation->IsDone());
    ASSERT_EQ(operation->GetRefCount(), 2) << "the wrapper's and the test's";

    bool released = false;
    for (int attempt = 0; attempt < 5 && !released; ++attempt)
    {
        Probe("CollectGarbage");
        ASSERT_EQ(operation->GetRefCount(), 2) << "the finalizers are done and did not release it on their thread";
        PlayerUpdateFrame();
        released = operation->GetRefCount() == 1;
    }
    EXPECT_TRUE(released) << "the collected wrapper's release ran in a frame";
    EXPECT_EQ(GetPendingMainThreadReleaseCount(), 0);
    operation->Release();
}

TEST_F(ApplicationScriptTest, TheTargetFrameRateIsStoredAndFramesStayAt60)
{
    int thirty = 30;
    EXPECT_EQ(ProbeValue<int>("SetTargetFrameRate", { &thirty }), 30);
    EXPECT_EQ(GetTargetFrameRate(), 30);

    VirtualClock clock;
    int frames = 0;
    RunFramePacing(clock, [&] {
        if (clock.Now() >= 1.0 - 1e-9)
            return false;
        PlayerUpdateFrame();
        ++frames;
        return true;
    });
    EXPECT_EQ(frames, 60);
}

TEST_F(ApplicationScriptTest, ExternalCallsAreLoggedAsScriptText)
{
    struct Case
    {
        const char* script;
        const char* logged;
    };
    for (const Case& c : { Case { "a=1", "External Call: a=1;" }, Case { "a=1;", "External Call: a=1;" }, Case { "", "External Call: " } })
    {
        gAppLog.clear();
        MonoString* script = StdStringToScriptString(c.script);
        Probe("ExternalEval", { script });
        ASSERT_EQ(gAppLog.size(), 1u) << c.script;
        EXPECT_EQ(gAppLog[0].message, c.logged);
        EXPECT_EQ(gAppLog[0].type, kLogTypeLog);
    }
    gAppLog.clear();
    Probe("ExternalCall");
    ASSERT_EQ(gAppLog.size(), 1u);
    EXPECT_EQ(gAppLog[0].message, "External Call: show(1,\"two \\\"2\\\"\",true,null,2.5);");
}

TEST_F(ApplicationScriptTest, TheLogCallbackHearsTheMainThreadUnlessThreaded)
{
    const auto logOnANativeThread = [] { std::thread([] { LogDebugMessage("native thread", 0, __FILE__, __LINE__, kLog); }).join(); };
    bool threaded = false;
    Probe("RegisterLogCallback", { &threaded });
    Probe("LogAtEachLevel");
    MonoString* text = StdStringToScriptString("managed thread");
    Probe("LogOnAManagedThread", { text });
    logOnANativeThread();
    EXPECT_EQ(ProbeText("TakeReceived"), "Log plain on main|Warning careful on main|Error broken on main|Log Null on main");

    threaded = true;
    Probe("RegisterLogCallback", { &threaded });
    Probe("LogOnAManagedThread", { text });
    logOnANativeThread();
    EXPECT_EQ(ProbeText("TakeReceived"), "Log managed thread on other|Log native thread on other");

    Probe("RemoveLogCallback");
    LogDebugMessage("after removal", 0, __FILE__, __LINE__, kLog);
    EXPECT_EQ(ProbeText("TakeReceived"), "");
}

// A script's console line reaches the engine's console; an exception's
// frames come back in the "(at file:line)" form, and the native logging reads
// the script's file and line out of them.
TEST_F(ApplicationScriptTest, ConsoleLinesAndExceptionLocations)
{
    // The engine's console prints through the C library's output stream, the
    // runtime's own console writes to the descriptor beneath it: with the
    // stream swapped for one in memory, only the engine's console reaches it.
    char* printed = nullptr;
    size_t printedSize = 0;
    FILE* engineConsole = open_memstream(&printed, &printedSize);
    ASSERT_NE(engineConsole, nullptr);
    FILE* const standardOutput = stdout;
    stdout = engineConsole;
    MonoString* text = StdStringToScriptString("from a script");
    Probe("WriteToTheConsole", { text });
    stdout = standardOutput;
    std::fclose(engineConsole);
    EXPECT_EQ(std::string(printed, printedSize), "from a script\n");
    std::free(printed);

    testing::internal::CaptureStdout();
    Probe("ThrowFromDeepInside");
    const std::string console = testing::internal::GetCapturedStdout();

    const int line = TestScriptLineOf("ApplicationProbe.cs", "throw new InvalidOperationException(\"thrown by the probe\")");
    ASSERT_NE(line, 0);
    const std::string location = "(Filename: " QUARN_SOURCE_DIR "/Runtime/Mono/Tests/Scripts/ApplicationProbe.cs Line: " + std::to_string(line) + ")";
    EXPECT_NE(console.find(location), std::string::npos) << console;
    ASSERT_TRUE(Logged("InvalidOperationException: thrown by the probe", kLogTypeException));
    const std::string& trace = gAppLog.back().stackTrace;
    const std::string frame = "ScriptingTests.ApplicationProbe.Inner () (at " QUARN_SOURCE_DIR "/Runtime/Mono/Tests/Scripts/ApplicationProbe.cs:" + std::to_string(line) + ")\n";
    EXPECT_EQ(trace.rfind(frame, 0), 0u) << trace;
    EXPECT_NE(trace.find("ScriptingTests.ApplicationProbe.ThrowFromDeepInside () (at "), std::string::npos) << trace;
}

TEST_F(ApplicationScriptTest, ScreenQualitySystemAndPreferences)
{
    // The window's pixels, portrait from the player settings' default.
    const int shorter = GetScreenManager().GetWidth();
    const int longer = GetScreenManager().GetHeight();
    ASSERT_LT(shorter, longer);
    EXPECT_EQ(ProbeText("ScreenAndSystem"), std::to_string(shorter) + "x" + std::to_string(longer) + " Portrait Beautiful iPhone OS 4.1 90 IPhonePlayer");
    int landscape = 3;
    Probe("SetOrientation", { &landscape });
    EXPECT_EQ(GetScreenManager().GetScreenOrientation(), 3);
    EXPECT_EQ(ProbeText("ScreenAndSystem").rfind(std::to_string(longer) + "x" + std::to_string(shorter) + " LandscapeLeft", 0), 0u);
    EXPECT_EQ(ProbeText("Preferences"), "42 42 12 7 none");
    EXPECT_EQ(PlayerPrefsGetInt("Screenmanager Resolution Width", 0), longer);
    EXPECT_EQ(ProbeText("Versions"), "3.3.0f4");
    // The player runs on for the process's other suites: the screen goes
    // back as the settings turned it.
    int portrait = 1;
    Probe("SetOrientation", { &portrait });
    EXPECT_EQ(GetScreenManager().GetScreenOrientation(), 1);
}

// A script's huge time scale is clamped with a warning, and the next frame
// takes a bounded number of fixed steps.
TEST_F(ApplicationScriptTest, AHugeTimeScaleFromAScriptIsClampedAndTheFrameEnds)
{
    float huge = 1e9f;
    const float kept = ProbeValue<float>("SetTimeScale", { &huge });
    EXPECT_LE(kept, 100.0f);
    EXPECT_GT(kept, 1.0f);
    EXPECT_TRUE(Logged("Time scale 1e+09 is out of range", kLogTypeWarning));
    const double fixedBefore = GetTimeManager().GetFixedTime();
    PlayerUpdateFrame();
    const double steps = (GetTimeManager().GetFixedTime() - fixedBefore) / GetTimeManager().GetFixedDeltaTime();
    EXPECT_LT(steps, 2000.0);
    float normal = 1.0f;
    EXPECT_EQ(ProbeValue<float>("SetTimeScale", { &normal }), 1.0f);
}

namespace
{
// The clock as scripts read it, against what the time manager in the table
// says; with none there, every value reads 0.
void ExpectScriptsReadTheTableClock(const char* state)
{
    const TimeManager* time = GetTimeManagerPtr();
    const float expected[] = {
        time != nullptr ? static_cast<float>(time->GetCurTime()) : 0.0f,
        time != nullptr ? time->GetDeltaTime() : 0.0f,
        time != nullptr ? static_cast<float>(time->GetTimeSinceLevelLoad()) : 0.0f,
        time != nullptr ? static_cast<float>(time->GetFixedTime()) : 0.0f,
        time != nullptr ? time->GetFixedDeltaTime() : 0.0f,
    };
    const char* names[] = { "time", "deltaTime", "timeSinceLevelLoad", "fixedTime", "fixedDeltaTime" };
    for (int which = 0; which < 5; ++which)
        EXPECT_EQ(ProbeValue<float>("ClockValue", { &which }), expected[which]) << names[which] << ", " << state;
}

double gOtherClockNow = 0.0;

double ReadOtherClock()
{
    return gOtherClockNow;
}
} // namespace

// Scripts read the clock in place: after every kind of change the time
// manager makes, inside and after fixed steps, and when another manager
// changes its clock, takes the table's slot or leaves it empty.
TEST_F(ApplicationScriptTest, ScriptsReadTheClockOfTheTimeManagerInTheTable)
{
    TimeManager& time = GetTimeManager();
    ExpectScriptsReadTheTableClock("at the start");
    PlayerUpdateFrame();
    ExpectScriptsReadTheTableClock("after a frame");
    time.SetLevelLoadOffset();
    ExpectScriptsReadTheTableClock("after a level load");
    time.Update();
    ExpectScriptsReadTheTableClock("after the clock's update");
    time.UseDefaultDeltaNextFrame();
    time.Update();
    ExpectScriptsReadTheTableClock("after a default step");
    int steps = 0;
    while (time.StepFixedTime())
    {
        ExpectScriptsReadTheTableClock("inside a fixed step");
        ++steps;
    }
    EXPECT_GT(steps, 0);
    ExpectScriptsReadTheTableClock("after the fixed steps");
    const float fixedDelta = time.GetFixedDeltaTime();
    time.SetFixedDeltaTime(0.125f);
    ExpectScriptsReadTheTableClock("after a new fixed step length");
    time.SetFixedDeltaTime(fixedDelta);

    // Another manager's changes leave what scripts read alone, until it
    // takes the slot; an empty slot reads 0.
    TimeManager* other = static_cast<TimeManager*>(Object::Produce(TimeManager::GetClassIDStatic()));
    other->SetRealClock(&ReadOtherClock);
    other->ResetTime();
    gOtherClockNow = 7.5;
    other->Update();
    other->Update();
    other->Update();
    ASSERT_NE(other->GetCurTime(), time.GetCurTime());
    ExpectScriptsReadTheTableClock("beside another manager");
    GameManager*& slot = GetManagerTable().managers[kTimeManager];
    slot = other;
    ExpectScriptsReadTheTableClock("with the other manager in the table");
    slot = nullptr;
    ExpectScriptsReadTheTableClock("with no manager in the table");
    slot = &time;
    ExpectScriptsReadTheTableClock("with the first manager back");
    DeleteObjectLowLevel(other);
    PlayerUpdateFrame();
    ExpectScriptsReadTheTableClock("a frame later");
}

// The test data's settings are out of range on purpose.
TEST_F(ApplicationScriptTest, SettingsFromMainDataAreCorrectedAndStartAtTheMobileLevel)
{
    const QualitySettings& quality = GetQualitySettings();
    EXPECT_TRUE(quality.IsPersistent());
    EXPECT_EQ(quality.GetCurrentIndex(), 4) << "the mobile level, not the editor's";
    EXPECT_EQ(quality.GetLevel(2).shadowCascades, 2);
    EXPECT_EQ(quality.GetLevel(2).blendWeights, 2);
    EXPECT_EQ(quality.GetLevel(3).shadowCascades, 4);
    EXPECT_EQ(quality.GetLevel(3).blendWeights, 4);

    const PlayerSettings& settings = GetPlayerSettings();
    EXPECT_EQ(settings.GetProductName(), "Scripted");
    EXPECT_EQ(settings.GetRenderingPath(), 2);
    EXPECT_FALSE(settings.GetAspectRatios().m_4_3);
    EXPECT_FALSE(settings.GetAspectRatios().m_Others);
    EXPECT_TRUE(settings.GetAspectRatios().m_16_9);
}
