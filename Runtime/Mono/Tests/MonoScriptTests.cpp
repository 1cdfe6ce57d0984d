/*
 * Checks how a script asset finds its managed class and methods, what it stores, and what becomes
 * of its behaviours when it is destroyed or the assemblies are reloaded. Scripts are mostly built
 * by NewScript, which names a class of the test assembly and awakes the asset; the results are
 * then compared with the runtime's own metadata or with the trace that running scripts leave. The
 * tests share the object table, the trace and the manager behind Manager(), so the fixture
 * destroys the objects after each test. The test of the manager's stored form works on temporary
 * managers instead.
 */
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptObjectConversion.h"
#include "Runtime/Mono/Tests/ScriptingTestEnvironment.h"

#include <gtest/gtest.h>

#include <mono/metadata/class.h>

#include <set>

namespace ScriptingTest::MonoScriptTests
{

namespace
{
class MonoScriptTest : public ::testing::Test
{
protected:
    // GoogleTest calls this even when a fatal assertion has ended the test body early, so objects
    // of a failed test do not reach the next one.
    void TearDown() override { DestroyAllObjects(); }
};

// A script asset naming a class of the test scripts, built as a loaded one is.
MonoScript* NewScript(const char* className, bool editorScript = false)
{
    MonoScript* script = static_cast<MonoScript*>(Object::Produce(MonoScript::GetClassIDStatic()));
    script->SetName(className);
    script->SetScriptClassName(className);
    script->SetNameSpace("ScriptingTests");
    script->SetAssemblyName(kScriptsAssembly);
    script->SetEditorScript(editorScript);
    // Awake comes after the setters because a loaded object has its stored data before it is
    // awoken. Callers read the kind and the methods as soon as this returns.
    script->Awake(kAwakeLoadedFromFile);
    return script;
}

// The set drops order and repeats, so a comparison does not depend on the order in which a class's
// methods are checked. It also means that a message logged twice looks the same as one logged
// once.
std::set<std::string> Messages(const LogCapture& log)
{
    std::set<std::string> messages;
    for (const LogCapture::Entry& entry : log.Entries())
    {
        // A non-fatal check, since a fatal one needs a function that returns void. An entry of
        // another type fails the test but still goes into the set.
        EXPECT_EQ(entry.type, kLogTypeError) << entry.message;
        messages.insert(entry.message);
    }
    return messages;
}
} // namespace

TEST_F(MonoScriptTest, KindFollowsTheClass)
{
    struct Case
    {
        const char* className;
        bool editorScript;
        int kind;
    };
    // The editor flag changes the kind of the same class: Lifecycle goes from a behaviour to an
    // other class, and DataScript from a scriptable object to an editor one.
    const Case cases[] = {
        { "Lifecycle", false, kScriptIsBehaviour },
        { "DataScript", false, kScriptIsScriptableObject },
        { "NotABehaviour", false, kScriptIsOtherClass },
        { "AbstractBehaviour", false, kScriptIsAbstract },
        { "NoSuchClass", false, kScriptClassNotFound },
        { "Lifecycle", true, kScriptIsOtherClass },
        { "DataScript", true, kScriptIsEditorScriptableObject },
    };
    for (const Case& c : cases)
    {
        MonoScript* script = NewScript(c.className, c.editorScript);
        EXPECT_EQ(script->GetScriptKind(), c.kind) << c.className << " editor " << c.editorScript;
        // The cache must be filled for the three usable kinds and empty for the rest. For
        // NoSuchClass all three inequalities hold, so an empty cache is expected; for DataScript
        // without the flag the second one is false, so a filled cache is expected.
        EXPECT_EQ(script->GetMethods().empty(), c.kind != kScriptIsBehaviour && c.kind != kScriptIsScriptableObject && c.kind != kScriptIsEditorScriptableObject)
            << c.className;
    }
}

TEST_F(MonoScriptTest, CacheHoldsTheFixedMethodsAndEveryInstanceMethod)
{
    MonoScript* script = NewScript("Lifecycle");
    const ScriptMethodCache& methods = script->GetMethods();
    // The fixed methods take the first slots and the messages follow from kScriptMessageBase, so a
    // message with ID n sits at kScriptMessageBase + n. The check is fatal because the lines below
    // index the cache by slot.
    ASSERT_EQ(methods.size(), static_cast<size_t>(kScriptMessageBase + GetMessageHandler().GetMessageCount()));
    // Lifecycle's Start fills both kScriptStartPlain and kScriptStart. A coroutine Start fills
    // just the second, as the test of refused methods shows.
    for (int slot : { kScriptUpdate, kScriptLateUpdate, kScriptFixedUpdate, kScriptAwake, kScriptStartPlain, kScriptOnEnable, kScriptOnDisable, kScriptStart, kScriptOnDestroy })
    {
        ASSERT_NE(methods[slot], nullptr) << kScriptMethodNames[slot];
        EXPECT_STREQ(mono_method_get_name(methods[slot]), kScriptMethodNames[slot]);
    }
    for (int slot : { kScriptMainPlain, kScriptMain, kScriptGUI, kScriptValidate, kScriptRenderObject })
        EXPECT_EQ(methods[slot], nullptr) << kScriptMethodNames[slot];
    // The per-frame methods have a direct entry, made when first called.
    ScriptCompiledEntries& entries = script->GetCompiledEntries();
    // The marker for an entry not made yet differs from null, which is the answer for a slot that
    // has no direct entry to give.
    EXPECT_EQ(entries[kScriptUpdate], kCompiledEntryNotMade);
    void* update = CompiledEntryOf(entries, methods, kScriptUpdate);
    EXPECT_NE(update, nullptr);
    EXPECT_NE(update, kCompiledEntryNotMade);
    // A second lookup must return the entry that the first one made.
    EXPECT_EQ(CompiledEntryOf(entries, methods, kScriptUpdate), update);
    EXPECT_EQ(CompiledEntryOf(entries, methods, kScriptGUI), nullptr);
    // Instance methods of the bases below MonoBehaviour are not in the map.
    EXPECT_NE(script->FindMethod("Update"), nullptr);
    EXPECT_EQ(script->FindMethod("ToString"), nullptr);
    EXPECT_EQ(script->FindMethod("Nothing"), nullptr);

    MonoScript* derived = NewScript("DerivedUpdate");
    ASSERT_NE(derived->GetMethods()[kScriptUpdate], nullptr);
    // The runtime reports the class that declares a method, so this shows that the slot holds
    // DerivedUpdate's own Update and not one it inherits.
    EXPECT_EQ(mono_method_get_class(derived->GetMethods()[kScriptUpdate]), ScriptClass("DerivedUpdate"));
}

TEST_F(MonoScriptTest, MethodMapHoldsTheMostDerivedFirstDeclaredInstanceMethodOfEachName)
{
    MonoClass* onGenericBase = ScriptClass("MethodNamesOnAGenericBase");
    // Fatal, because the parent is read from this class next.
    ASSERT_NE(onGenericBase, nullptr);
    // The base of the second class is an instance of a generic class: its
    // methods are those of the instance, with its type arguments.
    MonoClass* genericInstance = mono_class_get_parent(onGenericBase);
    struct Case
    {
        const char* className;
        const char* name;
        MonoClass* declaringClass; // null: not in the map
        int parameters;
        int returnType;
    };
    // Shared and BaseOnly of MethodNames are expected from the base, Hidden and Overloaded from
    // the class itself, with Overloaded resolving to the form with one parameter. The rows with
    // genericInstance would fail for a method of the open generic definition, because that is a
    // different MonoClass.
    const Case cases[] = {
        { "MethodNames", "Shared", ScriptClass("MethodNamesBase"), 0, MONO_TYPE_VOID },
        { "MethodNames", "Hidden", ScriptClass("MethodNames"), 0, MONO_TYPE_VOID },
        { "MethodNames", "BaseOnly", ScriptClass("MethodNamesBase"), 0, MONO_TYPE_VOID },
        { "MethodNames", "Overloaded", ScriptClass("MethodNames"), 1, MONO_TYPE_VOID },
        { "MethodNames", "OnlyStatic", nullptr, 0, 0 },
        { "MethodNamesOnAGenericBase", "Own", onGenericBase, 0, MONO_TYPE_VOID },
        { "MethodNamesOnAGenericBase", "Held", genericInstance, 0, MONO_TYPE_I4 },
        { "MethodNamesOnAGenericBase", "Shared", genericInstance, 0, MONO_TYPE_VOID },
    };
    for (const Case& c : cases)
    {
        MonoMethod* method = NewScript(c.className)->FindMethod(c.name);
        if (c.declaringClass == nullptr)
        {
            EXPECT_EQ(method, nullptr) << c.className << "." << c.name;
            // Without a method there is no signature to read, so the zeros in such a row are not
            // compared.
            continue;
        }
        ASSERT_NE(method, nullptr) << c.className << "." << c.name;
        EXPECT_EQ(mono_method_get_class(method), c.declaringClass) << c.className << "." << c.name;
        MonoMethodSignature* signature = mono_method_signature(method);
        EXPECT_EQ(static_cast<int>(mono_signature_get_param_count(signature)), c.parameters) << c.className << "." << c.name;
        EXPECT_EQ(mono_type_get_type(mono_signature_get_return_type(signature)), c.returnType) << c.className << "." << c.name;
    }
}

TEST_F(MonoScriptTest, SeldomCalledMethodsGetADirectEntryOnlyOnceAClassHasManyInstances)
{
    MonoScript* script = NewScript("Lifecycle");
    // Both references are taken once and used for every case, so the lookups below change the
    // script's own entries. Each slot counts for itself: after Awake has used up its calls, Start
    // still needs the full number.
    const ScriptMethodCache& methods = script->GetMethods();
    ScriptCompiledEntries& entries = script->GetCompiledEntries();
    const struct
    {
        int slot;
        // How many lookups return null before the one that makes the entry. With 0, as for Update,
        // the loop below does not run and the first lookup already yields an entry.
        size_t callsWithoutEntry;
    } cases[] = {
        { kScriptUpdate, 0 },
        { kScriptLateUpdate, 0 },
        { kScriptAwake, kCallsBeforeCompiledEntry },
        { kScriptStart, kCallsBeforeCompiledEntry },
        { kScriptOnEnable, kCallsBeforeCompiledEntry },
        { kScriptOnDestroy, kCallsBeforeCompiledEntry },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(kScriptMethodNames[c.slot]);
        for (size_t call = 0; call < c.callsWithoutEntry; ++call)
            ASSERT_EQ(CompiledEntryOf(entries, methods, static_cast<size_t>(c.slot)), nullptr) << "call " << call;
        void* entry = CompiledEntryOf(entries, methods, static_cast<size_t>(c.slot));
        ASSERT_NE(entry, nullptr);
        // A count handed out by mistake would be a small number and would pass the null check
        // above, so the value must also lie beyond the range of the counts.
        EXPECT_GT(reinterpret_cast<std::uintptr_t>(entry), kCallsBeforeCompiledEntry + 1) << "a count, not an entry";
        EXPECT_EQ(CompiledEntryOf(entries, methods, static_cast<size_t>(c.slot)), entry);
    }
    // A slot without a method stays without an entry however often it is asked for.
    for (size_t call = 0; call <= kCallsBeforeCompiledEntry + 1; ++call)
        EXPECT_EQ(CompiledEntryOf(entries, methods, kScriptGUI), nullptr);
}

TEST_F(MonoScriptTest, MethodsOfTheWrongFormAreRefusedWithTheEngineMessages)
{
    // The capture has to exist before the script is built, since the refusals are already logged
    // when NewScript returns.
    LogCapture log;
    MonoScript* script = NewScript("WrongSignatures");
    // The whole set is compared, so an unexpected message fails the test just as a lost one does.
    EXPECT_EQ(Messages(log), std::set<std::string>({
                                 "Script error: Update() can not take parameters.",
                                 "Script error: LateUpdate() can not be a coroutine.",
                                 "Script error: OnRenderImage.\nThe function must have exactly 2 parameters.\nThe function will be ignored.",
                                 "Script error: OnSerializeNetworkView.\nThe function must have exactly 2 parameters.\nThe function will be ignored.",
                                 "Script error: OnCollisionEnter\nThis message parameter has to be of type: Collision\nThe message will be ignored.",
                                 "Script error: OnApplicationPause\nThis message parameter has to be of type: \nThe message will be ignored.",
                                 "Script error: OnLevelWasLoaded\nThe message must have 0 or 1 parameters.\nThe message will be ignored.",
                                 "Script error: OnBecameVisible\nThe message may not have any parameters.\nThe message will be ignored.",
                             }));
    const ScriptMethodCache& methods = script->GetMethods();
    EXPECT_EQ(methods[kScriptUpdate], nullptr);
    EXPECT_EQ(methods[kScriptLateUpdate], nullptr);
    EXPECT_EQ(methods[kScriptRenderImage], nullptr);
    // A coroutine Start is run through its second slot only, silently.
    EXPECT_EQ(methods[kScriptStartPlain], nullptr);
    EXPECT_NE(methods[kScriptStart], nullptr);
    EXPECT_EQ(methods[kScriptMessageBase + kCollisionEnter.messageID], nullptr);
    EXPECT_EQ(methods[kScriptMessageBase + kApplicationPause.messageID], nullptr);
    // Refusing some messages must leave the well-formed ones of the same class in their slots.
    EXPECT_NE(methods[kScriptMessageBase + kApplicationFocus.messageID], nullptr);
    EXPECT_NE(methods[kScriptMessageBase + kControllerColliderHit.messageID], nullptr);

    // A behaviour of it never has its refused methods called; its Start runs
    // as a coroutine.
    MonoBehaviour* behaviour = AddScriptedGameObject("Wrong", "WrongSignatures");
    PlayerFrame();
    // The second frame would show a Start that runs twice, or a refused Update that is called
    // after all.
    PlayerFrame();
    EXPECT_EQ(TakeTrace(), std::vector<std::string>{ "Start" });
    EXPECT_TRUE(behaviour->IsStartCalled());
}

TEST_F(MonoScriptTest, StoredFormRoundTripsWithoutTheText)
{
    MonoScript* script = NewScript("Lifecycle");
    script->AssignScript("text that stays out of the player's data");
    std::vector<UInt8> first = WriteObjectBytes(*script);
    // The copy is not awoken, so what the getters return below comes from reading the bytes.
    MonoScript* copy = static_cast<MonoScript*>(Object::Produce(MonoScript::GetClassIDStatic()));
    ASSERT_TRUE(ReadObjectBytes(*copy, first));
    EXPECT_STREQ(copy->GetName(), "Lifecycle");
    EXPECT_EQ(copy->GetScriptClassName(), "Lifecycle");
    EXPECT_EQ(copy->GetNameSpace(), "ScriptingTests");
    EXPECT_EQ(copy->GetAssemblyName(), kScriptsAssembly);
    EXPECT_EQ(copy->GetScript(), "");
    // Equal bytes on a second write also cover stored data that the getters above do not compare,
    // such as the editor flag.
    EXPECT_EQ(WriteObjectBytes(*copy), first);

    TypeTree tree;
    GenerateObjectTypeTree(*script, tree);
    std::vector<std::string> names;
    for (const TypeTree& child : tree.m_Children)
        names.push_back(child.m_Name);
    // The order counts as well as the names. The script's text has no entry, which agrees with the
    // empty text of the copy.
    EXPECT_EQ(names, std::vector<std::string>({ "m_Name", "m_ClassName", "m_Namespace", "m_AssemblyName", "m_IsEditorScript" }));
}

TEST_F(MonoScriptTest, ScriptMadeForAClassTakesItsIdentityAndIsRegistered)
{
    MonoScript* script = CreateMonoScriptForClass(ScriptClass("UpdateOnly"));
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->GetScriptClassName(), "UpdateOnly");
    EXPECT_EQ(script->GetNameSpace(), "ScriptingTests");
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the version number open.
    EXPECT_EQ(script->GetAssemblyName().rfind("ScriptingTestScripts, Version=", 0), 0u) << script->GetAssemblyName();
    EXPECT_EQ(script->GetFullClassName(), "ScriptingTests.UpdateOnly");
    EXPECT_EQ(script->GetScriptKind(), kScriptIsBehaviour);
    EXPECT_EQ(Manager().FindScriptByClass(ScriptClass("UpdateOnly")), script);
    EXPECT_EQ(Manager().FindScriptByName("UpdateOnly"), script);
    EXPECT_EQ(Manager().FindScriptByName("NoSuchScript"), nullptr);
    EXPECT_EQ(Manager().FindScriptByClass(nullptr), nullptr);

    // A destroyed script leaves the registry when a search passes it.
    const size_t registered = Manager().GetScripts().size();
    // The registry's size was taken before this and is read again only after the search below,
    // because it is the search that drops the dead entry. Keep that order.
    DeleteObjectLowLevel(script);
    EXPECT_EQ(Manager().FindScriptByName("UpdateOnly"), nullptr);
    EXPECT_EQ(Manager().GetScripts().size(), registered - 1);
}

TEST_F(MonoScriptTest, DestroyingAScriptReleasesItsBehaviours)
{
    MonoScript* script = NewScript("Lifecycle");
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(Object::Produce(MonoBehaviour::GetClassIDStatic()));
    behaviour->SetScript(PPtr<MonoScript>(script));
    // Kept so that the managed object can still be examined once the behaviour has let go of it.
    MonoObject* instance = behaviour->GetInstance();
    ASSERT_NE(instance, nullptr);
    DeleteObjectLowLevel(script);
    EXPECT_EQ(behaviour->GetInstance(), nullptr);
    EXPECT_EQ(behaviour->GetClass(), nullptr);
    EXPECT_EQ(behaviour->FindMethod("Update"), nullptr);
    // An ID of 0 means that the managed object no longer refers to a native one.
    EXPECT_EQ(GetScriptObjectInstanceID(instance), 0);
}

TEST_F(MonoScriptTest, ManagerStoredFormRoundTrips)
{
    TemporaryManager manager;
    // The empty name in the middle must come back as an entry of its own, or the last name would
    // move from index 2 to index 1.
    manager->SetAssemblyNames({ "QuarnEngine.dll", "", kScriptsAssembly });
    MonoScript* first = NewScript("Lifecycle");
    MonoScript* second = NewScript("UpdateOnly");
    // Registered in the reverse of the order of creation, so that a copy which came back in
    // creation order would not match.
    manager->RegisterScript(second);
    manager->RegisterScript(first);
    std::vector<UInt8> bytes = WriteObjectBytes(*manager);
    TemporaryManager copy;
    ASSERT_TRUE(ReadObjectBytes(*copy, bytes));
    EXPECT_EQ(copy->GetAssemblyNames(), manager->GetAssemblyNames());
    EXPECT_EQ(copy->GetScripts(), manager->GetScripts());
    EXPECT_EQ(WriteObjectBytes(*copy), bytes);

    TypeTree tree;
    GenerateObjectTypeTree(*manager, tree);
    // Fatal, because front and back need at least one child.
    ASSERT_EQ(tree.m_Children.size(), 2u);
    EXPECT_EQ(tree.m_Children.front().m_Name, "m_Scripts");
    EXPECT_EQ(tree.m_Children.back().m_Name, "m_AssemblyNames");
}

TEST_F(MonoScriptTest, ReloadGivesEveryBehaviourANewInstance)
{
    MonoBehaviour* behaviour = AddScriptedGameObject("Reloaded", "Lifecycle");
    MonoObject* before = behaviour->GetInstance();
    // Throws away what the behaviour traced while it was being set up, so that the last check sees
    // just what follows the reload.
    TakeTrace();
    LogCapture log;
    // The call reports the assemblies as loaded and still logs the message that the next line
    // looks for.
    EXPECT_EQ(Manager().ReloadAssemblies(Manager().GetAvailableAssemblyMask()), MonoManager::kAssembliesLoaded);
    EXPECT_TRUE(log.Contains("Reload Assembly may not be called multiple times in the player"));
    ASSERT_NE(behaviour->GetInstance(), nullptr);
    EXPECT_NE(behaviour->GetInstance(), before);
    EXPECT_TRUE(behaviour->IsInstanceAlive());
    // The old instance is unbound; the new one is not awoken a second time.
    EXPECT_EQ(GetScriptObjectInstanceID(before), 0);
    EXPECT_EQ(GetScriptObjectCachedPtr(before), nullptr);
    PlayerFrame();
    // Start is in the trace because no frame had run before the reload, so the new instance still
    // had it to come. It precedes the frame's one fixed step, which in turn precedes Update and
    // LateUpdate.
    EXPECT_EQ(TakeTrace(), std::vector<std::string>({ "Reloaded Start", "Reloaded FixedUpdate", "Reloaded Update", "Reloaded LateUpdate" }));
}
} // namespace ScriptingTest::MonoScriptTests
