#pragma once

// One managed runtime per test process: started before the first test with
// the engine classes of the object model and the scripting bridge registered,
// the time, delayed-call and Mono managers in their table slots, and the
// engine assembly and the test scripts loaded from the test data folder
// (ScriptingData/Managed beside the compiled test assemblies). The scripts
// write what they do through the internal call ScriptingTests.Trace::Write.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Utilities/LogAssert.h"

#include <mono/metadata/object.h>

#include <string>
#include <vector>

class MonoBehaviour;
class MonoManager;
class MonoScript;

// An engine class without a managed class of its own: its wrappers are of the
// managed class of its nearest ancestor that has one, QuarnEngine.Object.
class ScriptingProbe : public Object
{
    DECLARE_OBJECT_CLASS(ScriptingProbe, Object, 150)
public:
    ScriptingProbe(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}
    const char* GetName() const override { return m_Name.c_str(); }
    void SetName(const char* name) override { m_Name = name; }

    std::string m_Name;
};

namespace ScriptingTest
{
// A test program that runs scripts against more engine classes names them
// from a static initialiser: the environment registers them with its own.
struct ExtraClasses
{
    explicit ExtraClasses(void (*registerClasses)());
};

// A new probe with a run-time instance ID; destroy it with DeleteObjectLowLevel.
ScriptingProbe* NewProbe(const char* name);

extern const char* const kDataFolder;
extern const char* const kScriptsAssembly;

MonoManager& Manager();
MonoImage* ScriptsImage();
MonoClass* ScriptClass(const char* name);
MonoMethod* ScriptMethod(const char* className, const char* methodName, int parameterCount = -1);

// A MonoManager of the test's own, made empty; it is not in the manager
// table, so GetMonoManager still answers the process's manager.
class TemporaryManager
{
public:
    TemporaryManager();
    ~TemporaryManager();
    TemporaryManager(const TemporaryManager&) = delete;
    TemporaryManager& operator=(const TemporaryManager&) = delete;
    MonoManager* operator->() const { return m_Manager; }
    MonoManager& operator*() const { return *m_Manager; }

private:
    MonoManager* m_Manager;
};

// Makes manager the table's MonoManager while it lives.
class ScopedCurrentManager
{
public:
    explicit ScopedCurrentManager(MonoManager* manager);
    ~ScopedCurrentManager();
    ScopedCurrentManager(const ScopedCurrentManager&) = delete;
    ScopedCurrentManager& operator=(const ScopedCurrentManager&) = delete;

private:
    MonoManager* m_Previous;
};

// ---- Script behaviours ----

// The registered script of a class of the test scripts, made on first use
// and named after the class.
MonoScript* Script(const char* className);
// A new active game object named name with one script behaviour of
// className, added as scripts add components at run time.
MonoBehaviour* AddScriptedGameObject(const char* name, const char* className);
// The same behaviour on a game object made as a loaded scene makes it: the
// behaviour is attached, given its script and awoken as loaded from a file.
MonoBehaviour* LoadScriptedGameObject(const char* name, const char* className);
// Deletes every game object, component and script asset, and every pending
// delayed call with them.
void DestroyAllObjects();

// One player-loop frame that advances the clock by seconds: the calls that
// other threads queued for the main thread, the delayed calls before the fixed steps, each fixed step's behaviours and calls, the
// update behaviours and calls, the late-update behaviours and calls, and the
// end-of-frame calls.
void PlayerFrame(double seconds = 0.02);

// What the scripts wrote since the last call, and a fresh start.
std::vector<std::string> TakeTrace();

// Collects every logged message while it lives.
class LogCapture
{
public:
    struct Entry
    {
        std::string message;
        std::string stackTrace;
        LogType type;
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<Entry>& Entries() const;
    // Whether some message contains text.
    bool Contains(const std::string& text) const;
    // The number of messages that contain text.
    int Count(const std::string& text) const;
    void Clear();
};
}
