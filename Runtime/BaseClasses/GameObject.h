#pragma once

// Game objects and their components.
//
// A game object has a name, a tag, a layer, an active flag and an ordered list
// of components; a component belongs to one game object at a time. Activating
// a game object awakens its components, deactivating tells each to stop;
// engine messages reach the components whose class handles them. Adding and
// removing components with their rules is in Runtime/Misc/GameObjectUtility.h.
//
// Everything here is main-thread data without locks, except that a class's
// Transfer touches only the object's own fields and may run on the loading
// thread.

#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Utilities/LinkedList.h"

#include <atomic>
#include <string>
#include <utility>
#include <vector>

enum
{
    kTransformClassID = 4,
};

// Why a component stops being live (Component::Deactivate).
enum DeactivateMode
{
    kNormalDeactivate = 0,
    // Its game object survives a level load that replaces the scene and is
    // activated again afterwards.
    kDeactivateForLevelLoad = 1,
    kWillDestroySingleComponentDeactivate = 2,
    kWillDestroyGameObjectDeactivate = 3,
};

// A supported-message mask that has not been computed (an inactive game
// object, or one being destroyed).
const UInt32 kSupportedMessagesNotComputed = 0xFFFFFFFFu;

// Counts the changes that can make a transform's child start or stop needing
// to hear of its father's moves: a game object's supported messages, and the
// transforms' child lists (which the transforms count here themselves). A
// transform that found all its children quiet keeps the count it saw, and
// while the count stays there it need not look at them again on a move.
// Atomic: transforms read from a file on the loading thread count here too.
extern std::atomic<UInt32> gHierarchyListenVersion;
inline UInt32 GetHierarchyListenVersion() { return gHierarchyListenVersion.load(std::memory_order_relaxed); }
inline void BumpHierarchyListenVersion() { gHierarchyListenVersion.fetch_add(1, std::memory_order_relaxed); }

namespace Quarn
{
class GameObject;

class Component : public EditorExtension
{
    DECLARE_OBJECT_CLASS(Component, EditorExtension, 2)
public:
    Component(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}

    // The groups of engine messages this component needs; the senders define
    // the bits (a transform announces its changes only to masks with 8).
    virtual UInt32 GetSupportedMessages() { return 0; }
    // Receives the game object's new combined mask.
    virtual void SetSupportedMessages(UInt32 mask) { (void)mask; }
    // Called once before the component is destroyed.
    virtual void WillDestroyComponent() {}
    // The component stops being live; mode is a DeactivateMode.
    virtual void Deactivate(DeactivateMode mode) { (void)mode; }

    // The game object's name; the class name without one.
    const char* GetName() const override;
    // Names the game object; nothing without one.
    void SetName(const char* name) override;
    // Clears the hide flags and the game object.
    void ClearLinks() override;

    // Null while detached.
    GameObject* GetGameObjectPtr() const;
    GameObject& GetGameObject() const { return *GetGameObjectPtr(); }
    // The game object's active flag; false without one.
    bool IsActive() const;

    // Sends to every component of the game object; nothing without one.
    void SendMessageAny(const MessageIdentifier& message, MessageData& data);
    template<class T>
    void SendMessage(const MessageIdentifier& message, T value, int kind)
    {
        MessageData data(value, kind);
        SendMessageAny(message, data);
    }

    // The first component of the game object that is a T, or null.
    template<class T>
    T* QueryComponent() const;

    // For the game object, the loaders and cloning: sets the owner directly.
    void SetGameObjectInternal(GameObject* gameObject);
    const CachedPPtr& GetGameObjectReference() const { return m_GameObject; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

protected:
    // Posts "OnDestroyedComponent" for this component first.
    ~Component() override;

private:
    mutable CachedPPtr m_GameObject;
};

class GameObject : public EditorExtension
{
    DECLARE_OBJECT_CLASS(GameObject, EditorExtension, 1)
public:
    // One entry of the component list: the component's class and a reference
    // to it (resolved on first use).
    typedef std::pair<int, CachedPPtr> ComponentPair;
    typedef std::vector<ComponentPair> Container;

    GameObject(BaseAllocator* allocator, ObjectCreationMode mode);

    // Refreshes the supported messages and links an active game object into
    // its active list (a loaded one is linked here); the mode is not used.
    void Awake(int mode) override;
    // After loading: drops entries whose component is missing or belongs to
    // another game object, with an error each.
    void CheckConsistency() override;
    // Tag 0 and layer 0 ("Default").
    void SetDefaults() override;
    const char* GetName() const override { return m_Name.c_str(); }
    void SetName(const char* name) override { m_Name = name != nullptr ? name : ""; }
    // Clears the hide flags and empties the component list (the components stay).
    void ClearLinks() override;
    // Keeps flags & 15 and gives every component the same flags.
    void SetHideFlags(int flags) override;

    // ---- Components ----

    int GetComponentCount() const { return static_cast<int>(m_Component.size()); }
    int GetComponentClassIDAtIndex(int index) const { return m_Component[index].first; }
    // The resolved component at index; null when it could not be loaded.
    Component* GetComponentPtrAtIndex(int index);
    Component& GetComponentAtIndex(int index) { return *GetComponentPtrAtIndex(index); }
    // The index of component, or -1.
    int GetComponentIndex(const Component* component);
    // How many entries derive from classID (nothing is resolved).
    int CountDerivedComponents(int classID) const;

    // The first component, in list order, whose class derives from classID;
    // null when none. The class is read from the list, so only the match is
    // resolved.
    Component* QueryComponentByClassID(int classID);
    // For 114 the first script behaviour whose managed instance is of script's
    // class (or a subclass); null without a script or a class. Any other
    // classID: QueryComponentByClassID.
    Component* QueryScriptComponent(int classID, Object* script);
    template<class T>
    T* QueryComponent() { return static_cast<T*>(QueryComponentByClassID(T::GetClassIDStatic())); }

    // Appends and wires a new component: list entry, hide flags, owner,
    // Object::Awake (8 on an active game object, else 0), "OnDidAddComponent",
    // supported messages. Only the component-adding code calls it.
    void AddComponentInternal(Component* component);
    // Erases the entry (later ones move up) and detaches the component without
    // destroying it.
    void RemoveComponentAtIndex(int index);

    // The list itself, for the loaders and cloning.
    Container& GetComponentContainerInternal() { return m_Component; }

    // ---- Activation, tag and layer ----

    bool IsActive() const { return m_IsActive; }
    // The flag alone, for cloning: nothing is activated; the copy joins its
    // active list when it is awoken.
    void SetActiveFlagInternal(bool active) { m_IsActive = active; }
    // Awakens every component with mode 8 and links the game object into its
    // active list. Nothing when already active.
    void Activate();
    // Tells every component Component::Deactivate (mode) and unlinks the game
    // object. Nothing when inactive.
    void Deactivate(DeactivateMode mode);

    // A tag number (0 "Untagged"; names in Tags.h).
    int GetTag() const { return m_Tag; }
    // Stores the tag, relinks an active game object and sends "OnLayersChanged".
    void SetTag(UInt32 tag);
    // 0 to 31.
    int GetLayer() const { return static_cast<int>(m_Layer); }
    UInt32 GetLayerMask() const { return 1u << (m_Layer & 31u); }
    // Stores the layer and sends "OnLayersChanged"; 32 and above is refused
    // with an error.
    void SetLayer(int layer);

    // Unlinks the game object, then appends an active one to the tagged list
    // (tag not 0) or the untagged list.
    void UpdateActiveGONode();
    ListNode<GameObject>& GetActiveGONode() { return m_ActiveGONode; }

    // ---- Supported messages ----

    // Recomputes, stores and returns the OR of the components' masks.
    UInt32 GetSupportedMessages();
    // The stored mask; kSupportedMessagesNotComputed means recompute.
    UInt32 GetStoredSupportedMessages() const { return m_SupportedMessages; }
    // Stores all ones while inactive or being destroyed; otherwise recomputes
    // and tells every component when the mask changed.
    void UpdateSupportedMessages();

    // ---- Messages to components ----

    // Every component whose class handles the message gets it, in list order;
    // a handler that removes components ends the walk early.
    void SendMessageAny(const MessageIdentifier& message, MessageData& data);
    template<class T>
    void SendMessage(const MessageIdentifier& message, T value, int kind)
    {
        MessageData data(value, kind);
        SendMessageAny(message, data);
    }
    // Whether some component really handles the message.
    bool WillHandleMessage(const MessageIdentifier& message);

    // Start-up (main thread): the handler of classID for message; every class
    // that handles an engine message registers it in its post-initialize step.
    static void RegisterMessageHandler(int classID, const MessageIdentifier& message, MessagePtr handler, int parameterClassID);
    // The general handler of the script behaviour class and its test.
    static void RegisterScriptMessageHandler(int classID, MessagePtr handler, CanHandleMessagePtr willHandle);
    // Numbers the messages; once, after the class registry is initialized.
    static void InitializeMessageIdentifiers();
    // Merges every class's handlers with its bases' and builds the class x
    // message matrix; once, after every class registered its handlers.
    static void InitializeMessageHandlers();
    // The largest ID of a class derived from Component, abstract ones included.
    static int GetMaxComponentClassID();

    // ---- Destruction ----

    bool IsDestroying() const { return m_IsDestroying; }
    // Sets the being-destroyed flag, deactivates (3), then tells every
    // component Component::WillDestroyComponent.
    void WillDestroyGameObject();

    // ---- Creation from code ----

    // Defaults, name, Object::Awake (4), then Activate: active before any
    // component is added.
    void InitializeAfterCreation(const std::string& name);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

protected:
    // Unlinks from the active list and releases the list (not the components).
    ~GameObject() override = default;

private:
    Container m_Component;
    UInt32 m_Layer;
    UInt16 m_Tag;
    bool m_IsActive;
    bool m_IsDestroying;
    UInt32 m_SupportedMessages;
    std::string m_Name;
    ListNode<GameObject> m_ActiveGONode;
};

inline void Component::SetGameObjectInternal(GameObject* gameObject)
{
    m_GameObject.SetObject(gameObject);
}

template<class T>
T* Component::QueryComponent() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->QueryComponent<T>() : nullptr;
}

// A reference between a game object and its components: strong (followed when
// dependencies are collected) and hidden.
const int kComponentReferenceMetaFlags = 0x10061;

// Sets a cached reference from an instance ID read or remapped by a transfer.
inline void SetCachedReference(CachedPPtr& reference, int instanceID)
{
    if (instanceID == 0)
        reference.SetObject(nullptr);
    else
        reference.SetInstanceID(instanceID);
}

template<class TransferFunction>
void Component::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    PPtr<GameObject> owner = PPtr<GameObject>::FromInstanceID(m_GameObject.GetInstanceID());
    transfer.Transfer(owner, "m_GameObject", kComponentReferenceMetaFlags);
    if (transfer.IsReading() || owner.GetInstanceID() != m_GameObject.GetInstanceID())
        SetCachedReference(m_GameObject, owner.GetInstanceID());
}

// The stored form of one component-list entry: the class ID and the reference.
struct ComponentPairRecord
{
    DECLARE_SERIALIZE(pair)
    SInt32 classID = 0;
    PPtr<Component> component;
};

template<class TransferFunction>
void ComponentPairRecord::Transfer(TransferFunction& transfer)
{
    transfer.TransferWithTypeString(classID, "first", "SInt32");
    transfer.Transfer(component, "second");
}

template<class TransferFunction>
void GameObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);

    std::vector<ComponentPairRecord> components(m_Component.size());
    for (std::size_t i = 0; i < m_Component.size(); ++i)
    {
        components[i].classID = m_Component[i].first;
        components[i].component.SetInstanceID(m_Component[i].second.GetInstanceID());
    }
    transfer.Transfer(components, "m_Component", kComponentReferenceMetaFlags);
    if (transfer.IsReading())
        m_Component.resize(components.size());
    for (std::size_t i = 0; i < m_Component.size() && i < components.size(); ++i)
    {
        m_Component[i].first = components[i].classID;
        const int instanceID = components[i].component.GetInstanceID();
        if (transfer.IsReading() || instanceID != m_Component[i].second.GetInstanceID())
            SetCachedReference(m_Component[i].second, instanceID);
    }

    TRANSFER(m_Layer);
    TRANSFER(m_Name);
    TRANSFER(m_Tag);
    UInt8 active = m_IsActive ? 1 : 0;
    transfer.Transfer(active, "m_IsActive", kHideInEditorMask);
    if (transfer.IsReading())
        m_IsActive = active != 0;
    transfer.Align();
}

} // namespace Quarn

// ---- Registering handlers ----
//     REGISTER_MESSAGE(Renderer, kTransformChanged, TransformChanged, int);
//     REGISTER_MESSAGE_VOID(MeshFilter, kDidModifyMesh, OnDidModifyMesh);
#define REGISTER_MESSAGE(Class, message, Method, Argument)                                                     \
    Quarn::GameObject::RegisterMessageHandler(Class::GetClassIDStatic(), message,                              \
        &MessageCallbackWithData<Class, Argument, &Class::Method>, MessageParameterClassID<Argument>())
#define REGISTER_MESSAGE_VOID(Class, message, Method)                                                          \
    Quarn::GameObject::RegisterMessageHandler(Class::GetClassIDStatic(), message, &MessageCallbackNoData<Class, &Class::Method>, 0)

// ---- The active game objects ----

// Two process-wide lists of the active game objects, in activation order.
struct ActiveGameObjectLists
{
    List<Quarn::GameObject> tagged;   // tag not 0
    List<Quarn::GameObject> untagged;
};
ActiveGameObjectLists& GetActiveGameObjectLists();

// The first active game object with tag (front to back of the tagged list);
// null for tag 0.
Quarn::GameObject* FindGameObjectWithTag(int tag);
// Appends every active game object with tag, in list order.
void FindGameObjectsWithTag(int tag, std::vector<Quarn::GameObject*>& out);

// ---- Messages ----

// To one object, when its class handles the message.
void SendObjectMessage(Object& object, const MessageIdentifier& message, MessageData& data);
// To every active game object in ascending instance-ID order; one destroyed or
// deactivated by an earlier handler is skipped.
void SendMessageToActiveGameObjects(const MessageIdentifier& message, MessageData& data);

// ---- Destruction ----

// Tells the whole hierarchy first (parents before children: deactivation with
// mode 3 and Component::WillDestroyComponent), detaches the root from its
// father, then deletes it children first, each game object's components in
// list order before the game object.
void DestroyGameObjectHierarchy(Quarn::GameObject& root);
// Deletes the game object and its live components with no message and no
// deactivation, under the object-creation lock (unused-asset collection).
void DeleteGameObjectAndComponents(Quarn::GameObject& gameObject);

// What the game object needs of the transform hierarchy, which sits above it
// (Runtime/Graphics/Transform/Transform.h). The start-up list installs the
// table once, before any hierarchy exists (InstallTransformHierarchyHooks),
// and it stays for the process. Main thread.
struct TransformHierarchyHooks
{
    // Appends the game objects of transform's children, in child order.
    // Without the table: none, so a destruction reaches the game object alone.
    void (*getChildGameObjects)(Quarn::Component& transform, std::vector<Quarn::GameObject*>& out);
    // Takes transform out of its father's children. Without the table: nothing.
    void (*removeFromParent)(Quarn::Component& transform);
};
// The table must outlive its installation; null removes it.
void SetTransformHierarchyHooks(const TransformHierarchyHooks* hooks);
const TransformHierarchyHooks* GetTransformHierarchyHooks();
