#include "Runtime/Misc/Player/Tests/PlayerLoopTestSupport.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Misc/ClassRegistration.h"
#include "Runtime/Misc/Player/PlayerLoop.h"
#include "Runtime/Misc/RuntimeHooks.h"

namespace
{
double gRealClock = 0.0;

void TracePhase(PlayerLoopPhase phase)
{
    Trace().push_back(GetPlayerLoopPhaseName(phase));
}

// Takes a manager through Produce, SetDefaults and Awake before its pointer goes into the table.
// The slot is overwritten as it is, so it should be empty beforehand.
template<class T>
T& ProduceManager(int slot)
{
    T* manager = static_cast<T*>(Object::Produce(T::GetClassIDStatic()));
    manager->SetDefaults();
    manager->Awake(kAwakeCreatedAtRunTime);
    GetManagerTable().managers[slot] = manager;
    return *manager;
}
} // namespace

std::vector<std::string>& Trace()
{
    static std::vector<std::string> trace;
    return trace;
}

std::vector<std::string> TakeTrace()
{
    std::vector<std::string> trace;
    // The swap hands the lines over without copying them and leaves the shared list empty for the
    // next frame.
    trace.swap(Trace());
    return trace;
}

ScopedPhaseTrace::ScopedPhaseTrace()
{
    SetPlayerLoopPhaseCallback(&TracePhase);
}

ScopedPhaseTrace::~ScopedPhaseTrace()
{
    SetPlayerLoopPhaseCallback(nullptr);
}

TraceBehaviour::TraceBehaviour(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode), m_UpdateNode(this), m_FixedNode(this), m_LateNode(this), m_UpdateManagerNode(this)
{
}

void TraceBehaviour::Update()
{
    Trace().push_back(m_Label + ".Update");
    // The hook is copied before it runs because it may clear or replace m_OnUpdate from inside
    // itself; calling the member directly would destroy the function while it executes.
    if (std::function<void()> hook = m_OnUpdate)
        hook();
}

void TraceBehaviour::FixedUpdate()
{
    Trace().push_back(m_Label + ".FixedUpdate");
}

void TraceBehaviour::LateUpdate()
{
    Trace().push_back(m_Label + ".LateUpdate");
}

void TraceBehaviour::AddToManager()
{
    // Each manager gets a node of its own, which lets one behaviour sit in four lists at once.
    // RemoveFromManager has to pair the same nodes and managers.
    GetBehaviourManager().AddBehaviour(m_UpdateNode, 0);
    GetFixedBehaviourManager().AddBehaviour(m_FixedNode, 0);
    GetLateBehaviourManager().AddBehaviour(m_LateNode, 0);
    GetUpdateManager().AddBehaviour(m_UpdateManagerNode, 0);
}

void TraceBehaviour::RemoveFromManager()
{
    GetBehaviourManager().RemoveBehaviour(m_UpdateNode);
    GetFixedBehaviourManager().RemoveBehaviour(m_FixedNode);
    GetLateBehaviourManager().RemoveBehaviour(m_LateNode);
    GetUpdateManager().RemoveBehaviour(m_UpdateManagerNode);
}

void TraceBehaviour::OnApplicationPause(bool paused)
{
    Trace().push_back(m_Label + (paused ? ".OnApplicationPause(true)" : ".OnApplicationPause(false)"));
}

void TraceBehaviour::OnApplicationQuit()
{
    Trace().push_back(m_Label + ".OnApplicationQuit");
}

void TraceBehaviour::RegisterMessages()
{
    REGISTER_MESSAGE(TraceBehaviour, kApplicationPause, OnApplicationPause, bool);
    REGISTER_MESSAGE_VOID(TraceBehaviour, kApplicationQuit, OnApplicationQuit);
}

IMPLEMENT_OBJECT_CLASS(TraceBehaviour)
IMPLEMENT_OBJECT_CLASS(TracePhysicsManager)

void RegisterTraceClasses()
{
    RegisterObjectClass<TraceBehaviour>(&TraceBehaviour::RegisterMessages);
    RegisterObjectClass<TracePhysicsManager>();
}

void InitializeTestEngine()
{
    static bool initialized = false;
    SetUpTestClassesOnce(initialized, [] {
        InstallRuntimeHooks();
        RegisterAllClasses();
        RegisterTraceClasses();
    }, kSetUpMessages | kSetUpManagerTable);
}

double VirtualRealClock()
{
    return gRealClock;
}

void AdvanceRealClock(double seconds)
{
    gRealClock += seconds;
}

TimeManager& InstallTestTimeAndDelayedCalls()
{
    // Rewound first, so time advanced by an earlier test in the same process does not carry over.
    gRealClock = 0.0;
    TimeManager& time = ProduceManager<TimeManager>(kTimeManager);
    time.SetRealClock(&VirtualRealClock);
    // 0.25 and 1 are exact in binary floating point, so sums of steps do not round: 0.5 s is
    // exactly two steps.
    time.SetFixedDeltaTime(0.25f);
    time.SetMaximumTimestep(1.0f);
    time.ResetTime();
    ProduceManager<DelayedCallManager>(kDelayedCallManager);
    return time;
}

TracePhysicsManager& InstallTracePhysicsManager()
{
    return ProduceManager<TracePhysicsManager>(kPhysicsManager);
}

TraceBehaviour& AddTraceBehaviour(const char* label)
{
    Quarn::GameObject* gameObject = static_cast<Quarn::GameObject*>(Object::Produce(Quarn::GameObject::GetClassIDStatic()));
    gameObject->SetDefaults();
    gameObject->SetName(label);
    gameObject->Awake(kAwakeCreatedAtRunTime);
    TraceBehaviour* behaviour = static_cast<TraceBehaviour*>(Object::Produce(TraceBehaviour::GetClassIDStatic()));
    behaviour->m_Label = label;
    gameObject->AddComponentInternal(behaviour);
    // Activation comes last, when the labelled behaviour is already attached.
    gameObject->Activate();
    return *behaviour;
}

void DestroyTestObjects()
{
    // Collected before the first deletion, so the loop walks a fixed list and not the changing set
    // of live objects.
    std::vector<Object*> gameObjects;
    Object::FindAllDerivedObjects(Quarn::GameObject::GetClassIDStatic(), &gameObjects);
    for (Object* gameObject : gameObjects)
        DeleteGameObjectAndComponents(*static_cast<Quarn::GameObject*>(gameObject));
    // The managers go after the game objects, so components are taken down while the managers
    // still exist.
    for (int slot = 0; slot < kManagerCount; ++slot)
    {
        if (GameManager* manager = GetManagerTable().managers[slot])
            DeleteObjectLowLevel(manager);
    }
    // Drops lines left over from the test or written during the deletions, so the next test starts
    // with an empty trace.
    TakeTrace();
}
