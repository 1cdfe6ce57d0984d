/*
 * Gives the tests a behaviour whose update callbacks append a line to one shared log, so the order
 * of calls can be compared with an expected list. AddTestBehaviour fills in label, key and manager
 * mask, and attaching then leads to AddToManager, which reads them.
 * EnsureBehaviourTestsInitialized must run before the first object is produced.
 */
#include "Runtime/GameCode/Tests/BehaviourTestSupport.h"

#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"

ProbeBehaviour::ProbeBehaviour(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode), m_UpdateNode(this), m_FixedNode(this), m_LateNode(this), m_UpdateManagerNode(this)
{
}

void ProbeBehaviour::Update()
{
    // Logged before the hook, which may destroy this object; nothing touches a member afterwards.
    Visits().push_back(m_Label);
    // A copy: the hook may destroy this behaviour, and with it m_OnUpdate.
    if (std::function<void(ProbeBehaviour&)> hook = m_OnUpdate)
        hook(*this);
}

void ProbeBehaviour::FixedUpdate()
{
    Visits().push_back("Fixed " + m_Label);
}

void ProbeBehaviour::LateUpdate()
{
    Visits().push_back("Late " + m_Label);
}

void ProbeBehaviour::AddToManager()
{
    ++m_AddCount;
    if (m_Managers & kJoinBehaviourManager)
        GetBehaviourManager().AddBehaviour(m_UpdateNode, m_Key);
    if (m_Managers & kJoinFixedManager)
        GetFixedBehaviourManager().AddBehaviour(m_FixedNode, m_Key);
    if (m_Managers & kJoinLateManager)
        GetLateBehaviourManager().AddBehaviour(m_LateNode, m_Key);
    if (m_Managers & kJoinUpdateManager)
        GetUpdateManager().AddBehaviour(m_UpdateManagerNode, m_Key);
}

// Leaves all four managers without looking at m_Managers, so a mask changed after joining cannot
// strand a node. RemoveBehaviour must therefore accept a node that is in no list.
void ProbeBehaviour::RemoveFromManager()
{
    ++m_RemoveCount;
    GetBehaviourManager().RemoveBehaviour(m_UpdateNode);
    GetFixedBehaviourManager().RemoveBehaviour(m_FixedNode);
    GetLateBehaviourManager().RemoveBehaviour(m_LateNode);
    GetUpdateManager().RemoveBehaviour(m_UpdateManagerNode);
}

IMPLEMENT_OBJECT_CLASS(ProbeBehaviour)

std::vector<std::string>& Visits()
{
    static std::vector<std::string> visits;
    return visits;
}

std::vector<std::string> TakeVisits()
{
    std::vector<std::string> visits;
    visits.swap(Visits());
    return visits;
}

void EnsureBehaviourTestsInitialized()
{
    // One flag for the whole process: every test calls this, the classes are registered once.
    static bool initialized = false;
    SetUpTestClassesOnce(initialized, [] {
        RegisterObjectClass<EditorExtension>();
        RegisterObjectClass<Quarn::GameObject>();
        RegisterObjectClass<Quarn::Component>();
        RegisterObjectClass<Behaviour>(&Behaviour::InitializeClass, &Behaviour::CleanupClass);
        RegisterObjectClass<ProbeBehaviour>();
        RegisterObjectClass<Camera>();
    }, kSetUpMessages);
}

ProbeBehaviour* AddTestBehaviour(Quarn::GameObject& gameObject, const char* label, int key, int managers)
{
    ProbeBehaviour* behaviour = static_cast<ProbeBehaviour*>(Object::Produce(ProbeBehaviour::GetClassIDStatic()));
    // The fields are set before attaching, because on an active game object attaching joins the
    // managers at once, with this key and mask.
    behaviour->m_Label = label;
    behaviour->m_Key = key;
    behaviour->m_Managers = managers;
    gameObject.AddComponentInternal(behaviour);
    return behaviour;
}

void DestroyAllTestObjects()
{
    DeleteAllGameObjectsAndComponents();
    // Drops what is still logged, so that it cannot show up in the next test.
    TakeVisits();
}
