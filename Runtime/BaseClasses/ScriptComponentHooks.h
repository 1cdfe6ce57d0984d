#pragma once

// What the object model needs to know about scripts, which only the scripting
// bridge can tell: the fields of a script asset (MonoScript, class 115), the
// script of a script behaviour (MonoBehaviour, class 114) and a few questions
// about managed classes. The bridge installs the table as the script
// behaviour's class starts (MonoBehaviour::InitializeClass, from the start-up
// list, before other threads exist) and removes it with null at its clean-up;
// the table must outlive its installation. Without it there are no scripts:
// script queries find nothing and script behaviours cannot be added, each
// entry answering as said below.
//
// Main thread only.

#include <string>
#include <vector>

class Object;
namespace Quarn
{
class Component;
}

// A managed class; opaque here (the same name as the managed runtime's type).
typedef struct _MonoClass MonoClass;

enum
{
    kMonoBehaviourClassID = 114,
    kMonoScriptClassID = 115,
};

// The kinds of script the component rules tell apart.
enum ScriptKind
{
    kScriptNotCompiledYet = -1,
    kScriptIsBehaviour = 0,        // derives from MonoBehaviour: usable
    kScriptIsScriptableObject = 1,
    kScriptIsOtherClass = 2,
    kScriptIsEditorScriptableObject = 3,
    kScriptClassNotFound = 4,      // no class with the script's file name
    kScriptIsAbstract = 5,         // abstract class or interface
};

// What the component rules read of a script asset.
struct ScriptDescription
{
    int kind = kScriptNotCompiledYet; // a ScriptKind
    bool isEditorScript = false;
    // Only for kind 5: the class is an interface (type attribute 0x20).
    bool isInterface = false;
    // Null when the script has no class.
    MonoClass* scriptClass = nullptr;
    // The namespace, "." and the class name, or the class name alone.
    std::string fullClassName;
};

struct ScriptComponentHooks
{
    // ---- A script asset (its name is its Object::GetName) ----
    // Without the table: the script describes no class, so no query finds a
    // behaviour of it and no behaviour of it can be added.
    void (*describeScript)(Object& script, ScriptDescription& out);

    // ---- A script behaviour ----
    // The script asset assigned to it, or null. Without the table: null.
    Object* (*getBehaviourScript)(Quarn::Component& behaviour);
    // The managed class of its script, or null. Without the table: null.
    MonoClass* (*getBehaviourScriptClass)(Quarn::Component& behaviour);
    // The class of its managed instance, or null when it has none. Without
    // the table: null.
    MonoClass* (*getInstanceClass)(Quarn::Component& behaviour);
    // Whether its WillDestroyComponent has begun. Without the table: false.
    bool (*isBeingDestroyed)(Quarn::Component& behaviour);
    // Assigns script (null: none) and rebuilds the managed instance. Without
    // the table: the behaviour keeps no script.
    void (*setScript)(Quarn::Component& behaviour, Object* script);

    // ---- Managed classes and the script registry ----
    // Appends the classes of the component types that klass's required-component
    // attributes name, in attribute order, null types left out. Without the
    // table: none.
    void (*getRequiredComponentClasses)(MonoClass* klass, std::vector<MonoClass*>& out);
    // True when klass is parent or derives from it (interfaces included).
    // Without the table: false.
    bool (*isSubclassOf)(MonoClass* klass, MonoClass* parent);
    // Asked only of classes the entries above gave, so never without the table.
    const char* (*getClassNamespace)(MonoClass* klass);
    const char* (*getClassName)(MonoClass* klass);
    // The managed class bound to an engine class ID, or null. Without the
    // table: null.
    MonoClass* (*classIDToScriptClass)(int classID);
    // The registered script asset whose class is klass, or null. Without the
    // table: null.
    Object* (*findScriptByClass)(MonoClass* klass);
    // The registered script asset whose class name is name, or null. Without
    // the table: null.
    Object* (*findScriptByName)(const char* name);
};

// The table must outlive its installation; null removes it.
void SetScriptComponentHooks(const ScriptComponentHooks* hooks);
const ScriptComponentHooks* GetScriptComponentHooks();
