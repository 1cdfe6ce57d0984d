#pragma once

// The native side of the managed GameObject, Component and Resources calls
// that other bindings share: components found and added by managed type or
// by name, messages to scripts by method name, resources by path; and the
// primitives scripts make. Main thread.

#include <mono/metadata/object.h>
#include <mono/metadata/reflection.h>

#include <string>

namespace Quarn
{
class GameObject;
}

// The first component of type on gameObject. A class of the engine assembly
// that is not a script class matches by native class (so Behaviour and
// Component find script components too, as their instances); any other class,
// or interface, matches only script components whose class is, derives from or
// implements it. Null for none, for a null type and for an engine class
// without a native class of its name.
MonoObject* GetComponentOfScriptType(Quarn::GameObject& gameObject, MonoReflectionType* type);
// Every such component in component order, as an array of type's class
// (typed) or of Component; null for a null type.
MonoArray* GetComponentsOfScriptType(Quarn::GameObject& gameObject, MonoReflectionType* type, bool typed);
// The first component of the native component class of that name; for any
// other name the first script component of the registered script of that
// class name. Null for none.
MonoObject* GetComponentByNameFromScript(Quarn::GameObject& gameObject, const std::string& name);
// Adds a component of the engine class or script class of type, with the
// core's checks. A refusal is logged (a plain message with the game object);
// the result is then null, as it is for a null type.
MonoObject* AddComponentWithScriptType(Quarn::GameObject& gameObject, MonoReflectionType* type);

// Calls the method methodName (with value as its argument, or none for null)
// on every script of an active gameObject in component order, running it as
// a coroutine when it returns an enumerator; whether the script is enabled
// does not matter. Whether any script had the method.
bool ScriptingSendMessage(Quarn::GameObject& gameObject, const char* methodName, MonoObject* value);
// The same on gameObject, then on each ancestor, nearest first.
bool ScriptingSendMessageUpwards(Quarn::GameObject& gameObject, const char* methodName, MonoObject* value);
// The same on gameObject, then on every descendant, depth first with parents
// before children; an inactive parent's children are still visited.
bool ScriptingBroadcastMessage(Quarn::GameObject& gameObject, const char* methodName, MonoObject* value);

// Resources.Load: the first resource at path (ASCII case ignored) whose
// wrapper is of type, or a game object's component of type; null when none.
// A null type raises NullReferenceException (and answers null).
MonoObject* LoadResourceFromScript(const std::string& path, MonoReflectionType* type);

// The primitives' shapes: Sphere, Capsule, Cylinder, Cube, Plane.
enum PrimitiveType
{
    kPrimitiveSphere = 0,
    kPrimitiveCapsule = 1,
    kPrimitiveCylinder = 2,
    kPrimitiveCube = 3,
    kPrimitivePlane = 4,
};
// A new active game object named after the primitive with a MeshFilter
// showing the primitive's built-in mesh, its collider and a MeshRenderer
// (classes that are not registered are refused as AddComponentByName
// refuses them). Null for any other type value.
Quarn::GameObject* CreatePrimitive(int type);
