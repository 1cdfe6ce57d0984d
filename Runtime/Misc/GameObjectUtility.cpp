/*
 * Adds components to game objects, removes them and destroys objects, keeping the rules about
 * which component needs which. The rules sit in one shared table, filled on first use from the
 * rows below and read by both the adding and the removing side. An add checks the class, adds its
 * requirements by recursion, then produces the component and wakes it; a removal is refused while
 * another component depends on the one to go. Scripts are reached only through the hooks, which
 * may be null. Since scripts can run in the middle of an operation and destroy objects, instance
 * IDs are looked up again before pointers are used further.
 */
#include "Runtime/Misc/GameObjectUtility.h"

#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/StartupSteps.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>

namespace
{
const char* const kDestroyedTwice = "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.";

// Keyed by class ID. Each requirement list is sorted and free of duplicates, which the binary
// search in CanRemoveComponent relies on.
struct ComponentRequirementTable
{
    std::map<int, std::vector<int>> requirements;
    std::map<int, bool> allowsMultiple;
    bool built = false;
};

ComponentRequirementTable& GetTable()
{
    // Never destroyed: an engine cleaned up from a static object's destructor
    // at exit still reaches it (ClassRegistration.h).
    static ComponentRequirementTable* const table = new ComponentRequirementTable();
    return *table;
}

// The table is made from the class registry of one engine start; the next
// start (whose classes may differ) makes it again.
void ForgetRequirementTable()
{
    GetTable().requirements.clear();
    GetTable().allowsMultiple.clear();
}

// Each row is a class and the class it requires. RegisterComponentRequirement extends a row to the
// derived classes, so the "Collider" row also covers the classes derived from it.
const char* const kRequirementRows[][2] = {
    { "Renderer", "Transform" },
    { "MeshFilter", "Transform" },
    { "ParticleAnimator", "Transform" },
    { "EllipsoidParticleEmitter", "Transform" },
    { "WorldParticleCollider", "Transform" },
    { "Camera", "Transform" },
    { "Light", "Transform" },
    { "Rigidbody", "Transform" },
    { "GUIElement", "Transform" },
    { "AudioSource", "Transform" },
    { "AudioListener", "Transform" },
    { "AudioReverbZone", "Transform" },
    { "AudioLowPassFilter", "AudioBehaviour" },
    { "AudioEchoFilter", "AudioBehaviour" },
    { "AudioDistortionFilter", "AudioBehaviour" },
    { "AudioReverbFilter", "AudioBehaviour" },
    { "AudioHighPassFilter", "AudioBehaviour" },
    { "AudioChorusFilter", "AudioBehaviour" },
    { "TextMesh", "Transform" },
    { "Collider", "Transform" },
    { "Joint", "Rigidbody" },
    { "RenderLayer", "Camera" },
    { "ConstantForce", "Rigidbody" },
    { "Halo", "Transform" },
};

// Unlike the requirements, this permission is stored for the named class alone and does not pass
// to derived classes.
const char* const kAllowsMultiple[] = {
    "HingeJoint", "FixedJoint", "CharacterJoint", "ConfigurableJoint", "AudioSource", "Skybox", "MonoBehaviour", "NetworkView",
};

bool IsScriptBehaviour(const Object& object)
{
    return object.IsDerivedFrom(kMonoBehaviourClassID);
}

// The managed class of a script behaviour's script, or null.
MonoClass* GetScriptClassOf(Quarn::Component& component)
{
    const ScriptComponentHooks* hooks = GetScriptComponentHooks();
    if (hooks == nullptr || !IsScriptBehaviour(component))
        return nullptr;
    return hooks->getBehaviourScriptClass(component);
}

// Adds what a script's class requires; a requirement that cannot be added is
// logged and the script behaviour is added all the same.
void AddScriptRequirements(Quarn::GameObject& gameObject, const ScriptComponentHooks& hooks, MonoClass* scriptClass)
{
    std::vector<MonoClass*> required;
    hooks.getRequiredComponentClasses(scriptClass, required);
    const int gameObjectID = gameObject.GetInstanceID();
    for (MonoClass* klass : required)
    {
        // Adding the previous requirement may have run scripts that destroyed the game object. The
        // ID was taken before the loop, so this test compares addresses without reading through
        // the reference.
        if (Object::IDToPointer(gameObjectID) != &gameObject)
            return;
        if (klass == nullptr)
            continue;
        bool present = false;
        for (int i = 0; i < gameObject.GetComponentCount() && !present; ++i)
        {
            Quarn::Component* component = gameObject.GetComponentPtrAtIndex(i);
            present = component != nullptr && IsComponentOfScriptClass(*component, klass);
        }
        if (present)
            continue;

        int classID = -1;
        Object* requiredScript = nullptr;
        const char* nameSpace = hooks.getClassNamespace(klass);
        const int engineClass = Object::StringToClassID(hooks.getClassName(klass));
        // The name alone does not decide: a class called Light counts as the engine's only when
        // its namespace matches and the engine class is a component. A user's own Light in another
        // namespace is looked up as a script instead.
        if (nameSpace != nullptr && StrICmp(nameSpace, "QuarnEngine") == 0 && engineClass != -1 && Object::IsDerivedFromClassID(engineClass, Quarn::Component::GetClassIDStatic()))
            classID = engineClass;
        else
        {
            requiredScript = hooks.findScriptByClass(klass);
            if (requiredScript == nullptr)
                continue;
            classID = kMonoBehaviourClassID;
        }

        std::string error;
        // CanAddComponent goes first because, for an abstract class, its message lists the
        // concrete classes to choose from. The add may come back to this function when the
        // required class is itself a script with requirements.
        if (!CanAddComponent(gameObject, classID, error) || AddComponent(gameObject, classID, requiredScript, error) == nullptr)
            ErrorString(error);
    }
}

// The refusal of a script that cannot be attached, or an empty string.
std::string CheckScript(Object* script, const ScriptComponentHooks* hooks, ScriptDescription& description)
{
    if (script == nullptr || hooks == nullptr)
        return "Can't add script behaviour because the script couldn't be found.";
    // The caller's description is filled here and used again after the check, for the script class
    // whose requirements are added.
    hooks->describeScript(*script, description);
    const char* name = script->GetName();
    if (description.kind == kScriptClassNotFound)
        return Format("Can't add script behaviour %s. The scripts file name does not match the name of the class defined in the script!", name);
    if (description.kind != kScriptIsBehaviour)
    {
        // The editor test precedes the remaining kinds, so an editor script that is also abstract
        // or not yet compiled is reported as an editor script.
        if (description.isEditorScript)
            return Format("Can't add script behaviour %s because it is an editor script. To attach a script it needs to be outside the 'Editor' folder.", name);
        if (description.kind == kScriptNotCompiledYet)
            return Format("Script %s has not finished compilation yet. Please wait until compilation of the script has finished and try again.", name);
        if (description.kind == kScriptIsAbstract)
        {
            if (description.isInterface)
                return Format("Can't add script behaviour %s. The script can't be an interface!", name);
            return Format("Can't add script behaviour %s. The script class can't be abstract!", name);
        }
        return Format("Can't add script behaviour %s. The script needs to derive from MonoBehaviour!", name);
    }
    // With this last refusal, an empty result guarantees a script class that is not null.
    if (description.scriptClass == nullptr)
        return Format("Can't add script behaviour '%s'. The script needs to derive from MonoBehaviour!", name);
    return std::string();
}
} // namespace

// ---- The requirement table ----

void BuildComponentRequirementTable()
{
    ComponentRequirementTable& table = GetTable();
    if (!BeginStartupStep(table.built, &ForgetRequirementTable))
        return;
    // Clearing first means the build starts from the rows alone; pairs registered before it do not
    // survive.
    ForgetRequirementTable();
    for (const auto& row : kRequirementRows)
        RegisterComponentRequirement(row[0], row[1]);
    for (const char* name : kAllowsMultiple)
    {
        const int classID = Object::StringToClassID(name);
        if (classID != -1)
            table.allowsMultiple[classID] = true;
    }
}

// Records the requirement for the class and for each class derived from it, abstract ones
// included. A name the class registry does not know makes the whole pair a no-op, so a row may
// name a class that is absent from this engine.
void RegisterComponentRequirement(const char* className, const char* requiredClassName)
{
    const int classID = Object::StringToClassID(className);
    const int required = Object::StringToClassID(requiredClassName);
    if (classID == -1 || required == -1)
        return;
    std::vector<int> classes;
    Object::FindAllDerivedClasses(classID, &classes, false);
    classes.push_back(classID);
    for (int affected : classes)
    {
        std::vector<int>& list = GetTable().requirements[affected];
        // The insertion point keeps the list sorted: 5 put into {2, 9} lands before the 9 and
        // gives {2, 5, 9}, while a second 9 is found at that point and dropped.
        std::vector<int>::iterator at = std::lower_bound(list.begin(), list.end(), required);
        if (at == list.end() || *at != required)
            list.insert(at, required);
    }
}

const std::vector<int>& GetRequiredComponents(int classID)
{
    BuildComponentRequirementTable();
    // The lookup creates an empty list for a class without requirements, so there is a list to
    // refer to in either case. Map entries stay in place when others are added; the reference ends
    // when the table is cleared.
    return GetTable().requirements[classID];
}

bool ComponentAllowsMultiple(int classID)
{
    BuildComponentRequirementTable();
    const std::map<int, bool>& allows = GetTable().allowsMultiple;
    // A class without an entry may be present only once.
    std::map<int, bool>::const_iterator found = allows.find(classID);
    return found != allows.end() && found->second;
}

// ---- Adding ----

bool CanAddComponent(Quarn::GameObject& gameObject, int classID, std::string& error)
{
    // Refuses abstract classes only. An unknown ID passes, as does a class that is already
    // present; those cases are left to AddComponent. The error is written only on refusal, with
    // the concrete classes joined as in "'A' or 'B'".
    const RTTI* rtti = Object::ClassIDToRTTI(classID);
    if (rtti == nullptr || !rtti->isAbstract)
        return true;
    std::vector<int> concrete;
    Object::FindAllDerivedClasses(classID, &concrete, true);
    std::string list;
    for (int derived : concrete)
    {
        if (!list.empty())
            list += " or ";
        list += "'" + Object::ClassIDToString(derived) + "'";
    }
    error = Format("Adding component failed. Add required component of type %s to the game object '%s' first.", list.c_str(), gameObject.GetName());
    return false;
}

// Checks the class and the one-per-object rule, then adds the missing requirements, and only then
// produces the component itself. Requirements that were added stay on the game object when a later
// check refuses the component.
Quarn::Component* AddComponent(Quarn::GameObject& gameObject, int classID, Object* script, std::string& error)
{
    const std::string& className = Object::ClassIDToString(classID);
    if (!Object::IsDerivedFromClassID(classID, Quarn::Component::GetClassIDStatic()))
    {
        error = Format("Can't add component because '%s' is not derived from Component.", className.c_str());
        return nullptr;
    }
    // Derived components count too, so one of a subclass also blocks adding its base class, unless
    // the base class itself is on the list of those allowed more than once.
    if (gameObject.CountDerivedComponents(classID) > 0 && !ComponentAllowsMultiple(classID))
    {
        error = Format("Can't add component '%s' to %s because such a component is already added to the game object!", className.c_str(), gameObject.GetName());
        return nullptr;
    }

    // A requirement is met by any component derived from it; adding it adds
    // its own requirements first.
    const int gameObjectID = gameObject.GetInstanceID();
    // A copy, so the loop does not depend on the table's own list while the adds below run other
    // code.
    const std::vector<int> required = GetRequiredComponents(classID);
    for (int requiredClass : required)
    {
        if (Object::IDToPointer(gameObjectID) != &gameObject)
            break;
        if (gameObject.CountDerivedComponents(requiredClass) > 0)
            continue;
        std::string requiredError;
        // The recursion goes from the deepest requirement up. Adding ConstantForce to an object
        // that has neither first asks for Rigidbody, whose own call asks for Transform, so they
        // arrive as Transform, Rigidbody, ConstantForce.
        if (!CanAddComponent(gameObject, requiredClass, requiredError) || AddComponent(gameObject, requiredClass, nullptr, requiredError) == nullptr)
        {
            ErrorString(requiredError);
            return nullptr;
        }
    }

    if (classID == kMonoBehaviourClassID)
    {
        const ScriptComponentHooks* hooks = GetScriptComponentHooks();
        ScriptDescription description;
        const std::string refusal = CheckScript(script, hooks, description);
        if (!refusal.empty())
        {
            error = refusal;
            return nullptr;
        }
        // CheckScript refuses null hooks and a null script class, so both can be used here without
        // another test.
        AddScriptRequirements(gameObject, *hooks, description.scriptClass);
    }

    // A required script's Awake may have destroyed the game object.
    if (Object::IDToPointer(gameObjectID) != &gameObject)
    {
        error = Format("Can't add component '%s': its game object was destroyed while its required components were added.", className.c_str());
        return nullptr;
    }

    // Callers such as AddComponentByName come here without asking CanAddComponent, so an abstract
    // class has to be stopped before it is produced.
    const RTTI* rtti = Object::ClassIDToRTTI(classID);
    if (rtti != nullptr && rtti->isAbstract)
    {
        error = Format("Cannot add component of type '%s' because it is abstract. Add component of type that is derived from '%s' instead.", className.c_str(), className.c_str());
        return nullptr;
    }
    return AddComponentUnchecked(gameObject, classID, script, error);
}

// Produces the component, attaches it, sets its script and wakes it, without checking requirements
// or duplicates; AddComponent does that beforehand. On success the component is alive and awake;
// otherwise the result is null with the error set.
Quarn::Component* AddComponentUnchecked(Quarn::GameObject& gameObject, int classID, Object* script, std::string& error)
{
    Object* produced = Object::Produce(classID);
    if (produced == nullptr || !produced->IsDerivedFrom(Quarn::Component::GetClassIDStatic()))
    {
        DeleteObjectLowLevel(produced);
        error = Format("Can't add component because the component '%s' can't be produced.", Object::ClassIDToString(classID).c_str());
        return nullptr;
    }
    Quarn::Component* component = static_cast<Quarn::Component*>(produced);
    component->SetDefaults();
    // From here on scripts run (the behaviour joins the managers when its
    // script is set, then Reset and Awake), and any of them may destroy the
    // component or its game object at once: the add then answers null
    // rather than a freed component.
    const int instanceID = component->GetInstanceID();
    // The text for a failure is put together now, while the component and the game object are
    // known to exist, since neither may be readable once scripts have run.
    std::string description = Object::ClassIDToString(classID);
    const ScriptComponentHooks* scriptHooks = GetScriptComponentHooks();
    if (script != nullptr && scriptHooks != nullptr)
    {
        ScriptDescription scriptDescription;
        scriptHooks->describeScript(*script, scriptDescription);
        if (!scriptDescription.fullClassName.empty())
            description = scriptDescription.fullClassName + " (Script)";
    }
    // The open quotes are closed by the message below: Light on an object named Lamp becomes
    // "Adding 'Light' to 'Lamp': the component was destroyed by its own Awake."
    description += "' to '" + std::string(gameObject.GetName());
    // Compares the address found under the ID with the old pointer and never reads through that
    // pointer, so it works on a freed component too. It has to follow each step that can run
    // scripts.
    const auto destroyed = [&] {
        if (Object::IDToPointer(instanceID) == component)
            return false;
        error = "Adding '" + description + "': the component was destroyed by its own Awake.";
        return true;
    };
    // The component is attached before its script is set and before it is fitted, so both steps
    // find it on its game object.
    gameObject.AddComponentInternal(component);
    if (destroyed())
        return nullptr;
    if (IsScriptBehaviour(*component))
    {
        if (const ScriptComponentHooks* hooks = GetScriptComponentHooks())
            hooks->setScript(*component, script);
        if (destroyed())
            return nullptr;
    }
    // The same order as in ResetObjectToDefaults: default values, fitting to the game object, then
    // Awake, which sees the result.
    component->SetDefaults();
    component->FitDefaultsToGameObject();
    if (destroyed())
        return nullptr;
    component->Awake(kAwakeCreatedAtRunTime);
    if (destroyed())
        return nullptr;
    return component;
}

// Tries the name as an engine class first and as a script second, so an engine component wins over
// a script of the same name. The namespace prefix is optional: "QuarnEngine.Light" and "Light"
// lead to the same class.
Quarn::Component* AddComponentByName(Quarn::GameObject& gameObject, const std::string& name, std::string& error)
{
    static const std::string kPrefix = "QuarnEngine.";
    const std::string stripped = name.compare(0, kPrefix.size(), kPrefix) == 0 ? name.substr(kPrefix.size()) : name;
    const int classID = Object::StringToClassID(stripped);
    if (classID != -1 && Object::IsDerivedFromClassID(classID, Quarn::Component::GetClassIDStatic()))
        return AddComponent(gameObject, classID, nullptr, error);

    // An engine class that is not a component gets here as well, so a script that shares its name
    // can still be found.
    if (const ScriptComponentHooks* hooks = GetScriptComponentHooks())
    {
        if (Object* script = hooks->findScriptByName(stripped.c_str()))
            return AddComponent(gameObject, kMonoBehaviourClassID, script, error);
    }

    // Nothing matched; the class ID tells an unknown name from an engine class that is not a
    // component.
    if (classID == -1)
        error = Format("Can't add component because class '%s' doesn't exist!", stripped.c_str());
    else
        error = Format("Can't add component because '%s' is not derived from Component.", stripped.c_str());
    return nullptr;
}

// A name that cannot be added is logged and the rest are still tried. Requirements are added along
// the way, so a name whose class was already brought in by an earlier one may be refused as a
// duplicate.
void AddComponentsByName(Quarn::GameObject& gameObject, std::initializer_list<const char*> names)
{
    std::string error;
    for (const char* name : names)
    {
        if (name == nullptr)
            continue;
        if (AddComponentByName(gameObject, name, error) == nullptr)
            ErrorString(error);
    }
}

Quarn::GameObject* CreateGameObjectWithComponents(const std::string& name, std::initializer_list<const char*> componentNames)
{
    Quarn::GameObject* gameObject = static_cast<Quarn::GameObject*>(Object::Produce(Quarn::GameObject::GetClassIDStatic()));
    if (gameObject == nullptr)
        return nullptr;
    gameObject->InitializeAfterCreation(name);
    // Failures are only logged, so the returned object may lack some of the components asked for.
    AddComponentsByName(*gameObject, componentNames);
    return gameObject;
}

Mesh* GetBuiltinMesh(const std::string& name)
{
    return GetBuiltinResource<Mesh>(name);
}

void ResetObjectToDefaults(Object& object)
{
    object.SetDefaults();
    object.FitDefaultsToGameObject();
    // Awake comes last so that it works on the reset values. It gets mode 0, not the
    // kAwakeCreatedAtRunTime a newly added component receives.
    object.Awake(0);
}

bool IsComponentOfScriptClass(Quarn::Component& component, MonoClass* klass)
{
    const ScriptComponentHooks* hooks = GetScriptComponentHooks();
    if (hooks == nullptr || klass == nullptr)
        return false;
    // A script behaviour is resolved through its script and an engine component through its class
    // ID. Both give a managed class, so one subclass test serves for either kind.
    MonoClass* componentClass = IsScriptBehaviour(component) ? hooks->getBehaviourScriptClass(component) : hooks->classIDToScriptClass(component.GetClassIDVirtual());
    return componentClass != nullptr && hooks->isSubclassOf(componentClass, klass);
}

// ---- Removing and destroying ----

bool CanRemoveComponent(Quarn::Component& component, std::string& error)
{
    Quarn::GameObject* gameObject = component.GetGameObjectPtr();
    // A component that is not attached gives false with the error left as it was;
    // DestroyObjectImmediately logs only a text that is not empty.
    if (gameObject == nullptr || gameObject->GetComponentIndex(&component) == -1)
        return false;
    const int classID = component.GetClassIDVirtual();
    if (classID == kTransformClassID)
    {
        error = "Can't destroy Transform component. If you want to destroy the game object please call 'Destroy' on the game object instead. Destroying the transform component is not allowed.";
        return false;
    }

    const ScriptComponentHooks* hooks = GetScriptComponentHooks();
    MonoClass* ownScriptClass = GetScriptClassOf(component);
    // Counts the component itself as well, so a value above 1 means another of the same kind stays
    // behind.
    int sameKind = 0;
    std::string dependents;
    const auto addDependent = [&](const std::string& name) {
        if (!dependents.empty())
            dependents += ", ";
        dependents += name;
    };
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        const int entryClass = gameObject->GetComponentClassIDAtIndex(i);
        const std::vector<int>& required = GetRequiredComponents(entryClass);
        if (std::binary_search(required.begin(), required.end(), classID))
            addDependent(Object::ClassIDToString(entryClass));

        // Only script entries need the component pointer; the others are judged by class ID alone.
        Quarn::Component* entry = entryClass == kMonoBehaviourClassID ? gameObject->GetComponentPtrAtIndex(i) : nullptr;
        MonoClass* entryScriptClass = entry != nullptr ? GetScriptClassOf(*entry) : nullptr;
        if (entryScriptClass != nullptr)
        {
            std::vector<MonoClass*> scriptRequired;
            hooks->getRequiredComponentClasses(entryScriptClass, scriptRequired);
            for (MonoClass* klass : scriptRequired)
            {
                if (klass != nullptr && IsComponentOfScriptClass(component, klass))
                    addDependent(std::string(hooks->getClassName(entryScriptClass)) + " (Script)");
            }
            // The entry's class is not null here while that of an engine component is, so scripts
            // are counted only against the same script class and not against script behaviours in
            // general.
            if (entryScriptClass == ownScriptClass)
                ++sameKind;
        }
        else if (entryClass == classID)
            ++sameKind;
    }

    // A dependent blocks the removal only when the last of a kind would go. With one Rigidbody and
    // a ConstantForce, the count is 1 and the dependents read "ConstantForce", so the removal is
    // refused.
    if (dependents.empty() || sameKind > 1)
    {
        error.clear();
        return true;
    }
    error = Format("Can't remove %s because %s depends on it", GetComponentDisplayName(component).c_str(), dependents.c_str());
    return false;
}

// Takes one of three ways: a component is checked, deactivated and detached before deletion, a
// game object goes with its hierarchy, and anything else is deleted directly. Skipping the
// dependency check affects only components attached to a game object.
void DestroyObjectImmediately(Object* object, bool skipDependencyCheck)
{
    if (GetDisallowDestroyImmediate())
    {
        ErrorStringWithID("Destroying object immediately is not permitted during physics trigger and contact callbacks. You must use Destroy instead.", object != nullptr ? object->GetInstanceID() : 0);
        return;
    }
    if (object == nullptr)
        return;

    if (object->IsDerivedFrom(Quarn::Component::GetClassIDStatic()))
    {
        Quarn::Component& component = *static_cast<Quarn::Component*>(object);
        const ScriptComponentHooks* hooks = GetScriptComponentHooks();
        // Catches a script that destroys itself again from code run by its own destruction.
        if (IsScriptBehaviour(component) && hooks != nullptr && hooks->isBeingDestroyed(component))
        {
            ErrorStringObject(kDestroyedTwice, object);
            return;
        }
        Quarn::GameObject* gameObject = component.GetGameObjectPtr();
        // Without a game object there are no dependents to ask and no list to leave, so only the
        // component's own notice and the deletion remain.
        if (gameObject == nullptr)
        {
            component.WillDestroyComponent();
            DeleteObjectLowLevel(&component);
            return;
        }
        if (gameObject->IsDestroying())
        {
            ErrorStringObject(kDestroyedTwice, object);
            return;
        }
        if (!skipDependencyCheck)
        {
            std::string error;
            if (!CanRemoveComponent(component, error))
            {
                if (!error.empty())
                    ErrorStringObject(error, object);
                return;
            }
        }

        // Each step may run code that destroys the component itself.
        const int instanceID = component.GetInstanceID();
        if (gameObject->IsActive())
        {
            component.Deactivate(kWillDestroySingleComponentDeactivate);
            // The component was destroyed by its own deactivation, so the work is done; going on
            // would use freed memory.
            if (Object::IDToPointer(instanceID) != &component)
                return;
        }
        component.WillDestroyComponent();
        if (Object::IDToPointer(instanceID) != &component)
            return;

        // Fetched again because the calls above may have changed the game object's component list,
        // which would make an earlier pointer or index stale.
        gameObject = component.GetGameObjectPtr();
        const int index = gameObject != nullptr ? gameObject->GetComponentIndex(&component) : -1;
        if (index == -1)
            ErrorString("Component Removing internal failure");
        else
            gameObject->RemoveComponentAtIndex(index);
        // Deleted after it has left the list, so the game object keeps no pointer to freed memory.
        DeleteObjectLowLevel(&component);
        return;
    }

    if (object->IsDerivedFrom(Quarn::GameObject::GetClassIDStatic()))
    {
        Quarn::GameObject& gameObject = *static_cast<Quarn::GameObject*>(object);
        if (gameObject.IsDestroying())
        {
            ErrorStringObject(kDestroyedTwice, object);
            return;
        }
        DestroyGameObjectHierarchy(gameObject);
        return;
    }

    DeleteObjectLowLevel(object);
}

// ---- Descriptions ----

std::string GetComponentDisplayName(Quarn::Component& component)
{
    // A script behaviour is shown by its script's name, as in "Mover (Script)". Without hooks or a
    // script, the class name is the fallback.
    const ScriptComponentHooks* hooks = GetScriptComponentHooks();
    if (hooks != nullptr && IsScriptBehaviour(component))
    {
        if (Object* script = hooks->getBehaviourScript(component))
            return std::string(script->GetName()) + " (Script)";
    }
    return component.GetClassName();
}

// Gives name and type: an engine object named Lamp of class Light reads "Lamp
// (QuarnEngine.Light)". A script behaviour shows its script's full class name, or empty brackets
// when no script can be had.
std::string GetObjectDescription(Object* object)
{
    if (object == nullptr)
        return "null";
    std::string type;
    if (IsScriptBehaviour(*object))
    {
        const ScriptComponentHooks* hooks = GetScriptComponentHooks();
        Object* script = hooks != nullptr ? hooks->getBehaviourScript(*static_cast<Quarn::Component*>(object)) : nullptr;
        if (script != nullptr)
        {
            ScriptDescription description;
            hooks->describeScript(*script, description);
            type = description.fullClassName;
        }
    }
    else
        type = "QuarnEngine." + object->GetClassName();
    return Format("%s (%s)", object->GetName(), type.c_str());
}

// A checked cast: null and objects that are not components both give null, so callers need only
// one test.
Quarn::Component* AsComponent(Object* object)
{
    if (object == nullptr || !object->IsDerivedFrom(Quarn::Component::GetClassIDStatic()))
        return nullptr;
    return static_cast<Quarn::Component*>(object);
}
