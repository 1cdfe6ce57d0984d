/*
 * Gives the particle tests a small engine world that they step by hand. Engine classes are
 * registered once per process, while the clock, the managers and the probe's log start afresh for
 * each test. SetUpWorld has to run before Frame, which moves the virtual clock, lets the time
 * manager read it and then steps the emitters. Collision messages sent during that step land in
 * the probe's shared log. TearDownWorld removes the game objects first and the managers last.
 */
#include "Runtime/Filters/Particles/Tests/ParticleTestSupport.h"

#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/Scene.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Camera/LineRenderer.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Misc/ClassRegistration.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/RuntimeHooks.h"
#include "Runtime/Misc/Tests/PlacedGameObject.h"

namespace
{
double gClock = 0.0;

double VirtualClock()
{
    return gClock;
}

void EnsureParticleTestEngine()
{
    static bool done = false;
    SetUpTestClassesOnce(done, [] {
        InstallRuntimeHooks();
        RegisterAllClasses();
        RegisterObjectClass<MeshParticleEmitter>();
        RegisterObjectClass<WorldParticleCollider>();
        RegisterObjectClass<LineRenderer>();
        RegisterObjectClass<ParticleCollisionProbe>(&ParticleCollisionProbe::InitializeClass);
    }, kSetUpMessages | kSetUpManagerTable | kSetUpDefaultTagsAndLayers);
}
} // namespace

IMPLEMENT_OBJECT_CLASS(ParticleCollisionProbe)

std::vector<std::string> ParticleCollisionProbe::s_Heard;
void (*ParticleCollisionProbe::s_OnHeard)(ParticleCollisionProbe& probe) = nullptr;

void ParticleCollisionProbe::InitializeClass()
{
    REGISTER_MESSAGE(ParticleCollisionProbe, kParticleCollision, Collided, Quarn::GameObject*);
}

void ParticleCollisionProbe::Collided(Quarn::GameObject* other)
{
    s_Heard.push_back(std::string(GetName()) + " " + (other != nullptr ? other->GetName() : "(none)"));
    // The hook comes after the log entry and is the last thing done here, because it may destroy
    // objects, this probe included.
    if (s_OnHeard != nullptr)
        s_OnHeard(*this);
}

void ParticleWorld::SetUpWorld()
{
    EnsureParticleTestEngine();
    ParticleCollisionProbe::s_Heard.clear();
    ParticleCollisionProbe::s_OnHeard = nullptr;
    gClock = 0.0;
    m_Time = &InstallTestManager<TimeManager>(kTimeManager);
    // The clock is swapped in before ResetTime, so that the reset and the two updates below
    // already read virtual time.
    m_Time->SetRealClock(&VirtualClock);
    m_Time->SetMaximumTimestep(1.0f);
    m_Time->ResetTime();
    // The first frame and the default-delta frame after a reset are not measured.
    m_Time->Update();
    m_Time->Update();
    InstallTestManager<DelayedCallManager>(kDelayedCallManager);
    InstallTestManager<PhysicsManager>(kPhysicsManager);
    InstallTestManager<RenderManager>(kRenderManager);
    InstallTestManager<Quarn::Scene>(kSceneManager);
    ResetParticleSystemRandomGenerators();
}

void ParticleWorld::TearDownWorld()
{
    std::vector<Object*> gameObjects;
    Object::FindAllDerivedObjects(Quarn::GameObject::GetClassIDStatic(), &gameObjects);
    // IDs are kept instead of pointers because destroying one object can take others with it, such
    // as its children, and their pointers would dangle.
    std::vector<int> ids;
    for (Object* object : gameObjects)
        ids.push_back(object->GetInstanceID());
    for (int id : ids)
        DestroyObjectImmediately(Object::IDToPointer(id));
    DeleteAllGameObjectsAndComponents();
    for (int slot = 0; slot < kManagerCount; ++slot)
    {
        if (GameManager* manager = GetManagerTable().managers[slot])
            DeleteObjectLowLevel(manager);
    }
}

Quarn::GameObject& ParticleWorld::MakeObject(const char* name, const Vector3f& position, std::initializer_list<const char*> components)
{
    return MakePlacedGameObject(name, position, components);
}

void ParticleWorld::Frame(float seconds)
{
    // A step such as 1/64 adds to the double without rounding, which is what lets the delta below
    // be compared for equality.
    gClock += seconds;
    m_Time->Update();
    ASSERT_EQ(m_Time->GetDeltaTime(), seconds) << "frame steps are exact binary fractions";
    ParticleEmitter::UpdateAll();
}

void ParticleWorld::RunDelayedCalls()
{
    GetDelayedCallManager().Update(kDelayedCallAfterUpdate);
}
