#pragma once

// One managed runtime per test process: started before the first test with
// the engine assembly and the test scripts loaded from the test data folder
// (ScriptingData/Managed beside the compiled test assemblies).

#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Utilities/LogAssert.h"

#include <mono/metadata/object.h>

#include <string>
#include <vector>

class MonoManager;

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
// A new probe with a run-time instance ID; destroy it with DeleteObjectLowLevel.
ScriptingProbe* NewProbe(const char* name);

extern const char* const kDataFolder;
extern const char* const kScriptsAssembly;

MonoManager& Manager();
MonoImage* ScriptsImage();
MonoClass* ScriptClass(const char* name);
MonoMethod* ScriptMethod(const char* className, const char* methodName, int parameterCount = -1);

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
    void Clear();
};
}
