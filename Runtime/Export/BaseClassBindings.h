#pragma once

// The native side of the managed Object and ScriptableObject calls that other
// bindings share. Main thread only.

#include <cstdint>

#include <mono/metadata/object.h>
#include <mono/metadata/reflection.h>

class MonoScript;
class Object;
namespace Quarn
{
class GameObject;
}
class Rand;

// The generator behind the scripts' Random class, seeded before main from the
// calendar clock and never re-seeded by a level load. Main thread only.
Rand& GetScriptingRand();
// Seeds it for one engine start (a scripted run's replay): the engine's
// clean-up (CleanupEngine) seeds it from the clock again.
void SetScriptingRandSeed(uint32_t seed);

// What FindAllObjectsOfType collects.
enum FindObjectsMode
{
    // Active game objects and their components, other live objects, no
    // object stored in a file or hidden with hide flag 4.
    kFindActiveSceneObjects = 1,
    // Everything loaded.
    kFindAllLoadedObjects = 2,
};

// Destroy from a script: disables a behaviour (or a game object's behaviours
// and its direct children's) at once when delay is 0 or less, then destroys
// the object through the delayed calls. An unknown ID does nothing.
void DestroyObjectFromScripting(int instanceID, float delay);
// The wrappers of every object of type (a QuarnEngine.Object class) that mode
// keeps, in instance-ID order, as a managed array of that type; null, with an
// error, for a null type or one outside the engine's classes.
MonoArray* FindAllObjectsOfType(MonoReflectionType* type, FindObjectsMode mode);
// The ScriptableObject constructor: an instance that the engine did not bind
// gets a warning and, when its class has a data script, a new native behaviour.
void ValidateScriptableObjectConstruction(MonoObject* instance);
// The registered data script of klass, or null with an error.
MonoScript* CreateScriptableObjectInstance(MonoClass* klass);
// Defaults, fitted defaults, then awake as created at run time.
void ResetAndAwakeObject(Object& object);
// A new active game object with a Transform, named name ("New Game Object"
// for null; an empty name stays empty). The caller binds the managed
// instance that asked for it.
Quarn::GameObject* CreateGameObjectFromScripting(MonoString* name);
