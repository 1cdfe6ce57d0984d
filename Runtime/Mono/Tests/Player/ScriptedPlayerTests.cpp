// The player started in this process, as the shell starts it, on a Data folder
// of its own: the data-building tool made it from the content beside this file
// (a scene whose game objects carry script components, their script assets,
// the Mono manager's assembly list, and a second scene), and its Managed folder
// holds the engine assembly and the compiled test scripts. The scripts write
// what they do through the internal call ScriptingTests.Trace::Write, which
// the test registers; the player loop's phases go into the same trace.
//
// The start-up and the first frames are recorded once per process (the managed
// runtime starts only once); each test checks one side of that run or drives
// the player on from there. The player shuts down when the tests are done,
// as on the platform's termination.

#include "Platform/App/Clock.h"
#include "PlatformDependent/iPhonePlayer/PlayerEntryPoints.h"
#include "PlatformDependent/iPhonePlayer/Tests/InProcessPlayer.h"
#include "Runtime/Mono/Tests/Player/ScriptProbe.h"
#include "Runtime/Mono/Tests/Player/ScriptSourceLine.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TextAsset.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/Player/Player.h"
#include "Runtime/Misc/Player/PlayerLoop.h"
#include "Runtime/Misc/PreloadLevelOperation.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptObjectConversion.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/LogAssert.h"

#include <gtest/gtest.h>

#include <mono/metadata/appdomain.h>
#include <mono/metadata/class.h>
#include <mono/metadata/mono-gc.h>
#include <mono/metadata/object.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace
{
typedef std::vector<std::string> Lines;

const char* const kBundle = QUARN_TEST_ASSEMBLY_DIR "/ScriptedPlayer";
const int kRecordedFrames = 4;
// Loop phases appear in the trace with this in front.
const std::string kPhase = "phase ";

Lines gTrace;

void Trace_Write(MonoString* text)
{
    gTrace.push_back(ScriptStringToStdString(text));
}

void TracePhase(PlayerLoopPhase phase)
{
    gTrace.push_back(kPhase + GetPlayerLoopPhaseName(phase));
}

Lines TakeTrace()
{
    Lines trace;
    trace.swap(gTrace);
    return trace;
}

struct LogEntry
{
    std::string message;
    std::string stackTrace;
    LogType type;
};
std::vector<LogEntry> gLog;

void RecordLog(const std::string& message, const std::string& stackTrace, LogType type)
{
    gLog.push_back({ message, stackTrace, type });
}

// The recorded run.
HeadlessGfxWindow* gWindow = nullptr;
Lines gStartupTrace;
std::vector<Lines> gFrameTraces;
std::string gConsole;

// The line of the test scripts' source that holds text; 0 when none does.
int ScriptLineOf(const std::string& text)
{
    return TestScriptLineOf("Behaviours.cs", text);
}

// The lines of trace that the scripts wrote, without the loop's phases.
Lines ScriptLines(const Lines& trace, const std::string& prefix = "")
{
    Lines lines;
    for (const std::string& line : trace)
    {
        if (line.rfind(kPhase, 0) != 0 && line.rfind(prefix, 0) == 0)
            lines.push_back(line);
    }
    return lines;
}

Quarn::GameObject* FindGameObject(const char* name)
{
    std::vector<Object*> gameObjects;
    Object::FindAllDerivedObjects(Quarn::GameObject::GetClassIDStatic(), &gameObjects);
    for (Object* object : gameObjects)
    {
        if (std::strcmp(object->GetName(), name) == 0)
            return static_cast<Quarn::GameObject*>(object);
    }
    return nullptr;
}

MonoBehaviour* ScriptOf(const char* gameObjectName)
{
    Quarn::GameObject* gameObject = FindGameObject(gameObjectName);
    return gameObject != nullptr ? gameObject->QueryComponent<MonoBehaviour>() : nullptr;
}

// ScriptingTests.Holder.held, a static field of the test scripts: what it
// holds, scripts hold.
MonoClassField* HolderField(MonoVTable*& vtable)
{
    MonoClass* holder = mono_class_from_name(GetMonoManager().GetAssemblyImage(2), "ScriptingTests", "Holder");
    vtable = holder != nullptr ? mono_class_vtable(mono_domain_get(), holder) : nullptr;
    return holder != nullptr ? mono_class_get_field_from_name(holder, "held") : nullptr;
}

void SetHeldByScripts(MonoObject* wrapper)
{
    MonoVTable* vtable = nullptr;
    if (MonoClassField* field = HolderField(vtable))
        mono_field_static_set_value(vtable, field, wrapper);
}

MonoObject* HeldByScripts()
{
    MonoVTable* vtable = nullptr;
    MonoObject* held = nullptr;
    if (MonoClassField* field = HolderField(vtable))
        mono_field_static_get_value(vtable, field, &held);
    return held;
}

// Gives object its wrapper without keeping it: only the engine's handle holds
// it. The managed collector scans native stacks conservatively, from where a
// collection starts up to the top; made below a stretch of unused stack, the
// wrapper leaves the copies of its address deeper than a later collection
// reaches. Whether it has one.
__attribute__((noinline)) bool MakeWrapper(Object* object)
{
    return ObjectToScriptObject(object) != nullptr;
}

__attribute__((noinline)) bool MakeWrapperBelowUnusedStack(Object* object)
{
    void* volatile unused = __builtin_alloca(64 * 1024);
    (void)unused;
    return MakeWrapper(object);
}

class ScriptedPlayerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The start-up trace is this suite's own start's.
        if (InProcessPlayerStarted())
            return;
        InProcessPlayerStarted() = true;
        if (!PrepareInProcessPlayer(gWindow, kBundle))
            return;

        // The runtime starts as the player's start-up starts it, first, so
        // that the trace call is known before the first level's scripts run;
        // the start-up then finds it running.
        const std::string managed = std::string(kBundle) + "/Data/Managed";
        if (!InitializeMonoRuntime({ managed }, managed))
            return;
        mono_add_internal_call("ScriptingTests.Trace::Write", reinterpret_cast<const void*>(&Trace_Write));
        SetLogCallback(&RecordLog, false);
        SetPlayerLoopPhaseCallback(&TracePhase);

        testing::internal::CaptureStdout();
        PlayerInitialize(kBundle);
        gStartupTrace = TakeTrace();
        for (int frame = 0; frame < kRecordedFrames; ++frame)
        {
            PlayerUpdateTouches();
            PlayerUpdateFrame();
            gFrameTraces.push_back(TakeTrace());
        }
        gConsole = testing::internal::GetCapturedStdout();
    }

    static void TearDownTestSuite()
    {
        SetPlayerLoopPhaseCallback(nullptr);
        if (gWindow != nullptr)
            EndInProcessPlayer(gWindow);
    }

    void SetUp() override
    {
        if (gWindow == nullptr && InProcessPlayerStarted())
            GTEST_SKIP() << kNeedsAProcessOfItsOwn;
        ASSERT_TRUE(InProcessPlayerIsRunning(gWindow, kBundle));
        ASSERT_EQ(gFrameTraces.size(), static_cast<size_t>(kRecordedFrames));
    }
};
} // namespace

TEST_F(ScriptedPlayerTest, StartsWithTheAssembliesOfItsManagedFolderAndTheScenesScripts)
{
    MonoManager& manager = GetMonoManager();
    EXPECT_TRUE(manager.IsPersistent()) << "read from mainData";
    EXPECT_NE(manager.GetEngineImage(), nullptr);
    EXPECT_EQ(manager.GetAssemblyImage(1), nullptr) << "the second entry is never loaded by the player";
    EXPECT_NE(manager.GetAssemblyImage(2), nullptr);
    EXPECT_EQ(GetLoadedLevelIndex(), 0);

    for (const char* name : { "Hero", "Thrower" })
    {
        MonoBehaviour* behaviour = ScriptOf(name);
        ASSERT_NE(behaviour, nullptr) << name;
        EXPECT_EQ(behaviour->GetScriptKind(), kScriptIsBehaviour) << name;
        EXPECT_TRUE(behaviour->IsInstanceAlive()) << name;
        ASSERT_NE(behaviour->GetScriptPtr(), nullptr) << name;
        EXPECT_TRUE(behaviour->GetScriptPtr()->IsPersistent()) << name << "'s script asset comes from the shared assets";
    }
    EXPECT_EQ(ScriptOf("Hero")->GetScriptClassName(), "Lifecycle");
    EXPECT_EQ(manager.FindScriptByName("ThrowsInUpdate"), ScriptOf("Thrower")->GetScriptPtr()) << "registered in the manager's m_Scripts";
}

TEST_F(ScriptedPlayerTest, ScriptFieldsThatTheSceneGaveValuesAreLoadedWithThem)
{
    MonoBehaviour* configured = ScriptOf("Configured");
    ASSERT_NE(configured, nullptr);
    ASSERT_TRUE(configured->IsInstanceAlive());
    MonoMethod* describe = mono_class_get_method_from_name(configured->GetClass(), "Describe", 0);
    ASSERT_NE(describe, nullptr);
    MonoObject* exception = nullptr;
    MonoObject* text = mono_runtime_invoke(describe, configured->GetInstance(), nullptr, &exception);
    ASSERT_EQ(exception, nullptr);
    const std::string heroTransform = std::to_string(FindGameObject("Hero")->QueryComponent<Transform>()->GetInstanceID());
    const std::string thrower = std::to_string(ScriptOf("Thrower")->GetInstanceID());
    EXPECT_EQ(ScriptStringToStdString(reinterpret_cast<MonoString*>(text)),
              "[7, \"from the scene\", {x=1 y=2 z=3}, True, list[\"one\", \"two\"], {number=5 label=\"nested\" point={x=0 y=0}}, #" + heroTransform +
                  ", #" + thrower + ", High]");
}

TEST_F(ScriptedPlayerTest, ScriptMethodsRunInTheEnginesOrder)
{
    // Loaded with the first level, enabled on an active game object: Awake,
    // then OnEnable, both while the level loads.
    EXPECT_EQ(ScriptLines(gStartupTrace), (Lines { "Hero Awake", "Hero OnEnable" }));

    int fixedUpdates = 0;
    for (int frame = 0; frame < kRecordedFrames; ++frame)
    {
        SCOPED_TRACE("frame " + std::to_string(frame + 1));
        const Lines& trace = gFrameTraces[static_cast<size_t>(frame)];
        // Each script line follows the phase that makes it.
        std::string phase;
        for (const std::string& line : trace)
        {
            if (line.rfind(kPhase, 0) == 0)
            {
                phase = line.substr(kPhase.size());
                continue;
            }
            const std::string method = line.substr(line.find(' ') + 1);
            const std::string expected = method == "Start" ? "DelayedCalls.FrameStart" : line.rfind("Update ", 0) == 0 ? "Update" : method;
            EXPECT_EQ(phase, expected) << line;
        }
        // Start once, before everything else of the first frame; a fixed
        // step at most a few times; then Update and LateUpdate.
        Lines hero = ScriptLines(trace, "Hero ");
        if (frame == 0)
        {
            ASSERT_FALSE(hero.empty());
            EXPECT_EQ(hero.front(), "Hero Start");
            hero.erase(hero.begin());
        }
        const auto fixedEnd = std::find_if(hero.begin(), hero.end(), [](const std::string& line) { return line != "Hero FixedUpdate"; });
        fixedUpdates += static_cast<int>(fixedEnd - hero.begin());
        EXPECT_EQ(Lines(fixedEnd, hero.end()), (Lines { "Hero Update", "Hero LateUpdate" }));
    }
    EXPECT_GT(fixedUpdates, 0) << "the first frame after the level load takes a fixed step";
}

TEST_F(ScriptedPlayerTest, AnExceptionInUpdateIsLoggedWithItsStackTraceAndTheLoopGoesOn)
{
    const int line = ScriptLineOf("throw new InvalidOperationException(\"thrown in Update\")");
    ASSERT_NE(line, 0);

    std::vector<LogEntry> exceptions;
    std::copy_if(gLog.begin(), gLog.end(), std::back_inserter(exceptions), [](const LogEntry& entry) { return entry.type == kLogTypeException; });
    ASSERT_EQ(exceptions.size(), 1u);
    EXPECT_EQ(exceptions[0].message, "InvalidOperationException: thrown in Update");
    EXPECT_NE(exceptions[0].stackTrace.find("ScriptingTests.ThrowsInUpdate.Update () (at "), std::string::npos) << exceptions[0].stackTrace;
    EXPECT_NE(exceptions[0].stackTrace.find("Behaviours.cs:" + std::to_string(line) + ")"), std::string::npos) << exceptions[0].stackTrace;

    // On the console: the message, the trace below it, then the script's
    // file and line, in the engine's form of a message of several lines.
    const size_t message = gConsole.find("InvalidOperationException: thrown in Update\n");
    ASSERT_NE(message, std::string::npos) << gConsole;
    const size_t location = gConsole.find(" \n(Filename: ", message);
    ASSERT_NE(location, std::string::npos) << gConsole.substr(message);
    const std::string printedTrace = gConsole.substr(message, location - message);
    EXPECT_NE(printedTrace.find("ScriptingTests.ThrowsInUpdate.Update ()"), std::string::npos) << printedTrace;
    const std::string expectedLocation = " \n(Filename: " QUARN_SOURCE_DIR "/Runtime/Mono/Tests/Scripts/Behaviours.cs Line: " + std::to_string(line) + ")\n\n";
    EXPECT_EQ(gConsole.substr(location, expectedLocation.size()), expectedLocation);

    // The frame goes on past the exception, and so do the frames after it.
    for (int frame = 0; frame < kRecordedFrames; ++frame)
    {
        const Lines& trace = gFrameTraces[static_cast<size_t>(frame)];
        EXPECT_EQ(ScriptLines(trace, "Update "), (Lines { "Update " + std::to_string(frame + 1) })) << "frame " << frame + 1;
        const Lines hero = ScriptLines(trace, "Hero ");
        ASSERT_FALSE(hero.empty());
        EXPECT_EQ(hero.back(), "Hero LateUpdate") << "frame " << frame + 1;
    }
    EXPECT_TRUE(ScriptOf("Thrower")->IsInstanceAlive());
}

// A replacing load destroys the scene with its scripts, integrates the next
// level's, then collects unused assets (one full collection of the managed
// heap, in which only what scripts hold keeps its wrapper) and resets (a
// second one). An asset that only a script holds survives and its wrapper
// leads straight to it again; one that nothing holds goes.
TEST_F(ScriptedPlayerTest, AReplacingLoadCollectsTheManagedHeapTwiceAndKeepsWhatScriptsHold)
{
    TextAsset* held = static_cast<TextAsset*>(Object::Produce(TextAsset::GetClassIDStatic()));
    TextAsset* dropped = static_cast<TextAsset*>(Object::Produce(TextAsset::GetClassIDStatic()));
    const int heldID = held->GetInstanceID();
    const int droppedID = dropped->GetInstanceID();
    MonoObject* heldWrapper = ObjectToScriptObject(held);
    ASSERT_NE(heldWrapper, nullptr);
    SetHeldByScripts(heldWrapper);
    ASSERT_TRUE(MakeWrapperBelowUnusedStack(dropped));
    dropped = nullptr;

    std::string sceneFile;
    std::string sharedAssetsFile;
    int index = -1;
    ASSERT_TRUE(GetLevelFilesToLoad("Next", -1, sceneFile, sharedAssetsFile, index));
    const int collections = mono_gc_collection_count(mono_gc_max_generation());
    testing::internal::CaptureStdout();
    AsyncOperation* operation = LoadLevelAsync(sceneFile, sharedAssetsFile, index, kLoadLevelReplace, true);
    PlayerUpdateTouches();
    PlayerUpdateFrame();
    const std::string console = testing::internal::GetCapturedStdout();
    const Lines trace = TakeTrace();
    EXPECT_TRUE(operation->IsDone());
    operation->Release();

    EXPECT_EQ(GetLoadedLevelName(), "Next");
    EXPECT_GE(mono_gc_collection_count(mono_gc_max_generation()) - collections, 2);
    EXPECT_NE(console.find("Unloading "), std::string::npos) << console;

    // The old scene's script went with it, the new one's runs.
    EXPECT_EQ(FindGameObject("Hero"), nullptr);
    const Lines scripts = ScriptLines(trace);
    const auto successorAwake = std::find(scripts.begin(), scripts.end(), "Successor Awake");
    ASSERT_NE(successorAwake, scripts.end()) << testing::PrintToString(scripts);
    EXPECT_EQ(Lines(successorAwake, std::min(successorAwake + 3, scripts.end())),
        (Lines { "Successor Awake", "Successor OnEnable", "Successor Start" }));
    EXPECT_NE(std::find(successorAwake, scripts.end(), "Successor Update"), scripts.end());

    ASSERT_EQ(Object::IDToPointer(heldID), held);
    EXPECT_EQ(Object::IDToPointer(droppedID), nullptr);
    EXPECT_EQ(held->GetScriptObject(), HeldByScripts());
    EXPECT_EQ(held->GetScriptObject(), heldWrapper);
    EXPECT_EQ(GetScriptObjectCachedPtr(heldWrapper), held) << "the wrapper is bound to the object again";

    SetHeldByScripts(nullptr);
    DeleteObjectLowLevel(held);
}

// When an additive level brings lightmaps, the behaviours of its objects whose
// script is the built-in "Terrain" script asset are told how far the indices
// moved; a behaviour of another script of the same class is not.
TEST_F(ScriptedPlayerTest, TheBuiltinTerrainScriptsBehavioursHearOfShiftedLightmaps)
{
    MonoClass* lightmapUser = mono_class_from_name(GetMonoManager().GetAssemblyImage(2), "ScriptingTests", "LightmapUser");
    ASSERT_NE(lightmapUser, nullptr);
    // The built-in script as the default resources would give it.
    const int terrainID = GetPersistentManager().InstanceIDFromPathAndLocalID("Library/quarn default resources", 12000);
    MonoScript* terrain = static_cast<MonoScript*>(Object::Produce(MonoScript::GetClassIDStatic(), terrainID));
    terrain->SetDefaults();
    terrain->SetClassIdentity(lightmapUser);
    terrain->Awake(kAwakeCreatedAtRunTime);
    ASSERT_EQ(GetBuiltinResourceManager().GetResource(MonoScript::GetClassIDStatic(), "Terrain"), terrain);
    MonoScript* other = CreateMonoScriptForClass(lightmapUser);

    std::vector<int> levelObjects;
    std::vector<Quarn::GameObject*> gameObjects;
    for (MonoScript* script : { terrain, other })
    {
        Quarn::GameObject* gameObject = CreateGameObjectWithComponents(script == terrain ? "Terrain" : "Other", { "Transform" });
        std::string error;
        Quarn::Component* behaviour = AddComponent(*gameObject, MonoBehaviour::GetClassIDStatic(), script, error);
        ASSERT_NE(behaviour, nullptr) << error;
        levelObjects.push_back(behaviour->GetInstanceID());
        gameObjects.push_back(gameObject);
    }
    LightmapSettings* lightmaps = GetLightmapSettings();
    ASSERT_NE(lightmaps, nullptr);
    const int shift = static_cast<int>(lightmaps->GetLightmaps().size()) + 2;
    lightmaps->AppendLightmaps(std::vector<LightmapData>(2));
    TakeTrace();

    ShiftLightmapIndices(levelObjects);
    EXPECT_EQ(ScriptLines(TakeTrace()), (Lines { "Terrain ShiftLightmapIndex " + std::to_string(shift) }));

    for (Quarn::GameObject* gameObject : gameObjects)
        DestroyObjectImmediately(gameObject);
    DeleteObjectLowLevel(other);
    DeleteObjectLowLevel(terrain);
}

// ---- Coroutines through the player loop ----

namespace
{
// Frames of 1/64 s on a clock of the test's own, with a fixed step of the
// same length: both clocks advance by exact binary fractions, so after the
// first frame every frame takes exactly one fixed step.
double gFrameClock = 0.0;

double FrameClock()
{
    return gFrameClock;
}

class ScopedFrameClock
{
public:
    ScopedFrameClock() : m_FixedDelta(GetTimeManager().GetFixedDeltaTime())
    {
        gFrameClock = GetTimeSinceStartup();
        GetTimeManager().SetRealClock(&FrameClock);
        GetTimeManager().SetFixedDeltaTime(kStep);
        Frame();
    }
    ~ScopedFrameClock()
    {
        GetTimeManager().SetFixedDeltaTime(m_FixedDelta);
        GetTimeManager().SetRealClock(&GetTimeSinceStartup);
    }

    // One frame's trace, phases included.
    static Lines Frame()
    {
        gFrameClock += kStep;
        PlayerUpdateTouches();
        PlayerUpdateFrame();
        return TakeTrace();
    }

    static std::vector<Lines> Frames(int count)
    {
        std::vector<Lines> frames;
        for (int i = 0; i < count; ++i)
            frames.push_back(Frame());
        return frames;
    }

private:
    static constexpr float kStep = 1.0f / 64.0f;
    float m_FixedDelta;
};

// Where a script line was written: the frame and the loop phase it ran in.
struct Place
{
    int frame;
    std::string phase;
    bool operator==(const Place& other) const { return frame == other.frame && phase == other.phase; }
};

std::ostream& operator<<(std::ostream& out, const Place& place)
{
    return out << "frame " << place.frame << " in " << place.phase;
}

// The place of line; frame -1 when no frame wrote it.
Place PlaceOf(const std::vector<Lines>& frames, const std::string& line)
{
    for (size_t frame = 0; frame < frames.size(); ++frame)
    {
        std::string phase;
        for (const std::string& entry : frames[frame])
        {
            if (entry.rfind(kPhase, 0) == 0)
                phase = entry.substr(kPhase.size());
            else if (entry == line)
                return { static_cast<int>(frame), phase };
        }
    }
    return { -1, "" };
}

MonoBehaviour* AddScript(const char* gameObjectName, const char* className)
{
    MonoClass* klass = mono_class_from_name(GetMonoManager().GetAssemblyImage(2), "ScriptingTests", className);
    MonoScript* script = GetMonoManager().FindScriptByClass(klass);
    if (script == nullptr)
        script = CreateMonoScriptForClass(klass);
    Quarn::GameObject* gameObject = CreateGameObjectWithComponents(gameObjectName, { "Transform" });
    std::string error;
    Quarn::Component* behaviour = AddComponent(*gameObject, MonoBehaviour::GetClassIDStatic(), script, error);
    EXPECT_EQ(error, "");
    return static_cast<MonoBehaviour*>(behaviour);
}
} // namespace

// Started between two frames, each coroutine writes its steps; the trace
// shows the pass of the frame that resumed each.
TEST_F(ScriptedPlayerTest, EachYieldedValueResumesCoroutinesInItsPassOfTheFrame)
{
    ScopedFrameClock clock;
    MonoBehaviour* steps = AddScript("Steps", "CoroutineSteps");
    MonoBehaviour* fixedStarter = AddScript("FixedStarter", "FixedStarter");
    TakeTrace();
    for (const char* method : { "YieldNull", "YieldZeroSeconds", "YieldEndOfFrame", "YieldFixedUpdate", "WaitsForFinished", "TwoWaiters" })
        steps->StartCoroutineByName(method, nullptr);
    EXPECT_EQ(ScriptLines(TakeTrace()), (Lines { "null 0", "zero 0", "end 0", "fixed 0", "short 0", "target 0", "first waits", "second waits" }));

    const std::vector<Lines> frames = ScopedFrameClock::Frames(4);
    for (const Lines& frame : frames)
        ASSERT_EQ(std::count(frame.begin(), frame.end(), kPhase + "FixedUpdate"), 1) << "one fixed step per frame";
    const std::string afterUpdate = "DelayedCalls.AfterUpdate";
    const std::string fixedStep = "DelayedCalls.FixedStep";
    const struct
    {
        const char* line;
        Place place;
    } cases[] = {
        // Null resumes after the next frame's update behaviours, one frame per null.
        { "null 1", { 0, afterUpdate } },
        { "null 2", { 1, afterUpdate } },
        { "zero 1", { 0, afterUpdate } },
        // The end of the frame in which it was yielded.
        { "end 1", { 0, afterUpdate } },
        { "end 2", { 0, "DelayedCalls.EndOfFrame" } },
        // Yielded outside a fixed step: the next one; yielded in the pass
        // after a fixed step: the step after that.
        { "fixed 1", { 0, fixedStep } },
        { "fixed 2", { 1, fixedStep } },
        // Yielded inside FixedUpdate: the pass right after it, same step.
        { "in 0", { 0, "FixedUpdate" } },
        { "in 1", { 0, fixedStep } },
        { "in 2", { 1, fixedStep } },
        // A coroutine that has finished resumes its waiter at once.
        { "short end", { 0, afterUpdate } },
        { "before", { 1, afterUpdate } },
        { "after", { 1, afterUpdate } },
        // Only the first of two waiters resumes, within the target's last step.
        { "target end", { 0, afterUpdate } },
        { "first resumed", { 0, afterUpdate } },
        { "second resumed", { -1, "" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlaceOf(frames, c.line), c.place) << c.line;
    EXPECT_TRUE(std::find_if(gLog.begin(), gLog.end(), [](const LogEntry& entry) {
        return entry.message == "Another coroutine is already waiting for this coroutine!\nCurrently only one coroutine can wait for another coroutine!";
    }) != gLog.end());

    DestroyObjectImmediately(&steps->GetGameObject());
    DestroyObjectImmediately(&fixedStarter->GetGameObject());
}

TEST_F(ScriptedPlayerTest, DeactivatingAGameObjectStopsItsCoroutinesAndDisablingTheScriptDoesNot)
{
    ScopedFrameClock clock;
    MonoBehaviour* steps = AddScript("Ticker", "CoroutineSteps");
    steps->StartCoroutineByName("Ticks", nullptr);
    TakeTrace();

    steps->SetEnabled(false);
    std::vector<Lines> frames = ScopedFrameClock::Frames(2);
    EXPECT_EQ(PlaceOf(frames, "tick 1"), (Place { 0, "DelayedCalls.AfterUpdate" }));
    EXPECT_EQ(PlaceOf(frames, "tick 2"), (Place { 1, "DelayedCalls.AfterUpdate" }));

    steps->SetEnabled(true);
    steps->GetGameObject().Deactivate(kNormalDeactivate);
    frames = ScopedFrameClock::Frames(1);
    steps->GetGameObject().Activate();
    const std::vector<Lines> later = ScopedFrameClock::Frames(2);
    frames.insert(frames.end(), later.begin(), later.end());
    EXPECT_EQ(PlaceOf(frames, "tick 3"), (Place { -1, "" })) << "stopped, and not resumed by activation";
    EXPECT_FALSE(steps->HasRunningCoroutines());

    DestroyObjectImmediately(&steps->GetGameObject());
}

// Reloading the assemblies first lets the asynchronous loads finish and stops
// the loading thread: no behaviour is read there against the classes and
// method caches being replaced. The level being added when the reload is asked
// for is complete by the time it returns, its script running on the reloaded
// classes.
TEST_F(ScriptedPlayerTest, ReloadingTheAssembliesFinishesTheAsynchronousLoadsFirst)
{
    std::string sceneFile;
    std::string sharedAssetsFile;
    int index = -1;
    ASSERT_TRUE(GetLevelFilesToLoad("Next", -1, sceneFile, sharedAssetsFile, index));
    PreloadLevelOperation* operation = PreloadLevelOperation::LoadLevelAsync(sceneFile, sharedAssetsFile, index, kLoadLevelAdditive, false);
    // The loading thread, idle since the first level, takes it at once; its
    // main-thread part waits for this thread.
    PreloadManager& preload = GetPreloadManager();
    ASSERT_TRUE(preload.IsLoadingOrQueued());

    MonoManager& manager = GetMonoManager();
    testing::internal::CaptureStdout();
    EXPECT_EQ(manager.ReloadAssemblies(manager.GetAvailableAssemblyMask()), MonoManager::kAssembliesLoaded);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(operation->IsDone());
    EXPECT_FALSE(preload.IsLoadingOrQueued());

    int behaviours = 0;
    for (int instanceID : operation->GetLevelObjectIDs())
    {
        MonoBehaviour* behaviour = AsMonoBehaviour(Object::IDToPointer(instanceID));
        if (behaviour == nullptr)
            continue;
        ++behaviours;
        EXPECT_TRUE(behaviour->IsInstanceAlive());
        ASSERT_NE(behaviour->GetScriptPtr(), nullptr);
        EXPECT_EQ(behaviour->GetScriptPtr()->GetClass(), manager.GetScriptClass("Lifecycle", "ScriptingTests", manager.GetAssemblyNames()[2]));
    }
    EXPECT_EQ(behaviours, 1);
    operation->Release();
}

// Two script filters on a camera of the running player, each frame, in the
// order of their components: the first reads the scene back from its source
// and passes it on into a texture, the last is handed the camera's target
// (the window). A disabled filter leaves the chain.
TEST_F(ScriptedPlayerTest, ScriptImageFiltersRunEachFrameInComponentOrder)
{
    ScopedFrameClock clock;
    Quarn::GameObject* gameObject = CreateGameObjectWithComponents("Filtered", { "Transform", "Camera" });
    Camera* camera = gameObject->QueryComponent<Camera>();
    ASSERT_NE(camera, nullptr);
    camera->SetClearFlags(Camera::kClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f));
    std::vector<MonoBehaviour*> filters;
    for (const char* className : { "SceneReadingFilter", "ImageFilterTrace" })
    {
        MonoClass* klass = mono_class_from_name(GetMonoManager().GetAssemblyImage(2), "ScriptingTests", className);
        ASSERT_NE(klass, nullptr) << className;
        MonoScript* script = GetMonoManager().FindScriptByClass(klass);
        if (script == nullptr)
            script = CreateMonoScriptForClass(klass);
        std::string error;
        filters.push_back(static_cast<MonoBehaviour*>(AddComponent(*gameObject, MonoBehaviour::GetClassIDStatic(), script, error)));
        ASSERT_NE(filters.back(), nullptr) << error;
    }
    TakeTrace();
    for (int frame = 0; frame < 2; ++frame)
    {
        EXPECT_EQ(ScriptLines(ScopedFrameClock::Frame(), "Filtered"),
                  (Lines { "Filtered read 51 102 153 to texture", "Filtered OnRenderImage texture to window" }))
            << "frame " << frame;
    }
    filters[0]->SetEnabled(false);
    EXPECT_EQ(ScriptLines(ScopedFrameClock::Frame(), "Filtered"), (Lines { "Filtered OnRenderImage texture to window" }));
    filters[0]->SetEnabled(true);
    filters[1]->SetEnabled(false);
    EXPECT_EQ(ScriptLines(ScopedFrameClock::Frame(), "Filtered"), (Lines { "Filtered read 51 102 153 to window" }));
    DestroyObjectImmediately(gameObject);
    EXPECT_TRUE(ScriptLines(ScopedFrameClock::Frame(), "Filtered").empty());
}
