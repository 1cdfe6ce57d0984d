/*
 * Defines component classes that record their lifecycle calls, and the plain records that play the
 * part of managed classes and scripts. Macros generate the components, each of which appends to
 * the log behind RuleEvents() and can run a test's callback in the middle of its own destruction.
 * A MonoBehaviour points to a MonoScript, whose description holds a FakeClass address disguised as
 * a MonoClass. Users call EnsureRulesTestsInitialized, point CurrentFakeScripting() at a live
 * layer, and destroy the objects before that layer goes away.
 */
#pragma once

// Stand-ins, under their real names and class IDs, for the component classes
// that the component rules are written against, and a scripting layer made of
// plain records behind the script hooks. Every stand-in writes its life into
// one event log ("Camera Awake 8").

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/BaseClasses/TextAsset.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Misc/GameObjectUtility.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

std::vector<std::string>& RuleEvents();
// Call it before the step under test to drop the set-up events, and after it to read only what
// that step caused.
std::vector<std::string> TakeRuleEvents();

// A managed class of the fake scripting layer.
struct FakeClass
{
    FakeClass(std::string nameSpace_, std::string name_, FakeClass* parent_ = nullptr)
        : nameSpace(std::move(nameSpace_)), name(std::move(name_)), parent(parent_)
    {
    }

    std::string nameSpace;
    std::string name;
    // Not owned. The chain must end in null, because the subclass hook follows it until then.
    FakeClass* parent = nullptr;
    // The classes its required-component attributes name (null entries included).
    std::vector<FakeClass*> required;

    // The handle is the address of this record, and classes are compared by address. The record
    // must therefore stay in place while scripts refer to it, and a copy counts as a different
    // class.
    MonoClass* AsMono() { return reinterpret_cast<MonoClass*>(this); }
};

namespace Rules
{
// The body shared by the recording components. Each callback is copied to a local before it runs,
// so it may clear its own member or destroy the component without destroying the function being
// executed; nothing touches the object after the call. Deactivate logs and calls the base before
// its callback. The destructor is protected, so instances cannot be deleted directly by a test.
// The body ends in a public section, so members written after the macro are public.
#define QUARN_RULES_COMPONENT_BODY(Name)                                                                                     \
public:                                                                                                                      \
    Name(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}                                      \
    void Awake(int mode) override { Log("Awake " + std::to_string(mode)); Super::Awake(mode); }                               \
    void SetDefaults() override { Log("SetDefaults"); }                                                                      \
    void FitDefaultsToGameObject() override { Log("FitDefaults"); }                                                          \
    void Deactivate(DeactivateMode mode) override                                                                            \
    {                                                                                                                        \
        Log("Deactivate " + std::to_string(static_cast<int>(mode)));                                                         \
        Super::Deactivate(mode);                                                                                             \
        if (std::function<void(Name&)> hook = m_OnDeactivate)                                                                \
            hook(*this);                                                                                                     \
    }                                                                                                                        \
    void WillDestroyComponent() override                                                                                     \
    {                                                                                                                        \
        Log("WillDestroy");                                                                                                  \
        if (std::function<void(Name&)> hook = m_OnWillDestroy)                                                               \
            hook(*this);                                                                                                     \
    }                                                                                                                        \
    std::function<void(Name&)> m_OnWillDestroy;                                                                              \
    std::function<void(Name&)> m_OnDeactivate;                                                                               \
                                                                                                                             \
protected:                                                                                                                   \
    ~Name() override { Log("Delete"); }                                                                                      \
    void Log(const std::string& event) { RuleEvents().push_back(GetClassName() + " " + event); }                             \
                                                                                                                             \
public:

// For classes that need no manager overrides of their own. AudioSource uses it although it is a
// behaviour, because AudioBehaviour already supplies them.
#define QUARN_RULES_COMPONENT(Name, Base, ID)                  \
    class Name : public Base                                   \
    {                                                          \
        DECLARE_OBJECT_CLASS(Name, Base, ID)                   \
        QUARN_RULES_COMPONENT_BODY(Name)                       \
    };

// The empty manager overrides keep these behaviours from joining any engine manager, so no such
// subsystem has to run in the tests.
#define QUARN_RULES_BEHAVIOUR(Name, Base, ID)                  \
    class Name : public Base                                   \
    {                                                          \
        DECLARE_OBJECT_CLASS(Name, Base, ID)                   \
        QUARN_RULES_COMPONENT_BODY(Name)                       \
        void AddToManager() override {}                        \
        void RemoveFromManager() override {}                   \
    };

// An abstract base: it records nothing itself, so its classes record once.
#define QUARN_RULES_BASE(Name, Base, ID)                                                    \
    class Name : public Base                                                                \
    {                                                                                       \
        DECLARE_OBJECT_CLASS(Name, Base, ID)                                                \
    public:                                                                                 \
        Name(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {} \
                                                                                            \
    protected:                                                                              \
        ~Name() override = default;                                                         \
    };

// Written out instead of using QUARN_RULES_BASE because it also has to carry the manager overrides
// that AudioSource inherits. It logs nothing, so an AudioSource event appears once.
class AudioBehaviour : public Behaviour
{
    DECLARE_OBJECT_CLASS(AudioBehaviour, Behaviour, 180)
public:
    AudioBehaviour(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}
    void AddToManager() override {}
    void RemoveFromManager() override {}

protected:
    ~AudioBehaviour() override = default;
};

// The numbers matter as much as the names: the hooks bind 54 and 65, and the tests expect
// requirements such as { 54 } for HingeJoint. A base has to be declared before the classes that
// name it.
QUARN_RULES_COMPONENT(Transform, Quarn::Component, 4)
QUARN_RULES_BASE(Renderer, Quarn::Component, 25)
QUARN_RULES_COMPONENT(MeshRenderer, Renderer, 23)
QUARN_RULES_COMPONENT(Rigidbody, Quarn::Component, 54)
QUARN_RULES_BASE(Collider, Quarn::Component, 56)
QUARN_RULES_COMPONENT(BoxCollider, Collider, 65)
QUARN_RULES_COMPONENT(CharacterController, Collider, 143)
QUARN_RULES_BASE(Joint, Quarn::Component, 57)
QUARN_RULES_COMPONENT(HingeJoint, Joint, 59)
QUARN_RULES_BEHAVIOUR(Camera, Behaviour, 20)
QUARN_RULES_BEHAVIOUR(ConstantForce, Behaviour, 75)
QUARN_RULES_COMPONENT(AudioSource, AudioBehaviour, 82)
QUARN_RULES_BEHAVIOUR(NetworkView, Behaviour, 148)

// A script behaviour: the script it was given and whether its destruction began.
class MonoBehaviour : public Behaviour
{
    DECLARE_OBJECT_CLASS(MonoBehaviour, Behaviour, 114)
    QUARN_RULES_COMPONENT_BODY(MonoBehaviour)
    void AddToManager() override {}
    void RemoveFromManager() override {}
    bool IsScriptBehaviour() const override { return true; }
    // Not owned, and written through the script hooks. Null means a behaviour without a script,
    // which only the unchecked add produces in the tests.
    Object* m_Script = nullptr;
    // WillDestroyComponent does not set this; a test sets it by hand to imitate a destruction
    // already under way.
    bool m_WillDestroyBegun = false;
};

// A script asset with the fields the rules read.
class MonoScript : public TextAsset
{
    DECLARE_OBJECT_CLASS(MonoScript, TextAsset, 115)
public:
    MonoScript(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}
    // The hook copies this out on each request, so a test may still change fields such as
    // isEditorScript after AddScript returns.
    ScriptDescription m_Description;
    // Null for a script that was added without a class.
    FakeClass* GetClass() const { return reinterpret_cast<FakeClass*>(m_Description.scriptClass); }

protected:
    ~MonoScript() override = default;
};

// An asset that is no component.
class Mesh : public NamedObject
{
    // It logs nothing. The tests use it for the refusal to add a non-component and for the plain
    // deletion path.
    DECLARE_OBJECT_CLASS(Mesh, NamedObject, 43)
public:
    Mesh(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}

protected:
    ~Mesh() override = default;
};
} // namespace Rules

// The fake scripting layer: managed classes for engine classes and scripts.
struct FakeScripting
{
    // The parents point at sibling members: boxCollider leads to collider and then to component. A
    // copied FakeScripting would keep parents inside the original, so use one by reference or
    // pointer.
    FakeClass component{ "QuarnEngine", "Component" };
    FakeClass rigidbody{ "QuarnEngine", "Rigidbody", &component };
    FakeClass collider{ "QuarnEngine", "Collider", &component };
    FakeClass boxCollider{ "QuarnEngine", "BoxCollider", &collider };
    FakeClass monoBehaviour{ "QuarnEngine", "MonoBehaviour", &component };
    // In order of registration, which decides the winner when a lookup has several matches. The
    // scripts are not owned: DestroyAllRulesObjects deletes them without clearing this list, so
    // the layer must not be searched afterwards.
    std::vector<Rules::MonoScript*> scripts;

    // A registered script asset named like its class ("Game.PlayerController"
    // has the name "PlayerController").
    Rules::MonoScript* AddScript(FakeClass* klass, const char* name, int kind = kScriptIsBehaviour);
};

// The layer the hooks answer from; null while none is installed.
FakeScripting*& CurrentFakeScripting();

// Call it before creating any of these objects. It may be called for every test.
void EnsureRulesTestsInitialized();
// The class names of the game object's components, in list order.
std::vector<std::string> ComponentNames(Quarn::GameObject& gameObject);
// Deletes every live game object and component.
void DestroyRulesGameObjects();
// The same, and every script asset and mesh.
void DestroyAllRulesObjects();
