#pragma once

// The player started in a test process on the scripted player's Data folder
// (headless, with preferences, documents and caches in a folder of the
// test's own), and calls into the static probe classes of the test scripts
// (namespace ScriptingTests), whose answers the tests read.

#include "PlatformDependent/iPhonePlayer/PlayerEntryPoints.h"
#include "PlatformDependent/iPhonePlayer/Tests/InProcessPlayer.h"
#include "Runtime/Misc/Player/Player.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCalls.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "cmake/ScratchFolder.h"

#include <gtest/gtest.h>

#include <mono/metadata/class.h>
#include <mono/metadata/object.h>

#include <cstdlib>
#include <string>
#include <vector>

inline const char* const kScriptedPlayerBundle = QUARN_TEST_ASSEMBLY_DIR "/ScriptedPlayer";

// The test scripts' ScriptingTests.Trace::Write, for tests that do not read
// what the scripts write: it drops the text. Register it as the player's
// extra call (ScriptedPlayerSession::Start) or before a player starts.
inline void RegisterSilentScriptTrace()
{
    static void (*const drop)(MonoString*) = [](MonoString*) {};
    mono_add_internal_call("ScriptingTests.Trace::Write", reinterpret_cast<const void*>(drop));
}

// The managed runtime starts once per process and cannot start again after
// it ended, so a test process runs one player: set by whichever suite starts
// it. A suite that needs a start of its own (its start-up trace, a windowed
// run) skips when another player ran before it in the process. CTest runs
// each suite in a process of its own, and each test of a suite whose tests
// start players of their own (Runtime/CMakeLists.txt); `make test` fails on
// such a skip.
inline bool& InProcessPlayerStarted()
{
    static bool s_Started = false;
    return s_Started;
}
inline const char* const kNeedsAProcessOfItsOwn = "another suite's player ran in this process; the player starts once per process";

// Owns what a started player needs from the test: the home folder and the
// headless window. Start runs the start-up and one frame, console quiet. The
// suites that share it leave it running; it ends when the process's tests
// are done.
class ScriptedPlayerSession
{
public:
    ScriptedPlayerSession(const ScriptedPlayerSession&) = delete;
    ScriptedPlayerSession& operator=(const ScriptedPlayerSession&) = delete;

    // Once per process; later calls keep the running player. Internal calls
    // the test scripts need beyond the engine's are registered by the caller
    // in registerCalls, after the runtime starts and before the player loads.
    static void Start(void (*registerCalls)() = nullptr)
    {
        if (InProcessPlayerStarted())
            return;
        InProcessPlayerStarted() = true;
        Get().m_Owner = true;
        Get().m_Home = std::make_unique<ScratchFolder>();
        const ScratchFolder& home = *Get().m_Home;
        ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
        if (!PrepareInProcessPlayer(Get().m_Window, kScriptedPlayerBundle))
            return;
        const std::string managed = std::string(kScriptedPlayerBundle) + "/Data/Managed";
        if (!InitializeMonoRuntime({ managed }, managed))
            return;
        if (registerCalls)
            registerCalls();
        testing::internal::CaptureStdout();
        PlayerInitialize(kScriptedPlayerBundle);
        PlayerUpdateFrame();
        testing::internal::GetCapturedStdout();
    }

    // Once the process's tests are done.
    static void End()
    {
        if (!Get().m_Owner)
            return;
        EndInProcessPlayer(Get().m_Window);
        Get().m_Home.reset();
        Get().m_Owner = false;
    }

    // A player of another suite ran in this process before the session's.
    static bool IsRefused() { return InProcessPlayerStarted() && !Get().m_Owner; }

    // What every test checks first.
    static ::testing::AssertionResult IsRunning() { return InProcessPlayerIsRunning(Get().m_Window, kScriptedPlayerBundle); }

private:
    ScriptedPlayerSession() = default;
    static ScriptedPlayerSession& Get()
    {
        static ScriptedPlayerSession s_Session;
        return s_Session;
    }

    std::unique_ptr<ScratchFolder> m_Home;
    HeadlessGfxWindow* m_Window = nullptr;
    bool m_Owner = false;
};

// Ends the session's player after the process's last test.
class ScriptedPlayerSessionEnd : public ::testing::Environment
{
public:
    void TearDown() override { ScriptedPlayerSession::End(); }
};
inline ::testing::Environment* const kScriptedPlayerSessionEnd = ::testing::AddGlobalTestEnvironment(new ScriptedPlayerSessionEnd());

// Calls ScriptingTests.<probe>.<name>; exceptions are logged and give null.
inline MonoObject* CallProbe(const char* probe, const char* name, std::vector<void*> args = {})
{
    MonoClass* klass = mono_class_from_name(GetMonoManager().GetAssemblyImage(2), "ScriptingTests", probe);
    MonoMethod* method = klass ? mono_class_get_method_from_name(klass, name, static_cast<int>(args.size())) : nullptr;
    EXPECT_NE(method, nullptr) << probe << "." << name;
    return method ? CallStaticScriptMethod(method, args.empty() ? nullptr : args.data()) : nullptr;
}

inline std::string CallProbeText(const char* probe, const char* name, std::vector<void*> args = {})
{
    MonoObject* result = CallProbe(probe, name, std::move(args));
    return result ? ScriptStringToStdString(reinterpret_cast<MonoString*>(result)) : std::string("(null)");
}

template<class T>
T CallProbeValue(const char* probe, const char* name, std::vector<void*> args = {})
{
    MonoObject* result = CallProbe(probe, name, std::move(args));
    return result ? *static_cast<T*>(mono_object_unbox(result)) : T();
}
