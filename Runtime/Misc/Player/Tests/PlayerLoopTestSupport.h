#pragma once

// A trace of one or more player-loop frames: the loop's phases as they start,
// and what the behaviours, the physics manager's hooks and delayed calls do,
// in the order it happens. The engine classes are set up as start-up sets
// them up, with a time manager on a virtual real clock, a delayed-call
// manager, and a physics manager stand-in that records its hooks.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/GameCode/Behaviour.h"

#include <functional>
#include <string>
#include <vector>

class TimeManager;

std::vector<std::string>& Trace();
std::vector<std::string> TakeTrace();
// Records the loop's phases into the trace while it lives.
class ScopedPhaseTrace
{
public:
    ScopedPhaseTrace();
    ~ScopedPhaseTrace();
    ScopedPhaseTrace(const ScopedPhaseTrace&) = delete;
    ScopedPhaseTrace& operator=(const ScopedPhaseTrace&) = delete;
};

// Joins all four behaviour managers and traces "<label>.Update",
// "<label>.FixedUpdate", "<label>.LateUpdate"; the update manager's pass
// traces "<label>.Update" as well, after the "UpdateManager" phase.
class TraceBehaviour : public Behaviour
{
    DECLARE_OBJECT_CLASS(TraceBehaviour, Behaviour, 196)
public:
    TraceBehaviour(BaseAllocator* allocator, ObjectCreationMode mode);

    void Update() override;
    void FixedUpdate() override;
    void LateUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    std::string m_Label;
    // Runs after the update is traced.
    std::function<void()> m_OnUpdate;
    // Traces "<label>.OnApplicationPause(true|false)" and "<label>.OnApplicationQuit".
    void OnApplicationPause(bool paused);
    void OnApplicationQuit();
    static void RegisterMessages();

    BehaviourListNode m_UpdateNode;
    BehaviourListNode m_FixedNode;
    BehaviourListNode m_LateNode;
    BehaviourListNode m_UpdateManagerNode;

protected:
    ~TraceBehaviour() override = default;
};

// The physics manager's place in the manager table, tracing each hook the
// loop calls as "physics.<Hook>".
class TracePhysicsManager : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(TracePhysicsManager, GlobalGameManager, 197)
public:
    TracePhysicsManager(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}

    void AfterUpdate() override { Trace().push_back("physics.AfterUpdate"); }
    void BeforeFixedStep() override { Trace().push_back("physics.BeforeFixedStep"); }
    void BeforeRendering() override { Trace().push_back("physics.BeforeRendering"); }
    void FixedStep() override { Trace().push_back("physics.FixedStep"); }
    void AfterFixedSteps() override { Trace().push_back("physics.AfterFixedSteps"); }
    void PausedFixedStep() override { Trace().push_back("physics.PausedFixedStep"); }
    void NetworkUpdate() override { Trace().push_back("physics.NetworkUpdate"); }

protected:
    ~TracePhysicsManager() override = default;
};

// Registers the test classes for start-up: call before the engine's classes
// are initialised (InitializeEngine, or InitializeTestEngine).
void RegisterTraceClasses();

// The engine's class and message set-up without any data: the start-up list,
// the trace classes, the manager-table class IDs. Once per process.
void InitializeTestEngine();

// A time manager and a delayed-call manager in their table slots, the time
// manager reading a virtual real clock that starts at 0 (AdvanceRealClock).
// Fixed steps of 0.25 s and a maximum step of 1 s keep the step counts exact.
TimeManager& InstallTestTimeAndDelayedCalls();
void AdvanceRealClock(double seconds);
double VirtualRealClock();
// A physics manager stand-in in slot 10.
TracePhysicsManager& InstallTracePhysicsManager();
// Deletes every game object, component and manager the tests made, and
// empties the manager table.
void DestroyTestObjects();

// An active game object carrying one trace behaviour.
TraceBehaviour& AddTraceBehaviour(const char* label);
