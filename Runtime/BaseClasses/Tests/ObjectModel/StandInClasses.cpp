#include "Runtime/BaseClasses/Tests/ObjectModel/StandInClasses.h"

#include <algorithm>

std::vector<std::string>& EventLog()
{
    // Created on first use, so it is ready whichever unit logs first.
    static std::vector<std::string> events;
    return events;
}

std::vector<std::string> TakeEvents()
{
    std::vector<std::string> events;
    // Swapping with an empty vector hands over the entries and clears the log in one step.
    events.swap(EventLog());
    return events;
}

namespace StandIn
{
namespace
{
void GetChildGameObjects(Quarn::Component& transform, std::vector<Quarn::GameObject*>& out)
{
    for (Transform* child : static_cast<Transform&>(transform).m_Children)
        out.push_back(child->GetGameObjectPtr());
}

void RemoveFromParent(Quarn::Component& transform)
{
    static_cast<Transform&>(transform).SetParent(nullptr);
}

// Only the address is handed over in InitializeClass, so the table lives at namespace scope.
const TransformHierarchyHooks kHierarchyHooks = { &GetChildGameObjects, &RemoveFromParent };
} // namespace

// Keeps both sides of the link in step: a child is in the list of its father and in no other. It
// leaves the old list before joining the new one, so setting the same father again moves it to the
// end: with children A, B, C, setting A's father anew gives B, C, A. A null father only detaches.
void Transform::SetParent(Transform* father)
{
    if (m_Father != nullptr)
    {
        std::vector<Transform*>& siblings = m_Father->m_Children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    m_Father = father;
    if (father != nullptr)
        father->m_Children.push_back(this);
}

void Transform::InitializeClass()
{
    SetTransformHierarchyHooks(&kHierarchyHooks);
}

void Collider::InitializeClass()
{
    REGISTER_MESSAGE(Collider, kTransformChanged, TransformChanged, int);
}

void Rigidbody::LevelWasLoaded(int level)
{
    // Logged before the hook runs, so the entry precedes whatever the hook causes.
    Record("LevelWasLoaded " + std::to_string(level));
    if (m_OnLevelLoaded != nullptr)
        m_OnLevelLoaded(*this);
}

void Rigidbody::InitializeClass()
{
    // Spelled out without the macro in order to pass Component's class ID, 2, where the message
    // declares 56. The registration is meant to be refused, and a test looks for the resulting log
    // entry.
    Quarn::GameObject::RegisterMessageHandler(GetClassIDStatic(), kTriggerEnter, &MessageCallbackWithData<Rigidbody, Quarn::Component*, &Rigidbody::TriggerEnter>, Quarn::Component::GetClassIDStatic());
    REGISTER_MESSAGE(Rigidbody, kDidAddComponent, DidAddComponent, Quarn::Component*);
    REGISTER_MESSAGE(Rigidbody, kLevelWasLoaded, LevelWasLoaded, int);
}

void Renderer::InitializeClass()
{
    REGISTER_MESSAGE(Renderer, kTransformChanged, TransformChanged, int);
}

void MeshRenderer::TransformChanged(int mask)
{
    Record("MeshRenderer.TransformChanged " + std::to_string(mask));
    // Index 0 is a valid component, so a negative value means that nothing is removed. The removal
    // happens while the message is being delivered and may hit this very component, so nothing
    // follows it.
    if (m_RemoveOnTransformChange >= 0)
        GetGameObject().RemoveComponentAtIndex(m_RemoveOnTransformChange);
}

void MeshRenderer::InitializeClass()
{
    // TransformChanged is not virtual, so the handler registered by Renderer would call Renderer's
    // version; this registration replaces it for MeshRenderer.
    REGISTER_MESSAGE(MeshRenderer, kTransformChanged, TransformChanged, int);
    REGISTER_MESSAGE_VOID(MeshRenderer, kLayersChanged, LayersChanged);
}

namespace
{
// One function serves all script messages and tells them apart by index alone; the data is
// ignored. The cast holds because it is registered only for MonoBehaviour.
void HandleScriptMessage(Object* receiver, int messageIndex, MessageData&)
{
    static_cast<MonoBehaviour*>(receiver)->Record(std::string("Script ") + GetMessageHandler().GetMessageName(messageIndex));
}

// Answers whether this particular script has the method, which may differ between two objects of
// the same class.
bool ScriptDefinesMethod(Object* receiver, int messageIndex, MessageData&)
{
    const std::set<std::string>& methods = static_cast<MonoBehaviour*>(receiver)->m_Methods;
    return methods.count(GetMessageHandler().GetMessageName(messageIndex)) != 0;
}
} // namespace

void MonoBehaviour::InitializeClass()
{
    Quarn::GameObject::RegisterScriptMessageHandler(GetClassIDStatic(), &HandleScriptMessage, &ScriptDefinesMethod);
}

IMPLEMENT_OBJECT_CLASS(PlayerSettings)
IMPLEMENT_OBJECT_CLASS(InputManager)
IMPLEMENT_OBJECT_CLASS(AudioManager)
IMPLEMENT_OBJECT_CLASS(ScriptMapper)
IMPLEMENT_OBJECT_CLASS(MonoManager)
IMPLEMENT_OBJECT_CLASS(RenderManager)
IMPLEMENT_OBJECT_CLASS(TimeManager)
IMPLEMENT_OBJECT_CLASS(AnimationManager)
IMPLEMENT_OBJECT_CLASS(DelayedCallManager)
IMPLEMENT_OBJECT_CLASS(PhysicsManager)
IMPLEMENT_OBJECT_CLASS(BuildSettings)
IMPLEMENT_OBJECT_CLASS(QualitySettings)
IMPLEMENT_OBJECT_CLASS(ResourceManager)
IMPLEMENT_OBJECT_CLASS(NetworkManager)
IMPLEMENT_OBJECT_CLASS(MasterServerInterface)
IMPLEMENT_OBJECT_CLASS(Scene)
IMPLEMENT_OBJECT_CLASS(RenderSettings)
IMPLEMENT_OBJECT_CLASS(HaloManager)
IMPLEMENT_OBJECT_CLASS(LightmapSettings)
IMPLEMENT_OBJECT_CLASS(Transform)
IMPLEMENT_ABSTRACT_OBJECT_CLASS(Collider)
IMPLEMENT_OBJECT_CLASS(BoxCollider)
IMPLEMENT_OBJECT_CLASS(Rigidbody)
IMPLEMENT_ABSTRACT_OBJECT_CLASS(Renderer)
IMPLEMENT_OBJECT_CLASS(MeshRenderer)
IMPLEMENT_OBJECT_CLASS(MonoBehaviour)
} // namespace StandIn

namespace StandIn
{
// Inside the namespace, where its stand-ins hide the engine's classes of the
// same names whichever headers a unit includes.
void RegisterClasses()
{
    // A base is listed ahead of the classes derived from it, as with Collider and BoxCollider. A
    // class with an InitializeClass must name it here, or its handlers are not registered.
    RegisterObjectClass<PlayerSettings>();
    RegisterObjectClass<InputManager>();
    RegisterObjectClass<AudioManager>();
    RegisterObjectClass<ScriptMapper>();
    RegisterObjectClass<MonoManager>();
    RegisterObjectClass<RenderManager>();
    RegisterObjectClass<TimeManager>();
    RegisterObjectClass<AnimationManager>();
    RegisterObjectClass<DelayedCallManager>();
    RegisterObjectClass<PhysicsManager>();
    RegisterObjectClass<BuildSettings>();
    RegisterObjectClass<QualitySettings>();
    RegisterObjectClass<ResourceManager>();
    RegisterObjectClass<NetworkManager>();
    RegisterObjectClass<MasterServerInterface>();
    RegisterObjectClass<Scene>();
    RegisterObjectClass<RenderSettings>();
    RegisterObjectClass<HaloManager>();
    RegisterObjectClass<LightmapSettings>();
    RegisterObjectClass<Transform>(&Transform::InitializeClass);
    RegisterObjectClass<Collider>(&Collider::InitializeClass);
    // Has no initializer of its own: it gets its handler from Collider.
    RegisterObjectClass<BoxCollider>();
    RegisterObjectClass<Rigidbody>(&Rigidbody::InitializeClass);
    RegisterObjectClass<Renderer>(&Renderer::InitializeClass);
    RegisterObjectClass<MeshRenderer>(&MeshRenderer::InitializeClass);
    RegisterObjectClass<Behaviour>(&Behaviour::InitializeClass, &Behaviour::CleanupClass);
    RegisterObjectClass<MonoBehaviour>(&MonoBehaviour::InitializeClass);
}
} // namespace StandIn

void RegisterStandInClasses()
{
    StandIn::RegisterClasses();
}
