/*
 * Runs the engine that the script tests share: one managed runtime for the process, on which an
 * engine can be started, ended and started again. The environment brings up the runtime, then
 * StartEngine registers the classes, installs the time and delayed-call managers and loads the
 * assemblies, in that order. Engine time follows a virtual clock that moves only in PlayerFrame,
 * so a test decides how long each frame is. Script output collects in a trace and logged messages
 * in a capture list, both file-level state that outlasts a single test unless it is taken or
 * cleared.
 */
#include "Runtime/Mono/Tests/ScriptingTestEnvironment.h"

#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/Tests/EngineEnd.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Tests/ScriptingEngineClasses.h"
#include "Runtime/Mono/MainThreadReleaseQueue.h"
#include "Runtime/Utilities/File.h"

#include <gtest/gtest.h>

#include <mono/jit/jit.h>
#include <mono/metadata/class.h>

IMPLEMENT_OBJECT_CLASS(ScriptingProbe)

namespace ScriptingTest
{
const char* const kDataFolder = QUARN_TEST_ASSEMBLY_DIR "/ScriptingData";
const char* const kScriptsAssembly = "ScriptingTestScripts.dll";

namespace
{
MonoManager* gManager = nullptr;
std::vector<LogCapture::Entry> gEntries;
bool gCapturing = false;
std::vector<std::string> gTrace;
// Seconds, grown only by PlayerFrame and not set back for a new engine; the new time manager is
// reset against the current value.
double gClock = 0.0;

double VirtualClock()
{
    return gClock;
}

void Trace_Write(MonoString* text)
{
    gTrace.push_back(ScriptStringToStdString(text));
}

void CaptureLog(const std::string& message, const std::string& stackTrace, LogType type)
{
    if (gCapturing)
        gEntries.push_back({ message, stackTrace, type });
}

std::vector<void (*)()>& ExtraClassRegistrations()
{
    // A function-local static, because ExtraClasses objects in other source files can register
    // during static initialisation, before a file-level vector here is sure to be constructed.
    static std::vector<void (*)()> s_Registrations;
    return s_Registrations;
}

void RegisterClasses()
{
    RegisterScriptingEngineClasses();
    RegisterObjectClass<ScriptingProbe>();
    for (void (*registerClasses)() : ExtraClassRegistrations())
        registerClasses();
}

// The engine of one start, on the runtime that is already up: the classes,
// the clock's managers and a MonoManager with the tests' assemblies.
void StartEngine()
{
    // Classes come first, since the managers below are produced by class ID.
    SetUpTestClasses(&RegisterClasses, kSetUpMessages);
    InstallScriptingTimeAndDelayedCalls(&VirtualClock);
    gManager = LoadScriptingTestAssemblies(kDataFolder);
    ASSERT_NE(gManager, nullptr);
    gTrace.clear();
    // Past the two frames after a reset that are not measured.
    PlayerFrame();
    PlayerFrame();
}

class Environment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        const std::string managed = std::string(kDataFolder) + "/Managed";
        ASSERT_TRUE(InitializeMonoRuntime({ managed }, managed));
        // Binds the scripts' method by namespace, class and method name; this must be in place
        // before a script first calls it.
        mono_add_internal_call("ScriptingTests.Trace::Write", reinterpret_cast<const void*>(&Trace_Write));
        StartEngine();
    }
    // The runtime lives until the process ends (it cannot start twice), but
    // what the tests' wrappers hold goes before it does.
    void TearDown() override { ReleaseScriptOwnedObjectsBeforeExit(); }
};

::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new Environment);
} // namespace
} // namespace ScriptingTest

// Between two suites in one process (CI runs the whole program so, in order
// and shuffled): what the last suite's wrappers own goes as at a process's
// end, the engine ends as a player's end ends it, and the next suite finds a
// new engine on the same runtime, as the environment made the first one.
void ResetBetweenTestSuites()
{
    // The wrappers' objects go while the engine they belong to is still up.
    ReleaseScriptOwnedObjectsBeforeExit();
    EndEngineAsAPlayerEnds();
    ScriptingTest::gManager = nullptr;
    ScriptingTest::StartEngine();
}

namespace ScriptingTest
{

ExtraClasses::ExtraClasses(void (*registerClasses)())
{
    ExtraClassRegistrations().push_back(registerClasses);
}

ScriptingProbe* NewProbe(const char* name)
{
    ScriptingProbe* probe = static_cast<ScriptingProbe*>(Object::Produce(ScriptingProbe::GetClassIDStatic()));
    probe->SetName(name);
    return probe;
}

MonoManager& Manager()
{
    return *gManager;
}

MonoImage* ScriptsImage()
{
    // Index into the list of assembly names: 0 is QuarnEngine.dll, 1 the empty entry, 2
    // ScriptingTestScripts.dll.
    return gManager->GetAssemblyImage(2);
}

MonoClass* ScriptClass(const char* name)
{
    return mono_class_from_name(ScriptsImage(), "ScriptingTests", name);
}

MonoMethod* ScriptMethod(const char* className, const char* methodName, int parameterCount)
{
    MonoClass* klass = ScriptClass(className);
    // A parameter count of -1 matches a method of that name with any number of parameters; an
    // unknown class gives null.
    return klass != nullptr ? mono_class_get_method_from_name(klass, methodName, parameterCount) : nullptr;
}

TemporaryManager::TemporaryManager() : m_Manager(static_cast<MonoManager*>(Object::Produce(MonoManager::GetClassIDStatic())))
{
}

TemporaryManager::~TemporaryManager()
{
    DeleteObjectLowLevel(m_Manager);
}

ScopedCurrentManager::ScopedCurrentManager(MonoManager* manager) : m_Previous(GetMonoManagerPtr())
{
    // The initialiser has saved the previous manager before this overwrites the slot. Nested
    // scopes must end in reverse order, and neither manager is owned here.
    GetManagerTable().managers[kMonoManager] = manager;
}

ScopedCurrentManager::~ScopedCurrentManager()
{
    GetManagerTable().managers[kMonoManager] = m_Previous;
}

MonoScript* Script(const char* className)
{
    if (MonoScript* script = Manager().FindScriptByName(className))
        return script;
    MonoClass* klass = ScriptClass(className);
    EXPECT_NE(klass, nullptr) << className;
    MonoScript* script = CreateMonoScriptForClass(klass);
    // As script assets are named after their class.
    script->SetName(className);
    return script;
}

MonoBehaviour* AddScriptedGameObject(const char* name, const char* className)
{
    Quarn::GameObject* gameObject = CreateGameObjectWithComponents(name, { "Transform" });
    std::string error;
    Quarn::Component* component = AddComponent(*gameObject, MonoBehaviour::GetClassIDStatic(), Script(className), error);
    EXPECT_EQ(error, "");
    return static_cast<MonoBehaviour*>(component);
}

MonoBehaviour* LoadScriptedGameObject(const char* name, const char* className)
{
    Quarn::GameObject* gameObject = CreateGameObjectWithComponents(name, { "Transform" });
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(Object::Produce(MonoBehaviour::GetClassIDStatic()));
    // The link is made by hand in both directions: the behaviour gets its game object here, and
    // the object's component list gets the entry below. Both, and the script, are set before Awake
    // runs.
    behaviour->SetGameObjectInternal(gameObject);
    Quarn::GameObject::ComponentPair entry;
    entry.first = MonoBehaviour::GetClassIDStatic();
    entry.second.SetObject(behaviour);
    gameObject->GetComponentContainerInternal().push_back(entry);
    behaviour->SetScript(PPtr<MonoScript>(Script(className)));
    behaviour->Awake(kAwakeLoadedFromFile);
    return behaviour;
}

void DestroyAllObjects()
{
    std::vector<Object*> gameObjects;
    Object::FindAllDerivedObjects(Quarn::GameObject::GetClassIDStatic(), &gameObjects);
    for (Object* gameObject : gameObjects)
        DeleteGameObjectAndComponents(*static_cast<Quarn::GameObject*>(gameObject));
    // IDs rather than pointers: if deleting one leftover takes another with it, the other's ID no
    // longer resolves and is skipped.
    std::vector<int> leftovers;
    Object::FindAllDerivedObjectIDs(Quarn::Component::GetClassIDStatic(), &leftovers);
    Object::FindAllDerivedObjectIDs(MonoScript::GetClassIDStatic(), &leftovers);
    for (int instanceID : leftovers)
    {
        if (Object* object = Object::IDToPointer(instanceID))
        {
            // Pending calls refer to the object, so they are cancelled while it still exists.
            GetDelayedCallManager().CancelAllCallDelayed(object);
            DeleteObjectLowLevel(object);
        }
    }
    // Calls of objects deleted above are dropped by the next pass.
    GetDelayedCallManager().Update(~0);
    gTrace.clear();
}

void PlayerFrame(double seconds)
{
    TimeManager& time = GetTimeManager();
    DelayedCallManager& calls = GetDelayedCallManager();
    // The clock moves before the time manager reads it; the other way round, this frame would see
    // the previous time.
    gClock += seconds;
    time.Update();
    ProcessMainThreadReleases();
    calls.Update(kDelayedCallFrameStart);
    // May run several times in a long frame and not at all in a short one.
    while (time.StepFixedTime())
    {
        GetFixedBehaviourManager().Update();
        calls.Update(kDelayedCallFixedStep);
    }
    GetBehaviourManager().Update();
    calls.Update(kDelayedCallAfterUpdate);
    GetLateBehaviourManager().Update();
    calls.Update(kDelayedCallAfterUpdate);
    calls.Update(kDelayedCallEndOfFrame);
}

std::vector<std::string> TakeTrace()
{
    std::vector<std::string> trace;
    // Swapping with an empty vector hands the lines over and leaves the trace empty in one step.
    trace.swap(gTrace);
    return trace;
}

LogCapture::LogCapture()
{
    // The list and the flag are shared by all captures, so use one at a time: a second would empty
    // the first's entries, and the end of either stops both.
    gEntries.clear();
    gCapturing = true;
    SetLogCallback(&CaptureLog, false);
}

LogCapture::~LogCapture()
{
    gCapturing = false;
    SetLogCallback(nullptr, false);
}

const std::vector<LogCapture::Entry>& LogCapture::Entries() const
{
    return gEntries;
}

bool LogCapture::Contains(const std::string& text) const
{
    return Count(text) != 0;
}

int LogCapture::Count(const std::string& text) const
{
    // Counts messages, not occurrences: looking for "ab" in the messages "ab ab" and "cd" gives 1.
    // Stack traces are not searched, and an empty text matches every message.
    int count = 0;
    for (const Entry& entry : gEntries)
    {
        if (entry.message.find(text) != std::string::npos)
            ++count;
    }
    return count;
}

void LogCapture::Clear()
{
    gEntries.clear();
}
}
