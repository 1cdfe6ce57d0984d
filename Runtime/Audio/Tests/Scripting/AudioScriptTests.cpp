// The managed audio API through the embedded runtime and the engine
// assembly, where the managed side matters: the start delay that scripts
// count at 44100 samples a second, whatever the mixer's rate.

#include "Runtime/Audio/Tests/AudioTestSupport.h"

#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptObjectConversion.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "cmake/ScratchFolder.h"

#include <mono/metadata/class.h>
#include <mono/metadata/object.h>

#include <cstdio>

using namespace AudioTest;

namespace
{
// The runtime starts once per process; the sound is made before it does, so
// that no child process runs beside the runtime.
std::string gSquare;

class Environment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        gSquare = TestScratchFolder() / "square.wav";
        RunCommand("sox -n -r 22050 -c 1 '" + gSquare + "' synth 0.5 square 441 vol 0.5");
        ASSERT_TRUE(InitializeMonoRuntime({ QUARN_MANAGED_DIR }, QUARN_MANAGED_DIR));
    }
};
::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new Environment);

class AudioScriptTest : public AudioTestBase
{
protected:
    void SetUp() override
    {
        AudioTestBase::SetUp();
        SetBasePath(GetParentPathName(QUARN_MANAGED_DIR));
        m_Mono = NewObject<MonoManager>();
        GetManagerTable().managers[kMonoManager] = m_Mono;
        m_Mono->SetAssemblyNames({ "QuarnEngine.dll" });
        ASSERT_EQ(m_Mono->ReloadAssemblies(m_Mono->GetAvailableAssemblyMask()), MonoManager::kAssembliesLoaded);
    }

    // Calls the engine assembly's AudioSource method (by name and argument
    // count) on source; the exception it raised, or null.
    MonoObject* Call(AudioSource& source, const char* method, int count, void** args)
    {
        MonoClass* klass = mono_class_from_name(m_Mono->GetEngineImage(), "QuarnEngine", "AudioSource");
        MonoMethod* found = klass != nullptr ? mono_class_get_method_from_name(klass, method, count) : nullptr;
        EXPECT_NE(found, nullptr) << method;
        MonoObject* exception = nullptr;
        if (found != nullptr)
            mono_runtime_invoke(found, ObjectToScriptObject(&source), args, &exception);
        return exception;
    }

    MonoManager* m_Mono = nullptr;
};
} // namespace

TEST_F(AudioScriptTest, AScriptsDelayIsCountedAt44100SamplesASecond)
{
    StartAudio(22050, 441);
    AudioClip& clip = MakeClip(gSquare, false);
    AudioSource& source = MakeSource("Source", &clip);
    Updates(2);

    UInt64 delay = 44100;
    void* args[] = { &delay };
    EXPECT_EQ(Call(source, "Play", 1, args), nullptr);
    const UInt64 clock = Clock();
    Updates(80);
    const Render render = FinishRender();
    ASSERT_EQ(render.rate, 22050);
    EXPECT_EQ(render.FirstAbove(0, 1e-6f), clock + 22050) << "one second at the mixer's rate";
}

TEST_F(AudioScriptTest, PlayWithoutADelayStartsAtTheNextUpdate)
{
    StartAudio(22050, 441);
    AudioClip& clip = MakeClip(gSquare, false);
    AudioSource& source = MakeSource("Source", &clip);
    Updates(2);
    EXPECT_EQ(Call(source, "Play", 0, nullptr), nullptr);
    const UInt64 clock = Clock();
    Updates(10);
    EXPECT_EQ(Call(source, "Stop", 0, nullptr), nullptr);
    EXPECT_FALSE(source.IsPlaying());
    const Render render = FinishRender();
    EXPECT_EQ(render.FirstAbove(0, 1e-6f), clock);
}
