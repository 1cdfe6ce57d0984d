// "OnParticleCollision" reaching C# scripts in the embedded runtime: a
// particle system bouncing off a floor of the physics kit tells a script on
// its own game object what it hit, and one on the floor what hit it.

#include "Runtime/Filters/Particles/Tests/ParticleTestSupport.h"

#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Tests/ScriptingEngineClasses.h"

#include <mono/metadata/class.h>
#include <mono/metadata/loader.h>

#include <string>
#include <vector>

namespace
{
const char* const kDataFolder = QUARN_TEST_ASSEMBLY_DIR "/ScriptingData";
std::vector<std::string> gTrace;
// Lives as long as the process and is lent to the manager table for the length of each test.
MonoManager* gMono = nullptr;

void Trace_Write(MonoString* text)
{
    // The scripts' way of reporting back: each Trace.Write call in C# adds one line, in the order
    // of the calls.
    gTrace.push_back(ScriptStringToStdString(text));
}

class ParticleScriptTest : public ParticleTest
{
protected:
    void SetUp() override
    {
        ParticleTest::SetUp();
        if (gMono == nullptr)
        {
            // Once per process: the runtime cannot start twice.
            const std::string managed = std::string(kDataFolder) + "/Managed";
            ASSERT_TRUE(InitializeMonoRuntime({ managed }, managed));
            mono_add_internal_call("ScriptingTests.Trace::Write", reinterpret_cast<const void*>(&Trace_Write));
            gMono = LoadScriptingTestAssemblies(kDataFolder);
            ASSERT_NE(gMono, nullptr);
        }
        // Done for each test, since TearDown empties the slot again.
        GetManagerTable().managers[kMonoManager] = gMono;
        gTrace.clear();
    }
    void TearDown() override
    {
        // The manager and its assemblies outlive the test's world; the
        // scripts the test made go once no behaviour uses them.
        std::vector<int> scripts;
        // Collected while the world still stands; a script that goes during the teardown resolves
        // to null below and is skipped.
        Object::FindAllDerivedObjectIDs(MonoScript::GetClassIDStatic(), &scripts);
        // Must come before the base TearDown, which deletes every manager it finds in the table;
        // the runtime's manager would be lost to the next test.
        GetManagerTable().managers[kMonoManager] = nullptr;
        ParticleTest::TearDown();
        for (int instanceID : scripts)
        {
            if (Object* script = Object::IDToPointer(instanceID))
                DeleteObjectLowLevel(script);
        }
    }

    void AddScript(Quarn::GameObject& gameObject, const char* className)
    {
        // A script the manager already knows by this name is used again; otherwise one is made
        // from the class in the test assembly.
        MonoScript* script = gMono->FindScriptByName(className);
        if (script == nullptr)
        {
            MonoClass* klass = mono_class_from_name(gMono->GetAssemblyImage(2), "ScriptingTests", className);
            ASSERT_NE(klass, nullptr) << className;
            script = CreateMonoScriptForClass(klass);
            script->SetName(className);
        }
        std::string error;
        ASSERT_NE(AddComponent(gameObject, MonoBehaviour::GetClassIDStatic(), script, error), nullptr) << error;
    }
};
} // namespace

TEST_F(ParticleScriptTest, BothGameObjectsScriptsHearTheBounce)
{
    Quarn::GameObject* floor = CreateGameObjectWithComponents("Floor", { "Transform" });
    Transform& floorTransform = Get<Transform>(*floor);
    // A box one unit high centred at y = -0.5 has its top at y = 0. The transform is set before
    // the collider is added, so the collider starts out on a floor already in place.
    floorTransform.SetLocalPosition(Vector3f(0, -0.5f, 0));
    floorTransform.SetLocalScale(Vector3f(20, 1, 20));
    std::string error;
    ASSERT_NE(AddComponentByName(*floor, "BoxCollider", error), nullptr) << error;
    AddScript(*floor, "ParticleCollisionListener");

    Quarn::GameObject& fountain = MakeObject("Fountain", Vector3f(0, 0.5f, 0), { "EllipsoidParticleEmitter", "ParticleAnimator", "WorldParticleCollider" });
    AddScript(fountain, "ParticleCollisionListener");
    EllipsoidParticleEmitter& emitter = Get<EllipsoidParticleEmitter>(fountain);
    emitter.m_OneShot = true;
    // Equal bounds leave no choice in the count, so a single particle is emitted. The zero
    // ellipsoid below starts it at the fountain's own position, half a unit above the floor.
    emitter.m_MinEmission = emitter.m_MaxEmission = 1.0f;
    emitter.m_Ellipsoid = Vector3f::zero;
    // At speed 8 a frame of 1/64 second covers 0.125, so the particle needs about four frames to
    // fall 0.5; the loop's ten leave room to spare.
    emitter.m_LocalVelocity = Vector3f(0, -8, 0);
    Get<ParticleAnimator>(fountain).m_Damping = 1.0f;
    Get<WorldParticleCollider>(fountain).m_SendCollisionMessage = true;

    // Stops at the first frame that leaves a trace. Both messages of a bounce are sent within the
    // same frame, so the trace then holds the pair and no later bounce.
    for (int i = 0; i < 10 && gTrace.empty(); ++i)
        Frame(1.0f / 64.0f);
    EXPECT_EQ(gTrace, (std::vector<std::string>{ "Fountain OnParticleCollision Floor", "Floor OnParticleCollision Fountain" }));
    ASSERT_EQ(emitter.GetParticles().size(), 1u);
    // The default bounce factor of 0.5 turns 8 downwards into about 4 upwards.
    EXPECT_GT(emitter.GetParticles()[0].velocity.y, 0.0f) << "and the particle bounced";
}
