#include "Runtime/Mono/Tests/ScriptingTestEnvironment.h"

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Threads/Thread.h"

#include <gtest/gtest.h>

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

void CaptureLog(const std::string& message, const std::string& stackTrace, LogType type)
{
    if (gCapturing)
        gEntries.push_back({ message, stackTrace, type });
}

class Environment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        SetMainThreadID(CurrentThreadID());
        RegisterObjectClass<ScriptingProbe>();
        Object::InitializeAllClasses();
        const std::string managed = std::string(kDataFolder) + "/Managed";
        ASSERT_TRUE(InitializeMonoRuntime({ managed }, managed));
        SetBasePath(kDataFolder);
        gManager = new MonoManager();
        gManager->SetAssemblyNames({ "QuarnEngine.dll", "", kScriptsAssembly });
        ASSERT_EQ(gManager->ReloadAssemblies(gManager->GetAvailableAssemblyMask()), MonoManager::kAssembliesLoaded);
    }
    // The runtime lives until the process ends: it cannot start twice.
};

::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new Environment);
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
    return gManager->GetAssemblyImage(2);
}

MonoClass* ScriptClass(const char* name)
{
    return mono_class_from_name(ScriptsImage(), "ScriptingTests", name);
}

MonoMethod* ScriptMethod(const char* className, const char* methodName, int parameterCount)
{
    MonoClass* klass = ScriptClass(className);
    return klass != nullptr ? mono_class_get_method_from_name(klass, methodName, parameterCount) : nullptr;
}

LogCapture::LogCapture()
{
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
    for (const Entry& entry : gEntries)
    {
        if (entry.message.find(text) != std::string::npos)
            return true;
    }
    return false;
}

void LogCapture::Clear()
{
    gEntries.clear();
}
}
