/*
 * Supplies the recording component classes, the shared event log and the script hooks that the
 * component rules tests run on. EnsureRulesTestsInitialized registers the classes and installs
 * kFakeHooks, whose lookups read the FakeScripting that CurrentFakeScripting() points to, so a
 * test installs one before it adds scripts or components. A MonoClass pointer here is really the
 * address of a FakeClass, cast one way by AsMono and back by AsFake. The destroy functions empty
 * the event log last, because deleting components writes to it.
 */
#include "Runtime/Misc/Tests/ComponentRulesTestSupport.h"

#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"

#include <algorithm>

std::vector<std::string>& RuleEvents()
{
    // A function-local static is built on first use, so the log exists whenever a component first
    // records into it.
    static std::vector<std::string> events;
    return events;
}

std::vector<std::string> TakeRuleEvents()
{
    std::vector<std::string> events;
    // Swapping with an empty vector returns the log and clears it in one step, so two calls in a
    // row give only the events between them.
    events.swap(RuleEvents());
    return events;
}

namespace Rules
{
IMPLEMENT_OBJECT_CLASS(Transform)
IMPLEMENT_ABSTRACT_OBJECT_CLASS(Renderer)
IMPLEMENT_OBJECT_CLASS(MeshRenderer)
IMPLEMENT_OBJECT_CLASS(Rigidbody)
IMPLEMENT_ABSTRACT_OBJECT_CLASS(Collider)
IMPLEMENT_OBJECT_CLASS(BoxCollider)
IMPLEMENT_OBJECT_CLASS(CharacterController)
IMPLEMENT_ABSTRACT_OBJECT_CLASS(Joint)
IMPLEMENT_OBJECT_CLASS(HingeJoint)
IMPLEMENT_OBJECT_CLASS(Camera)
IMPLEMENT_OBJECT_CLASS(ConstantForce)
IMPLEMENT_ABSTRACT_OBJECT_CLASS(AudioBehaviour)
IMPLEMENT_OBJECT_CLASS(AudioSource)
IMPLEMENT_OBJECT_CLASS(NetworkView)
IMPLEMENT_OBJECT_CLASS(MonoBehaviour)
IMPLEMENT_OBJECT_CLASS(MonoScript)
IMPLEMENT_OBJECT_CLASS(Mesh)
} // namespace Rules

FakeScripting*& CurrentFakeScripting()
{
    static FakeScripting* current = nullptr;
    return current;
}

// The kind and the class are stored independently, so a test can pair a valid class with a kind
// that forbids it. A null class leaves both scriptClass and fullClassName unset.
Rules::MonoScript* FakeScripting::AddScript(FakeClass* klass, const char* name, int kind)
{
    Rules::MonoScript* script = static_cast<Rules::MonoScript*>(Object::Produce(Rules::MonoScript::GetClassIDStatic()));
    script->SetName(name);
    script->m_Description.kind = kind;
    script->m_Description.scriptClass = klass != nullptr ? klass->AsMono() : nullptr;
    // "Game" and "PlayerController" give "Game.PlayerController"; an empty namespace gives plain
    // "Helper", with no leading dot.
    if (klass != nullptr)
        script->m_Description.fullClassName = klass->nameSpace.empty() ? klass->name : klass->nameSpace + "." + klass->name;
    scripts.push_back(script);
    return script;
}

namespace
{
FakeClass* AsFake(MonoClass* klass)
{
    return reinterpret_cast<FakeClass*>(klass);
}

// The cast is unchecked: callers must pass a component that really is a Rules::MonoBehaviour.
Rules::MonoBehaviour& AsBehaviour(Quarn::Component& component)
{
    return static_cast<Rules::MonoBehaviour&>(component);
}

FakeClass* BehaviourClass(Quarn::Component& component)
{
    Object* script = AsBehaviour(component).m_Script;
    return script != nullptr ? static_cast<Rules::MonoScript*>(script)->GetClass() : nullptr;
}

// The entries are matched to the fields of ScriptComponentHooks by position, so their order must
// follow that struct.
const ScriptComponentHooks kFakeHooks = {
    [](Object& script, ScriptDescription& out) { out = static_cast<Rules::MonoScript&>(script).m_Description; },
    [](Quarn::Component& behaviour) { return AsBehaviour(behaviour).m_Script; },
    [](Quarn::Component& behaviour) { FakeClass* k = BehaviourClass(behaviour); return k != nullptr ? k->AsMono() : nullptr; },
    [](Quarn::Component& behaviour) { FakeClass* k = BehaviourClass(behaviour); return k != nullptr ? k->AsMono() : nullptr; },
    [](Quarn::Component& behaviour) { return AsBehaviour(behaviour).m_WillDestroyBegun; },
    [](Quarn::Component& behaviour, Object* script) { AsBehaviour(behaviour).m_Script = script; },
    [](MonoClass* klass, std::vector<MonoClass*>& out) {
        // Null entries are dropped here: { &helper, nullptr } yields one class.
        for (FakeClass* required : AsFake(klass)->required)
        {
            if (required != nullptr)
                out.push_back(required->AsMono());
        }
    },
    [](MonoClass* klass, MonoClass* parent) {
        // The walk starts at the class itself, so a class counts as derived from itself.
        // BoxCollider reaches Collider in one step; asked for Rigidbody it runs off the end and
        // gives false.
        for (FakeClass* k = AsFake(klass); k != nullptr; k = k->parent)
        {
            if (k == AsFake(parent))
                return true;
        }
        return false;
    },
    [](MonoClass* klass) { return AsFake(klass)->nameSpace.c_str(); },
    [](MonoClass* klass) { return AsFake(klass)->name.c_str(); },
    [](int classID) -> MonoClass* {
        FakeScripting* s = CurrentFakeScripting();
        // Only these three IDs have a managed class. Transform (4) gets null, which
        // DescriptionsAndScriptQueries relies on.
        switch (classID)
        {
        case 54: return s->rigidbody.AsMono();
        case 65: return s->boxCollider.AsMono();
        case 2: return s->component.AsMono();
        default: return nullptr;
        }
    },
    [](MonoClass* klass) -> Object* {
        // The first script registered for a class wins when several share it.
        for (Rules::MonoScript* script : CurrentFakeScripting()->scripts)
        {
            if (script->m_Description.scriptClass == klass)
                return script;
        }
        return nullptr;
    },
    [](const char* name) -> Object* {
        for (Rules::MonoScript* script : CurrentFakeScripting()->scripts)
        {
            // Converting to std::string compares the text, not the pointers.
            if (std::string(script->GetName()) == name)
                return script;
        }
        return nullptr;
    },
};
} // namespace

namespace Rules
{
// Inside the namespace, where its stand-ins hide the engine's classes of the
// same names whichever headers a unit includes.
void RegisterClasses()
{
    RegisterObjectClass<Transform>();
    RegisterObjectClass<MeshRenderer>();
    RegisterObjectClass<Rigidbody>();
    RegisterObjectClass<BoxCollider>();
    RegisterObjectClass<CharacterController>();
    RegisterObjectClass<HingeJoint>();
    RegisterObjectClass<Camera>();
    RegisterObjectClass<ConstantForce>();
    RegisterObjectClass<AudioSource>();
    RegisterObjectClass<NetworkView>();
    RegisterObjectClass<MonoBehaviour>();
    RegisterObjectClass<MonoScript>();
}
} // namespace Rules

void EnsureRulesTestsInitialized()
{
    static bool initialized = false;
    if (!SetUpTestClassesOnce(initialized, [] {
            RegisterObjectClass<EditorExtension>();
            RegisterObjectClass<Quarn::GameObject>();
            RegisterObjectClass<Quarn::Component>();
            RegisterObjectClass<Behaviour>(&Behaviour::InitializeClass, &Behaviour::CleanupClass);
            RegisterObjectClass<TextAsset>();
            Rules::RegisterClasses();
            RegisterObjectClass<Rules::Mesh>();
        }, kSetUpMessages))
        return;
    // Reached only when SetUpTestClassesOnce returns true.
    SetScriptComponentHooks(&kFakeHooks);
}

std::vector<std::string> ComponentNames(Quarn::GameObject& gameObject)
{
    std::vector<std::string> names;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        names.push_back(Object::ClassIDToString(gameObject.GetComponentClassIDAtIndex(i)));
    return names;
}

void DestroyRulesGameObjects()
{
    DeleteAllGameObjectsAndComponents();
    // Deletion has just logged its own events; they are thrown away so the next case starts with
    // an empty log.
    TakeRuleEvents();
}

void DestroyAllRulesObjects()
{
    // Behaviours hold raw pointers to scripts, so they go before the scripts do.
    DestroyRulesGameObjects();
    std::vector<Object*> leftovers;
    Object::FindAllDerivedObjects(Rules::MonoScript::GetClassIDStatic(), &leftovers);
    Object::FindAllDerivedObjects(Rules::Mesh::GetClassIDStatic(), &leftovers);
    for (Object* object : leftovers)
        DeleteObjectLowLevel(object);
    TakeRuleEvents();
}
