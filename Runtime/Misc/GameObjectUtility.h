#pragma once

// The rules for adding and removing components, and the immediate-destroy
// entry point for every kind of object.
//
// A component class may require others on the same game object (a renderer
// needs a Transform), most classes allow one instance per game object,
// abstract classes cannot be added, and a script behaviour needs a usable
// script. Operations that can be refused write the reason into an error string
// (std::string, in-out) and return null or false; the caller logs it (as an
// error from engine code, as a warning from the script bindings). On success
// the string is left alone or emptied. Messages these operations log
// themselves are errors.
//
// Main thread only.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ScriptComponentHooks.h"

#include <initializer_list>
#include <string>
#include <vector>

class Mesh;

// ---- The requirement table (built on first use, after every class registered) ----

// Fills the table once: the engine's requirement rows and the classes that
// allow several instances. Rows naming unregistered classes add nothing.
void BuildComponentRequirementTable();
// Makes className and every class derived from it require requiredClassName.
void RegisterComponentRequirement(const char* className, const char* requiredClassName);
// The classes that classID requires, ascending.
const std::vector<int>& GetRequiredComponents(int classID);
// Whether a game object may hold several components of exactly classID.
bool ComponentAllowsMultiple(int classID);

// ---- Adding ----

// The checked add: the class must be a component, not a second one of a
// single-instance class; its requirements are added first (each logged and
// the add refused when one cannot be); a script behaviour needs a usable
// script (script: a MonoScript, only for class 114) and gets the components
// its script requires; an abstract class is refused after its requirements
// were added. Then AddComponentUnchecked.
Quarn::Component* AddComponent(Quarn::GameObject& gameObject, int classID, Object* script, std::string& error);
// True for a concrete class; for an abstract one lists its concrete classes
// in the error and answers false.
bool CanAddComponent(Quarn::GameObject& gameObject, int classID, std::string& error);
// Produces, sets defaults, attaches (awake 8 or 0), assigns a script
// behaviour's script, sets defaults again, fits them to the game object and
// awakens with 4. No rule is checked.
Quarn::Component* AddComponentUnchecked(Quarn::GameObject& gameObject, int classID, Object* script, std::string& error);
// name is a component class (a leading "QuarnEngine." is ignored) or a script's class name.
Quarn::Component* AddComponentByName(Quarn::GameObject& gameObject, const std::string& name, std::string& error);
// AddComponentByName for each name in order; a failure is logged and the next name tried.
void AddComponentsByName(Quarn::GameObject& gameObject, std::initializer_list<const char*> names);
// A new active run-time game object with its components (by name).
Quarn::GameObject* CreateGameObjectWithComponents(const std::string& name, std::initializer_list<const char*> componentNames);

// The built-in resource mesh of that name; null without one (an entry that
// exists but does not load is reported by the resource manager).
Mesh* GetBuiltinMesh(const std::string& name);
// Defaults, fitted to the game object, then awoken as a new object.
void ResetObjectToDefaults(Object& object);

// Whether component's managed class (its script's, for a script behaviour) is
// klass or derives from it. False without the scripting bridge.
bool IsComponentOfScriptClass(Quarn::Component& component, MonoClass* klass);

// ---- Removing and destroying ----

// False, with the reason, for a Transform and for a component that another
// component of the game object requires, unless another of its class (or of
// its script class) stays. False without a reason for a component that is not
// in its game object's list.
bool CanRemoveComponent(Quarn::Component& component, std::string& error);
// Destroys a component (deactivated with 2 on an active game object, told
// WillDestroyComponent, taken off the list, deleted), a game object with its
// hierarchy, or any other object. Refused, with a logged error, during
// physics callbacks, for an object whose destruction is under way and (unless
// skipDependencyCheck) for a component others depend on. Null does nothing.
void DestroyObjectImmediately(Object* object, bool skipDependencyCheck = false);

// ---- Descriptions ----

// A script behaviour's script name and " (Script)"; otherwise the class name.
std::string GetComponentDisplayName(Quarn::Component& component);
// "null", or "name (type)": type is a script behaviour's full script class
// name, "QuarnEngine." and the class name for anything else.
std::string GetObjectDescription(Object* object);
// The object as a component, or null.
Quarn::Component* AsComponent(Object* object);
