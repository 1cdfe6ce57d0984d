#pragma once

// A behaviour class for the tests that joins any of the four managers and
// writes each update into a visit log, and the start-up of the object model
// that these tests need.

#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GameCode/Behaviour.h"

#include <functional>
#include <string>
#include <vector>

enum TestManagerBits
{
    kJoinBehaviourManager = 1,
    kJoinFixedManager = 2,
    kJoinLateManager = 4,
    kJoinUpdateManager = 8,
};

class ProbeBehaviour : public Behaviour
{
    DECLARE_OBJECT_CLASS(ProbeBehaviour, Behaviour, 195)
public:
    ProbeBehaviour(BaseAllocator* allocator, ObjectCreationMode mode);

    void Update() override;
    void FixedUpdate() override;
    void LateUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    std::string m_Label;
    int m_Key = 0;
    int m_Managers = kJoinBehaviourManager;
    // Runs after the visit is logged.
    std::function<void(ProbeBehaviour&)> m_OnUpdate;
    int m_AddCount = 0;
    int m_RemoveCount = 0;

    BehaviourListNode m_UpdateNode;
    BehaviourListNode m_FixedNode;
    BehaviourListNode m_LateNode;
    BehaviourListNode m_UpdateManagerNode;

protected:
    ~ProbeBehaviour() override = default;
};

// Every visit, as "label" for updates and "Fixed label" / "Late label".
std::vector<std::string>& Visits();
std::vector<std::string> TakeVisits();

void EnsureBehaviourTestsInitialized();
// A behaviour with a label and a key, attached to gameObject.
ProbeBehaviour* AddTestBehaviour(Quarn::GameObject& gameObject, const char* label, int key = 0, int managers = kJoinBehaviourManager);
// Deletes every live game object and component.
void DestroyAllTestObjects();
