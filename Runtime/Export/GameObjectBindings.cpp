// Internal calls of the managed GameObject, Component, Behaviour, LayerMask
// and Resources classes, and the native functions behind them.

#include "Runtime/Export/GameObjectBindings.h"

#include "Runtime/Export/BaseClassBindings.h"
#include "Runtime/Export/Generated/InternalCalls.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCalls.h"
#include "Runtime/Mono/ScriptObjectConversion.h"
#include "Runtime/Utilities/LogAssert.h"

#include <mono/metadata/appdomain.h>

#include <cstdint>
#include <iterator>
#include <vector>

namespace
{
// The class IDs of the component shortcuts of GameObject and Component.
enum
{
    // These numbers are handed to QueryComponentByClassID through Shortcut, so each must equal the
    // ID its native class is registered with. A wrong value still compiles and makes the shortcut
    // look for a different class. Transform is not listed because its ID comes from
    // kTransformClassID.
    kRigidbodyClassID = 54,
    kCameraClassID = 20,
    kLightClassID = 108,
    kAnimationClassID = 111,
    kConstantForceClassID = 75,
    kRendererClassID = 25,
    kAudioSourceClassID = 82,
    kGUITextClassID = 132,
    kNetworkViewClassID = 148,
    kGUIElementClassID = 133,
    kGUITextureClassID = 131,
    kColliderClassID = 56,
    kHingeJointClassID = 59,
    kParticleEmitterClassID = 88,
};

const char* const kNoGameObject = "The component is not attached to any game object!";

// How a managed type finds components: by native class, or among scripts.
struct ComponentQuery
{
    // Null means the managed type could not be worked out. Such a query matches no component, and
    // the add and list calls answer null for it.
    MonoClass* klass = nullptr;
    // False sends the search to the scripts, true to the native class hierarchy. It picks which
    // branch of ForEachMatchingComponent runs, and whether AddComponentWithScriptType needs a
    // script object.
    bool engineClass = false;
    // For an engine class: its native class, -1 when it has none.
    int classID = -1;
};

// Sorts a class into one of three cases. A class outside the engine assembly is a script type; so
// is the script base class, or one derived from it, inside that assembly. What remains is an
// engine class, tied to its native class by name. Both early returns leave engineClass false and
// classID at -1.
ComponentQuery MakeQueryUncached(MonoClass* klass, MonoManager& manager)
{
    ComponentQuery query;
    query.klass = klass;
    if (mono_class_get_image(klass) != manager.GetEngineImage())
        return query;
    // The script base class and what derives from it are looked for among scripts.
    MonoClass* scriptBase = manager.GetCommonClasses().monoBehaviour;
    if (scriptBase != nullptr && mono_class_is_subclass_of(klass, scriptBase, false))
        return query;
    query.engineClass = true;
    // The name comes without its namespace, so two engine classes that differ only by namespace
    // get the same native ID. A name that no native class bears gives -1, which later means that
    // nothing can be found or added.
    query.classID = Object::StringToClassID(mono_class_get_name(klass));
    return query;
}

// Scripts ask for the same few types over and over (GetComponent<T> in an
// Update): what a type stands for is kept in a small table by type, for the
// manager and engine assembly it was worked out with. Main thread.
struct CachedQuery
{
    // Null marks a slot that has not been filled. MakeQuery turns a null type away before it looks
    // at the table, so an empty slot can't pass for a hit.
    MonoType* type = nullptr;
    const MonoManager* manager = nullptr;
    MonoImage* engineImage = nullptr;
    ComponentQuery query;
};
CachedQuery gQueryCache[64];

// Answers by value, so a query that a caller holds stays intact when a later type takes over the
// slot. A type that can't be resolved, or a missing manager, gives the default query, which
// matches nothing and is not stored.
ComponentQuery MakeQuery(MonoReflectionType* type)
{
    MonoType* monoType = ScriptTypeToMonoType(type);
    MonoManager* manager = GetMonoManagerPtr();
    if (monoType == nullptr || manager == nullptr)
        return ComponentQuery();
    // The low four bits are dropped because aligned addresses hardly differ there. A type at
    // 0x1230 gives 0x123, which is 291, and 291 % 64 is slot 35. One at 0x1630 gives 355 and also
    // lands in slot 35; the two then evict each other, which costs time but not correctness
    // because the full pointer is compared next.
    CachedQuery& cached = gQueryCache[(reinterpret_cast<std::uintptr_t>(monoType) >> 4) % std::size(gQueryCache)];
    // All three keys must match. The manager and the engine image are part of the key because
    // klass and the script-or-engine decision depend on them; comparing the type alone could
    // return an answer worked out under another manager or image.
    if (cached.type != monoType || cached.manager != manager || cached.engineImage != manager->GetEngineImage())
    {
        MonoClass* klass = mono_class_from_mono_type(monoType);
        // A failed class lookup is stored too, as an empty query, so asking again for the same
        // type does not repeat the work.
        cached.query = klass != nullptr ? MakeQueryUncached(klass, *manager) : ComponentQuery();
        cached.type = monoType;
        cached.manager = manager;
        cached.engineImage = manager->GetEngineImage();
    }
    return cached.query;
}

// The class test has to come first, since the static_cast to MonoBehaviour is valid only for a
// component of that native class. The last argument of the subclass test admits interfaces, so a
// query for an interface finds the scripts that implement it. A behaviour without a managed class
// matches nothing.
bool IsScriptComponentOf(int classID, Quarn::Component* component, MonoClass* klass)
{
    if (!Object::IsDerivedFromClassID(classID, kMonoBehaviourClassID) || component == nullptr)
        return false;
    MonoClass* scriptClass = static_cast<MonoBehaviour*>(component)->GetClass();
    return scriptClass != nullptr && mono_class_is_subclass_of(scriptClass, klass, true);
}

// Calls found (component) for each matching component in order until it answers false.
template<class Found>
void ForEachMatchingComponent(Quarn::GameObject& gameObject, const ComponentQuery& query, Found found)
{
    // An engine class without a native counterpart stops here, before -1 can be used as a class ID
    // in the derivation test below.
    if (query.klass == nullptr || (query.engineClass && query.classID == -1))
        return;
    // The count is read again on each pass, but the index is not corrected if components change.
    // The callback should therefore not add or remove components; message sending collects IDs
    // first for that reason.
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        const int classID = gameObject.GetComponentClassIDAtIndex(i);
        if (query.engineClass)
        {
            // Derivation is tested, not equality, so a query for a base class also yields the
            // components of its subclasses. With ID 56 as the query, a component whose class
            // derives from Collider passes.
            if (Object::IsDerivedFromClassID(classID, query.classID) && !found(gameObject.GetComponentPtrAtIndex(i)))
                return;
        }
        else if (Object::IsDerivedFromClassID(classID, kMonoBehaviourClassID))
        {
            Quarn::Component* component = gameObject.GetComponentPtrAtIndex(i);
            if (IsScriptComponentOf(classID, component, query.klass) && !found(component))
                return;
        }
    }
}

MonoClass* ClassOfClassID(int classID)
{
    MonoManager* manager = GetMonoManagerPtr();
    return manager != nullptr ? manager->ClassIDToScriptClass(classID) : nullptr;
}

// A missing element class gives a null array, while an empty list gives a real array of length
// zero. Managed callers can tell "no such type" from "nothing found" by this.
MonoArray* NewObjectArray(MonoClass* elementClass, const std::vector<MonoObject*>& elements)
{
    if (elementClass == nullptr)
        return nullptr;
    MonoArray* array = mono_array_new(mono_domain_get(), elementClass, elements.size());
    // Elements go in through mono_array_setref, not by plain assignment, because storing a
    // reference in a managed array has to pass the collector's write barrier.
    for (size_t i = 0; i < elements.size(); ++i)
        mono_array_setref(array, i, elements[i]);
    return array;
}

// ---- Messages ----

// The live script behaviours of gameObject that have a managed instance, by ID:
// the scripts called may add, remove or destroy components.
void CollectScriptIDs(Quarn::GameObject& gameObject, std::vector<int>& out)
{
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        if (gameObject.GetComponentClassIDAtIndex(i) != kMonoBehaviourClassID)
            continue;
        // A behaviour whose managed instance does not exist has nothing to call a method on, so it
        // is left out already here.
        MonoBehaviour* behaviour = AsMonoBehaviour(gameObject.GetComponentPtrAtIndex(i));
        if (behaviour != nullptr && behaviour->GetInstance() != nullptr)
            out.push_back(behaviour->GetInstanceID());
    }
}

// The ID is resolved when its turn comes, not when the list was made. A game object destroyed by
// an earlier receiver no longer resolves, is skipped and counts as not called.
bool SendToGameObjectWithID(int gameObjectID, const char* methodName, MonoObject* value)
{
    Quarn::GameObject* gameObject = static_cast<Quarn::GameObject*>(ResolveInstanceIDAs(gameObjectID, Quarn::GameObject::GetClassIDStatic()));
    return gameObject != nullptr && ScriptingSendMessage(*gameObject, methodName, value);
}

// Walks depth first and puts a parent before its children. If A has the children B and C, and B
// has the child D, the order is A, B, D, C. A game object without a Transform contributes just
// itself. The recursion goes as deep as the hierarchy does.
void CollectHierarchyIDs(Quarn::GameObject& gameObject, std::vector<int>& out)
{
    out.push_back(gameObject.GetInstanceID());
    Transform* transform = gameObject.QueryComponent<Transform>();
    if (transform == nullptr)
        return;
    for (int i = 0; i < transform->GetChildrenCount(); ++i)
    {
        Transform* child = transform->GetChild(i);
        if (child != nullptr && child->GetGameObjectPtr() != nullptr)
            CollectHierarchyIDs(child->GetGameObject(), out);
    }
}

// ---- Conversions of the calls' receivers ----

Quarn::GameObject* GameObjectOf(MonoObject* self)
{
    return ScriptObjectToNative<Quarn::GameObject>(self);
}

// The component's game object; a missing one raises QuarnException.
Quarn::GameObject* GameObjectOfComponent(MonoObject* self)
{
    // Null comes back in two cases: quietly when self has no native component, and with an
    // exception when the component has no game object. Callers test for null in both.
    Quarn::Component* component = ScriptObjectToNative<Quarn::Component>(self);
    if (component == nullptr)
        return nullptr;
    Quarn::GameObject* gameObject = component->GetGameObjectPtr();
    if (gameObject == nullptr)
        RaiseQuarnException("%s", kNoGameObject);
    return gameObject;
}

// Shared by the property getters below. The null test lets them pass the result of GameObjectOf or
// GameObjectOfComponent straight in.
MonoObject* Shortcut(Quarn::GameObject* gameObject, int classID)
{
    return gameObject != nullptr ? ObjectToScriptObject(gameObject->QueryComponentByClassID(classID)) : nullptr;
}

// The tag of a defined tag name; an undefined one raises QuarnException and answers -1.
int TagOfName(MonoString* name)
{
    // Kept in a local because the name is needed twice, for the lookup and for the text of the
    // exception.
    const std::string tagName = ScriptStringToStdString(name);
    const int tag = StringToTag(tagName);
    if (tag == -1)
        RaiseQuarnException("Tag: %s is not defined!", tagName.c_str());
    return tag;
}

MonoString* TagNameOf(Quarn::GameObject* gameObject)
{
    if (gameObject == nullptr)
        return nullptr;
    const std::string& name = TagToString(static_cast<UInt32>(gameObject->GetTag()));
    // An empty name is how a tag number without a defined name shows up here. It raises an
    // exception, so a script does not receive an empty string as if it were a tag.
    if (name.empty())
    {
        RaiseQuarnException("GameObject has undefined tag!");
        return nullptr;
    }
    return StdStringToScriptString(name);
}

// The signature shared by ScriptingSendMessage, ScriptingSendMessageUpwards and
// ScriptingBroadcastMessage. It lets SendFromScript convert the receiver and the name in one place
// and take the way of delivery as an argument.
typedef bool (*MessageSender)(Quarn::GameObject&, const char*, MonoObject*);

// The receiver is converted before the name is looked at, so a bad receiver is dealt with even
// when the name is null. The sender's answer, whether some script had the method, is dropped.
void SendFromScript(MonoObject* self, MonoString* methodName, MonoObject* value, MessageSender send)
{
    Quarn::GameObject* gameObject = GameObjectOf(self);
    if (gameObject == nullptr)
        return;
    // A null name is a name that no script has.
    if (methodName != nullptr)
        send(*gameObject, ScriptStringToStdString(methodName).c_str(), value);
}

// The object is named by the ID it had before the add: the new component's
// Awake may have destroyed it.
void LogAddComponentFailure(const std::string& error, int gameObjectInstanceID)
{
    LogDebugMessageString(error, 0, __FILE__, __LINE__, kLog, gameObjectInstanceID);
}
} // namespace

// ---- What the calls do ----

MonoObject* GetComponentOfScriptType(Quarn::GameObject& gameObject, MonoReflectionType* type)
{
    // The callback answers false at once, so the search ends at the first match in component
    // order. Without a match the result stays null.
    Quarn::Component* result = nullptr;
    ForEachMatchingComponent(gameObject, MakeQuery(type), [&](Quarn::Component* component) {
        result = component;
        return false;
    });
    return ObjectToScriptObject(result);
}

// With typed set, the array's element class is the requested type, so managed code can cast it to
// an array of that type; otherwise it is an array of Component. Null means the type could not be
// resolved. A known type without matches, including an engine class that has no native class,
// gives an empty array.
MonoArray* GetComponentsOfScriptType(Quarn::GameObject& gameObject, MonoReflectionType* type, bool typed)
{
    const ComponentQuery query = MakeQuery(type);
    if (query.klass == nullptr)
        return nullptr;
    std::vector<MonoObject*> found;
    ForEachMatchingComponent(gameObject, query, [&](Quarn::Component* component) {
        found.push_back(ObjectToScriptObject(component));
        return true;
    });
    return NewObjectArray(typed ? query.klass : ClassOfClassID(Quarn::Component::GetClassIDStatic()), found);
}

// Native component classes are tried first and win over a script of the same name. A name that
// belongs to a native class which is not a component falls through to the scripts.
MonoObject* GetComponentByNameFromScript(Quarn::GameObject& gameObject, const std::string& name)
{
    const int classID = Object::StringToClassID(name);
    if (classID != -1 && Object::IsDerivedFromClassID(classID, Quarn::Component::GetClassIDStatic()))
        return ObjectToScriptObject(gameObject.QueryComponentByClassID(classID));

    MonoManager* manager = GetMonoManagerPtr();
    MonoScript* script = manager != nullptr ? manager->FindScriptByName(name) : nullptr;
    MonoClass* scriptClass = script != nullptr ? script->GetClass() : nullptr;
    if (scriptClass == nullptr)
        return nullptr;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        if (!Object::IsDerivedFromClassID(gameObject.GetComponentClassIDAtIndex(i), kMonoBehaviourClassID))
            continue;
        // The actual managed instance is tested and returned directly, so a behaviour without one
        // is passed over. Interfaces are not considered here, unlike in the lookup by type,
        // because the name was already resolved to a concrete script class.
        MonoBehaviour* behaviour = AsMonoBehaviour(gameObject.GetComponentPtrAtIndex(i));
        MonoObject* instance = behaviour != nullptr ? behaviour->GetInstance() : nullptr;
        if (instance != nullptr && mono_class_is_subclass_of(mono_object_get_class(instance), scriptClass, false))
            return instance;
    }
    return nullptr;
}

// An engine class is added by its native ID alone. A script type is added as a MonoBehaviour
// together with the script object that names its class, so classID is replaced for that case.
// Failure is logged and answered with null, not raised as an exception.
MonoObject* AddComponentWithScriptType(Quarn::GameObject& gameObject, MonoReflectionType* type)
{
    const ComponentQuery query = MakeQuery(type);
    if (query.klass == nullptr)
        return nullptr;
    int classID = query.classID;
    Object* script = nullptr;
    if (!query.engineClass)
    {
        MonoManager* manager = GetMonoManagerPtr();
        // An existing script object for the class is reused; a new one is made only if the manager
        // knows none or there is no manager.
        script = manager != nullptr ? manager->FindScriptByClass(query.klass) : nullptr;
        if (script == nullptr)
            script = CreateMonoScriptForClass(query.klass);
        classID = kMonoBehaviourClassID;
    }
    else if (classID == -1)
    {
        // A class of the engine assembly without a native class: nothing to add.
        return nullptr;
    }
    std::string error;
    const int gameObjectInstanceID = gameObject.GetInstanceID();
    Quarn::Component* component = AddComponent(gameObject, classID, script, error);
    if (component == nullptr)
    {
        LogAddComponentFailure(error, gameObjectInstanceID);
        return nullptr;
    }
    return ObjectToScriptObject(component);
}

// Answers true if at least one script had the method. An inactive game object receives nothing.
// Whether a single behaviour is enabled is not tested here. Scripts added by a receiver during the
// send are not in the list and don't get this message.
bool ScriptingSendMessage(Quarn::GameObject& gameObject, const char* methodName, MonoObject* value)
{
    if (!gameObject.IsActive())
        return false;
    std::vector<int> scripts;
    CollectScriptIDs(gameObject, scripts);
    bool called = false;
    for (int instanceID : scripts)
    {
        // Looked up again for each ID, because an earlier receiver may have destroyed this
        // behaviour. The pointer and the managed instance are both tested before the method is
        // searched for.
        MonoBehaviour* behaviour = AsMonoBehaviour(Object::IDToPointer(instanceID));
        MonoMethod* method = behaviour != nullptr && behaviour->IsInstanceAlive() ? behaviour->FindMethod(methodName) : nullptr;
        if (method == nullptr)
            continue;
        called = true;
        behaviour->InvokeMethodOrCoroutine(method, GetCompiledMethodCode(method), value);
    }
    return called;
}

// Sends to the game object first and then to each ancestor up to the root: for C under B under A
// the order is C, B, A. The chain is fixed before the first call, so a receiver that changes
// parents does not alter who is asked. An inactive link is skipped without ending the chain.
bool ScriptingSendMessageUpwards(Quarn::GameObject& gameObject, const char* methodName, MonoObject* value)
{
    std::vector<int> chain;
    for (Transform* transform = gameObject.QueryComponent<Transform>(); transform != nullptr; transform = transform->GetParent())
    {
        if (transform->GetGameObjectPtr() != nullptr)
            chain.push_back(transform->GetGameObject().GetInstanceID());
    }
    // Without a Transform the walk above finds nothing, so the game object itself is added to
    // still get the message.
    if (chain.empty())
        chain.push_back(gameObject.GetInstanceID());
    bool called = false;
    // The |= matters: it evaluates the call each time. Written as called || Send..., the loop
    // would stop delivering after the first game object that had the method.
    for (int instanceID : chain)
        called |= SendToGameObjectWithID(instanceID, methodName, value);
    return called;
}

// Each game object in the collected list is tested for being active on its own when its turn
// comes, so an inactive one is skipped while the rest of the list is still served.
bool ScriptingBroadcastMessage(Quarn::GameObject& gameObject, const char* methodName, MonoObject* value)
{
    std::vector<int> hierarchy;
    CollectHierarchyIDs(gameObject, hierarchy);
    bool called = false;
    for (int instanceID : hierarchy)
        called |= SendToGameObjectWithID(instanceID, methodName, value);
    return called;
}

// Several objects can share a path; the first in the range that fits the type wins. An object fits
// by its own managed class, interfaces included. If it does not and it is a game object, its
// components are searched, so asking for a component type at the path of a game object returns
// that component.
MonoObject* LoadResourceFromScript(const std::string& path, MonoReflectionType* type)
{
    if (type == nullptr)
    {
        RaiseNullExceptionEmpty();
        return nullptr;
    }
    MonoClass* klass = ScriptTypeToClass(type);
    ResourceManager* resources = GetResourceManager();
    if (klass == nullptr || resources == nullptr)
        return nullptr;
    const ResourceManager::Range range = resources->GetPathRange(path);
    for (ResourceManager::Container::const_iterator it = range.first; it != range.second; ++it)
    {
        Object* object = it->second.Resolve();
        // An entry that can't be resolved does not end the search, since a later one under the
        // same path may still fit.
        if (object == nullptr)
            continue;
        MonoObject* wrapper = ObjectToScriptObject(object);
        if (wrapper != nullptr && mono_class_is_subclass_of(mono_object_get_class(wrapper), klass, true))
            return wrapper;
        if (object->IsDerivedFrom(Quarn::GameObject::GetClassIDStatic()))
        {
            if (MonoObject* component = GetComponentOfScriptType(*static_cast<Quarn::GameObject*>(object), type))
                return component;
        }
    }
    return nullptr;
}

Quarn::GameObject* CreatePrimitive(int type)
{
    struct Primitive
    {
        const char* name;
        const char* collider;
        const char* mesh;
    };
    // The row number is the type value passed in from managed code, so the order of rows must not
    // change: 0 is the sphere, 3 the cube and 4 the plane. A value of 5 or a negative one fails
    // the range test and gives null. The cylinder shares the capsule's collider class.
    static const Primitive kPrimitives[] = {
        { "Sphere", "SphereCollider", "New-Sphere.fbx" },
        { "Capsule", "CapsuleCollider", "New-Capsule.fbx" },
        { "Cylinder", "CapsuleCollider", "New-Cylinder.fbx" },
        { "Cube", "BoxCollider", "Cube.fbx" },
        { "Plane", "MeshCollider", "New-Plane.fbx" },
    };
    if (type < 0 || type >= static_cast<int>(std::size(kPrimitives)))
        return nullptr;
    const Primitive& primitive = kPrimitives[type];
    Quarn::GameObject* gameObject = CreateGameObjectWithComponents(primitive.name, { "Transform", "MeshFilter", primitive.collider, "MeshRenderer" });
    if (gameObject == nullptr)
        return nullptr;
    // The mesh must be set before the collider is reset below, as the reset is what fits the
    // collider to it.
    if (MeshFilter* filter = gameObject->QueryComponent<MeshFilter>())
        filter->SetSharedMesh(PPtr<Mesh>(GetBuiltinMesh(primitive.mesh)));
    // The collider was fitted when added, before there was a mesh to fit to.
    if (Quarn::Component* collider = gameObject->QueryComponentByClassID(Collider::GetClassIDStatic()))
        ResetObjectToDefaults(*collider);
    if (Renderer* renderer = gameObject->QueryComponent<Renderer>())
        renderer->SetMaterial(PPtr<Quarn::Material>(GetBuiltinMaterial("Default-Diffuse.mat")), 0);
    return gameObject;
}

// ---- GameObject ----

void GameObject_Internal_CreateGameObject(MonoObject* mono, MonoString* name)
{
    // The managed object already exists when this runs; the call creates its native half and ties
    // the two together. If creation fails, the managed object stays unbound.
    if (Quarn::GameObject* gameObject = CreateGameObjectFromScripting(name))
        BindScriptObject(mono, gameObject);
}

MonoObject* GameObject_CreatePrimitive(int type)
{
    return ObjectToScriptObject(CreatePrimitive(type));
}

MonoObject* GameObject_GetComponent(MonoObject* self, MonoReflectionType* type)
{
    Quarn::GameObject* gameObject = GameObjectOf(self);
    return gameObject != nullptr ? GetComponentOfScriptType(*gameObject, type) : nullptr;
}

MonoObject* GameObject_GetComponentByName(MonoObject* self, MonoString* type)
{
    Quarn::GameObject* gameObject = GameObjectOf(self);
    return gameObject != nullptr ? GetComponentByNameFromScript(*gameObject, ScriptStringToStdString(type)) : nullptr;
}

ScriptingBool GameObject_get_isStatic(MonoObject* self)
{
    GameObjectOf(self);
    return false;
}

void GameObject_set_isStatic(MonoObject* self, ScriptingBool /*value*/)
{
    GameObjectOf(self);
}

MonoArray* GameObject_GetComponents(MonoObject* self, MonoReflectionType* type)
{
    Quarn::GameObject* gameObject = GameObjectOf(self);
    return gameObject != nullptr ? GetComponentsOfScriptType(*gameObject, type, false) : nullptr;
}

MonoObject* GameObject_GetComponentsWithCorrectReturnType(MonoObject* self, MonoReflectionType* type)
{
    Quarn::GameObject* gameObject = GameObjectOf(self);
    // The cast is valid because a Mono array starts with the object header. The managed side gets
    // a plain object and can cast it to an array of the requested type.
    return gameObject != nullptr ? reinterpret_cast<MonoObject*>(GetComponentsOfScriptType(*gameObject, type, true)) : nullptr;
}

MonoObject* GameObject_get_transform(MonoObject* self) { return Shortcut(GameObjectOf(self), kTransformClassID); }
MonoObject* GameObject_get_rigidbody(MonoObject* self) { return Shortcut(GameObjectOf(self), kRigidbodyClassID); }
MonoObject* GameObject_get_camera(MonoObject* self) { return Shortcut(GameObjectOf(self), kCameraClassID); }
MonoObject* GameObject_get_light(MonoObject* self) { return Shortcut(GameObjectOf(self), kLightClassID); }
MonoObject* GameObject_get_animation(MonoObject* self) { return Shortcut(GameObjectOf(self), kAnimationClassID); }
MonoObject* GameObject_get_constantForce(MonoObject* self) { return Shortcut(GameObjectOf(self), kConstantForceClassID); }
MonoObject* GameObject_get_renderer(MonoObject* self) { return Shortcut(GameObjectOf(self), kRendererClassID); }
MonoObject* GameObject_get_audio(MonoObject* self) { return Shortcut(GameObjectOf(self), kAudioSourceClassID); }
MonoObject* GameObject_get_guiText(MonoObject* self) { return Shortcut(GameObjectOf(self), kGUITextClassID); }
MonoObject* GameObject_get_networkView(MonoObject* self) { return Shortcut(GameObjectOf(self), kNetworkViewClassID); }
MonoObject* GameObject_get_guiElement(MonoObject* self) { return Shortcut(GameObjectOf(self), kGUIElementClassID); }
MonoObject* GameObject_get_guiTexture(MonoObject* self) { return Shortcut(GameObjectOf(self), kGUITextureClassID); }
MonoObject* GameObject_get_collider(MonoObject* self) { return Shortcut(GameObjectOf(self), kColliderClassID); }
MonoObject* GameObject_get_hingeJoint(MonoObject* self) { return Shortcut(GameObjectOf(self), kHingeJointClassID); }
MonoObject* GameObject_get_particleEmitter(MonoObject* self) { return Shortcut(GameObjectOf(self), kParticleEmitterClassID); }

int GameObject_get_layer(MonoObject* self)
{
    Quarn::GameObject* gameObject = GameObjectOf(self);
    // Without a native game object the answer is 0, which a caller can't tell from an object that
    // really is on layer 0.
    return gameObject != nullptr ? gameObject->GetLayer() : 0;
}

void GameObject_set_layer(MonoObject* self, int value)
{
    if (Quarn::GameObject* gameObject = GameObjectOf(self))
        gameObject->SetLayer(value);
}

ScriptingBool GameObject_get_active(MonoObject* self)
{
    Quarn::GameObject* gameObject = GameObjectOf(self);
    return gameObject != nullptr && gameObject->IsActive();
}

void GameObject_set_active(MonoObject* self, ScriptingBool value)
{
    Quarn::GameObject* gameObject = GameObjectOf(self);
    if (gameObject == nullptr)
        return;
    if (value != 0)
        gameObject->Activate();
    else
        gameObject->Deactivate(kNormalDeactivate);
}

MonoString* GameObject_get_tag(MonoObject* self)
{
    return TagNameOf(GameObjectOf(self));
}

void GameObject_set_tag(MonoObject* self, MonoString* value)
{
    // The name is resolved before the receiver, so an undefined tag raises its exception first and
    // the object keeps the tag it had.
    const int tag = TagOfName(value);
    if (tag == -1)
        return;
    if (Quarn::GameObject* gameObject = GameObjectOf(self))
        gameObject->SetTag(static_cast<UInt32>(tag));
}

ScriptingBool GameObject_CompareTag(MonoObject* self, MonoString* tag)
{
    // Comparing with an undefined tag raises an exception and is not merely false, so a misspelt
    // name shows up at once.
    const int number = TagOfName(tag);
    if (number == -1)
        return false;
    Quarn::GameObject* gameObject = GameObjectOf(self);
    return gameObject != nullptr && gameObject->GetTag() == number;
}

MonoObject* GameObject_FindGameObjectWithTag(MonoString* tag)
{
    const int number = TagOfName(tag);
    return number != -1 ? ObjectToScriptObject(FindGameObjectWithTag(number)) : nullptr;
}

MonoArray* GameObject_FindGameObjectsWithTag(MonoString* tag)
{
    const int number = TagOfName(tag);
    // An undefined tag gives null after the exception is raised. A defined tag that no found
    // object bears gives an empty array instead.
    if (number == -1)
        return nullptr;
    // Kept between calls so a steady search allocates nothing native.
    static std::vector<Quarn::GameObject*> found;
    // Clearing drops the previous call's pointers but keeps the vector's capacity, which is what
    // makes the reuse pay off.
    found.clear();
    FindGameObjectsWithTag(number, found);
    std::vector<MonoObject*> wrappers;
    wrappers.reserve(found.size());
    for (Quarn::GameObject* gameObject : found)
        wrappers.push_back(ObjectToScriptObject(gameObject));
    return NewObjectArray(ClassOfClassID(Quarn::GameObject::GetClassIDStatic()), wrappers);
}

void GameObject_SendMessageUpwards(MonoObject* self, MonoString* methodName, MonoObject* value, int /*options*/)
{
    SendFromScript(self, methodName, value, &ScriptingSendMessageUpwards);
}

void GameObject_SendMessage(MonoObject* self, MonoString* methodName, MonoObject* value, int /*options*/)
{
    SendFromScript(self, methodName, value, &ScriptingSendMessage);
}

void GameObject_BroadcastMessage(MonoObject* self, MonoString* methodName, MonoObject* value, int /*options*/)
{
    SendFromScript(self, methodName, value, &ScriptingBroadcastMessage);
}

MonoObject* GameObject_AddComponent(MonoObject* self, MonoString* className)
{
    Quarn::GameObject* gameObject = GameObjectOf(self);
    if (gameObject == nullptr)
        return nullptr;
    std::string error;
    // Read before the add, because the game object may be gone by the time a failure is logged.
    const int gameObjectInstanceID = gameObject->GetInstanceID();
    Quarn::Component* component = AddComponentByName(*gameObject, ScriptStringToStdString(className), error);
    if (component == nullptr)
    {
        LogAddComponentFailure(error, gameObjectInstanceID);
        return nullptr;
    }
    return ObjectToScriptObject(component);
}

MonoObject* GameObject_Internal_AddComponentWithType(MonoObject* self, MonoReflectionType* componentType)
{
    Quarn::GameObject* gameObject = GameObjectOf(self);
    return gameObject != nullptr ? AddComponentWithScriptType(*gameObject, componentType) : nullptr;
}

void GameObject_PlayAnimation(MonoObject* /*self*/, MonoObject* /*animation*/)
{
    // Nothing is played. The call remains so that scripts using it get a message naming the
    // replacement.
    ErrorString("gameObject.PlayAnimation(); is not supported anymore. Use animation.Play();");
}

void GameObject_StopAnimation(MonoObject* /*self*/)
{
    ErrorString("gameObject.StopAnimation(); is not supported anymore. Use animation.Stop();");
}

MonoObject* GameObject_Find(MonoString* name)
{
    // The argument is treated as a path through the hierarchy, and the search runs over active
    // transforms. No match gives null without an exception.
    Transform* found = FindActiveTransformWithPath(ScriptStringToStdString(name).c_str());
    return found != nullptr ? ObjectToScriptObject(found->GetGameObjectPtr()) : nullptr;
}

// ---- Component ----

MonoObject* Component_get_transform(MonoObject* self) { return Shortcut(GameObjectOfComponent(self), kTransformClassID); }
// These getters look on the game object that the component is attached to. Unlike the GameObject
// versions above, they raise an exception when there is none.
MonoObject* Component_get_rigidbody(MonoObject* self) { return Shortcut(GameObjectOfComponent(self), kRigidbodyClassID); }
MonoObject* Component_get_camera(MonoObject* self) { return Shortcut(GameObjectOfComponent(self), kCameraClassID); }
MonoObject* Component_get_light(MonoObject* self) { return Shortcut(GameObjectOfComponent(self), kLightClassID); }
MonoObject* Component_get_animation(MonoObject* self) { return Shortcut(GameObjectOfComponent(self), kAnimationClassID); }
MonoObject* Component_get_renderer(MonoObject* self) { return Shortcut(GameObjectOfComponent(self), kRendererClassID); }
MonoObject* Component_get_audio(MonoObject* self) { return Shortcut(GameObjectOfComponent(self), kAudioSourceClassID); }
MonoObject* Component_get_guiText(MonoObject* self) { return Shortcut(GameObjectOfComponent(self), kGUITextClassID); }
MonoObject* Component_get_guiTexture(MonoObject* self) { return Shortcut(GameObjectOfComponent(self), kGUITextureClassID); }

MonoObject* Component_get_gameObject(MonoObject* self)
{
    Quarn::Component* component = ScriptObjectToNative<Quarn::Component>(self);
    // Does not go through GameObjectOfComponent, so asking an unattached component for its game
    // object raises no exception here, while its other shortcuts do.
    return component != nullptr ? ObjectToScriptObject(component->GetGameObjectPtr()) : nullptr;
}

MonoObject* Component_GetComponent(MonoObject* self, MonoReflectionType* type)
{
    Quarn::GameObject* gameObject = GameObjectOfComponent(self);
    return gameObject != nullptr ? GetComponentOfScriptType(*gameObject, type) : nullptr;
}

MonoArray* Component_GetComponents(MonoObject* self, MonoReflectionType* type)
{
    Quarn::GameObject* gameObject = GameObjectOfComponent(self);
    return gameObject != nullptr ? GetComponentsOfScriptType(*gameObject, type, false) : nullptr;
}

MonoString* Component_get_tag(MonoObject* self)
{
    // Can raise for two reasons: the component is unattached, or the tag number of its game object
    // has no name.
    Quarn::GameObject* gameObject = GameObjectOfComponent(self);
    return gameObject != nullptr ? TagNameOf(gameObject) : nullptr;
}

// ---- Behaviour, LayerMask, Resources ----

ScriptingBool Behaviour_get_enabled(MonoObject* self)
{
    Behaviour* behaviour = ScriptObjectToNative<Behaviour>(self);
    return behaviour != nullptr && behaviour->GetEnabled();
}

void Behaviour_set_enabled(MonoObject* self, ScriptingBool value)
{
    if (Behaviour* behaviour = ScriptObjectToNative<Behaviour>(self))
        behaviour->SetEnabled(value != 0);
}

int LayerMask_NameToLayer(MonoString* layerName)
{
    return LayerNameToIndex(ScriptStringToStdString(layerName));
}

MonoObject* Resources_Load(MonoString* path, MonoReflectionType* systemTypeInstance)
{
    return LoadResourceFromScript(ScriptStringToStdString(path), systemTypeInstance);
}

MonoArray* Resources_FindObjectsOfTypeAll(MonoReflectionType* type)
{
    return FindAllObjectsOfType(type, kFindAllLoadedObjects);
}
