// Internal calls of the managed Random, Object and ScriptableObject
// classes, and the native functions behind the Object calls.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Export/BaseClassBindings.h"

#include "Runtime/Export/Generated/InternalCalls.h"

#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Misc/CloneObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/Player/PlayerState.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptObjectConversion.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Rand.h"
#include "Runtime/Utilities/StartupSteps.h"
#include "Runtime/Utilities/Word.h"

#include <mono/metadata/appdomain.h>

#include <algorithm>
#include <ctime>
#include <vector>

namespace
{
// Whole seconds cut to their low 32 bits, so two seeds taken within the same second are equal.
uint32_t ClockSeed()
{
    return static_cast<uint32_t>(std::time(nullptr));
}

// Each run draws a different sequence.
Rand gScriptingRand(ClockSeed());
// Stands while a seed given by the caller (a scripted run's) holds: it lasts
// one engine start, and the next start draws from the clock as a new process.
bool gScriptingSeedGiven = false;

// Has no parameters so that SetScriptingRandSeed can hand it over as the step that undoes a given
// seed.
void ReseedFromTheClock()
{
    gScriptingRand.SetSeed(ClockSeed());
}
} // namespace

// Draws from the one generator that the integer and circle calls also use, so each call moves the
// sequence on for the others. A replay from a given seed matches only if the calls come in the
// same order.
float Random_Range(float min, float max)
{
    return RandomRangeFloat(gScriptingRand, min, max);
}

int Random_RandomRangeInt(int min, int max)
{
    return RandomRangeInt(gScriptingRand, min, max);
}

void Random_GetRandomUnitCircle(Vector2f& output)
{
    output = RandomInsideUnitCircle(gScriptingRand);
}

Rand& GetScriptingRand()
{
    return gScriptingRand;
}

// The startup step is begun before the seed is set. It ties the flag and the reseeding function to
// this engine start, which is what keeps a given seed from leaking into the next one.
void SetScriptingRandSeed(uint32_t seed)
{
    BeginStartupStep(gScriptingSeedGiven, &ReseedFromTheClock);
    gScriptingRand.SetSeed(seed);
}

namespace
{
// Switches off the behaviours of one game object and leaves its other components alone. It does
// not descend to children; DestroyObjectFromScripting calls it again for those.
void DisableBehaviours(Quarn::GameObject& gameObject)
{
    // The count is read again at each step, so the loop keeps to the current list if disabling a
    // behaviour changes it.
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        // The class ID is checked before the pointer is fetched, which is what makes the cast to
        // Behaviour below valid.
        if (!Object::IsDerivedFromClassID(gameObject.GetComponentClassIDAtIndex(i), Behaviour::GetClassIDStatic()))
            continue;
        if (Quarn::Component* component = gameObject.GetComponentPtrAtIndex(i))
            static_cast<Behaviour*>(component)->SetEnabled(false);
    }
}

// What a scene search keeps: no hidden (hide flag 4) or stored objects, game
// objects only when active, components only on active game objects (data
// scripts always).
bool IsActiveSceneObject(Object& object)
{
    if ((object.GetHideFlags() & kHideFlagsDontSave) != 0 || object.IsPersistent())
        return false;
    if (object.IsDerivedFrom(Quarn::GameObject::GetClassIDStatic()))
        return static_cast<Quarn::GameObject&>(object).IsActive();
    if (object.IsDerivedFrom(Quarn::Component::GetClassIDStatic()))
    {
        // Data scripts are MonoBehaviour objects too, so they pass the Component test although
        // they need no game object. They must be picked out before IsActive, which would judge
        // them by one.
        MonoBehaviour* behaviour = AsMonoBehaviour(&object);
        if (behaviour != nullptr && behaviour->GetScriptKind() == kScriptIsScriptableObject)
            return true;
        return static_cast<Quarn::Component&>(object).IsActive();
    }
    // Objects that are neither game objects nor components, such as assets made at run time, have
    // no active state and are kept.
    return true;
}
} // namespace

// ---- Object ----

ScriptingBool Object_CompareBaseObjects(MonoObject* lhs, MonoObject* rhs)
{
    const Object* left = ScriptObjectToObject(lhs);
    const Object* right = ScriptObjectToObject(rhs);
    if (left == nullptr || right == nullptr)
        return left == right;
    return left->GetInstanceID() == right->GetInstanceID();
}

MonoString* Object_get_name(MonoObject* self)
{
    Object* object = ScriptObjectToNative<Object>(self);
    if (object == nullptr)
        return nullptr;
    return CStringToScriptString(object->GetName());
}

void Object_set_name(MonoObject* self, MonoString* value)
{
    Object* object = ScriptObjectToNative<Object>(self);
    if (object == nullptr)
        return;
    // The temporary string lives until the end of this statement, so the pointer from c_str holds
    // for the length of the call and no longer.
    object->SetName(ScriptStringToStdString(value).c_str());
}

// Hands on an instance ID, not a pointer, with 0 for a null argument. The check for a playing
// world comes first in DestroyObjectFromScripting, so even a null argument logs the edit-mode
// error when nothing is playing.
void Object_Destroy(MonoObject* obj, float t)
{
    DestroyObjectFromScripting(obj != nullptr ? GetScriptObjectInstanceID(obj) : 0, t);
}

void Object_DestroyImmediate(MonoObject* obj, ScriptingBool /*allowDestroyingAssets*/)
{
    // The removal checks always apply, whatever the flag says.
    DestroyObjectImmediately(ScriptObjectToObject(obj), false);
}

MonoArray* Object_FindObjectsOfType(MonoReflectionType* type)
{
    return FindAllObjectsOfType(type, kFindActiveSceneObjects);
}

// Clones with no placement of its own; the call with a position and rotation goes through
// InstantiateObject instead. In both, a wrapper without a native object gives null.
MonoObject* Object_Internal_CloneSingle(MonoObject* data)
{
    Object* original = ScriptObjectToNative<Object>(data);
    if (original == nullptr)
        return nullptr;
    return ObjectToScriptObject(CloneObject(original));
}

MonoObject* Object_INTERNAL_CALL_Internal_InstantiateSingle(MonoObject* data, const Vector3f& pos, const Quaternionf& rot)
{
    Object* original = ScriptObjectToNative<Object>(data);
    if (original == nullptr)
        return nullptr;
    return ObjectToScriptObject(InstantiateObject(original, pos, rot));
}

void Object_DontDestroyOnLoad(MonoObject* target)
{
    if (Object* object = ScriptObjectToObject(target))
        MarkDontDestroyOnLoad(object);
}

void Object_set_hideFlags(MonoObject* self, int value)
{
    Object* object = ScriptObjectToNative<Object>(self);
    if (object == nullptr)
        return;
    object->SetHideFlags(value);
}

// The lookup result is passed on unchecked, so GetObjectDescription has to accept null: a script
// may well print a reference whose object is gone.
MonoString* Object_ToString(MonoObject* self)
{
    return StdStringToScriptString(GetObjectDescription(ScriptObjectToObject(self)));
}

// Runs for instances the engine is creating as well as for those made with new. The validation
// tells them apart by instance ID and leaves the first kind alone.
void ScriptableObject_ctor(MonoObject* self)
{
    ValidateScriptableObjectConstruction(self);
}

// ---- What the Object calls do ----

void DestroyObjectFromScripting(int instanceID, float delay)
{
    if (!IsWorldPlaying())
    {
        ErrorString("Destroy may not be called from edit mode! Use DestroyImmediate instead.\n"
                    "Also think twice if you really want to destroy something in edit mode. Since this will destroy objects permanently.");
        return;
    }
    // Resolved from the ID at the time of the call, so an object that is already gone ends the
    // call quietly.
    Object* object = ResolveInstanceID(instanceID);
    if (object == nullptr)
        return;
    // Without a delay the object stops at once; it goes in the next pass.
    if (delay <= 0.0f)
    {
        // A behaviour passed by itself is disabled alone; its game object and the other components
        // on it carry on.
        if (object->IsDerivedFrom(Behaviour::GetClassIDStatic()))
        {
            static_cast<Behaviour*>(object)->SetEnabled(false);
        }
        else if (object->IsDerivedFrom(Quarn::GameObject::GetClassIDStatic()))
        {
            Quarn::GameObject& gameObject = *static_cast<Quarn::GameObject*>(object);
            DisableBehaviours(gameObject);
            // The transform code is reached through a table of hooks that may not be installed.
            // Without the hooks, or without a Transform, the object's own behaviours are still
            // disabled and the children are skipped.
            const TransformHierarchyHooks* hierarchy = GetTransformHierarchyHooks();
            Quarn::Component* transform = gameObject.QueryComponentByClassID(kTransformClassID);
            if (hierarchy != nullptr && transform != nullptr)
            {
                // The children are gathered into a list before any is disabled, so disabling one
                // cannot upset a walk over the live hierarchy.
                std::vector<Quarn::GameObject*> children;
                hierarchy->getChildGameObjects(*transform, children);
                for (Quarn::GameObject* child : children)
                {
                    if (child != nullptr)
                        DisableBehaviours(*child);
                }
            }
        }
    }
    DestroyObjectDelayed(object, delay);
}

// Searches by native class first, then narrows by mode and by managed class. Both error paths
// return null, while a valid type with no matches gives an empty array, so callers can tell the
// two apart.
MonoArray* FindAllObjectsOfType(MonoReflectionType* type, FindObjectsMode mode)
{
    MonoClass* klass = ScriptTypeToClass(type);
    if (klass == nullptr)
    {
        ErrorString("FindAllObjectsOfType: Invalid Type");
        return nullptr;
    }
    // An ID of -1 means the managed class has no native class behind it, so there is nothing to
    // search by.
    const int classID = GetClassIDOfScriptClass(klass);
    if (classID == -1)
    {
        ErrorString(std::string("FindAllObjectsOfType: The type has to be derived from QuarnEngine.Object. Type is ") + mono_class_get_name(klass) + ".");
        return nullptr;
    }

    std::vector<int> instanceIDs;
    Object::FindAllDerivedObjectIDs(classID, &instanceIDs);
    // Sorting makes the result independent of the order the search found the objects in: IDs 12,
    // -4 and 7 come out as -4, 7, 12.
    std::sort(instanceIDs.begin(), instanceIDs.end());
    std::vector<MonoObject*> kept;
    kept.reserve(instanceIDs.size());
    for (int instanceID : instanceIDs)
    {
        // Every ID is resolved again, because one that no longer gives an object must be skipped,
        // not wrapped.
        Object* object = ResolveInstanceID(instanceID);
        if (object == nullptr || (mode == kFindActiveSceneObjects && !IsActiveSceneObject(*object)))
            continue;
        MonoObject* wrapper = ObjectToScriptObject(object);
        if (wrapper == nullptr)
            continue;
        // Script classes share one native class, so the search by class ID also brings in
        // behaviours of unrelated scripts. The wrapper's own managed class settles it; the last
        // argument lets interfaces count as well.
        if (object->IsDerivedFrom(MonoBehaviour::GetClassIDStatic()) && !mono_class_is_subclass_of(mono_object_get_class(wrapper), klass, true))
            continue;
        kept.push_back(wrapper);
    }
    // Sized only after filtering, so the array has no empty slots: with 5 objects found and 2
    // dropped it holds 3.
    MonoArray* result = mono_array_new(mono_domain_get(), klass, kept.size());
    // Mono's reference setter is used instead of a plain store, so the garbage collector learns of
    // each reference placed in the array.
    for (size_t i = 0; i < kept.size(); ++i)
        mono_array_setref(result, i, kept[i]);
    return result;
}

void ValidateScriptableObjectConstruction(MonoObject* instance)
{
    // An ID other than 0 means the engine has already bound a native object to this instance, so
    // the constructor has nothing to repair. Binding again would give one instance two native
    // objects.
    if (instance == nullptr || GetScriptObjectInstanceID(instance) != 0)
        return;
    MonoClass* klass = mono_object_get_class(instance);
    const char* nameSpace = mono_class_get_namespace(klass);
    const char* name = mono_class_get_name(klass);
    // The dot is added only when there is a namespace: Game and Data give "Game.Data must be
    // instantiated ... instead of new Data.", and without a namespace the text starts with Data.
    // It is logged before the repair, so it appears even if the steps below fail.
    LogDebugMessageString(Format("%s%s%s must be instantiated using the ScriptableObject.CreateInstance method instead of new %s.", nameSpace,
                                 nameSpace[0] != '\0' ? "." : "", name, name),
                          0, __FILE__, __LINE__, kScriptingWarning);
    MonoScript* script = CreateScriptableObjectInstance(klass);
    if (script == nullptr)
        return;
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(Object::Produce(MonoBehaviour::GetClassIDStatic()));
    if (behaviour == nullptr)
        return;
    // The script and the existing managed instance are attached before the reset and awake, so
    // both work on a behaviour that already has its class.
    behaviour->SetScript(PPtr<MonoScript>(script), instance);
    ResetAndAwakeObject(*behaviour);
}

// Makes no instance: it finds the script that an instance of klass would need and checks that it
// can be used. Each way of failing logs its own error before null is returned.
MonoScript* CreateScriptableObjectInstance(MonoClass* klass)
{
    if (klass == nullptr)
    {
        ErrorString("Instance couldn't be created because type was null.");
        return nullptr;
    }
    const char* name = mono_class_get_name(klass);
    MonoManager* manager = GetMonoManagerPtr();
    // Without a manager the script counts as not found, so the caller gets the same error and null
    // as for an unregistered class.
    MonoScript* script = manager != nullptr ? manager->FindScriptByClass(klass) : nullptr;
    if (script == nullptr)
    {
        ErrorString(Format("Instance of %s couldn't be created because there is no script with that name.", name));
        return nullptr;
    }
    const int kind = script->GetScriptKind();
    // The kind is checked before the class, so a script of the wrong kind is told what to derive
    // from, not that it failed to compile.
    if (kind == kScriptIsScriptableObject || kind == kScriptIsEditorScriptableObject)
    {
        // A registered script can still lack a loaded class; returning it would leave the caller
        // with nothing to instantiate.
        if (script->GetClass() != nullptr)
            return script;
        ErrorString(Format("Instance of %s couldn't be created. All script needs to successfully compile first!", name));
        return nullptr;
    }
    ErrorString(Format("Instance of %s couldn't be created. The the script class needs to derive from ScriptableObject.", name));
    return nullptr;
}

Quarn::GameObject* CreateGameObjectFromScripting(MonoString* name)
{
    return CreateGameObjectWithComponents(name != nullptr ? ScriptStringToStdString(name) : "New Game Object", { "Transform" });
}

// Awake comes last so that it sees the finished values. Calling it earlier would let the object
// start up on settings that the two steps before it still change.
void ResetAndAwakeObject(Object& object)
{
    object.SetDefaults();
    object.FitDefaultsToGameObject();
    object.Awake(kAwakeCreatedAtRunTime);
}
