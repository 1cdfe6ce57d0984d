/*
 * Keeps each game object's list of components in step with its active state, its message mask and
 * the process-wide lists of active objects, and carries messages and destruction through that
 * list. Entries store a class ID beside a lazily resolved reference, so queries and message
 * dispatch filter by class first and resolve only what matches. At start-up, handlers collect in a
 * registration table, which InitializeMessageHandlers merges along the class chain and hands to
 * the message handler; sends depend on that step. Destruction runs in two passes over the
 * transform hierarchy, which is reached through installed hooks: the whole tree is told first,
 * then deleted from the leaves up.
 */
#include "Runtime/BaseClasses/GameObject.h"

#include "Runtime/BaseClasses/NotificationManager.h"
#include "Runtime/BaseClasses/ScriptComponentHooks.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <atomic>
#include <memory>
#include <set>

namespace
{
std::atomic<const TransformHierarchyHooks*> gTransformHierarchyHooks{nullptr};

// The handlers registered at start-up, by class ID, until InitializeMessageHandlers
// merges them into the message handler.
MessageForwarders& GetRegisteredForwarders()
{
    // Never destroyed: an engine cleaned up from a static object's destructor
    // at exit still reaches it (ClassRegistration.h).
    static MessageForwarders* const forwarders = new MessageForwarders();
    return *forwarders;
}

// Grows the registration table to cover every component class (and classID).
MessageForwarder& GetForwarderToRegister(int classID)
{
    // The table is sized for the larger of the two IDs plus one: with a highest component class of
    // 114, registering class 150 gives 151 entries. The returned reference is meant for immediate
    // use, since a later call may resize the table.
    MessageForwarders& forwarders = GetRegisteredForwarders();
    const std::size_t wanted = std::max(static_cast<std::size_t>(Quarn::GameObject::GetMaxComponentClassID()) + 1, static_cast<std::size_t>(classID) + 1);
    if (forwarders.size() < wanted)
        forwarders.resize(wanted);
    return forwarders[classID];
}

// The component an entry refers to. A reference resolved for the first time
// must name a component: a damaged file cannot make another class pass for one.
Quarn::Component* ResolveComponent(CachedPPtr& reference)
{
    // Once resolved, the word is the object's address, so later calls skip both the lookup and the
    // class check.
    if (reference.IsResolved())
        return static_cast<Quarn::Component*>(reinterpret_cast<Object*>(reference.GetWord()));
    Object* object = ResolveInstanceIDAs(reference.GetInstanceID(), Quarn::Component::GetClassIDStatic());
    // The result is stored even when it is null, so callers must test what they get back.
    reference.SetObject(object);
    return static_cast<Quarn::Component*>(object);
}

Quarn::Component* GetTransformOf(Quarn::GameObject& gameObject)
{
    return gameObject.QueryComponentByClassID(kTransformClassID);
}

// Appends nothing without the hooks or without a transform; the two recursive walks below then end
// at this game object.
void CollectChildren(Quarn::GameObject& gameObject, std::vector<Quarn::GameObject*>& out)
{
    const TransformHierarchyHooks* hooks = GetTransformHierarchyHooks();
    if (hooks == nullptr)
        return;
    if (Quarn::Component* transform = GetTransformOf(gameObject))
        hooks->getChildGameObjects(*transform, out);
}

// The game object is told before its children are collected, so a child that its callbacks add or
// detach is taken into account. The walk uses a copied list, which those callbacks cannot change
// under it.
void NotifyHierarchyOfDestruction(Quarn::GameObject& gameObject)
{
    gameObject.WillDestroyGameObject();
    std::vector<Quarn::GameObject*> children;
    CollectChildren(gameObject, children);
    for (Quarn::GameObject* child : children)
    {
        if (child != nullptr)
            NotifyHierarchyOfDestruction(*child);
    }
}

// The children are collected first because the transform that leads to them is deleted with the
// other components. For a root with children A and B, where A has a child C, the order of deletion
// is C, A, B, root.
void DeleteHierarchy(Quarn::GameObject& gameObject)
{
    std::vector<Quarn::GameObject*> children;
    CollectChildren(gameObject, children);
    for (Quarn::GameObject* child : children)
    {
        if (child != nullptr)
            DeleteHierarchy(*child);
    }

    // The list leaves the game object first, so nothing that runs during the
    // deletions can reach a component that is already gone through it.
    Quarn::GameObject::Container components;
    components.swap(gameObject.GetComponentContainerInternal());
    for (Quarn::GameObject::ComponentPair& entry : components)
        DeleteObjectLowLevel(ResolveComponent(entry.second));
    DeleteObjectLowLevel(&gameObject);
}
} // namespace

void SetTransformHierarchyHooks(const TransformHierarchyHooks* hooks)
{
    // The release store pairs with the acquire load in the getter: a thread that sees the pointer
    // also sees the table contents written before it was installed.
    gTransformHierarchyHooks.store(hooks, std::memory_order_release);
}

const TransformHierarchyHooks* GetTransformHierarchyHooks()
{
    return gTransformHierarchyHooks.load(std::memory_order_acquire);
}

// Starts above the 0 a transform that never found its children quiet keeps.
std::atomic<UInt32> gHierarchyListenVersion { 1 };

namespace Quarn
{
// ---- Component ----

Component::~Component()
{
    // The derived parts of the object are already destroyed here, so a receiver may use the
    // pointer only as a plain Component. Nothing is posted when there is no notification manager.
    if (NotificationManager* notifications = GetNotificationManager())
        notifications->PostNotification(kDestroyedComponent, this);
}

// Resolves the owner by instance ID on first use and caches it in the mutable reference. Although
// const, the call can therefore write to the component.
GameObject* Component::GetGameObjectPtr() const
{
    if (m_GameObject.IsResolved())
        return static_cast<GameObject*>(reinterpret_cast<Object*>(m_GameObject.GetWord()));
    Object* object = ResolveInstanceIDAs(m_GameObject.GetInstanceID(), GameObject::GetClassIDStatic());
    m_GameObject.SetObject(object);
    return static_cast<GameObject*>(object);
}

bool Component::IsActive() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActive();
}

// The pointer leads into the game object's own name string, so it must not be kept across a rename
// or the destruction of that object.
const char* Component::GetName() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetName() : GetClassName().c_str();
}

void Component::SetName(const char* name)
{
    if (GameObject* gameObject = GetGameObjectPtr())
        gameObject->SetName(name);
}

// Drops only the component's side of the link; an entry in the game object's list stays until that
// list is changed itself.
void Component::ClearLinks()
{
    Super::ClearLinks();
    m_GameObject.SetObject(nullptr);
}

void Component::SendMessageAny(const MessageIdentifier& message, MessageData& data)
{
    if (GameObject* gameObject = GetGameObjectPtr())
        gameObject->SendMessageAny(message, data);
}

// ---- GameObject ----

GameObject::GameObject(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode), m_Layer(0), m_Tag(0), m_IsActive(false), m_IsDestroying(false), m_SupportedMessages(0), m_ActiveGONode(this)
{
    // Every creation path writes the layer next (SetDefaults or a transfer).
}

// Does not awaken the components; Activate and AddComponentInternal do that. On an inactive game
// object the two calls leave the mask not computed and the node unlinked.
void GameObject::Awake(int mode)
{
    (void)mode;
    UpdateSupportedMessages();
    UpdateActiveGONode();
}

// Writes the fields directly, so no message is sent and the active list is not updated.
// InitializeAfterCreation calls Awake and Activate afterwards, which do the linking.
void GameObject::SetDefaults()
{
    m_Tag = 0;
    m_Layer = 0;
}

void GameObject::ClearLinks()
{
    Super::ClearLinks();
    m_Component.clear();
}

void GameObject::SetHideFlags(int flags)
{
    Super::SetHideFlags(flags);
    for (int i = 0; i < GetComponentCount(); ++i)
    {
        if (Component* component = GetComponentPtrAtIndex(i))
            component->SetHideFlags(flags);
    }
}

// The index is not checked; it must lie from 0 to GetComponentCount() - 1.
Component* GameObject::GetComponentPtrAtIndex(int index)
{
    return ResolveComponent(m_Component[index].second);
}

// Compares resolved pointers and returns the lowest match, which CheckConsistency relies on to
// recognise a second entry for the same component.
int GameObject::GetComponentIndex(const Component* component)
{
    for (int i = 0; i < GetComponentCount(); ++i)
    {
        if (GetComponentPtrAtIndex(i) == component)
            return i;
    }
    return -1;
}

// Goes by the class IDs stored in the list, so the count is only as right as those IDs;
// CheckConsistency corrects them after loading.
int GameObject::CountDerivedComponents(int classID) const
{
    int count = 0;
    for (const ComponentPair& entry : m_Component)
    {
        if (Object::IsDerivedFromClassID(entry.first, classID))
            ++count;
    }
    return count;
}

Component* GameObject::QueryComponentByClassID(int classID)
{
    for (ComponentPair& entry : m_Component)
    {
        // The first entry of a fitting class decides the result: if it resolves to null, null is
        // returned and later entries are not tried.
        if (Object::IsDerivedFromClassID(entry.first, classID))
            return ResolveComponent(entry.second);
    }
    return nullptr;
}

// A script behaviour's class ID says nothing about which script it runs, so the script is first
// turned into its managed class and each behaviour's instance is compared with that. A behaviour
// without a managed instance is passed over.
Component* GameObject::QueryScriptComponent(int classID, Object* script)
{
    if (classID != kMonoBehaviourClassID)
        return QueryComponentByClassID(classID);
    const ScriptComponentHooks* hooks = GetScriptComponentHooks();
    if (hooks == nullptr || script == nullptr)
        return nullptr;
    ScriptDescription description;
    hooks->describeScript(*script, description);
    if (description.scriptClass == nullptr)
        return nullptr;
    for (ComponentPair& entry : m_Component)
    {
        if (!Object::IsDerivedFromClassID(entry.first, kMonoBehaviourClassID))
            continue;
        Component* component = ResolveComponent(entry.second);
        if (component == nullptr)
            continue;
        MonoClass* instanceClass = hooks->getInstanceClass(*component);
        if (instanceClass != nullptr && hooks->isSubclassOf(instanceClass, description.scriptClass))
            return component;
    }
    return nullptr;
}

// The order matters: the entry and the owner are set before Awake, so the component can already
// reach its game object and be found through it. The message goes out after Awake, and the new
// component receives it too if its class handles it.
void GameObject::AddComponentInternal(Component* component)
{
    ComponentPair entry;
    entry.first = component->GetClassIDVirtual();
    entry.second.SetObject(component);
    m_Component.push_back(entry);
    component->SetHideFlags(GetHideFlags());
    component->SetGameObjectInternal(this);
    component->Awake(IsActive() ? kAwakeActivated : kAwakeDefault);

    MessageData data(component, Component::GetClassIDStatic());
    SendMessageAny(kDidAddComponent, data);
    UpdateSupportedMessages();
}

// The pointer is fetched before the erase because the entry holds the reference to it. The mask is
// then rebuilt: if the removed component alone contributed 8 on an active game object, the mask
// falls to 0 and the remaining components are told.
void GameObject::RemoveComponentAtIndex(int index)
{
    Component* component = GetComponentPtrAtIndex(index);
    m_Component.erase(m_Component.begin() + index);
    if (component != nullptr)
        component->SetGameObjectInternal(nullptr);
    UpdateSupportedMessages();
}

void GameObject::CheckConsistency()
{
    // This pass asks only whether the instance ID is available and resolves nothing. The index
    // advances only when an entry stays, because an erase moves the next entry into the same
    // place.
    for (int i = 0; i < GetComponentCount();)
    {
        const int instanceID = m_Component[i].second.GetInstanceID();
        if (!IsObjectAvailable(instanceID))
        {
            ErrorStringObject(Format("Component %s could not be loaded when loading game object. Cleaning up!", Object::ClassIDToString(m_Component[i].first).c_str()), this);
            m_Component.erase(m_Component.begin() + i);
        }
        else
            ++i;
    }

    for (int i = 0; i < GetComponentCount(); ++i)
        GetComponentPtrAtIndex(i);

    // An entry stays if it resolves, its component names this game object as owner, and this is
    // its first place in the list. For the list A, B, A, the entry at index 2 is found at index 0
    // and is erased.
    for (int i = 0; i < GetComponentCount();)
    {
        Component* component = GetComponentPtrAtIndex(i);
        if (component == nullptr)
        {
            ErrorStringObject("Failed to load component (" + Object::ClassIDToString(m_Component[i].first) + ")! Removing it!", this);
            m_Component.erase(m_Component.begin() + i);
        }
        else if (component->GetGameObjectPtr() != this)
        {
            ErrorStringObject("Failed to load component (" + component->GetClassName() + ")! Removing it!", this);
            // Hidden only when no game object has it: one that another game
            // object lists (this entry was damaged) stays that one's as it was.
            GameObject* owner = component->GetGameObjectPtr();
            if (owner == nullptr || owner->GetComponentIndex(component) == -1)
                component->SetHideFlags(kHideFlagsHideAndDontSave);
            m_Component.erase(m_Component.begin() + i);
        }
        else if (GetComponentIndex(component) != i)
        {
            // Listed twice, it would be destroyed twice.
            ErrorStringObject("Component " + component->GetClassName() + " is listed twice in the game object. Removing the second entry!", this);
            m_Component.erase(m_Component.begin() + i);
        }
        else
        {
            // Queries and messages go by the stored class: it must be the component's own.
            const int classID = component->GetClassIDVirtual();
            if (m_Component[i].first != classID)
            {
                ErrorStringObject(Format("Component %s is stored as class %d. Correcting it!", component->GetClassName().c_str(), m_Component[i].first), this);
                m_Component[i].first = classID;
            }
            ++i;
        }
    }

    // Dropped entries may have contributed bits to the mask, so it is rebuilt once the list is
    // final.
    UpdateSupportedMessages();
}

void GameObject::Activate()
{
    if (m_IsActive)
        return;
    if (IsPrefab())
    {
        ErrorStringObject(Format("Prefab GameObject's can not be made active! (%s)", GetName()), this);
        return;
    }
    // Set before the components awaken, so that IsActive() is already true inside their Awake. The
    // count is read anew each round, so a component added by one of them is walked as well.
    m_IsActive = true;
    for (int i = 0; i < GetComponentCount(); ++i)
    {
        Component* component = GetComponentPtrAtIndex(i);
        if (component == nullptr)
            continue;
        // Sets the owner again before Awake, so the component's back reference is resolved and
        // points here whatever it held before.
        component->SetGameObjectInternal(this);
        component->Awake(kAwakeActivated);
    }
    UpdateActiveGONode();
}

void GameObject::Deactivate(DeactivateMode mode)
{
    if (!m_IsActive)
        return;
    // Cleared first, so components see an inactive game object while they stop, and a nested call
    // returns at once.
    m_IsActive = false;
    for (int i = 0; i < GetComponentCount(); ++i)
    {
        if (Component* component = GetComponentPtrAtIndex(i))
            component->Deactivate(mode);
    }
    m_ActiveGONode.RemoveFromList();
}

// The tag is kept in 16 bits, so 65537 would be stored as 1. An active game object moves to the
// back of its list even when the tag is unchanged, which affects which object
// FindGameObjectWithTag finds first. Listeners get the same message as for a layer change.
void GameObject::SetTag(UInt32 tag)
{
    m_Tag = static_cast<UInt16>(tag);
    UpdateActiveGONode();
    MessageData data;
    SendMessageAny(kLayersChanged, data);
}

void GameObject::SetLayer(int layer)
{
    // Layer 31 is the highest because GetLayerMask gives each layer one bit of a 32-bit mask. A
    // refused value leaves the old layer in place and sends nothing.
    if (layer < 0 || layer >= 32)
    {
        ErrorStringObject("A game object can only be in one layer. The layer needs to be in the range [0...32]", this);
        return;
    }
    m_Layer = static_cast<UInt32>(layer);
    MessageData data;
    SendMessageAny(kLayersChanged, data);
}

void GameObject::UpdateActiveGONode()
{
    // Unlinking first keeps the node in at most one of the two lists when the tag changes between
    // zero and nonzero.
    m_ActiveGONode.RemoveFromList();
    if (!m_IsActive)
        return;
    ActiveGameObjectLists& lists = GetActiveGameObjectLists();
    if (m_Tag != 0)
        lists.tagged.push_back(m_ActiveGONode);
    else
        lists.untagged.push_back(m_ActiveGONode);
}

// Components with masks 1 and 8 give 9. The version is raised only when the result differs from
// the stored mask, and a mask not yet computed counts as different, so transforms look at their
// children again.
UInt32 GameObject::GetSupportedMessages()
{
    UInt32 mask = 0;
    for (int i = 0; i < GetComponentCount(); ++i)
    {
        if (Component* component = GetComponentPtrAtIndex(i))
            mask |= component->GetSupportedMessages();
    }
    if (mask != m_SupportedMessages)
        BumpHierarchyListenVersion();
    m_SupportedMessages = mask;
    return mask;
}

// With a stored mask of 8 and unchanged components, the mask is reset to all ones, computed as 8
// again and found equal to the previous value, so no component is told. The version still rises,
// which costs the transforms only another look at their children.
void GameObject::UpdateSupportedMessages()
{
    const UInt32 previous = m_SupportedMessages;
    if (previous != kSupportedMessagesNotComputed)
        BumpHierarchyListenVersion();
    m_SupportedMessages = kSupportedMessagesNotComputed;
    if (m_IsDestroying || !m_IsActive)
        return;
    const UInt32 mask = GetSupportedMessages();
    if (mask == previous)
        return;
    for (int i = 0; i < GetComponentCount(); ++i)
    {
        if (Component* component = GetComponentPtrAtIndex(i))
            component->SetSupportedMessages(mask);
    }
}

// The class is tested before the entry is resolved, so components that do not handle the message
// are left unresolved. Count and class are read again each round because a handler may change the
// list; a component it appends also gets the message.
void GameObject::SendMessageAny(const MessageIdentifier& message, MessageData& data)
{
    const MessageHandler& handler = GetMessageHandler();
    const int messageIndex = message.messageID;
    for (int i = 0; i < GetComponentCount(); ++i)
    {
        const int classID = m_Component[i].first;
        if (!handler.HasMessageCallback(classID, messageIndex))
            continue;
        if (Component* component = GetComponentPtrAtIndex(i))
            handler.HandleMessage(component, classID, messageIndex, data);
    }
}

// Two tests are needed: the first asks whether the class has a callback, the second asks about
// this particular component, as a script behaviour has a general handler whose own test decides.
bool GameObject::WillHandleMessage(const MessageIdentifier& message)
{
    const MessageHandler& handler = GetMessageHandler();
    for (int i = 0; i < GetComponentCount(); ++i)
    {
        const int classID = m_Component[i].first;
        if (!handler.HasMessageCallback(classID, message.messageID))
            continue;
        Component* component = GetComponentPtrAtIndex(i);
        if (component != nullptr && handler.WillHandleMessage(component, classID, message.messageID))
            return true;
    }
    return false;
}

void GameObject::RegisterMessageHandler(int classID, const MessageIdentifier& message, MessagePtr handler, int parameterClassID)
{
    // The message ID becomes an index into the forwarder, so a message without a number cannot be
    // registered.
    if (message.messageID < 0)
    {
        ErrorString(Format("The message %s is not numbered; handlers are registered after GameObject::InitializeMessageIdentifiers", message.messageName));
        return;
    }
    // The handler takes effect only once InitializeMessageHandlers has merged the table.
    GetForwarderToRegister(classID).RegisterMessageCallback(message.messageID, handler, parameterClassID);
}

void GameObject::RegisterScriptMessageHandler(int classID, MessagePtr handler, CanHandleMessagePtr willHandle)
{
    GetForwarderToRegister(classID).SetGeneralCallbacks(handler, willHandle);
}

void GameObject::InitializeMessageIdentifiers()
{
    GetMessageHandler().InitializeMessageIdentifiers();
}

void GameObject::InitializeMessageHandlers()
{
    // Only concrete classes receive messages; entries above the highest one
    // can only belong to abstract classes.
    std::vector<int> concrete;
    Object::FindAllDerivedClasses(0, &concrete, true);
    // Takes the last ID as the highest, which relies on FindAllDerivedClasses returning them in
    // ascending order. A highest concrete ID of 114 gives 115 entries.
    const std::size_t size = concrete.empty() ? 0 : static_cast<std::size_t>(concrete.back()) + 1;
    MessageForwarders& forwarders = GetRegisteredForwarders();
    forwarders.resize(size);

    for (std::size_t classID = 0; classID < size; ++classID)
    {
        // Class IDs have gaps; a number without a registered class has no chain of bases to
        // follow.
        if (Object::ClassIDToRTTI(static_cast<int>(classID)) == nullptr)
            continue;
        // Nearer ancestors first, so that they win.
        for (int base = Object::GetSuperClassID(static_cast<int>(classID)); base != 0; base = Object::GetSuperClassID(base))
        {
            // Each class walks its whole chain of bases, so the result does not depend on whether
            // a base has already been merged with its own bases.
            if (static_cast<std::size_t>(base) < size)
                forwarders[classID].AddBaseMessages(forwarders[base]);
        }
    }

    GetMessageHandler().Initialize(forwarders);
    // Swapping with a temporary empties the table and frees its memory. A handler registered after
    // this lands in the emptied table and does not reach the message handler.
    MessageForwarders().swap(forwarders);
}

// The answer is computed once and kept, so the first call must come after the component classes
// are registered. Without derived classes it is Component's own ID.
int GameObject::GetMaxComponentClassID()
{
    static int maxClassID = -1;
    if (maxClassID < 0)
    {
        std::vector<int> components;
        Object::FindAllDerivedClasses(Component::GetClassIDStatic(), &components, false);
        maxClassID = components.empty() ? Component::GetClassIDStatic() : components.back();
    }
    return maxClassID;
}

void GameObject::WillDestroyGameObject()
{
    // The flag is set before deactivation, so a component can tell destruction apart from a mere
    // stop and the mask is not recomputed meanwhile. On an inactive game object Deactivate returns
    // at once, but the components are still told below.
    m_IsDestroying = true;
    Deactivate(kWillDestroyGameObjectDeactivate);
    // The end is taken once; a component added meanwhile is not told, and a
    // list that shrinks ends the walk.
    const int count = GetComponentCount();
    for (int i = 0; i < count && i < GetComponentCount(); ++i)
    {
        if (Component* component = GetComponentPtrAtIndex(i))
            component->WillDestroyComponent();
    }
}

// Awake runs while the object is still inactive and so links nothing; Activate then puts it in the
// untagged list, as the tag is 0.
void GameObject::InitializeAfterCreation(const std::string& name)
{
    SetDefaults();
    SetName(name.c_str());
    Awake(kAwakeCreatedAtRunTime);
    Activate();
}

IMPLEMENT_OBJECT_CLASS(Component)
IMPLEMENT_OBJECT_CLASS(GameObject)
} // namespace Quarn

// ---- Active game objects ----

ActiveGameObjectLists& GetActiveGameObjectLists()
{
    // Never destroyed, as above.
    static ActiveGameObjectLists* const lists = new ActiveGameObjectLists();
    return *lists;
}

// With A (tag 5), B (tag 7) and C (tag 5) activated in that order, tag 5 finds A. After SetTag(5)
// on A the list is B, C, A, and C is found instead.
Quarn::GameObject* FindGameObjectWithTag(int tag)
{
    if (tag == 0)
        return nullptr;
    for (ListNode<Quarn::GameObject>& node : GetActiveGameObjectLists().tagged)
    {
        if (node->GetTag() == tag)
            return node.GetData();
    }
    return nullptr;
}

// Does not clear the output first, so the results of several calls can be gathered in one vector.
void FindGameObjectsWithTag(int tag, std::vector<Quarn::GameObject*>& out)
{
    for (ListNode<Quarn::GameObject>& node : GetActiveGameObjectLists().tagged)
    {
        if (node->GetTag() == tag)
            out.push_back(node.GetData());
    }
}

// ---- Messages ----

void SendObjectMessage(Object& object, const MessageIdentifier& message, MessageData& data)
{
    // Uses the object's actual class, so it also serves objects that are not components. Nothing
    // is passed on to other objects.
    const MessageHandler& handler = GetMessageHandler();
    const int classID = object.GetClassIDVirtual();
    if (handler.HasMessageCallback(classID, message.messageID))
        handler.HandleMessage(&object, classID, message.messageID, data);
}

void SendMessageToActiveGameObjects(const MessageIdentifier& message, MessageData& data)
{
    std::vector<Object*> gameObjects;
    Object::FindAllDerivedObjects(Quarn::GameObject::GetClassIDStatic(), &gameObjects);
    // Instance IDs are kept instead of pointers because a handler may destroy objects later in the
    // walk. With IDs 4, 9 and 12, if the handler of 4 destroys 9, the lookup of 9 finds nothing
    // and 12 is next. Objects activated during the send are not in the set and get nothing.
    std::set<int> active;
    for (Object* object : gameObjects)
    {
        if (static_cast<Quarn::GameObject*>(object)->IsActive())
            active.insert(object->GetInstanceID());
    }
    for (int instanceID : active)
    {
        Object* object = Object::IDToPointer(instanceID);
        // The class is checked again before the cast, since the ID is looked up afresh after
        // handlers have run.
        if (object == nullptr || !object->IsDerivedFrom(Quarn::GameObject::GetClassIDStatic()))
            continue;
        Quarn::GameObject* gameObject = static_cast<Quarn::GameObject*>(object);
        if (gameObject->IsActive())
            gameObject->SendMessageAny(message, data);
    }
}

// ---- Destruction ----

void DestroyGameObjectHierarchy(Quarn::GameObject& root)
{
    // The whole tree is told while it is still complete, so callbacks can still reach parents,
    // children and other components.
    NotifyHierarchyOfDestruction(root);
    const TransformHierarchyHooks* hooks = GetTransformHierarchyHooks();
    if (hooks != nullptr)
    {
        // The father outlives this call, so the root leaves its child list before deletion;
        // otherwise it would keep a reference to a deleted transform. Inner nodes need no such
        // step, as their fathers are deleted too.
        if (Quarn::Component* transform = GetTransformOf(root))
            hooks->removeFromParent(*transform);
    }
    DeleteHierarchy(root);
}

// Handles this game object alone and does not follow the transform to its children. The lock is
// held until the function returns and so covers every deletion.
void DeleteGameObjectAndComponents(Quarn::GameObject& gameObject)
{
    ObjectCreationLock lock;
    for (Quarn::GameObject::ComponentPair& entry : gameObject.GetComponentContainerInternal())
    {
        CachedPPtr& reference = entry.second;
        // An unresolved reference is only looked up among existing objects, so a component that is
        // not in memory is skipped instead of being loaded just to be deleted.
        Object* component = reference.IsResolved() ? reinterpret_cast<Object*>(reference.GetWord()) : Object::IDToPointer(reference.GetInstanceID());
        if (component != nullptr)
            DeleteObjectInternal(component);
    }
    // The entries now refer to deleted components, so they are dropped before the game object
    // itself is deleted.
    gameObject.GetComponentContainerInternal().clear();
    DeleteObjectInternal(&gameObject);
}
